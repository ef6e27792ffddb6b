#include "desktop/desktop_parts.h"

#include <QCoreApplication>

#include "Unit1.h"
#include "Unit2.h"
#include "desktop/single_instance.h"
#include "desktop/tray.h"
#include "warning_screens.h"

DesktopParts::DesktopParts(TForm1& mainWindow, TForm2& warning, const DesktopOptions& options,
                           SingleInstance* instance, QObject* parent)
    : QObject(parent), mainWindow(mainWindow) {
    // Started for the tray (at login), the camera starts without the window,
    // which the tray shows on request. Without a tray the window shows as
    // usual.
    const bool trayExists = Tray::available();
    if (options.inTray && trayExists) {
        mainWindow.FormShow();
    } else {
        mainWindow.show();
    }

    // The camera runs from here on.
    connect(&pauseState, &PauseState::changed, this, [this] {
        this->mainWindow.setSuspended(pauseState.isSuspended(),
                                      pauseState.isLocked() ? kLockedTitle : kPausedTitle);
    });
    connect(&lockWatch, &LockWatch::lockedChanged, &pauseState, &PauseState::setLocked);
    // The warning's keys: Esc pauses as the tray's shortest pause does,
    // Ctrl+Q ends the program.
    connect(&warning, &TForm2::pauseRequested, &pauseState,
            [this] { pauseState.pauseFor(std::chrono::minutes(15)); });
    connect(&warning, &TForm2::quitRequested, qApp, &QCoreApplication::quit);

    if (trayExists) {
        trayIcon = std::make_unique<Tray>(pauseState, mainWindow);
        trayIcon->setCameraDescription(options.cameraDescription);
        if (CaptureWindow) {
            trayIcon->setCameraStreaming(CaptureWindow->isStreaming());
            connect(CaptureWindow, &capture::CameraPreview::streamingChanged, trayIcon.get(),
                    &Tray::setCameraStreaming);
        }
    }
    if (instance) {
        connect(instance, &SingleInstance::activationRequested, this,
                [this] { bringToFront(this->mainWindow); });
    }
    if (options.allScreens) everyScreen = std::make_unique<WarningScreens>(warning);
}

DesktopParts::~DesktopParts() = default;
