// The main window end to end: a still picture through the real capture
// pipeline, sampled, masked, counted, judged and shown.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "history/history_recorder.h"
#include "history/history_store.h"
#include "startup/qt_translations.h"
#include "support/forms_fixture.h"
#include "support/known_folder.h"
#include "support/mjpeg_server.h"
#include "support/still_frames.h"
#include "support/test_sources.h"
#include "windows/Unit1.h"
#include "windows/Unit2.h"

namespace {

const char* const kChildModeVariable = "SITBACK_TEST_CHILD";
// In child mode: the address space (ulimit -v) the child may take on top of
// what it uses once started, in MB.
const char* const kChildMemoryVariable = "SITBACK_TEST_CHILD_MEMORY_MB";

// Limits this process's address space to what it uses now plus `extraMb`.
bool limitAddressSpace(long long extraMb) {
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return false;
    unsigned long long pages = 0;
    const bool read = std::fscanf(statm, "%llu", &pages) == 1;
    std::fclose(statm);
    if (!read) return false;
    const rlim_t bytes = pages * sysconf(_SC_PAGESIZE) + (rlim_t(extraMb) << 20);
    const rlimit limit{bytes, bytes};
    return setrlimit(RLIMIT_AS, &limit) == 0;
}

// A title that carries a count and a judgement.
bool isCaption(const QString& title) { return title.contains(QStringLiteral(" // 상태 : ")); }

QString caption(int count, const char* status) {
    return QString::number(count) + QStringLiteral(" // 상태 : ") + QString::fromUtf8(status);
}

// Child mode: start the main window on a source that cannot connect, answer
// the message box from inside, and report what it showed. The process must
// then end by itself with exit code 0.
int runNoCameraChild(int argc, char** argv, const QString& source) {
    QApplication app(argc, argv);
    startup::installQtKoreanTranslations(app);  // as the program does
    if (const int extraMb = qEnvironmentVariableIntValue(kChildMemoryVariable); extraMb > 0) {
        if (!limitAddressSpace(extraMb)) return 4;
    }
    TForm2 form2;
    Form2 = &form2;
    judges::JudgeInUse judgeInUse(WorkBitmap);
    TForm1 form1(judgeInUse, capture::CameraChoice{0, source});
    Form1 = &form1;

    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        answer.stop();
        const bool mainWindowOnScreen = form1.windowHandle() && form1.windowHandle()->isExposed();
        QStringList buttons;
        for (const QAbstractButton* button : box->findChildren<QAbstractButton*>()) {
            if (!button->text().isEmpty()) buttons << button->text();
        }
        std::printf(
            "text=%s\ntitle=%s\nicon=%d\nbuttons=%d\nmainWindowOnScreen=%d\ndetail=%s\n"
            "buttonTexts=%s\n",
            qPrintable(box->text()), qPrintable(box->windowTitle()), static_cast<int>(box->icon()),
            static_cast<int>(box->standardButtons()), mainWindowOnScreen ? 1 : 0,
            qPrintable(box->detailedText().replace(QLatin1Char('\n'), QLatin1Char(' '))),
            qPrintable(buttons.join(QLatin1Char('|'))));
        std::fflush(stdout);
        box->button(QMessageBox::Ok)->click();
    });
    answer.start();
    form1.showOnceConnected();
    QApplication::exec();
    std::printf("returned-from-event-loop\n");
    return 3;
}

}  // namespace

class MainWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        QVERIFY(dir.isValid());
        makeWarning(form2);
    }
    void cleanup() {
        releaseForms(form1, form2);
        judgeInUse.reset();
    }

    void judgesStillFrames_data() {
        QTest::addColumn<QRect>("skinBlock");  // in preview coordinates
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("warning");

        QTest::newRow("no skin") << QRect() << 0 << caption(0, "너무멉니다.") << false;
        QTest::newRow("appropriate")
            << QRect(10, 10, 50, 70) << 3500 << caption(3500, "적당합니다.") << false;
        QTest::newRow("exactly 3000 has no state")
            << QRect(20, 5, 50, 60) << 3000 << caption(3000, "") << false;
        QTest::newRow("exactly 4500 has no state")
            << QRect(0, 0, 90, 50) << 4500 << caption(4500, "") << false;
        // Preview columns 158-161 and rows 118-121 fall outside the work image.
        QTest::newRow("clipped edge")
            << QRect(158, 0, 4, 122) << 0 << caption(0, "너무멉니다.") << false;
        QTest::newRow("whole frame skin")
            << QRect(0, 0, 162, 122) << 158 * 118 << caption(158 * 118, "가깝습니다.") << true;
    }
    void judgesStillFrames() {
        QFETCH(QRect, skinBlock);
        QFETCH(int, count);
        QFETCH(QString, title);
        QFETCH(bool, warning);

        startOn(stillFrame(skinBlock));
        QCOMPARE(CaptureWindow->geometry(), QRect(2, 2, 162, 122));
        QTRY_COMPARE_WITH_TIMEOUT(form1->windowTitle(), title, 5000);

        // The mask: skin where the block landed at (2, 2) offset, black
        // elsewhere, and never anything in the two rows and columns the
        // copy does not reach.
        int white = 0;
        for (int y = 0; y < WorkBitmap.height(); ++y) {
            for (int x = 0; x < WorkBitmap.width(); ++x) {
                const QRgb pixel = WorkBitmap.pixel(x, y);
                const bool expectSkin = skinBlock.contains(x - 2, y - 2) && x >= 2 && y >= 2;
                QCOMPARE(pixel, expectSkin ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
                white += expectSkin;
            }
        }
        QCOMPARE(white, count);
        QCOMPARE(Form2->isVisible(), warning);
    }

    // The mask is painted at (2, 140) from the work image, so a repaint
    // shows it again rather than erasing it.
    void paintsMaskUnderPreview() {
        startOn(stillFrame(QRect(10, 10, 50, 70)));
        QTRY_COMPARE_WITH_TIMEOUT(form1->windowTitle(), caption(3500, "적당합니다."), 5000);
        const QImage shot = form1->grab().toImage();
        QCOMPARE(shot.pixel(2 + 12, 140 + 12), qRgb(255, 255, 255));
        QCOMPARE(shot.pixel(2 + 100, 140 + 100), qRgb(0, 0, 0));
        QCOMPARE(shot.pixel(2 + 1, 140 + 1), qRgb(0, 0, 0));
    }

    void captionBeforeFirstTick() {
        judgeInUse = std::make_unique<judges::JudgeInUse>(WorkBitmap);
        form1 = std::make_unique<TForm1>(*judgeInUse, capture::CameraChoice{0, QString()});
        QCOMPARE(form1->windowTitle(), QStringLiteral("Form1"));
        QVERIFY(!form1->Timer1->isActive());
        QCOMPARE(form1->Timer1->interval(), 100);
        QCOMPARE(WorkBitmap.size(), QSize(160, 120));
        QCOMPARE(WorkBitmap.pixel(0, 0), qRgb(255, 255, 255));
    }

    // A too-close tick raises the warning with a fresh countdown and centres
    // its label; later too-close ticks leave the countdown and the timer's
    // phase alone.
    void tooCloseRaisesWarningOnce() {
        startOn(stillFrame(QRect(0, 0, 162, 122)));
        QTRY_VERIFY_WITH_TIMEOUT(Form2->isVisible(), 5000);
        QVERIFY(Form2->Timer1->isActive());
        QCOMPARE(Countdown, 3);

        const QSize screen = QGuiApplication::primaryScreen()->size();
        QCOMPARE(Form2->Label1->pos(),
                 QPoint(screen.width() / 2 - 177 / 2, screen.height() / 2 - 13 / 2));

        // From here on the sampling ticks are run by hand.
        form1->Timer1->stop();
        Form2->Timer1Timer();
        QCOMPARE(Countdown, 2);
        // Time enough passes that a restarted countdown timer would show.
        QTest::qSleep(20);
        const int remaining = Form2->Timer1->remainingTime();
        for (int tick = 0; tick < 3; ++tick) form1->Timer1Timer();
        QCOMPARE(Countdown, 2);
        QVERIFY(Form2->isVisible());
        QVERIFY(Form2->Timer1->isActive());
        QVERIFY2(Form2->Timer1->remainingTime() <= remaining,
                 qPrintable(QStringLiteral("%1 ms left, %2 before the ticks")
                                .arg(Form2->Timer1->remainingTime())
                                .arg(remaining)));
    }

    // Closed by the window system, the warning only hides; the next
    // too-close tick shows it again with a fresh countdown.
    void closedWarningComesBackWhenStillTooClose() {
        startOn(stillFrame(QRect(0, 0, 162, 122)));
        QTRY_VERIFY_WITH_TIMEOUT(Form2->isVisible(), 5000);
        form1->Timer1->stop();  // the sampling tick is run by hand
        Form2->Timer1Timer();
        QCOMPARE(Countdown, 2);
        Form2->close();
        QVERIFY(!Form2->isVisible());
        QVERIFY(Form2->Timer1->isActive());
        form1->Timer1Timer();
        QVERIFY(Form2->isVisible());
        QCOMPARE(Countdown, 3);
        QVERIFY(Form2->windowHandle()->windowStates() & Qt::WindowFullScreen);
    }

    // No camera: the message comes before the main window is ever on
    // screen, and the process ends with exit code 0 once it is answered.
    // A --source that yields no video adds the reason as the box's details,
    // and one whose file is missing names the file instead, one that is no
    // video at all says so; the camera path keeps the plain message. All of
    // it in Korean, Qt's buttons included.
    void noCameraShowsMessageAndExits_data() {
        const QString camera = QStringLiteral("USB Camera를 연결 해 주세요.");
        const QString missing = QStringLiteral("파일이 없습니다: /nonexistent/sitback.png");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("detailHas");  // empty: no details
        QTest::addColumn<int>("memoryMb");       // 0: no limit (ulimit -v)
        QTest::newRow("missing file, decoded")
            << QStringLiteral("filesrc location=/nonexistent/sitback.png ! pngdec ! imagefreeze")
            << missing << QString() << 0;
        if (!hasVideoDevices()) {
            QTest::newRow("camera 0 absent") << QString() << camera << QString() << 0;
        }
        QTest::newRow("missing file") << QStringLiteral("filesrc location=/nonexistent/sitback.png")
                                      << missing << QString() << 0;
        // A file that is no picture or video (this test's own text) is told
        // as such.
        QTest::newRow("text file")
            << QStringLiteral("filesrc location=" QT_TESTCASE_SOURCEDIR "/tst_main_window.cpp")
            << QStringLiteral("--source에서 영상이 나오지 않습니다.") << QStringLiteral("소스")
            << 0;
        // Refused before a frame of them is allocated, which under the
        // limit would abort the program.
        QTest::newRow("frames too large, under a memory limit")
            << QStringLiteral("videotestsrc ! video/x-raw,width=8192,height=8192") << camera
            << QStringLiteral("화면이 너무 큽니다") << 700;
        QTest::newRow("frames too large for the memory limit")
            << QStringLiteral("videotestsrc ! video/x-raw,width=6000,height=6000") << camera
            << QStringLiteral("메모리 한도") << 700;
        // A small file whose header claims 30000 x 30000: refused from the
        // header, before the decoder allocates gigabytes for it.
        QTest::newRow("picture whose header claims 30000 x 30000")
            << QStringLiteral("filesrc location=\"") + hugePngFile() + u'"' << camera
            << QStringLiteral("화면이 너무 큽니다") << 700;
    }
    // A PNG file of a few bytes whose header says 30000 x 30000 pixels.
    static QString hugePngFile() {
        static KnownCharactersDir folder;
        const QString path = folder.filePath(QStringLiteral("huge.png"));
        if (QFile::exists(path)) return path;
        const auto chunk = [](const QByteArray& type, const QByteArray& data) {
            QByteArray out;
            const auto be32 = [&out](quint32 v) {
                for (int shift = 24; shift >= 0; shift -= 8) out.append(char((v >> shift) & 0xff));
            };
            be32(static_cast<quint32>(data.size()));
            const QByteArray body = type + data;
            quint32 crc = 0xffffffffU;
            for (const char byte : body) {
                crc ^= static_cast<quint8>(byte);
                for (int bit = 0; bit < 8; ++bit)
                    crc = (crc >> 1) ^ (0xedb88320U & (0U - (crc & 1)));
            }
            out += body;
            be32(crc ^ 0xffffffffU);
            return out;
        };
        QByteArray header;
        for (const quint32 side : {30000U, 30000U}) {
            for (int shift = 24; shift >= 0; shift -= 8)
                header.append(char((side >> shift) & 0xff));
        }
        header += QByteArray::fromHex("0802000000");  // 8-bit RGB, no interlace
        QFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(QByteArray::fromHex("89504e470d0a1a0a") + chunk("IHDR", header) +
                       chunk("IDAT", qCompress(QByteArray(4096, '\0')).mid(4)) + chunk("IEND", {}));
        }
        return path;
    }
    void noCameraShowsMessageAndExits() {
        QFETCH(QString, source);
        QFETCH(QString, text);
        QFETCH(QString, detailHas);
        QFETCH(int, memoryMb);
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kChildModeVariable), source.isEmpty() ? "-" : source);
        if (memoryMb > 0)
            env.insert(QString::fromLatin1(kChildMemoryVariable), QString::number(memoryMb));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForFinished(30000));
        const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        QVERIFY2(out.contains(QStringLiteral("text=") + text + QLatin1Char('\n')), qPrintable(out));
        // Qt's own buttons (OK, Show Details...) speak Korean too.
        const QString buttonTexts =
            out.section(QStringLiteral("buttonTexts="), 1).section(QLatin1Char('\n'), 0, 0);
        QVERIFY2(!buttonTexts.isEmpty() &&
                     !buttonTexts.contains(QRegularExpression(QStringLiteral("[A-Za-z]"))),
                 qPrintable(buttonTexts));
        QVERIFY(out.contains(QStringLiteral("title=tst_main_window\n")));
        QVERIFY(out.contains(QStringLiteral("icon=%1\n").arg(int(QMessageBox::NoIcon))));
        QVERIFY(out.contains(QStringLiteral("buttons=%1\n").arg(int(QMessageBox::Ok))));
        QVERIFY(out.contains(QStringLiteral("mainWindowOnScreen=0\n")));
        QVERIFY(!out.contains(QStringLiteral("returned-from-event-loop")));
        const QString detail =
            out.section(QStringLiteral("detail="), 1).section(QLatin1Char('\n'), 0, 0);
        if (detailHas.isEmpty()) {
            QVERIFY2(detail.isEmpty(), qPrintable(detail));
        } else {
            QVERIFY2(detail.contains(detailHas), qPrintable(detail));
            // Korean words, and no GStreamer's English ones.
            QVERIFY2(!detail.contains(QRegularExpression(QStringLiteral("[A-Za-z]{3}"))) ||
                         detail.contains(QStringLiteral("ulimit")),
                     qPrintable(detail));
        }
        QVERIFY(!child.readAllStandardError().isEmpty());  // the reason, for the log
    }

    // While no video arrives the title says so, with no judgement, and no
    // warning comes; when video is back, so are count and judgement.
    void noVideoTitleWhileTheSourceIsGone_data() {
        QTest::addColumn<bool>("clip");  // else a network camera that stalls
        QTest::newRow("clip that ends") << true;
        QTest::newRow("network camera that stalls") << false;
    }
    void noVideoTitleWhileTheSourceIsGone() {
        QFETCH(bool, clip);
        const QImage tooClose = stillFrame(QRect(0, 0, 162, 122));
        MjpegServer camera(tooClose);
        if (clip) {
            startOn(tooClose, QStringLiteral(" num-buffers=50"));
        } else {
            startOn(camera.source());
        }
        QTRY_VERIFY_WITH_TIMEOUT(isCaption(form1->windowTitle()), 10000);
        // The history counts the time without video though the tick sleeps.
        const QString historyPath = dir.filePath(QStringLiteral("history.sqlite3"));
        auto recorder = std::make_unique<history::HistoryRecorder>(historyPath);
        recorder->setKeeping(true);
        form1->setHistory(recorder.get());
        if (!clip) camera.setSending(false);

        QTRY_COMPARE_WITH_TIMEOUT(form1->windowTitle(), kNoVideoTitle, 20000);
        // Nothing to sample until video comes again: the tick sleeps.
        QVERIFY(!form1->Timer1->isActive());
        // The last judgement is gone with the video: ticks raise no warning.
        Form2->Dismiss();
        form1->Timer1Timer();
        QVERIFY(!Form2->isVisible());
        QCOMPARE(form1->windowTitle(), kNoVideoTitle);

        // Retried until video comes again.
        QTRY_VERIFY_WITH_TIMEOUT(isCaption(form1->windowTitle()), 30000);
        QVERIFY(form1->Timer1->isActive());

        form1->setHistory(nullptr);
        recorder.reset();
        history::HistoryStore store(historyPath);
        QCOMPARE(store.openForReading(), history::HistoryStore::Outcome::Done);
        history::Totals all;
        for (const auto& day : store.days(0, 99999999, 0)) all += day.totals;
        QVERIFY(all.in(history::HistoryState::TooClose) > 0);
        // Beyond the one tick that said there was none.
        QVERIFY2(all.in(history::HistoryState::NoCamera) > history::kTickInterval,
                 qPrintable(QString::number(all.in(history::HistoryState::NoCamera))));
    }

    // A --source whose first picture takes longer than the connect timeout
    // is waited for; meanwhile the window is on screen and says so.
    void slowSourceIsWaitedForOnScreen() {
        MjpegServer camera(stillFrame(QRect(10, 10, 50, 70)));
        camera.setFirstPictureDelayMs(8000);
        judgeInUse = std::make_unique<judges::JudgeInUse>(WorkBitmap);
        form1 = std::make_unique<TForm1>(*judgeInUse, capture::CameraChoice{0, camera.source()});
        Form1 = form1.get();
        QSignalSpy connected(form1.get(), &TForm1::cameraConnected);
        form1->showOnceConnected();
        QVERIFY(!form1->isVisible());  // not before the connect timeout
        QTRY_COMPARE_WITH_TIMEOUT(form1->windowTitle(), kWaitingTitle, 30000);
        QVERIFY(form1->isVisible());
        QVERIFY(connected.wait(60000));
        QTRY_VERIFY_WITH_TIMEOUT(isCaption(form1->windowTitle()), 10000);
    }

