#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// The settings file's reasons (in English, for standard error and the
// logs) in Korean, for the windows, with the file they name.

#include <QString>

namespace settings {

// Why the judge chosen, a calibration or another setting could not be
// stored, or the file read; a general sentence for a reason this does not
// know.
QString koreanSettingsProblem(const QString& problem);

}  // namespace settings
