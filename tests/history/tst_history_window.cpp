// The history's window on generated days, without a history, and on a damaged file.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "generated_history.h"
#include "history/history_window.h"

using history::HistoryWindow;

// Shows the real window on a file each test prepares, or leaves absent, and reads back its top
// line, summary or picture. The window loads after it is shown, so tests wait for the summary or
// the loaded signal before they look at the result.
class HistoryWindowTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function. The path is only a name in an empty directory:
    // no file is there until a test makes one.
    void init() {
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        path = dir->filePath(QStringLiteral("history.sqlite3"));
    }

    void drawsNinetyDays() {
        QVERIFY(testing_history::generateHistory(path, QDate::currentDate(), 90) > 0);
        HistoryWindow window(path);
        window.show();
        // The summary is an optional that stays empty until loading is done; the wait keeps the
        // event loop running, and the dereference below depends on it.
        QTRY_VERIFY(window.summary().has_value());
        const history::HistorySummary& summary = *window.summary();
        QCOMPARE(summary.lastDays.size(), size_t(history::kSummaryDays));
        // The generated noon hour is away from end to end: 60 minutes of 60,000 ms.
        QVERIFY(summary.todayHours[12].in(history::HistoryState::NoFace) == 60 * 60'000);
        QVERIFY2(window.todayLine().startsWith(QStringLiteral("오늘: 적당 ")),
                 qPrintable(window.todayLine()));
        QVERIFY(window.todayLine().contains(QStringLiteral("판단한 시간 10시간 0분")));
        QImage picture = window.grab().toImage();
        QVERIFY(!picture.isNull());
        // The bars are drawn: the red of too close is somewhere in the picture.
        bool red = false;
        // Every second pixel each way is enough for a filled bar, and the search stops at the
        // first match. The colour must match exactly, so a change to the window's red has to be
        // made here too.
        for (int y = 0; y < picture.height() && !red; y += 2) {
            for (int x = 0; x < picture.width() && !red; x += 2) {
                red = picture.pixelColor(x, y) == QColor(0xe5, 0x39, 0x35);
            }
        }
        QVERIFY(red);
    }

    void fitsASmallScreenAndEscClosesIt() {
        HistoryWindow window(path);
        QVERIFY(window.sizeHint().width() <= 1366);
        QVERIFY(window.sizeHint().height() <= 768 - 80);  // panels and a title bar
        window.show();
        // The key press is sent only once the window is on screen; otherwise the check that it was
        // hidden could pass without Esc doing anything.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::keyClick(&window, Qt::Key_Escape);
        QVERIFY(!window.isVisible());
    }

    void saysWhenThereIsNoHistory() {
        HistoryWindow window(path);
        // The spy is connected before show() so that the signal can't be missed. It comes once
        // even when there is no file to load.
        QSignalSpy loaded(&window, &HistoryWindow::loaded);
        window.show();
        QTRY_COMPARE(loaded.count(), 1);
        QCOMPARE(window.todayLine(), QStringLiteral("기록이 없습니다."));
        QVERIFY2(!QFile::exists(path), "looking makes no file");
    }

    // History off (or the settings unreadable): the top line says first
    // that nothing is being kept, and why; what was kept before still shows.
    void saysWhenNothingIsBeingKept() {
        HistoryWindow window(path);
        QSignalSpy loaded(&window, &HistoryWindow::loaded);
        window.setNotKept(QStringLiteral("메뉴에서 '기록 남기지 않기'를 골랐습니다."));
        window.show();
        QTRY_COMPARE(loaded.count(), 1);
        QCOMPARE(window.todayLine(),
                 QStringLiteral("지금은 기록을 남기지 않습니다: 메뉴에서 '기록 남기지 않기'를 "
                                "골랐습니다.\n기록이 없습니다."));
        // An empty reason takes the first line away at once, without another load, and leaves the
        // usual text.
        window.setNotKept(QString());
        QCOMPARE(window.todayLine(), QStringLiteral("기록이 없습니다."));
    }

    void saysWhenTheFileIsDamagedAndLeavesIt() {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 4096 bytes of x lack the header an SQLite file starts with, so it can't be read as a
        // database.
        file.write(QByteArray(4096, 'x'));
        file.close();
        HistoryWindow window(path);
        QSignalSpy loaded(&window, &HistoryWindow::loaded);
        window.show();
        QTRY_COMPARE(loaded.count(), 1);
        QVERIFY2(window.todayLine().startsWith(QStringLiteral("기록을 읽을 수 없습니다: ")),
                 qPrintable(window.todayLine()));
        // In Korean throughout, the file named.
        QVERIFY(window.todayLine().contains(path));
        // The path has Latin letters of its own, so it is cut from a copy first; any letter left
        // would be an untranslated message.
        QVERIFY2(!QString(window.todayLine())
                      .remove(path)
                      .contains(QRegularExpression(QStringLiteral("[A-Za-z]"))),
                 qPrintable(window.todayLine()));
        // The file keeps its size: looking at a damaged history neither empties nor replaces it.
        QCOMPARE(QFileInfo(path).size(), 4096);
    }

private:
    std::unique_ptr<QTemporaryDir> dir;  // a new one for each test
    QString path;
};

// The window is a widget and needs a full application object, so the guiless main would not do
// here.
QTEST_MAIN(HistoryWindowTest)
#include "tst_history_window.moc"
