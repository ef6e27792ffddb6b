#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// What the face judge and the settings file say, in Korean, for the windows
// (a message box, a tray balloon). Those parts give their reasons in
// English, for standard error and the logs; the windows show the same
// reason in Korean, with the file it names, matched by its English
// beginning. A reason this does not know gets a general sentence.

#include <QString>

// Why the face judge cannot run (its module or model).
QString koreanFaceProblem(const QString& problem);

// How a calibration went: the eye distance stored, or why not.
QString koreanCalibrationOutcome(bool stored, const QString& text);

// Why the judge chosen (or a calibration) could not be stored.
QString koreanSettingsProblem(const QString& problem);

// What turning start at login on or off did, or why it could not
// (autostart.h's one-line message).
QString koreanAutostartMessage(const QString& message);
