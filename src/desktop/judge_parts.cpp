// The judge chosen, stored and told in the desktop; a calibration offered.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/judge_parts.h"

#include <QMessageBox>
#include <QWidget>

#include <cstdio>
#include <utility>

#include "common/background.h"
#include "desktop/program_menu.h"
#include "judges/judge_in_use.h"
#include "startup/application_title.h"

namespace desktop {

JudgeParts::JudgeParts(judges::JudgeInUse& judgeInUse, ProgramMenu& programMenu, QWidget& shownOver,
                       std::optional<common::JudgeKind> given, QStringList login, QObject* parent)
    : QObject(parent),
      judges(judgeInUse),
      menu(programMenu),
      window(shownOver),
      loginOptions(std::move(login)) {
    // The judge in use holds the judge and its calibration; the menu shows
    // what it tells.
    using judges::JudgeInUse;
    connect(&judges, &JudgeInUse::judgeChanged, &menu, [this](common::JudgeKind kind) {
        menu.setFaceCalibrated(false);
        menu.setJudge(kind);
    });
    connect(&judges, &JudgeInUse::faceCalibratedChanged, &menu, &ProgramMenu::setFaceCalibrated);
    connect(&judges, &JudgeInUse::calibrationOutcome, &menu, &ProgramMenu::tellCalibrationOutcome);
    connect(&judges, &JudgeInUse::judgeProblem, this, &JudgeParts::tellProblem);
    connect(&menu, &ProgramMenu::judgeRequested, this, &JudgeParts::choose);
    connect(&menu, &ProgramMenu::calibrateRequested, &judges, &JudgeInUse::calibrate);
    connect(&judges, &JudgeInUse::calibrationSuggested, this, &JudgeParts::offerCalibration);
    connect(&judgeStore, &common::SavesInTurn::saved, this,
            [this](const QString& problem, const QString& shown) {
                if (!problem.isEmpty()) {
                    std::fprintf(stderr, "sitback: %s\n", qPrintable(problem));
                    menu.judgeNotStored(shown);
                }
            });
    if (given) {
        judges.setJudge(*given);
        judgeRead = true;
        return;
    }
    connect(&storedJudge, &QFutureWatcherBase::finished, this, [this] {
        const settings::SettingsStore::Judge stored = storedJudge.result();
        if (stored.problem) {
            std::fprintf(stderr, "sitback: %s; the skin judge is used\n",
                         qPrintable(settings::inEnglish(*stored.problem)));
            emit settingsUnreadable(*stored.problem);
        }
        if (stored.kind && !judgeChosen) judges.setJudge(*stored.kind);
        judgeRead = true;
    });
    storedJudge.setFuture(common::inBackground([path = judges.faceJudgeOptions().settingsPath] {
        return settings::SettingsStore(path).judge();
    }));
}

void JudgeParts::choose(common::JudgeKind kind) {
    judgeChosen = true;
    // The judge in use tells the menu (judgeChanged); a judge that cannot
    // run leaves it as it was.
    const bool changed = judges.judge() != kind;
    judges.setJudge(kind);
    if (judges.judge() != kind) return;  // it cannot run: judgeProblem() said why
    // The face judge chosen, uncalibrated: a calibration is offered once.
    if (changed && kind == common::JudgeKind::Face && !calibrationOffered) {
        judges.suggestCalibrationIfNone();
    }
    judgeStore.save([path = judges.faceJudgeOptions().settingsPath, kind] {
        return settings::told(settings::SettingsStore(path).storeJudge(kind));
    });
    // From now on a start at login takes the stored choice, as this run.
    QStringList login = loginOptions;
    if (const qsizetype at = login.indexOf(QStringLiteral("--judge")); at >= 0) {
        login.remove(at, 2);
    }
    menu.setLoginOptions(login);
}

void JudgeParts::offerCalibration() {
    if (calibrationOffered) return;
    calibrationOffered = true;
    auto* question = new QMessageBox(QMessageBox::Question, startup::applicationTitle(),
                                     QStringLiteral("얼굴 판단을 보정할까요?"),
                                     QMessageBox::Yes | QMessageBox::No, &window);
    question->setInformativeText(
        QStringLiteral("아직 보정하지 않아 보통 얼굴 크기로 거리를 판단합니다. 보정하면 평소 앉는 "
                       "거리에 맞춰 판단합니다. 평소처럼 앉아 화면을 바라본 채로 '예'를 누르세요. "
                       "나중에 메뉴의 '보정'으로 해도 됩니다."));
    question->setDefaultButton(QMessageBox::Yes);
    question->setAttribute(Qt::WA_DeleteOnClose);
    // Modal to nothing, as the face judge's other notes.
    question->setModal(false);
    connect(question, &QMessageBox::finished, this, [this](int answer) {
        if (answer == QMessageBox::Yes) judges.calibrate();
    });
    // The default reference may take the person for too close: no warning
    // covers the question.
    judges.holdWarningWhileAsking(question);
    question->show();
}

void JudgeParts::tellProblem(const QString& problem, const QString& shown) {
    std::fprintf(stderr, "sitback: %s; watching with the skin judge\n", qPrintable(problem));
    auto* box = new QMessageBox(QMessageBox::Warning, startup::applicationTitle(),
                                QStringLiteral("얼굴로 판단할 수 없어 피부색으로 판단합니다."),
                                QMessageBox::Ok, &window);
    box->setInformativeText(shown);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // A note, modal to nothing: a modal one would block the warning's keys
    // (modal to the program) or the main window's close (modal to it).
    box->setModal(false);
    box->show();
}

}  // namespace desktop