private:
    void startOn(const QImage& frame, const QString& sourceEnd = QString()) {
        const QString path = dir.filePath(QStringLiteral("frame.png"));
        QVERIFY(frame.save(path));
        startOn(stillSource(path) + sourceEnd);
    }
    void startOn(const QString& source) {
        judgeInUse = std::make_unique<judges::JudgeInUse>(WorkBitmap);
        form1 = std::make_unique<TForm1>(*judgeInUse, capture::CameraChoice{0, source});
        Form1 = form1.get();
        QSignalSpy connected(form1.get(), &TForm1::cameraConnected);
        form1->showOnceConnected();
        QVERIFY(CaptureWindow);
        QVERIFY(connected.wait(30000));
        QVERIFY(form1->Timer1->isActive());
    }

    KnownCharactersDir dir;
    std::unique_ptr<judges::JudgeInUse> judgeInUse;
    std::unique_ptr<TForm1> form1;
    std::unique_ptr<TForm2> form2;
};

int main(int argc, char** argv) {
    const QByteArray childSource = qgetenv(kChildModeVariable);
    if (!childSource.isEmpty()) {
        return runNoCameraChild(
            argc, argv, childSource == "-" ? QString() : QString::fromLocal8Bit(childSource));
    }
    QApplication app(argc, argv);
    MainWindowTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_main_window.moc"
