// The face judge in the program, wired as main() wires it, on still
// pictures composed from the test portraits: the menu's switch between the
// judges and what is stored of it, "보정" while running, the judge to start
// with (command line over stored choice over skin), and a face judge that
// cannot run (its module missing, its model damaged).
// SPDX-License-Identifier: GPL-3.0-or-later
#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <optional>

#include "composer.h"
#include "desktop/desktop_parts.h"
#include "settings/settings_store.h"
#include "support/known_folder.h"
#include "support/test_sources.h"
#include "windows/Unit1.h"
#include "windows/Unit2.h"
#include "windows/calibration_lead.h"

namespace {

// Only bounds for a failing run: the model loads in a second or two, a
// calibration takes up to ten.
constexpr int kLoadMs = 60000;
constexpr int kCalibrationMs = 90000;

bool isFaceTitle(const QString& title) { return title.contains(QStringLiteral(" % // 상태 : ")); }
bool isSkinTitle(const QString& title) {
    const qsizetype at = title.indexOf(QStringLiteral(" // 상태 : "));
    if (at <= 0) return false;
    bool number = false;
    title.left(at).toInt(&number);
    return number;
}

QAction* menuEntry(desktop::DesktopParts& parts, const QString& text) {
    for (QAction* action : parts.menu().menu()->actions()) {
        if (action->text() == text) return action;
    }
    return nullptr;
}

// The visible message box that says the face judge cannot run, if any.
QMessageBox* judgeMessage() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box && box->isVisible() && box->text().contains(QStringLiteral("피부색으로 판단"))) {
            return box;
        }
    }
    return nullptr;
}

}  // namespace

class FaceJudgeTest : public QObject {
    Q_OBJECT

    KnownCharactersDir dir;
    QString settingsPath;
    QString markFolder;  // where loads of the module are marked
    QString stillPath;   // a person at the good distance
    std::unique_ptr<TForm2> form2;
    std::unique_ptr<judges::JudgeInUse> judgeInUse;
    std::unique_ptr<TForm1> form1;
    std::unique_ptr<desktop::DesktopParts> parts;

    FaceJudgeOptions faceOptions(const QStringList& moduleDirs = {
                                     QStringLiteral(SITBACK_FACE_MODULE_BUILD_DIR)}) const {
        FaceJudgeOptions options;
        options.moduleDirs = moduleDirs;
        options.settingsPath = settingsPath;
        options.loadMarkFolder = markFolder;
        return options;
    }

