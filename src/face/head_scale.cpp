// A head's size by a scaled orthographic fit of a small rigid head model.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "face/head_scale.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace face {

namespace {

struct ModelPoint {
    int landmark;
    double x, y, z;  // millimetres: right on the picture, down, towards the camera
};

// An average head's rigid points, the nose's tip at the origin. The depths
// are those that keep real turned, lowered and raised heads at their
// frontal size (tests/data/faces-poses); the eye centres are 61 mm apart.
constexpr double kDepth = 1.75;
constexpr double kModelEyeDistance = 61.0;
// The least share of the fit's larger scale its smaller one may have.
constexpr double kMostUnequal = 0.8;
constexpr std::array<ModelPoint, 14> kModel{{
    {36, -45, -35, -38 * kDepth},  // eyes' outer and inner corners
    {39, -16, -35, -28 * kDepth},
    {42, 16, -35, -28 * kDepth},
    {45, 45, -35, -38 * kDepth},
    {27, 0, -37, -20 * kDepth},  // the nose's bridge, tip and base
    {30, 0, 0, 0},
    {33, 0, 10, -15 * kDepth},
    {31, -13, 6, -14 * kDepth},  // nostrils
    {35, 13, 6, -14 * kDepth},
    {48, -25, 33, -28 * kDepth},  // the mouth's corners, upper and lower lip
    {54, 25, 33, -28 * kDepth},
    {51, 0, 26, -13 * kDepth},
    {57, 0, 42, -16 * kDepth},
    {8, 0, 78, -28 * kDepth},  // chin
}};

using Matrix3 = std::array<std::array<double, 3>, 3>;

// The inverse of `m`; false when it has none.
bool invert(const Matrix3& m, Matrix3& out) {
    const double c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
    const double c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
    const double c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
    const double det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
    if (!std::isfinite(det) || std::abs(det) < 1e-9) return false;
    out = {{{c00, m[0][2] * m[2][1] - m[0][1] * m[2][2], m[0][1] * m[1][2] - m[0][2] * m[1][1]},
            {c01, m[0][0] * m[2][2] - m[0][2] * m[2][0], m[0][2] * m[1][0] - m[0][0] * m[1][2]},
            {c02, m[0][1] * m[2][0] - m[0][0] * m[2][1], m[0][0] * m[1][1] - m[0][1] * m[1][0]}}};
    for (auto& row : out) {
        for (double& v : row) v /= det;
    }
    return true;
}

}  // namespace

double headScale(const FoundFace& face) {
    constexpr double n = static_cast<double>(kModel.size());
    std::array<double, 3> modelMean{};
    std::array<double, 2> pictureMean{};
    for (const ModelPoint& p : kModel) {
        modelMean[0] += p.x / n;
        modelMean[1] += p.y / n;
        modelMean[2] += p.z / n;
        pictureMean[0] += face.landmarks[p.landmark].x() / n;
        pictureMean[1] += face.landmarks[p.landmark].y() / n;
    }
    // The best linear map (least squares) of the model's points onto the
    // picture's, both about their means: A = (x X^T) (X X^T)^-1.
    Matrix3 xx{};
    std::array<std::array<double, 3>, 2> px{};
    for (const ModelPoint& p : kModel) {
        const std::array<double, 3> m{p.x - modelMean[0], p.y - modelMean[1], p.z - modelMean[2]};
        const std::array<double, 2> q{face.landmarks[p.landmark].x() - pictureMean[0],
                                      face.landmarks[p.landmark].y() - pictureMean[1]};
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) xx[r][c] += m[r] * m[c];
        }
        for (int r = 0; r < 2; ++r) {
            for (int c = 0; c < 3; ++c) px[r][c] += q[r] * m[c];
        }
    }
    Matrix3 inverse{};
    if (!invert(xx, inverse)) return 0;
    std::array<std::array<double, 3>, 2> a{};
    for (int r = 0; r < 2; ++r) {
        for (int c = 0; c < 3; ++c) {
            for (int k = 0; k < 3; ++k) a[r][c] += px[r][k] * inverse[k][c];
        }
    }
    // A rotated and scaled head maps by s times two orthonormal rows; the
    // mean of A's two singular values is the nearest such s. Real heads in
    // any pose come within 0.84 of two equal ones; far from equal, the
    // landmarks are no rotated head (a picture squeezed or wrapped round a
    // cylinder, a fit gone wrong) and the fit tells nothing.
    double aa = 0, ab = 0, bb = 0;
    for (int c = 0; c < 3; ++c) {
        aa += a[0][c] * a[0][c];
        ab += a[0][c] * a[1][c];
        bb += a[1][c] * a[1][c];
    }
    const double half = (aa + bb) / 2;
    const double apart = std::sqrt(std::max(half * half - (aa * bb - ab * ab), 0.0));
    const double larger = std::sqrt(half + apart);
    const double smaller = std::sqrt(std::max(half - apart, 0.0));
    if (!std::isfinite(larger) || !(smaller >= kMostUnequal * larger)) return 0;
    return (larger + smaller) / 2 * kModelEyeDistance;
}

}  // namespace face
