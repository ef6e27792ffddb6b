#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// Which build of the face module suits this processor: the one for its
// vector units (AVX2 and FMA) where it has them, else the one for any
// x86-64. Both are installed side by side; the loader tries them in order.

#include <QStringList>

namespace face {

// The module built for any processor of the architecture; the package
// always holds it.
inline constexpr char kModuleFileName[] = "sitback-face.so";
// The module built for x86-64-v3 (AVX2, FMA, BMI2): dlib's HOG filtering,
// features and landmark fit in 256-bit vectors.
inline constexpr char kVectorModuleFileName[] = "sitback-face-avx2.so";

// Whether this processor runs code built for x86-64-v3.
bool hasVectorUnits();

// The module files to look for in each folder, the best suited first.
QStringList moduleFileNames();

}  // namespace face
