#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// A made-up history of many days, as a person who sits most of the working
// day in front of the camera would leave it, for the window's tests and
// pictures and for measuring.

#include <QDate>
#include <QString>

namespace testing_history {

// Writes `days` days up to and including `today` into the database at
// `path` (created): from 8:00 to 17:59 local time each day, a row a minute,
// the share too close and the warnings changing from day to day. Returns
// the number of minutes written, 0 when the database could not be written.
int generateHistory(const QString& path, QDate today, int days);

}  // namespace testing_history
