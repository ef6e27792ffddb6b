# SPDX-License-Identifier: GPL-3.0-or-later
# Sourced by the measuring scripts: a camera-like MJPEG clip whose frames
# change as a camera's do (sensor noise anew in every frame, the picture
# moved by a pixel or two), so that nothing is skipped as a still scene.
# Ten such frames of a still, over and over, encoded as a camera does
# (quality 85, 4:2:2), at RATE frames a second for SECONDS.
#   camera_clip STILL WIDTHxHEIGHT RATE SECONDS OUT.mkv
camera_clip() {
  local still="$1" size="$2" rate="$3" seconds="$4" out="$5" frames i
  frames="$(mktemp -d)"
  for i in $(seq 0 9); do
    convert "$still" -filter Triangle -resize "$size!" -roll "+$((i % 3))+$((i % 2))" \
      -seed "$((i + 1))" -attenuate 0.2 +noise Gaussian -quality 85 -sampling-factor 4:2:2 \
      "$frames/$(printf %02d "$i").jpg"
  done
  gst-launch-1.0 -q multifilesrc location="$frames/%02d.jpg" index=0 stop-index=9 loop=true \
    num-buffers=$((seconds * rate)) caps="image/jpeg,framerate=$rate/1" ! jpegdec ! \
    jpegenc quality=85 ! matroskamux ! filesink location="$out"
  rm -rf "$frames"
}
