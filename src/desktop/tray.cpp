// The tray icon, made once a tray host is there, and its look.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/tray.h"

#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

#include <xcb/xcb.h>

#include <cstdlib>

#include "desktop/desktop_log.h"
#include "desktop/program_menu.h"

namespace desktop {

namespace {

const QString kStatusNotifierWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
constexpr int kCallTimeoutMs = 3000;

// The X screen the display names (":0.1" is screen 1), where a tray claims
// its selection.
int xScreenNumber() {
    const QByteArray display = qgetenv("DISPLAY");
    // Searching for the dot from the last colon on keeps dots in a host name out of it: ":0.1"
    // gives 1, while ":0" and "my.host:0" give 0.
    const qsizetype colon = display.lastIndexOf(':');
    const qsizetype dot = display.indexOf('.', colon);
    return colon >= 0 && dot > colon ? std::atoi(display.constData() + dot + 1) : 0;
}

// The X connection when the windows are on an X display; null otherwise.
xcb_connection_t* xConnection() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// The atom named `name`, made if it does not exist yet; none on an error.
xcb_atom_t internAtom(xcb_connection_t* connection, const QByteArray& name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 0, static_cast<uint16_t>(name.size()), name.constData()),
        nullptr);
    const xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
    std::free(reply);
    return atom;
}

// The root window of the display's screen.
xcb_window_t rootWindow(xcb_connection_t* connection) {
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; i < xScreenNumber() && screens.rem > 1; ++i) xcb_screen_next(&screens);
    return screens.rem > 0 ? screens.data->root : XCB_NONE;
}

}  // namespace

Tray::Tray(ProgramMenu& menu, QObject* parent) : QObject(parent), programMenu(menu) {
    connect(&menu, &ProgramMenu::changed, this, &Tray::refresh);
    connect(&menu, &ProgramMenu::notice, this, &Tray::showNotice);

    // The session bus is one that answered at start, or none at all.
    sessionBus = QDBusConnection::sessionBus();
    if (sessionBus.isConnected()) {
        hostWatcher = new QDBusServiceWatcher(kStatusNotifierWatcher, sessionBus,
                                              QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(hostWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
                [this](const QString&, const QString&, const QString& newOwner) {
                    if (!newOwner.isEmpty()) hostFound("a StatusNotifierWatcher");
                });
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
        call << kStatusNotifierWatcher;
        auto* answer =
            new QDBusPendingCallWatcher(sessionBus.asyncCall(call, kCallTimeoutMs), this);
        connect(answer, &QDBusPendingCallWatcher::finished, this, [this, answer] {
            answer->deleteLater();
            const QDBusMessage reply = answer->reply();
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
                reply.arguments().constFirst().toBool()) {
                hostFound("a StatusNotifierWatcher");
            }
        });
    }
    watchForXEmbedTray();
}

Tray::~Tray() { stopWatchingXEmbed(); }

bool Tray::available() { return QSystemTrayIcon::isSystemTrayAvailable(); }

// A tray that takes the selection later says so to every client by a
// MANAGER message on the root window (whose structure events Qt selects
// already; asked for here too, should it not). Nothing is polled: the
// program wakes for it only when a tray comes.
void Tray::watchForXEmbedTray() {
    xcb_connection_t* connection = xConnection();
    if (!connection) return;
    managerAtom = internAtom(connection, "MANAGER");
    selectionAtom =
        internAtom(connection, "_NET_SYSTEM_TRAY_S" + QByteArray::number(xScreenNumber()));
    const xcb_window_t root = rootWindow(connection);
    if (managerAtom == XCB_NONE || selectionAtom == XCB_NONE || root == XCB_NONE) return;
    xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
        connection, xcb_get_window_attributes(connection, root), nullptr);
    if (attributes && !(attributes->your_event_mask & XCB_EVENT_MASK_STRUCTURE_NOTIFY)) {
        const uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection);
    }
    std::free(attributes);
    xembedWatch = std::make_unique<XEmbedWatch>(*this);
    QCoreApplication::instance()->installNativeEventFilter(xembedWatch.get());
    // The first look from the event loop: shown() is for whoever connects
    // to it once this is made, even when a tray is up already.
    QTimer::singleShot(0, this, &Tray::lookForXEmbedTray);
}

bool Tray::XEmbedWatch::nativeEventFilter(const QByteArray& type, void* message, qintptr*) {
    if (type != "xcb_generic_event_t") return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
    const auto* client = static_cast<const xcb_client_message_event_t*>(message);
    if (client->format == 32 && client->type == tray.managerAtom &&
        client->data.data32[1] == tray.selectionAtom) {
        // Not here, inside Qt's event handling: the icon is made from the
        // event loop.
        QTimer::singleShot(0, &tray, [this] { tray.hostFound("an XEmbed tray"); });
    }
    return false;  // Qt's own tray tracking wants it too
}

