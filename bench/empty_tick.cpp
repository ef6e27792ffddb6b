// A Qt application on the display whose only work is a 100 ms timer that does nothing.
// SPDX-License-Identifier: GPL-3.0-or-later
//
// Not the program: a yardstick for scripts/measure-load.sh, beside
// preview_floor. What a program hidden in the tray costs at the least: its
// connection to the display and the tick that samples the camera ten times
// a second, with nothing painted and nothing judged.
//   usage: empty_tick
#include <QApplication>
#include <QTimer>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QTimer tick;
    tick.setInterval(100);
    QObject::connect(&tick, &QTimer::timeout, &tick, [] {});
    tick.start();
    return QApplication::exec();
}
