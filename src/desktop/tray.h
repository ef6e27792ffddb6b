#pragma once

// The tray icon, where the desktop has a tray (StatusNotifierItem or an
// XEmbed tray): its icon and tooltip tell the state (watching, paused and
// until when, camera lost and being looked for, screen locked), and its menu
// shows or hides the main window, pauses (15 minutes, an hour, until
// resumed), resumes, switches start at login and quits.
//
// It talks to the rest of the program through the pause state, the main
// window (a plain QWidget) and what the owner tells it about the camera.
// Create it only when available() is true; without a tray nothing changes.

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

#include "desktop/program_icons.h"

class PauseState;
class QAction;
class QMenu;
class QSystemTrayIcon;
class QWidget;

class Tray : public QObject {
    Q_OBJECT

public:
    Tray(PauseState& pause, QWidget& mainWindow, QObject* parent = nullptr);
    ~Tray() override;

    // Whether the desktop has a tray to show an icon in right now.
    static bool available();

    // Frames arrive (or not: the camera is lost and being looked for).
    void setCameraStreaming(bool streaming);
    // Which camera, and how it is taken, in a few words for the menu.
    void setCameraDescription(const QString& description);

    // The state in words, as the tooltip and the menu's first line say it.
    QString stateText() const;

private:
    TrayState state() const;
    void refresh();
    void pauseFor(int minutes);

    PauseState& pause;
    std::optional<TrayState> shownLook;  // what the icon shows
    QWidget& mainWindow;
    bool streaming = true;
    std::unique_ptr<QMenu> menu;
    QSystemTrayIcon* icon = nullptr;
    QAction* stateLine = nullptr;
    QAction* cameraLine = nullptr;
    QAction* showHide = nullptr;
    QAction* resumeAction = nullptr;
    QAction* atLogin = nullptr;
};
