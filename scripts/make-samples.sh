#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes three still pictures for trying sitback without a camera. Each is the
# size of the preview (162 x 122): grey, with a block of skin colour whose
# size decides the judgement.
#   far.png    1,200 skin pixels   너무멉니다. (too far)
#   fine.png   3,500 skin pixels   적당합니다. (the distance is fine)
#   near.png  18,644 skin pixels   가깝습니다. (too close): the warning
# Play one with
#   build/sitback --source "filesrc location=build/samples/near.png ! pngdec ! imagefreeze"
#
#   usage: make-samples.sh [folder]      (default: build/samples)
set -euo pipefail
cd "$(dirname "$0")/.."
folder="${1:-build/samples}"
mkdir -p "$folder"

# The preview's columns 0-157 and rows 0-117 reach the 160 x 120 work image
# (it is placed at (2, 2) there), so blocks inside that area count in full.
make_still() {  # name, rectangle "x0,y0 x1,y1" (inclusive)
  convert -size 162x122 'xc:rgb(128,128,128)' -fill 'rgb(200,150,120)' -draw "rectangle $2" \
    "PNG24:$folder/$1.png"
}
make_still far "10,10 39,49"     # 30 x 40
make_still fine "10,10 59,79"    # 50 x 70
make_still near "0,0 161,121"    # the whole picture; 158 x 118 of it is sampled
echo "$folder/far.png $folder/fine.png $folder/near.png"
