// The warning's copies on further screens, for --all-screens.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/warning_screens.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>
#include <QWindow>

#include <algorithm>

#include "ui_Unit2.h"
#include "windows/Unit2.h"

// A window on one screen, made from the warning's own design, with the
// warning's keys.
struct WarningScreens::Mirror {
    QScreen* screen;
    QWidget window;
    Ui::TForm2 ui;

    Mirror(QScreen* on, TForm2& warning) : screen(on) {
        ui.setupUi(&window);
        // The design's black is for the warning's own class; this window
        // is a plain one of the same design (and name).
        window.setStyleSheet(QStringLiteral("#TForm2 { background-color: #000000; }"));
        setWarningWindowKind(window);
        warning.listenForKeysOn(window);
        window.winId();  // a QWindow to put on the screen
        window.windowHandle()->setScreen(screen);
    }

    void show(const QString& text) {
        ui.Label1->setText(text);
        // Centred on this screen, as the sampling tick centres the warning's.
        centreWarningMessage(*ui.Label1, *ui.Label2, screen->size());
        if (window.isVisible()) {
            window.raise();
            return;
        }
        prepareShowingOn(window, screen);
        window.show();
        finishShowing(window);
    }
};

WarningScreens::WarningScreens(TForm2& warning, QObject* parent)
    : QObject(parent), warning(warning) {
    warning.installEventFilter(this);
    // Connected after the warning's own handler: the label is updated by then.
    connect(warning.Timer1, &QTimer::timeout, this, &WarningScreens::copyText);
    connect(qApp, &QGuiApplication::screenAdded, this, &WarningScreens::followScreens);
    connect(qApp, &QGuiApplication::screenRemoved, this, &WarningScreens::followScreens);
    connect(qApp, &QGuiApplication::primaryScreenChanged, this, &WarningScreens::followScreens);
    followScreens();
}

WarningScreens::~WarningScreens() = default;

std::vector<QWidget*> WarningScreens::windows() const {
    std::vector<QWidget*> result;
    for (const auto& mirror : mirrors) result.push_back(&mirror->window);
    return result;
}

bool WarningScreens::eventFilter(QObject* watched, QEvent* event) {
    if (watched == &warning) {
        if (event->type() == QEvent::Show) {
            showAll();
        } else if (event->type() == QEvent::Hide) {
            hideAll();
        }
    }
    return QObject::eventFilter(watched, event);
}

void WarningScreens::followScreens() {
    QScreen* own = warning.screen();
    const QList<QScreen*> screens = QGuiApplication::screens();
    // Drop windows whose screen is gone or is now the warning's own.
    std::erase_if(mirrors, [&](const std::unique_ptr<Mirror>& mirror) {
        return mirror->screen == own || !screens.contains(mirror->screen);
    });
    for (QScreen* screen : screens) {
        const bool covered = screen == own || std::any_of(mirrors.begin(), mirrors.end(),
                                                          [screen](const auto& mirror) {
                                                              return mirror->screen == screen;
                                                          });
        if (!covered) mirrors.push_back(std::make_unique<Mirror>(screen, warning));
    }
    if (warning.isVisible()) showAll();
}

void WarningScreens::showAll() {
    for (const auto& mirror : mirrors) mirror->show(warning.Label1->text());
}

void WarningScreens::hideAll() {
    for (const auto& mirror : mirrors) mirror->window.hide();
}

void WarningScreens::copyText() {
    for (const auto& mirror : mirrors) mirror->ui.Label1->setText(warning.Label1->text());
}
