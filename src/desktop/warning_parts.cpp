// The warning's delay and ending: given, stored or chosen in the menu, and applied.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/warning_parts.h"

#include <QAction>
#include <QActionGroup>
#include <QFutureWatcher>
#include <QMenu>

#include <cstdio>

#include "common/background.h"
#include "desktop/program_menu.h"
#include "settings/settings_words.h"
#include "windows/Unit1.h"

namespace desktop {

namespace {
// Builds the warning submenu and keeps the four warning choices (delay, ending, style, quiet
// conditions) in step between the command line, the settings file, the menu and the main window.
// Values given at start go in first; a background read then fills in the others. A menu entry
// calls its choose method, which marks the value as fixed, runs apply() and queues a save. apply()
// passes the values to the window, redraws the check marks through refresh() and emits changed().
// The properties named here tell refresh() which group an entry belongs to.
const char* const kDelayProperty = "warnAfterSeconds";
const char* const kEndsProperty = "warningEnds";
const char* const kStyleProperty = "warningStyle";

// Zero gets its own wording instead of a count; 5 gives "5초 뒤에 경고".
QString delayText(int seconds) {
    if (seconds == 0) return QStringLiteral("바로 경고");
    return QStringLiteral("%1초 뒤에 경고").arg(seconds);
}
}  // namespace

// The order matters: refresh(), reached through apply(), dereferences the quiet entries and
// otherDelay, so the whole menu is built before the first apply(), and the stored choices are read
// last.
WarningParts::WarningParts(TForm1& mainWindow, ProgramMenu& menu, const QString& settingsPath,
                           Given given, QObject* parent)
    : QObject(parent),
      mainWindow(mainWindow),
      programMenu(menu),
      settingsPath(settingsPath),
      entries(std::make_unique<QMenu>(QStringLiteral("경고"))),
      storedChoices(std::make_unique<QFutureWatcher<settings::WarningChoices>>()) {
    // How long too close before the warning comes; one of the offered
    // delays, or the one given or stored that is none of them.
    auto* delays = new QActionGroup(entries.get());
    for (const int seconds : warning::kOfferedWarnAfterSeconds) {
        QAction* action = entries->addAction(delayText(seconds));
        action->setProperty(kDelayProperty, seconds);
        action->setCheckable(true);
        delays->addAction(action);
        connect(action, &QAction::triggered, this, [this, seconds] { chooseWarnAfter(seconds); });
    }
    // Carries no delay property, so the loop in refresh() passes it over and its text, visibility
    // and mark are set separately there.
    otherDelay = entries->addAction(QString());
    otherDelay->setCheckable(true);
    otherDelay->setVisible(false);
    delays->addAction(otherDelay);
    // The entry is visible only while its delay is the one in use, so a click has nothing to
    // choose or store and only sets the marks again.
    connect(otherDelay, &QAction::triggered, this, [this] { refresh(); });
    entries->addSeparator();
    auto* endings = new QActionGroup(entries.get());
    const std::pair<warning::WarningEnds, QString> endingEntries[] = {
        {warning::WarningEnds::Countdown, QStringLiteral("4초 뒤에 경고 끝내기")},
        {warning::WarningEnds::Back, QStringLiteral("물러나 앉으면 경고 끝내기")}};
    for (const auto& [ends, text] : endingEntries) {
        QAction* action = entries->addAction(text);
        action->setProperty(kEndsProperty, static_cast<int>(ends));
        action->setCheckable(true);
        endings->addAction(action);
        // The init capture copies the value out of the structured binding, so the handler does not
        // depend on the local array.
        connect(action, &QAction::triggered, this, [this, ends = ends] { chooseEnds(ends); });
    }
    entries->addSeparator();
    auto* styles = new QActionGroup(entries.get());
    const std::pair<warning::WarningStyle, QString> styleEntries[] = {
        {warning::WarningStyle::Full, QStringLiteral("화면 전체를 가리기")},
        {warning::WarningStyle::Dim, QStringLiteral("화면을 어둡게 하기")},
        {warning::WarningStyle::Border, QStringLiteral("화면 가장자리에 테두리")},
        {warning::WarningStyle::Notice, QStringLiteral("알림만 보내기")}};
    for (const auto& [style, text] : styleEntries) {
        QAction* action = entries->addAction(text);
        action->setProperty(kStyleProperty, static_cast<int>(style));
        action->setCheckable(true);
        styles->addAction(action);
        connect(action, &QAction::triggered, this, [this, style = style] { chooseStyle(style); });
    }
    entries->addSeparator();
    // Keeping quiet: each on its own.
    quietFullscreen = entries->addAction(QStringLiteral("전체 화면 프로그램 위에서는 알림만"));
    quietSharing = entries->addAction(QStringLiteral("화면 공유·방해 금지 중에는 알림만"));
    quietBattery = entries->addAction(QStringLiteral("배터리로 돌 때는 지켜보지 않기"));
    for (QAction* action : {quietFullscreen, quietSharing, quietBattery}) {
        action->setCheckable(true);
        // A checkable action flips before triggered is emitted, so isChecked() already gives the
        // new state. All three are read together because they are kept and stored as one value.
        connect(action, &QAction::triggered, this, [this] {
            chooseQuietWhen({quietFullscreen->isChecked(), quietSharing->isChecked(),
                             quietBattery->isChecked()});
        });
    }
    menu.addSubmenu(entries.get());

    // A given value is marked fixed so that the later read cannot replace it, but it is not saved:
    // only the choose methods write to the settings.
    if (given.warnAfterSeconds) {
        afterSeconds = *given.warnAfterSeconds;
        afterFixed = true;
    }
    if (given.ends) {
        endsChosen = *given.ends;
        endsFixed = true;
    }
    if (given.style) {
        styleChosen = *given.style;
        styleFixed = true;
    }
    // Gives the window a complete rule before the file has been read; settled() stays false until
    // then.
    apply();
    connect(&styleStore, &common::SavesInTurn::saved, this, &WarningParts::stored);
    connect(&quietStore, &common::SavesInTurn::saved, this, &WarningParts::stored);
    connect(&afterStore, &common::SavesInTurn::saved, this, &WarningParts::stored);
    connect(&endsStore, &common::SavesInTurn::saved, this, &WarningParts::stored);
    // Connected before setFuture(), so that a read that ends quickly is not missed.
    connect(storedChoices.get(), &QFutureWatcherBase::finished, this, [this] {
        const settings::WarningChoices choices = storedChoices->result();
        // A problem is only reported; whatever choices did come with it are still taken below.
        if (!choices.problem.isEmpty()) {
            std::fprintf(stderr, "sitback: %s; it is not used\n", qPrintable(choices.problem));
        }
        // Each value is guarded by its own flag. With 5 given at start and 10 stored, the delay
        // stays 5 while a stored style still applies; an entry clicked during the read wins in the
        // same way.
        if (choices.warnAfterSeconds && !afterFixed) afterSeconds = *choices.warnAfterSeconds;
        if (choices.ends && !endsFixed) endsChosen = *choices.ends;
        if (choices.style && !styleFixed) styleChosen = *choices.style;
        if (choices.quiet && !quietFixed) quietChosen = *choices.quiet;
        // Set before apply(), so that a listener to changed() already finds settled() true.
        read = true;
        apply();
    });
    // The path is copied into the task, which therefore uses nothing of this object from the other
    // thread.
    storedChoices->setFuture(common::inBackground([path = settingsPath] {
        return settings::readWarningChoices(settings::SettingsStore(path));
    }));
}

// Defined here because the header only forward-declares QMenu and QFutureWatcher, and the
// unique_ptr members need the complete types to delete them.
WarningParts::~WarningParts() = default;

// The choice takes effect before it is saved, and a failed save does not undo it: stored() only
// reports the problem. The other choose methods work the same way.
void WarningParts::chooseWarnAfter(int seconds) {
    afterFixed = true;
    afterSeconds = seconds;
    apply();
    afterStore.save([path = settingsPath, seconds] {
        return settings::told(settings::storeWarnAfter(settings::SettingsStore(path), seconds));
    });
}

void WarningParts::chooseEnds(warning::WarningEnds ends) {
    endsFixed = true;
    endsChosen = ends;
    apply();
    endsStore.save([path = settingsPath, ends] {
        return settings::told(settings::storeWarningEnds(settings::SettingsStore(path), ends));
    });
}

void WarningParts::chooseStyle(warning::WarningStyle style) {
    styleFixed = true;
    styleChosen = style;
    apply();
    styleStore.save([path = settingsPath, style] {
        return settings::told(settings::storeWarningStyle(settings::SettingsStore(path), style));
    });
}

void WarningParts::chooseQuietWhen(warning::QuietWhen quiet) {
    quietFixed = true;
    quietChosen = quiet;
    apply();
    quietStore.save([path = settingsPath, quiet] {
        return settings::told(settings::storeQuietWhen(settings::SettingsStore(path), quiet));
    });
}

// Passes on all the values, whichever one changed, and updates the menu before changed() is
// emitted, so listeners see both in agreement.
void WarningParts::apply() {
    mainWindow.setWarningRule({std::chrono::seconds(afterSeconds), endsChosen});
    mainWindow.setWarningStyle(styleChosen);
    mainWindow.warningControl().setQuietWhen(quietChosen);
    refresh();
    emit changed();
}

// Sets the marks from the fields. setChecked() emits toggled, not triggered, so this never calls
// back into the choose methods.
void WarningParts::refresh() {
    bool offered = false;
    for (QAction* action : entries->actions()) {
        if (const QVariant delay = action->property(kDelayProperty); delay.isValid()) {
            action->setChecked(delay.toInt() == afterSeconds);
            offered = offered || delay.toInt() == afterSeconds;
        } else if (const QVariant ends = action->property(kEndsProperty); ends.isValid()) {
            action->setChecked(ends.toInt() == static_cast<int>(endsChosen));
        } else if (const QVariant style = action->property(kStyleProperty); style.isValid()) {
            action->setChecked(style.toInt() == static_cast<int>(styleChosen));
        }
    }
    quietFullscreen->setChecked(quietChosen.fullscreen);
    quietSharing->setChecked(quietChosen.sharing);
    quietBattery->setChecked(quietChosen.battery);
    // If 7 is in use and not among the offered delays, this entry appears as "7초 뒤에 경고", checked.
    // Choosing an offered delay hides it again.
    otherDelay->setText(delayText(afterSeconds));
    otherDelay->setVisible(!offered);
    otherDelay->setChecked(!offered);
}

// Called after each save; an empty problem means it succeeded. The notice's true marks it as a
// problem, which Tray shows as a warning balloon.
void WarningParts::stored(const QString& problem, const QString& shown) {
    if (problem.isEmpty()) return;
    std::fprintf(stderr, "sitback: %s\n", qPrintable(problem));
    emit programMenu.notice(QStringLiteral("경고 설정을 저장하지 못했습니다: ") + shown, true);
}

}  // namespace desktop
