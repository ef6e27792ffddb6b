#include "Unit2.h"

#include <QLabel>
#include <QShowEvent>
#include <QTimer>

#include "handler_guard.h"
#include "ui_Unit2.h"

TForm2* Form2 = nullptr;
int Countdown = 0;

namespace {
const QString kReturnsToNormal = QStringLiteral("초후에 원래대로 돌아옵니다.");
}

TForm2::TForm2(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::TForm2>()) {
    ui->setupUi(this);
    Label1 = ui->Label1;

    // Window settings a .ui design cannot hold: no frame, stays on top, no
    // taskbar entry, maximised whenever it is shown.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setWindowState(Qt::WindowMaximized);
    // Only the main window's close ends the program.
    setAttribute(Qt::WA_QuitOnClose, false);

    Timer1 = new QTimer(this);
    Timer1->setInterval(1000);
    connect(Timer1, &QTimer::timeout, this, [this] { runGuarded([this] { Timer1Timer(); }); });
}

TForm2::~TForm2() = default;

void TForm2::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system (a restore), not
    // from going hidden to shown.
    if (!event->spontaneous()) {
        runGuarded([this] { FormShow(); });
    }
}

void TForm2::FormShow() { Countdown = 3; }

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
