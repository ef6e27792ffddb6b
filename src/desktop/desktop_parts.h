#pragma once

// What fits the program into a desktop, wired to its two windows: the pause
// (from the tray) and the screen lock turn watching off and on again; the
// tray, where there is one, shows the state and offers the menu; a later
// start in the same session brings the main window to the front; and, on
// request, the warning covers every screen.
//
// Without a tray and without options none of this shows: the windows behave
// as they would on their own, and only a locked screen turns the camera off.

#include <QObject>
#include <QString>

#include <memory>

#include "desktop/lock_watch.h"
#include "desktop/pause_state.h"

class SingleInstance;
class TForm1;
class TForm2;
class Tray;
class WarningScreens;

struct DesktopOptions {
    bool inTray = false;        // start with the main window hidden, when a tray exists
    bool allScreens = false;    // the warning on every screen
    QString cameraDescription;  // for the tray's menu
};

// The title bar while not watching.
inline const QString kPausedTitle = QStringLiteral("일시 정지");
inline const QString kLockedTitle = QStringLiteral("화면 잠김");

class DesktopParts : public QObject {
    Q_OBJECT

public:
    // Starts the main window (shown, or only its camera when it starts in
    // the tray) and wires the parts to it. `instance` may be null.
    DesktopParts(TForm1& mainWindow, TForm2& warning, const DesktopOptions& options,
                 SingleInstance* instance, QObject* parent = nullptr);
    ~DesktopParts() override;

    PauseState& pause() { return pauseState; }
    Tray* tray() const { return trayIcon.get(); }
    WarningScreens* warningScreens() const { return everyScreen.get(); }

private:
    TForm1& mainWindow;
    PauseState pauseState;
    LockWatch lockWatch;
    std::unique_ptr<Tray> trayIcon;
    std::unique_ptr<WarningScreens> everyScreen;
};
