#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// The face judge's diagnosis trail: module loading, detections and their
// timing. Off unless enabled, e.g.
// QT_LOGGING_RULES="sitback.face.debug=true".

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcFace)
