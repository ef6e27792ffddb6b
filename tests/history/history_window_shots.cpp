// Pictures of the history's window on 90 made-up days, light and dark, and how long it takes to
// open.
//   history_window_shots OUTPUT_FOLDER    (QT_SCALE_FACTOR=2 for HiDPI)
// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryDir>

#include <cstdio>

#include "generated_history.h"
#include "history/history_window.h"

namespace {

// setColor without a group sets the active, inactive and disabled colours alike, so the picture
// does not depend on whether the window has the focus.
QPalette darkPalette() {
    QPalette dark;
    dark.setColor(QPalette::Window, QColor(0x2b, 0x2b, 0x2b));
    dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::Text, QColor(0xee, 0xee, 0xee));
    dark.setColor(QPalette::PlaceholderText, QColor(0xaa, 0xaa, 0xaa));
    dark.setColor(QPalette::Button, QColor(0x35, 0x35, 0x35));
    dark.setColor(QPalette::ButtonText, QColor(0xee, 0xee, 0xee));
    return dark;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // Fusion is drawn by Qt itself and follows the palette, so the pictures do not take on the
    // theme of the desktop they are made on.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    if (argc < 2) {
        std::fprintf(stderr, "usage: history_window_shots OUTPUT_FOLDER\n");
        return 2;
    }
    const QString output = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(output);
    // Holds the database and is removed when main returns; only the pictures stay.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("history.sqlite3"));
    const int minutes = testing_history::generateHistory(path, QDate::currentDate(), 90);
    if (minutes == 0) return 1;
    // SQLite may still keep pages in the write-ahead log, so both files count. A missing file has
    // size 0 and adds nothing.
    const qint64 bytes = QFileInfo(path).size() + QFileInfo(path + QStringLiteral("-wal")).size();
    std::printf("90 days, %d minutes: %lld bytes (%lld bytes a day of 10 hours)\n", minutes,
                static_cast<long long>(bytes), static_cast<long long>(bytes / 90));
    // Used only in the file's name, which keeps pictures of different scales apart. Qt reads the
    // variable by itself when the application is made.
    const qreal scale = qEnvironmentVariableIsSet("QT_SCALE_FACTOR")
                            ? qEnvironmentVariable("QT_SCALE_FACTOR").toDouble()
                            : 1.0;
    for (const bool dark : {false, true}) {
        // Set before the window is made, so that the window starts out with these colours.
        QApplication::setPalette(dark ? darkPalette() : QApplication::style()->standardPalette());
        QElapsedTimer opening;
        // Started before the constructor, so the time covers making the window, loading the
        // history and drawing it.
        opening.start();
        history::HistoryWindow window(path);
        // Has to be listening before the event loop runs in wait, or the signal could pass unseen.
        QSignalSpy loaded(&window, &history::HistoryWindow::loaded);
        window.resize(window.sizeHint());
        window.show();
        if (!loaded.wait(10'000)) return 1;
        // grab draws the whole window into the picture, so the time is read only after it.
        const QPixmap picture = window.grab();
        const double ms = static_cast<double>(opening.nsecsElapsed()) / 1e6;
        const QString name =
            QStringLiteral("%1/history-%2-x%3.png")
                .arg(output, dark ? QStringLiteral("dark") : QStringLiteral("light"))
                .arg(scale);
        // Saved after the time was taken: encoding the PNG is not part of opening the window.
        picture.save(name);
        std::printf("%s: %dx%d logical, opened and drawn in %.1f ms: %s\n", dark ? "dark" : "light",
                    window.width(), window.height(), ms, qPrintable(name));
    }
    return 0;
}
