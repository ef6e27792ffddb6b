#include "desktop/tray.h"

#include <QAction>
#include <QCoreApplication>
#include <QLocale>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>

#include <chrono>

#include "desktop/autostart.h"
#include "desktop/pause_state.h"
#include "desktop/program_icons.h"
#include "desktop/single_instance.h"

Tray::Tray(PauseState& pause, QWidget& mainWindow, QObject* parent)
    : QObject(parent), pause(pause), mainWindow(mainWindow), menu(std::make_unique<QMenu>()) {
    stateLine = menu->addAction(QString());
    stateLine->setEnabled(false);
    cameraLine = menu->addAction(QString());
    cameraLine->setEnabled(false);
    cameraLine->setVisible(false);
    menu->addSeparator();
    showHide = menu->addAction(QString());
    connect(showHide, &QAction::triggered, this, [this] {
        if (this->mainWindow.isVisible() && !this->mainWindow.isMinimized()) {
            this->mainWindow.hide();
        } else {
            bringToFront(this->mainWindow);
        }
        refresh();
    });
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("15분 동안 일시 정지")), &QAction::triggered, this,
            [this] { pauseFor(15); });
    connect(menu->addAction(QStringLiteral("1시간 동안 일시 정지")), &QAction::triggered, this,
            [this] { pauseFor(60); });
    connect(menu->addAction(QStringLiteral("다시 시작할 때까지 일시 정지")), &QAction::triggered,
            this, [this] { this->pause.pauseUntilResumed(); });
    resumeAction = menu->addAction(QStringLiteral("다시 시작"));
    connect(resumeAction, &QAction::triggered, this, [this] { this->pause.resume(); });
    menu->addSeparator();
    atLogin = menu->addAction(QStringLiteral("로그인할 때 시작"));
    atLogin->setCheckable(true);
    connect(atLogin, &QAction::triggered, this, [this](bool on) {
        const AutostartResult result = setAutostart(on);
        if (!result.ok && icon) {
            icon->showMessage(QStringLiteral("sitback"), result.message, QSystemTrayIcon::Warning);
        }
        refresh();
    });
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("끝내기")), &QAction::triggered, this,
            [] { QCoreApplication::quit(); });
    // The window can be shown, hidden and minimised elsewhere too, and the
    // entry for login removed by a settings tool: look again before showing.
    connect(menu.get(), &QMenu::aboutToShow, this, &Tray::refresh);

    icon = new QSystemTrayIcon(this);
    icon->setContextMenu(menu.get());
    // A click on the icon itself shows or hides the window, as the menu's
    // first entry does.
    connect(icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason why) {
        if (why == QSystemTrayIcon::Trigger) showHide->trigger();
    });
    connect(&pause, &PauseState::changed, this, &Tray::refresh);
    refresh();
    icon->show();
}

Tray::~Tray() = default;

bool Tray::available() { return QSystemTrayIcon::isSystemTrayAvailable(); }

void Tray::setCameraStreaming(bool on) {
    streaming = on;
    refresh();
}

void Tray::setCameraDescription(const QString& description) {
    cameraLine->setText(description);
    cameraLine->setVisible(!description.isEmpty());
}

TrayState Tray::state() const {
    if (pause.isLocked()) return TrayState::Locked;
    if (pause.isPaused()) return TrayState::Paused;
    return streaming ? TrayState::Watching : TrayState::CameraLost;
}

QString Tray::stateText() const {
    switch (state()) {
        case TrayState::Locked:
            return QStringLiteral("화면 잠김: 카메라 꺼짐");
        case TrayState::Paused: {
            if (!pause.pausedUntil().isValid()) {
                return QStringLiteral("일시 정지: 다시 시작할 때까지");
            }
            const QString time = QLocale().toString(pause.pausedUntil().toLocalTime().time(),
                                                    QStringLiteral("HH:mm"));
            return QStringLiteral("일시 정지: %1까지").arg(time);
        }
        case TrayState::CameraLost:
            return QStringLiteral("카메라 없음: 다시 연결하는 중");
        case TrayState::Watching:
            break;
    }
    return QStringLiteral("지켜보는 중");
}

void Tray::refresh() {
    const QString text = stateText();
    stateLine->setText(text);
    icon->setToolTip(QStringLiteral("sitback: ") + text);
    const TrayState look = state();
    if (shownLook != look) {
        shownLook = look;
        icon->setIcon(trayIcon(look));
    }
    const bool shown = mainWindow.isVisible() && !mainWindow.isMinimized();
    showHide->setText(shown ? QStringLiteral("창 숨기기") : QStringLiteral("창 보이기"));
    resumeAction->setEnabled(pause.isPaused());
    atLogin->setChecked(autostartEnabled());
}

void Tray::pauseFor(int minutes) { pause.pauseFor(std::chrono::minutes(minutes)); }
