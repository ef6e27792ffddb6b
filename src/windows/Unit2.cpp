// The warning: its showing on a screen, its countdown, its keys.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/Unit2.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QLoggingCategory>
#include <QMetaMethod>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <utility>

#include "startup/handler_guard.h"
#include "ui_Unit2.h"
#include "windows/warning_layer_shell.h"
#include "windows/warning_log.h"
#include "windows/warning_sway.h"
#include "windows/warning_x11.h"

TForm2* Form2 = nullptr;
int Countdown = 0;

namespace {
const QString kReturnsToNormal = QStringLiteral("초후에 원래대로 돌아옵니다.");

// Marks every warning window, the copies on other screens too.
constexpr const char* kWarningWindowProperty = "sitbackWarning";

// Space between the countdown and the line of keys under it.
constexpr int kKeysLineGap = 8;

// Tells, once per showing of a warning window, when its first painted
// frame is on the screen: after the paint, once the display server has
// taken the frame (so a look at the screen after this line sees it).
class FirstPaintWatch : public QObject {
public:
    explicit FirstPaintWatch(QWidget& window) : QObject(&window), window(window) {
        window.installEventFilter(this);
    }
    void arm() { armed = true; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (armed && watched == &window && event->type() == QEvent::Paint) {
            armed = false;
            // Queued: the frame is handed to the display server once this
            // paint has returned.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    waitForWarningDrawn(window);
                    qCDebug(lcWarning, "painted");
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    QWidget& window;
    bool armed = false;
};

void watchFirstPaint(QWidget& window) {
    if (!lcWarning().isDebugEnabled()) return;
    FirstPaintWatch* watch = nullptr;
    for (QObject* child : window.children()) {
        if (!watch) watch = dynamic_cast<FirstPaintWatch*>(child);
    }
    if (!watch) watch = new FirstPaintWatch(window);
    watch->arm();
}
}  // namespace

TForm2::TForm2(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::TForm2>()) {
    ui->setupUi(this);
    Label1 = ui->Label1;
    Label2 = ui->Label2;

    // Window settings a .ui design cannot hold; full screen whenever it is
    // shown (see prepareShowingOn).
    setWarningWindowKind(*this);
    setWindowState(Qt::WindowFullScreen);
    // It covers the primary screen, and stays on the screen it is put on.
    setScreen(QGuiApplication::primaryScreen());
    listenForKeysOn(*this);

    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    // A coarse timer may fire up to 5 % early, which cut the four seconds
    // of the countdown to 3.8.
    Timer1->setTimerType(Qt::PreciseTimer);
    connect(Timer1, &QTimer::timeout, this,
            [this] { startup::runGuarded([this] { Timer1Timer(); }); });
}

TForm2::~TForm2() = default;

void setWarningWindowKind(QWidget& window) {
    window.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // Only the main window's close ends the program.
    window.setAttribute(Qt::WA_QuitOnClose, false);
    // Mapping alone takes no keyboard: bringWarningToFront decides (the
    // copy the person is using on another screen keeps it).
    window.setAttribute(Qt::WA_ShowWithoutActivating, true);
    window.setProperty(kWarningWindowProperty, true);
}

void prepareShowingOn(QWidget& window, QScreen* screen) {
    if (window.isVisible()) return;
    // Each showing gets a native window of its own. The countdown's last
    // tick hides the window and the sampling tick that runs right after it
    // (often in the same pass of the event loop) shows it again. Mapping
    // the same X window again before the window manager has finished
    // withdrawing it is a race the client can lose: the window manager,
    // finishing the withdrawal, erases the full-screen and stay-on-top
    // state just set for the new mapping, so the window comes back at its
    // design size, often not on top, and Qt, reading that state back,
    // forgets the form's state for every later showing too. A new window
    // has no withdrawal pending, and it is made from what is set here.
    // On Wayland's layer shell there is no window manager to race, and the
    // native window is what makes each showing a layer surface: it stays.
    // The full warning takes the keyboard; its copies answer the same keys.
    const auto keyboard =
        qobject_cast<TForm2*>(&window) ? LayerKeyboard::Exclusive : LayerKeyboard::None;
    const bool layer = warningsOnLayers();
    if (!layer && window.windowHandle() && window.windowHandle()->handle()) {
        window.windowHandle()->destroy();
    }
    if (screen) {
        window.setScreen(screen);
        // Created at the screen's size, the window's first frame is drawn
        // at that size; the window manager only confirms it.
        window.setGeometry(screen->geometry());
    }
    // Full screen rather than maximised: a maximised window leaves the
    // space that panels reserve uncovered.
    window.setWindowState(Qt::WindowFullScreen);
    if (layer) makeWarningLayer(window, keyboard);
    markWarningBeforeMapping(window);
    watchFirstPaint(window);
}

void finishShowing(QWidget& window) {
    detachWarningAfterMapping(window);
    placeOnSwayOutput(window);
}

bool bringWarningToFront(QWidget& window, QWidget** from) {
    window.raise();
    // A menu of ours holds the keyboard while it is open: it closes.
    for (int open = 0; open < 8 && QApplication::activePopupWidget(); ++open) {
        QApplication::activePopupWidget()->close();
    }
    // A box modal to the whole program blocks every other window's input
    // (the exception box): taking the keyboard would only lose it.
    if (const QWidget* modal = QApplication::activeModalWidget();
        modal && modal->windowModality() == Qt::ApplicationModal) {
        return false;
    }
    QWidget* active = QApplication::activeWindow();
    if (active == &window) return false;
    // The warning's copy on another screen answers the same keys.
    if (active && active->property(kWarningWindowProperty).toBool()) return false;
    window.activateWindow();
    // A menu just closed has nothing to give back to.
    if (from) *from = active && active->isVisible() ? active : nullptr;
    return true;
}

void centreWarningMessage(QLabel& countdown, QLabel& keys, QSize area) {
    countdown.move(countdown.x(), area.height() / 2 - countdown.height() / 2);
    countdown.move(area.width() / 2 - countdown.width() / 2, countdown.y());
    // The countdown's text starts at its box's left edge: the keys go
    // under the middle of the text, so that both lines share one axis.
    const int text =
        std::min(countdown.fontMetrics().horizontalAdvance(countdown.text()), countdown.width());
    keys.move(countdown.x() + text / 2 - keys.width() / 2,
              countdown.y() + countdown.height() + kKeysLineGap);
}

void TForm2::listenForKeysOn(QWidget& window) {
    auto* pause = new QShortcut(QKeySequence(Qt::Key_Escape), &window);
    connect(pause, &QShortcut::activated, this,
            [this] { startup::runGuarded([this] { escapePressed(); }); });
    auto* quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), &window);
    connect(quit, &QShortcut::activated, this, &TForm2::quitRequested);
}