    // The windows and the desktop parts as main() makes them, watching the
    // still picture; started.
    void start(std::optional<common::JudgeKind> judge, const FaceJudgeOptions& options) {
        form2 = std::make_unique<TForm2>();
        Form2 = form2.get();
        judgeInUse = std::make_unique<judges::JudgeInUse>(WorkBitmap);
        judgeInUse->setFaceJudgeOptions(options);
        form1 =
            std::make_unique<TForm1>(*judgeInUse, capture::CameraChoice{0, stillSource(stillPath)});
        Form1 = form1.get();
        desktop::DesktopOptions desktop;
        desktop.judge = judge;
        parts =
            std::make_unique<desktop::DesktopParts>(*form1, *form2, *judgeInUse, desktop, nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(parts->stage() == desktop::DesktopParts::Stage::Watching, kLoadMs);
        QTRY_VERIFY_WITH_TIMEOUT(parts->judgeSettled(), kLoadMs);
    }

    void writeSettings(const QByteArray& text) {
        QFile file(settingsPath);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }

private slots:
    void initTestCase() {
        QVERIFY(dir.isValid());
        stillPath = dir.filePath(QStringLiteral("still.png"));
        const facetest::Composer composer{QStringLiteral(SITBACK_FACE_TEST_DATA)};
        QVERIFY(composer
                    .frame(facetest::Portraits()[2], 1.0, facetest::Background::BeigeWall,
                           facetest::Light::Neutral, 1)
                    .save(stillPath));
    }

    void init() {
        settingsPath = dir.filePath(QStringLiteral("config-%1/sitback/sitback.conf")
                                        .arg(QString::fromLatin1(QTest::currentTestFunction())));
        QDir().mkpath(QFileInfo(settingsPath).absolutePath());
        markFolder = dir.filePath(QStringLiteral("state-%1/sitback")
                                      .arg(QString::fromLatin1(QTest::currentTestFunction())));
    }

    void cleanup() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<QMessageBox*>(widget)) widget->close();
        }
        parts.reset();
        Form1 = nullptr;
        form1.reset();
        judgeInUse.reset();
        Form2 = nullptr;
        form2.reset();
    }

    // Switched in the menu: the face judge at once, stored; calibrated
    // from the menu, stored for this source and picture size; and back.
    void menuSwitchesTheJudgeAndCalibrates() {
        start(std::nullopt, faceOptions());
        QCOMPARE(judgeInUse->judge(), common::JudgeKind::Skin);
        QTRY_VERIFY(isSkinTitle(form1->windowTitle()));
        QAction* faceEntry = menuEntry(*parts, QStringLiteral("얼굴로 판단"));
        QAction* calibrateEntry = menuEntry(*parts, QStringLiteral("보정"));
        QVERIFY(faceEntry && calibrateEntry);
        QVERIFY(!calibrateEntry->isEnabled());

        QSignalSpy titles(form1.get(), &QWidget::windowTitleChanged);
        faceEntry->trigger();
        QCOMPARE(judgeInUse->judge(), common::JudgeKind::Face);
        QVERIFY(faceEntry->isChecked());
        QVERIFY(calibrateEntry->isEnabled());
        QCOMPARE(parts->menu().stateText(), QStringLiteral("지켜보는 중: 얼굴 판단, 보정 안 됨"));
        // Uncalibrated, the default reference takes the face at the good
        // distance for one too close: a warning, as the skin judge would.
        QTRY_VERIFY_WITH_TIMEOUT(isFaceTitle(form1->windowTitle()), kLoadMs);
        // While the model loaded: getting ready, never "no face".
        for (const QList<QVariant>& title : titles) {
            const QString text = title.first().toString();
            if (isFaceTitle(text)) break;
            QCOMPARE(text, QStringLiteral("- // 상태 : 준비 중"));
        }
        QTRY_COMPARE(settings::SettingsStore(settingsPath).judge().kind,
                     std::optional(common::JudgeKind::Face));

        // Chosen before any calibration: one is offered, once.
        const auto offers = [] {
            QList<QMessageBox*> found;
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                auto* box = qobject_cast<QMessageBox*>(widget);
                if (box && box->isVisible() &&
                    box->text() == QStringLiteral("얼굴 판단을 보정할까요?")) {
                    found << box;
                }
            }
            return found;
        };
        QTRY_COMPARE_WITH_TIMEOUT(offers().size(), 1, kLoadMs);
        // No warning covers the question while it is open.
        for (int tick = 0; tick < 5; ++tick) {
            form1->Timer1Timer();
            QVERIFY(!form2->isVisible());
        }
        offers().first()->button(QMessageBox::No)->click();
        QTRY_COMPARE(offers().size(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(form2->isVisible(), kLoadMs);

        QSignalSpy notices(&parts->menu(), &desktop::ProgramMenu::notice);
        calibrateEntry->trigger();
        // First the window says what to do and counts down, gathering
        // nothing yet.
        QTRY_VERIFY(form1->windowTitle().contains(QStringLiteral(" (보정 준비 ")));
        QVERIFY(form1->calibrationShown().guide().isVisible());
        QVERIFY(form1->calibrationShown().guide().text().contains(
            QStringLiteral("평소처럼 앉아 화면을 바라보세요")));
        QVERIFY(!judgeInUse->faceJudge()->isCalibrating());
        // Its progress in the title, in Korean.
        QTRY_VERIFY_WITH_TIMEOUT(form1->windowTitle().contains(QStringLiteral(" (보정 중 ")),
                                 kCalibrationMs);
        QTRY_VERIFY_WITH_TIMEOUT(!notices.isEmpty(), kCalibrationMs);
        const QString notice = notices.first().first().toString();
        // In Korean, as every text in a window.
        // The head model's size the judge uses first, then across.
        QVERIFY2(notice.startsWith(QStringLiteral("보정했습니다: 얼굴 크기 머리 ")),
                 qPrintable(notice));
        QVERIFY2(notice.contains(QStringLiteral(" px, 가로 ")), qPrintable(notice));
        QVERIFY2(notice.endsWith(QStringLiteral(" px (640x480)")), qPrintable(notice));
        QTRY_VERIFY(!form1->windowTitle().contains(QStringLiteral("보정 중")));
        QVERIFY(!form1->calibrationShown().guide().isVisible());
        QCOMPARE(notices.first().last().toBool(), false);
        const settings::SettingsStore::Calibration stored =
            settings::SettingsStore(settingsPath)
                .calibration(form1->cameraSession().sourceIdentity(), QSize(640, 480));
        QVERIFY2(stored.eyeDistance.has_value(),
                 qPrintable(stored.problem ? settings::inEnglish(*stored.problem) : QString()));
        QCOMPARE(qRound(*stored.eyeDistance / 10), qRound(facetest::kGoodEyeDistance / 10));
        QTRY_COMPARE(parts->menu().stateText(), QStringLiteral("지켜보는 중"));
        QTRY_VERIFY_WITH_TIMEOUT(form1->windowTitle().endsWith(QStringLiteral("적당합니다.")),
                                 kLoadMs);

        menuEntry(*parts, QStringLiteral("피부색으로 판단"))->trigger();
        QCOMPARE(judgeInUse->judge(), common::JudgeKind::Skin);
        QVERIFY(!calibrateEntry->isEnabled());
        QTRY_VERIFY(isSkinTitle(form1->windowTitle()));
        QTRY_COMPARE(settings::SettingsStore(settingsPath).judge().kind,
                     std::optional(common::JudgeKind::Skin));
        // The calibration stays stored.
        QVERIFY(settings::SettingsStore(settingsPath)
                    .calibration(form1->cameraSession().sourceIdentity(), QSize(640, 480))
                    .eyeDistance);

        // Back to the face judge a moment later: the one kept, its model
        // loaded and its calibration in use, judging afresh at once.
        faceEntry->trigger();
        FaceJudge* kept = judgeInUse->faceJudge();
        QVERIFY(kept && kept->worker().phase() == face::FaceWorker::Phase::Ready);
        QTRY_COMPARE(parts->menu().stateText(), QStringLiteral("지켜보는 중"));
        QTRY_VERIFY_WITH_TIMEOUT(form1->windowTitle().endsWith(QStringLiteral("적당합니다.")),
                                 kLoadMs);
    }

    // The judge to start with: the command line's, else the stored one,
    // else the skin judge; a damaged file counts as none and is kept.
    void startJudge_data() {
        QTest::addColumn<QByteArray>("stored");  // the settings file; empty: none
        QTest::addColumn<QString>("given");      // --judge; empty: none
        QTest::addColumn<int>("judge");
        const int skin = static_cast<int>(common::JudgeKind::Skin);
        const int face = static_cast<int>(common::JudgeKind::Face);
        QTest::newRow("nothing") << QByteArray() << QString() << skin;
        QTest::newRow("stored face") << QByteArray("[General]\njudge=face\n") << QString() << face;
        QTest::newRow("stored face, given skin")
            << QByteArray("[General]\njudge=face\n") << QStringLiteral("skin") << skin;
        QTest::newRow("stored skin, given face")
            << QByteArray("[General]\njudge=skin\n") << QStringLiteral("face") << face;
        QTest::newRow("stored nonsense")
            << QByteArray("[General]\njudge=eyes\n") << QString() << skin;
        QTest::newRow("damaged file") << QByteArray("\x01\x02 not ini\0", 12) << QString() << skin;
    }
    void startJudge() {
        QFETCH(QByteArray, stored);
        QFETCH(QString, given);
        QFETCH(int, judge);
        if (!stored.isEmpty()) writeSettings(stored);
        start(given.isEmpty() ? std::nullopt : common::parseJudgeKind(given), faceOptions());
        QCOMPARE(static_cast<int>(judgeInUse->judge()), judge);
        QCOMPARE(parts->menu().state(), desktop::TrayState::Watching);
        // What was stored is left as it was: a start stores nothing.
        if (!stored.isEmpty()) {
            QFile file(settingsPath);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), stored);
        } else {
            QVERIFY(!QFile::exists(settingsPath));
        }
    }

    // No module: a message naming the package, from the command line and
    // from the menu; the skin judge watches on, and nothing is stored.
    void missingModuleIsToldAndTheSkinJudgeGoesOn() {
        QTemporaryDir noModule;
        start(common::JudgeKind::Face, faceOptions({noModule.path()}));
        QTRY_VERIFY(judgeMessage());
        QVERIFY(judgeMessage()->informativeText().contains(QStringLiteral("sitback-face")));
        QCOMPARE(judgeInUse->judge(), common::JudgeKind::Skin);
        QTRY_VERIFY(isSkinTitle(form1->windowTitle()));
        judgeMessage()->close();

        QAction* faceEntry = menuEntry(*parts, QStringLiteral("얼굴로 판단"));
        faceEntry->trigger();
        QTRY_VERIFY(judgeMessage());
        QVERIFY(
            judgeMessage()->informativeText().contains(QStringLiteral("apt install sitback-face")));
        QCOMPARE(judgeInUse->judge(), common::JudgeKind::Skin);
        QVERIFY(!faceEntry->isChecked());
        QVERIFY(!QFile::exists(settingsPath));
    }

    // The last start died while loading the module (its mark is left, its
    // process gone): with the face judge stored, this start judges by skin
    // colour and says why in Korean, once; the choice stays stored.
    void loadThatNeverCameBackIsToldOnceAtTheNextStart() {
        QProcess ended;
        ended.start(QStringLiteral("true"), {});
        QVERIFY(ended.waitForFinished(-1));
        QVERIFY(QDir().mkpath(markFolder));
        QFile mark(QDir(markFolder)
                       .filePath(QStringLiteral("face-module-load-%1-0").arg(ended.processId())));
        QVERIFY(mark.open(QIODevice::WriteOnly));
        mark.close();
        writeSettings("[General]\njudge=face\n");
        start(std::nullopt, faceOptions());
        QTRY_VERIFY_WITH_TIMEOUT(judgeMessage(), kLoadMs);
        QVERIFY2(judgeMessage()->informativeText().startsWith(
                     QStringLiteral("지난번 실행이 얼굴 판단 모듈을 읽다가 끝났습니다")),
                 qPrintable(judgeMessage()->informativeText()));
        QCOMPARE(judgeInUse->judge(), common::JudgeKind::Skin);
        QTRY_VERIFY(isSkinTitle(form1->windowTitle()));
        QVERIFY(!mark.exists());
        QCOMPARE(settings::SettingsStore(settingsPath).judge().kind,
                 std::optional(common::JudgeKind::Face));
        judgeMessage()->close();

        // Once: from the menu the face judge loads again.
        menuEntry(*parts, QStringLiteral("얼굴로 판단"))->trigger();
        QTRY_VERIFY_WITH_TIMEOUT(isFaceTitle(form1->windowTitle()), kLoadMs);
        QVERIFY(!judgeMessage());
    }

    // A model that cannot be loaded: told once the worker finds it, then
    // the skin judge; never a warning from the face judge meanwhile.
    void damagedModelIsToldAndTheSkinJudgeGoesOn() {
        const QString model = dir.filePath(QStringLiteral("damaged.dat"));
        QFile file(model);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a shape predictor");
        file.close();
        FaceJudgeOptions options = faceOptions();
        options.modelPath = model;
        start(common::JudgeKind::Face, options);
        QTRY_VERIFY_WITH_TIMEOUT(judgeMessage(), kLoadMs);
        QVERIFY(judgeMessage()->informativeText().contains(QStringLiteral("libdlib-data")));
        QCOMPARE(judgeInUse->judge(), common::JudgeKind::Skin);
        QCOMPARE(parts->menu().stateText(), QStringLiteral("지켜보는 중"));
        QTRY_VERIFY(isSkinTitle(form1->windowTitle()));
    }
};

QTEST_MAIN(FaceJudgeTest)
#include "tst_face_judge.moc"
