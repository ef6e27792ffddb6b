#include "Unit2.h"

#include <QLabel>
#include <QLoggingCategory>
#include <QShowEvent>
#include <QTimer>
#include <QWindow>

#include "startup/handler_guard.h"
#include "ui_Unit2.h"

TForm2* Form2 = nullptr;
int Countdown = 0;

namespace {
const QString kReturnsToNormal = QStringLiteral("초후에 원래대로 돌아옵니다.");

// Each showing and hiding of the warning (QT_LOGGING_RULES=sitback.warning.debug=true).
Q_LOGGING_CATEGORY(lcWarning, "sitback.warning", QtWarningMsg)
}  // namespace

TForm2::TForm2(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::TForm2>()) {
    ui->setupUi(this);
    Label1 = ui->Label1;

    // Window settings a .ui design cannot hold; maximised whenever it is
    // shown.
    setWarningWindowKind(*this);
    setWindowState(Qt::WindowMaximized);

    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    // A coarse timer may fire up to 5 % early, which cut the four seconds
    // of the countdown to 3.8.
    Timer1->setTimerType(Qt::PreciseTimer);
    connect(Timer1, &QTimer::timeout, this, [this] { runGuarded([this] { Timer1Timer(); }); });
}

TForm2::~TForm2() = default;

void setWarningWindowKind(QWidget& window) {
    window.setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // Only the main window's close ends the program.
    window.setAttribute(Qt::WA_QuitOnClose, false);
}

void renewNativeWindowForShowing(QWidget& window) {
    if (window.isVisible() || !window.windowHandle() || !window.windowHandle()->handle()) return;
    // Each showing gets a native window of its own. The countdown's last
    // tick hides the window and the sampling tick that runs right after it
    // (often in the same pass of the event loop) shows it again. Mapping
    // the same X window again before the window manager has finished
    // withdrawing it is a race the client can lose: the window manager,
    // finishing the withdrawal, erases the maximised and stay-on-top state
    // just set for the new mapping, so the window comes back at its design
    // size, often not on top, and Qt, reading that state back, forgets that
    // the form is maximised for every later showing too. A new window has no
    // withdrawal pending, and it is made from the form's own flags and
    // state.
    window.windowHandle()->destroy();
}

void TForm2::setVisible(bool visible) {
    const bool showing = visible && !isVisible();
    const bool hiding = !visible && isVisible();
    if (showing) renewNativeWindowForShowing(*this);
    QWidget::setVisible(visible);
    if (showing) qCDebug(lcWarning, "shown");
    if (hiding) qCDebug(lcWarning, "hidden");
}

void TForm2::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system (a restore), not
    // from going hidden to shown.
    if (!event->spontaneous()) {
        runGuarded([this] { FormShow(); });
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
