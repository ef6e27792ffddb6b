#!/usr/bin/env bash
# The skin judge and the face judge side by side on frames composed from the
# test portraits (tests/data/faces): the share judged right per tone group,
# false warnings in empty rooms, and what the face judge costs (detection
# CPU time at 320 x 240 and 640 x 480, model load time and memory, the
# worker's share of one core). Builds what it runs into build/.
#   usage: measure-judges.sh [--quick]     (--quick: fewer frames, ~3 min)
set -euo pipefail
cd "$(dirname "$0")/.."
quick="${1:-}"

[[ -f build/build.ninja ]] || cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
nice cmake --build build --target measure_judges sitback-face >/dev/null

echo "== The two judges on composed frames"
build/tests/face/measure_judges $quick

# == CPU seconds a minute of the running program, face mode against skin mode
# Needs the face judge wired into the program (--judge face). Then, on one
# 640 x 480, 30 fps source with a person at the good distance (a still
# composed at s = 1, e.g. from measure_judges' composer, looped by
# `multifilesrc ... ! jpegdec ! videorate ! video/x-raw,framerate=30/1`):
#   1. run `sitback --judge skin --source "<that source>"` under Xvfb for
#      60 s, read utime+stime of /proc/<pid>/stat before and after (ticks of
#      getconf CLK_TCK), as scripts/measure-load.sh does;
#   2. the same with `--judge face` after `sitback --calibrate --judge face
#      --source ...` in a private XDG_CONFIG_HOME;
#   3. print both in CPU s/min and the difference (target: face mode adds
#      under 3 CPU s/min, i.e. 5 % of one core).
# scripts/measure-load.sh already has the Xvfb and /proc plumbing: the face
# run is one more row there once --judge exists.
