#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// The program's icon in the desktop's tray, whenever the desktop has one:
// its picture and tooltip tell the state, its menu is the program's menu,
// and a click on it shows or hides the main window.
//
// A tray may come after the program (a panel that starts later at login),
// and Qt decides once per process, at the first icon or question, whether
// icons go to a StatusNotifierItem host on D-Bus; asked before the host is
// there, it never uses one. So the tray watches for a host itself, and the
// icon is made only once one is there:
//   - a StatusNotifierWatcher on the session bus (KDE, XFCE, LXQt, GNOME's
//     AppIndicator extension): its name, followed asynchronously;
//   - an XEmbed tray on the X display (the _NET_SYSTEM_TRAY selection):
//     looked for once at start, then told by the MANAGER message that a
//     tray sends to the root window when it takes the selection.
// Either way the icon waits until a StatusNotifierWatcher, when one owns
// its name, has answered a call made without waiting: Qt's icon asks it
// with calls that wait on the UI thread.
// Once made, the icon stays; Qt moves it to a tray that is replaced.

#include <QAbstractNativeEventFilter>
#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <memory>
#include <optional>

#include "desktop/program_icons.h"

class QDBusServiceWatcher;
class QSystemTrayIcon;

namespace desktop {

class ProgramMenu;

class Tray : public QObject {
    Q_OBJECT

public:
    // Starts watching for a tray at once; shown() comes from the event
    // loop, never from here.
    explicit Tray(ProgramMenu& menu, QObject* parent = nullptr);
    ~Tray() override;

    // Whether the desktop has a tray to show an icon in right now, as Qt
    // answers it. Qt keeps its first answer about D-Bus trays for good, so
    // the program itself never asks this before a tray is known to exist.
    static bool available();

    // The icon is in a tray.
    bool isShown() const { return static_cast<bool>(iconInTray); }

    // Says `text` in a balloon from the icon, when it is shown.
    void showNotice(const QString& text, bool problem);

signals:
    // The icon has been put into a tray (once).
    void shown();

private:
    // Told of an XEmbed tray's MANAGER message; removed once the icon is there.
    class XEmbedWatch : public QAbstractNativeEventFilter {
    public:
        explicit XEmbedWatch(Tray& tray) : tray(tray) {}
        bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

    private:
        Tray& tray;
    };

    void watchForXEmbedTray();
    void lookForXEmbedTray();
    void stopWatchingXEmbed();
    void hostFound(const char* kind);
    void makeIcon(const char* kind);
    void refresh();

    ProgramMenu& programMenu;
    std::unique_ptr<QSystemTrayIcon> iconInTray;
    std::optional<TrayState> shownLook;  // what the icon's picture shows
    QDBusConnection sessionBus{QString()};
    QDBusServiceWatcher* hostWatcher = nullptr;
    std::unique_ptr<XEmbedWatch> xembedWatch;
    unsigned managerAtom = 0;    // MANAGER
    unsigned selectionAtom = 0;  // _NET_SYSTEM_TRAY_Sn of the display's screen
    bool askingWatcher = false;  // an answer of the watcher is awaited
};

}  // namespace desktop