// The selection's owner is the tray's window while one runs.
void Tray::lookForXEmbedTray() {
    xcb_connection_t* connection = xConnection();
    if (!connection || iconInTray || selectionAtom == XCB_NONE) return;
    xcb_get_selection_owner_reply_t* reply = xcb_get_selection_owner_reply(
        connection, xcb_get_selection_owner(connection, selectionAtom), nullptr);
    const xcb_window_t owner = reply ? reply->owner : XCB_NONE;
    std::free(reply);
    if (owner != XCB_NONE) hostFound("an XEmbed tray");
}

void Tray::stopWatchingXEmbed() {
    if (!xembedWatch) return;
    if (QCoreApplication* application = QCoreApplication::instance()) {
        application->removeNativeEventFilter(xembedWatch.get());
    }
    xembedWatch.reset();
}

void Tray::hostFound(const char* kind) {
    if (iconInTray || askingWatcher) return;
    if (!sessionBus.isConnected()) {
        makeIcon(kind);
        return;
    }
    // Qt's icon asks the StatusNotifierWatcher, when its name has an owner,
    // with calls that wait up to 25 s on this thread; a watcher that owns
    // its name but never answers (a hung panel) would freeze the windows.
    // So the watcher is asked the same first question here without waiting,
    // and the icon made only once it has answered, or when no one owns the
    // name.
    askingWatcher = true;
    QDBusMessage owner = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    owner << kStatusNotifierWatcher;
    auto* ownerAnswer =
        new QDBusPendingCallWatcher(sessionBus.asyncCall(owner, kCallTimeoutMs), this);
    connect(ownerAnswer, &QDBusPendingCallWatcher::finished, this, [this, ownerAnswer, kind] {
        ownerAnswer->deleteLater();
        const QDBusMessage reply = ownerAnswer->reply();
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            askingWatcher = false;
            qCDebug(lcDesktop) << "tray: the session bus does not answer; no icon for now";
            return;
        }
        if (!reply.arguments().constFirst().toBool()) {
            askingWatcher = false;
            makeIcon(kind);
            return;
        }
        const QDBusMessage look = QDBusMessage::createMethodCall(
            kStatusNotifierWatcher, QStringLiteral("/StatusNotifierWatcher"),
            QStringLiteral("org.freedesktop.DBus.Introspectable"), QStringLiteral("Introspect"));
        auto* lookAnswer =
            new QDBusPendingCallWatcher(sessionBus.asyncCall(look, kCallTimeoutMs), this);
        connect(lookAnswer, &QDBusPendingCallWatcher::finished, this, [this, lookAnswer, kind] {
            lookAnswer->deleteLater();
            askingWatcher = false;
            if (lookAnswer->isError()) {
                // Asked again when the name gets another owner.
                qCDebug(lcDesktop)
                    << "tray: the StatusNotifierWatcher does not answer ("
                    << lookAnswer->error().name() << "); no icon until another one comes";
                return;
            }
            makeIcon(kind);
        });
    });
}

void Tray::makeIcon(const char* kind) {
    if (iconInTray) return;
    qCDebug(lcDesktop) << "tray: found" << kind << "- the icon goes there";
    stopWatchingXEmbed();
    iconInTray = std::make_unique<QSystemTrayIcon>();
    iconInTray->setContextMenu(programMenu.menu());
    // A click on the icon itself shows or hides the window, as the menu's
    // entry does.
    connect(iconInTray.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason why) {
                if (why == QSystemTrayIcon::Trigger) programMenu.toggleMainWindow();
            });
    refresh();
    iconInTray->show();
    emit shown();
}

void Tray::refresh() {
    if (!iconInTray) return;
    const QString today = programMenu.todayText();
    iconInTray->setToolTip(QStringLiteral("sitback: ") + programMenu.stateText() +
                           (today.isEmpty() ? QString() : QLatin1Char('\n') + today));
    const TrayState look = programMenu.state();
    if (shownLook != look) {
        shownLook = look;
        iconInTray->setIcon(stateIcon(look));
    }
}

void Tray::showNotice(const QString& text, bool problem) {
    // A notice that arrives before the icon exists is dropped, not kept for later.
    if (!iconInTray) return;
    iconInTray->showMessage(QStringLiteral("sitback"), text,
                            problem ? QSystemTrayIcon::Warning : QSystemTrayIcon::Information);
}

}  // namespace desktop