void TForm2::escapePressed() {
    if (isSignalConnected(QMetaMethod::fromSignal(&TForm2::pauseRequested))) {
        emit pauseRequested();
    } else {
        Dismiss();
    }
}

void TForm2::setVisible(bool visible) {
    const bool showing = visible && !isVisible();
    const bool hiding = !visible && isVisible();
    // Told before the window maps, so that whoever reads the log and then
    // looks at the screen never takes the new showing's first frame for
    // the last one's.
    if (showing) qCDebug(lcWarning, "shown");
    if (showing) prepareShowingOn(*this, screen());
    QWidget::setVisible(visible);
    if (showing) finishShowing(*this);
    if (hiding) {
        qCDebug(lcWarning, "hidden");
        giveKeyboardBack();
    }
}

void TForm2::bringToFront() {
    QWidget* from = nullptr;
    if (bringWarningToFront(*this, &from)) keyboardFrom = from;
}

void TForm2::giveKeyboardBack() {
    // Another program's window, or none: the window manager decides.
    QWidget* to = std::exchange(keyboardFrom, nullptr);
    if (!to || !to->isVisible()) return;
    // A box that is modal to that window is what there is to answer.
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible() &&
                                                            modal->parentWidget() &&
                                                            modal->parentWidget()->window() == to) {
        to = modal;
    }
    to->raise();
    to->activateWindow();
}

void TForm2::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system (a restore), not
    // from going hidden to shown.
    if (!event->spontaneous()) {
        startup::runGuarded([this] { FormShow(); });
    }
}

void TForm2::FormShow() { Countdown = 3; }

void TForm2::Dismiss() {
    if (!isVisible() && !Timer1->isActive()) return;
    Countdown = 0;
    Timer1Timer();
}

void TForm2::Timer1Timer() {
    if (Countdown != 0) {
        --Countdown;
    } else {
        hide();
        Timer1->stop();
        Countdown = 3;
    }
    Label1->setText(QString::number(Countdown) + kReturnsToNormal);
}
