// The history's recorder, window, menu entries and settings switch, wired to the program.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/history_parts.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>

#include <cstdio>

#include "common/background.h"
#include "common/screen_fit.h"
#include "desktop/program_menu.h"
#include "history/history_window.h"
#include "history/history_words.h"
#include "settings/settings_words.h"
#include "startup/application_title.h"
#include "windows/Unit1.h"

namespace desktop {

// Joins a history recorder to the main window, the program menu and the stored choice of whether
// history is kept. The constructor connects everything, then starts reading that choice in the
// background. The stored answer and a choice made in the menu both end in keepingKnown(), which
// brings the recorder, the menu and any open history window into step. The history window is made
// on first request and reused after that. Failures go to stderr in one wording and to the user
// through the menu's notice signal in another.
HistoryParts::HistoryParts(TForm1& mainWindow, ProgramMenu& menu, const QString& historyPath,
                           const QString& settingsPath, QObject* parent)
    : QObject(parent),
      mainWindow(mainWindow),
      menu(menu),
      settingsPath(settingsPath),
      minutes(historyPath) {
    mainWindow.setHistory(&minutes);
    menu.offerHistory();
    connect(&menu, &ProgramMenu::historyRequested, this, &HistoryParts::showWindow);
    connect(&menu, &ProgramMenu::forgetHistoryRequested, this, &HistoryParts::askToForget);
    connect(&menu, &ProgramMenu::keepHistoryChosen, this, &HistoryParts::chooseKeeping);
    connect(&minutes, &history::HistoryRecorder::todayTooCloseChanged, &menu, [this](int count) {
        // A count that arrives while nothing is kept would bring back the number keepingKnown()
        // has cleared.
        if (minutes.keeping()) this->menu.setTodayTooCloseMinutes(count);
    });
    connect(&minutes, &history::HistoryRecorder::problem, this,
            [this](const QString& problem, const QString& shown) {
                std::fprintf(stderr, "sitback: %s\n", qPrintable(problem));
                emit this->menu.notice(QStringLiteral("기록: ") + shown, true);
            });
    connect(&minutes, &history::HistoryRecorder::forgotten, this,
            [this](const QString& problem, const QString& shown) {
                // One signal reports both outcomes: an empty problem means the history was
                // forgotten.
                if (!problem.isEmpty()) std::fprintf(stderr, "sitback: %s\n", qPrintable(problem));
                emit this->menu.notice(problem.isEmpty()
                                           ? QStringLiteral("기록을 지웠습니다.")
                                           : QStringLiteral("기록을 지우지 못했습니다: ") + shown,
                                       !problem.isEmpty());
                if (shownWindow && shownWindow->isVisible()) shownWindow->reload();
            });

    connect(&keepRead, &QFutureWatcherBase::finished, this, [this] {
        const settings::SettingsStore::KeepHistory stored = keepRead.result();
        if (stored.problem) {
            std::fprintf(stderr, "sitback: %s; no history is kept\n",
                         qPrintable(settings::inEnglish(*stored.problem)));
            emit settingsUnreadable(*stored.problem);
        }
        // A menu choice made while the file was still being read wins. If the file says keep and
        // the user has already picked off, the stored answer is dropped here and it stays off.
        if (!keepChosen) keepingKnown(stored.keep, stored.problem);
    });
    // Set only after finished is connected, so a read that ends quickly is not missed.
    keepRead.setFuture(common::inBackground(
        [path = settingsPath] { return settings::SettingsStore(path).keepHistory(); }));
    connect(&keepStore, &common::SavesInTurn::saved, this,
            [this](const QString& problem, const QString& shown) {
                if (!problem.isEmpty()) {
                    // The choice is already in force by now; a failed save is told but not undone.
                    std::fprintf(stderr, "sitback: %s\n", qPrintable(problem));
                    emit this->menu.notice(
                        QStringLiteral("기록을 남길지 저장하지 못했습니다: ") + shown, true);
                }
            });
}

// The main window holds a plain pointer to the recorder, a member here, so it is taken back before
// the members go. The main window must outlive this object.
HistoryParts::~HistoryParts() { mainWindow.setHistory(nullptr); }

void HistoryParts::setNotWatching(bool suspended, bool locked) {
    using history::HistoryState;
    // No value means watching, and `locked` then plays no part. Suspended without a lock counts as
    // Paused, whatever suspended it.
    minutes.setNotWatching(suspended
                               ? std::optional(locked ? HistoryState::Locked : HistoryState::Paused)
                               : std::nullopt);
}

void HistoryParts::keepingKnown(bool keep, const std::optional<settings::Problem>& problem) {
    // The history window says why nothing is being kept.
    notKept = keep       ? QString()
              : !problem ? QStringLiteral("메뉴에서 '기록 남기지 않기'를 골랐습니다.")
                         : settings::inKorean(*problem);
    // A window not made yet gets the reason from notKept in showWindow().
    if (shownWindow) shownWindow->setNotKept(notKept);
    minutes.setKeeping(keep);
    // Off by choice needs no word; off for an unreadable file does.
    menu.setKeepHistory(keep, problem ? notKept : QString());
    // Asked for afresh, because counts signalled while keeping was off were ignored.
    menu.setTodayTooCloseMinutes(keep ? std::optional(minutes.todayTooCloseMinutes())
                                      : std::nullopt);
}

void HistoryParts::chooseKeeping(bool keep) {
    // Set first, so a settings read still under way cannot override this choice when it finishes.
    keepChosen = true;
    keepingKnown(keep);
    // The job carries its own copies of the path and the choice, so it needs nothing from this
    // object.
    keepStore.save([path = settingsPath, keep] {
        return settings::told(settings::SettingsStore(path).storeKeepHistory(keep));
    });
}

void HistoryParts::showWindow() {
    if (!shownWindow) {
        shownWindow = std::make_unique<history::HistoryWindow>(minutes.path());
        shownWindow->setNotKept(notKept);
    }
    // A window already on screen keeps its size and only gets fresh contents.
    if (shownWindow->isVisible()) {
        shownWindow->reload();
    } else {
        // Its size where it fits the screen the main window is on, less
        // where it does not; the window manager places it.
        QScreen* on =
            mainWindow.isVisible() ? mainWindow.screen() : QGuiApplication::primaryScreen();
        const QRect area = on->availableGeometry();
        const QSize room =
            common::fitIntoArea(QRect(area.topLeft(), shownWindow->sizeHint()), area).size();
        // resize() does not go below the minimum size, so that is lowered first: with a minimum of
        // 800x600 and room for 700x500, the window would otherwise stay at 800x600.
        shownWindow->setMinimumSize(shownWindow->minimumSize().boundedTo(room));
        shownWindow->resize(room);
        shownWindow->show();
    }
    shownWindow->raise();
    shownWindow->activateWindow();
}

void HistoryParts::askToForget() {
    auto* question = new QMessageBox(QMessageBox::Question, startup::applicationTitle(),
                                     QStringLiteral("기록을 모두 지울까요?"),
                                     QMessageBox::Yes | QMessageBox::Cancel, &mainWindow);
    question->setInformativeText(QStringLiteral("지운 기록은 되돌릴 수 없습니다."));
    question->setDefaultButton(QMessageBox::Cancel);
    question->setAttribute(Qt::WA_DeleteOnClose);
    // Closing the box or pressing Esc counts as Cancel, so only an explicit Yes erases. With
    // `this` as context, an answer after this object is gone does nothing.
    connect(question, &QMessageBox::finished, this, [this](int answer) {
        if (answer == QMessageBox::Yes) minutes.forget();
    });
    // open() returns at once; the answer comes later through finished.
    question->open();
}

}  // namespace desktop
