#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// A face's size that turning the head, looking down or up leave where it
// was: a small rigid model of a head (eye corners, nose, mouth, chin) fitted
// to the landmarks by a scaled orthographic projection, whose scale is the
// size. Coming nearer grows it in any pose.

#include "face/face_module_loader.h"

namespace face {

// The fitted model's scale in pixels per eye distance of the model's
// frontal face (a frontal face of average proportions: about its eye
// distance); 0 when the landmarks do not fit the model (all on one line,
// not numbers, or squeezed out of a head's shape).
double headScale(const FoundFace& face);

}  // namespace face
