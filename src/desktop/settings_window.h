#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// The settings window (설정, from the program's menu and so the tray's): in
// three tabs, the judge and its calibration with the camera in use; the
// warning's delay, ending, style, keeping quiet and screens; start at login
// and the history. Every change applies at once, through the same parts
// the menu uses, and is stored as the menu stores it; the window follows
// changes made elsewhere (the menu, a judge that cannot run). Usable by
// keyboard alone (Tab, Ctrl+Tab between tabs, Alt and the underlined
// letters, Esc closes), and small enough for 1366 x 768 at scale 2.

#include <QDialog>
#include <QString>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTabWidget;
namespace judges {
class JudgeInUse;
}

namespace desktop {

class ProgramMenu;
class WarningParts;

class SettingsWindow : public QDialog {
    Q_OBJECT

public:
    struct Screens {
        bool everyScreen = false;
        std::function<void(bool)> setEveryScreen;  // applies it for this run
    };
    SettingsWindow(judges::JudgeInUse& judges, ProgramMenu& menu, WarningParts& warning,
                   Screens screens, QWidget* parent = nullptr);
    ~SettingsWindow() override;

    // What the controls show, read again from the parts.
    void refresh();

    QTabWidget* tabs() const { return pages; }

private:
    QAction* menuEntry(const QString& text) const;

    judges::JudgeInUse& judges;
    ProgramMenu& menu;
    WarningParts& warning;
    Screens screens;
    bool refreshing = false;

    QTabWidget* pages = nullptr;
    QComboBox* judge = nullptr;
    QPushButton* calibrate = nullptr;
    QLabel* camera = nullptr;
    QComboBox* delay = nullptr;
    QComboBox* ending = nullptr;
    QComboBox* style = nullptr;
    QCheckBox* quietFullscreen = nullptr;
    QCheckBox* quietSharing = nullptr;
    QCheckBox* quietBattery = nullptr;
    QCheckBox* everyScreen = nullptr;
    QCheckBox* atLogin = nullptr;
    QCheckBox* keepHistory = nullptr;
    QPushButton* showHistory = nullptr;
};

}  // namespace desktop
