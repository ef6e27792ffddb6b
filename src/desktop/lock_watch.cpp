// Whether this login session's screen is locked, from logind and the screensavers.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/lock_watch.h"

#include "desktop/desktop_log.h"
#include "startup/desktop_session.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QVariantMap>

#include <unistd.h>

#include <functional>
#include <utility>

namespace desktop {

namespace {

// Keeps a locked flag for each source, logind's session and several screensavers, and merges them
// into one state that is announced only when it changes. Once the buses are ready, each source
// goes through the same path: find the owner of its name, ask that owner for its state, then
// follow its signals. Replies arrive later on the event loop, so counters in each source tell
// whether a reply has been overtaken by a signal or a new owner. Answers, failures and absences
// all end in sourceKnown, which reports once that the starting state is complete.
const QString kBusService = QStringLiteral("org.freedesktop.DBus");
const QString kBusPath = QStringLiteral("/org/freedesktop/DBus");
const QString kPropertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kLogindService = QStringLiteral("org.freedesktop.login1");
const QString kLogindPath = QStringLiteral("/org/freedesktop/login1");
const QString kLogindManager = QStringLiteral("org.freedesktop.login1.Manager");
const QString kLogindSession = QStringLiteral("org.freedesktop.login1.Session");
const QString kLockedHint = QStringLiteral("LockedHint");

// How long one call may take before we stop waiting for its answer. The wait
// is never on the UI thread; this only bounds how long a reply is pending.
constexpr int kCallTimeoutMs = 3000;

// Callers here pass the owner's unique name as the service, not the well-known one, so the answer
// comes from the very process whose signals are accepted.
QDBusMessage methodCall(const QString& service, const QString& path, const QString& interface,
                        const QString& method) {
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    // Asking must never start a service that is not running.
    call.setAutoStartService(false);
    return call;
}

// Sends `call` and hands its reply (or error) to `onReply` on this thread,
// unless `owner` is gone by then.
void callAsync(QDBusConnection& bus, const QDBusMessage& call, QObject* owner,
               std::function<void(const QDBusMessage&)> onReply) {
    // The watcher is a child of owner and the connection has owner as its context, so once the
    // LockWatch is destroyed no callback runs and the captured this stays valid. A timeout also
    // arrives as finished, with an error message as the reply.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, kCallTimeoutMs), owner);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, owner,
                     [watcher, onReply = std::move(onReply)] {
                         // Deletion waits for the event loop, so the reply can still be read on
                         // the next line.
                         watcher->deleteLater();
                         onReply(watcher->reply());
                     });
}

// A bool out of a message argument, unwrapping a variant; `ok` is false when
// the value is of any other type.
bool boolOf(const QVariant& value, bool* ok) {
    // Properties.Get wraps its value in a variant while GetActive returns a plain bool; both forms
    // come through here.
    const QVariant inner = value.userType() == qMetaTypeId<QDBusVariant>()
                               ? value.value<QDBusVariant>().variant()
                               : value;
    *ok = inner.typeId() == QMetaType::Bool;
    return *ok && inner.toBool();
}

}  // namespace

LockWatch::LockWatch(QObject* parent)
    : LockWatch(CheckedBus(startup::sessionBusAddress(startup::SessionEnvironment::current()),
                           kBusCheckBound),
                CheckedBus(systemBusAddress(), kBusCheckBound), parent) {}

LockWatch::LockWatch(CheckedBus session, CheckedBus system, QObject* parent)
    : QObject(parent),
      // Connections of our own, by explicit address: the shared default
      // connections would let libdbus choose (and launch) a session bus.
      buses(QStringLiteral("sitback-lock-watch"), std::move(session), std::move(system)) {
    // Logind has to stay first, because the session and LockedHint methods use sources[0]
    // directly. The list does not change in size after the constructor, so indexes held by pending
    // replies stay valid.
    sources.emplace_back(Kind::Logind, kLogindService);
    sources.emplace_back(Kind::ScreenSaver, QStringLiteral("org.freedesktop.ScreenSaver"),
                         QStringList{QStringLiteral("/org/freedesktop/ScreenSaver"),
                                     QStringLiteral("/ScreenSaver")});
    // For "gnome" this gives the service org.gnome.ScreenSaver with the single path
    // /org/gnome/ScreenSaver.
    for (const char* desktop : {"gnome", "cinnamon", "mate"}) {
        sources.emplace_back(
            Kind::ScreenSaver, QStringLiteral("org.%1.ScreenSaver").arg(QLatin1String(desktop)),
            QStringList{QStringLiteral("/org/%1/ScreenSaver").arg(QLatin1String(desktop))});
    }
    // Connected once the list is complete, since busesConnected walks it.
    connect(&buses, &BusConnections::ready, this, &LockWatch::busesConnected);
}

LockWatch::~LockWatch() = default;

void LockWatch::busesConnected() {
    sessionBus = buses.session();
    systemBus = buses.system();
    // A source on a bus we do not have has said all it will say.
    for (const Kind kind : {Kind::Logind, Kind::ScreenSaver}) {
        QDBusConnection& bus = kind == Kind::Logind ? systemBus : sessionBus;
        if (bus.isConnected()) {
            watchBus(bus, kind);
            continue;
        }
        qCDebug(lcDesktop) << "lock watch: without"
                           << (kind == Kind::Logind ? "logind's lock hint" : "the screensavers");
        // Without this, a missing bus would leave its sources unanswered and settled() would not
        // be emitted.
        for (std::size_t i = 0; i < sources.size(); ++i) {
            if (sources[i].kind == kind) sourceKnown(i);
        }
    }
}

QDBusConnection& LockWatch::busOf(const Source& source) {
    return source.kind == Kind::Logind ? systemBus : sessionBus;
}

// The order matters: owner changes are watched first, then the screensaver signals, and only then
// is the present owner asked for. Asking first would leave a gap in which a change could go
// unseen. Logind's own signal is connected later, in followLogindSession, because its path is not
// known yet.
void LockWatch::watchBus(QDBusConnection& bus, Kind kind) {
    // Owner changes come from the bus itself (sender org.freedesktop.DBus),
    // which no other client can impersonate.
    auto* owners = new QDBusServiceWatcher(this);
    owners->setConnection(bus);
    owners->setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
    for (const Source& source : sources) {
        if (source.kind == kind) owners->addWatchedService(source.service);
    }
    connect(owners, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this, kind](const QString& service, const QString&, const QString& newOwner) {
                for (std::size_t i = 0; i < sources.size(); ++i) {
                    if (sources[i].kind == kind && sources[i].service == service) {
                        // Set before ownerChanged so that a GetNameOwner reply still on its way,
                        // which may name an older owner, is dropped. An empty newOwner means the
                        // name was given up.
                        sources[i].ownerSeen = true;
                        ownerChanged(i, newOwner);
                    }
                }
            });

    // Signals are matched here without a sender and checked against the
    // current owner on arrival, so an owner change needs no new match rule.
    if (kind == Kind::ScreenSaver) {
        for (const Source& source : sources) {
            if (source.kind != Kind::ScreenSaver) continue;
            for (const QString& path : source.paths) {
                // The interface has the same name as the service. A source with two paths gets two
                // match rules, both leading to the same slot.
                bus.connect(QString(), path, source.service, QStringLiteral("ActiveChanged"), this,
                            SLOT(onActiveChanged(QDBusMessage)));
            }
        }
    }

    // Sent after the match rules above, so the bus has them in place by the
    // time it answers; anything that changes later reaches us as a signal.
    for (std::size_t i = 0; i < sources.size(); ++i) {
        if (sources[i].kind == kind) askOwner(bus, i);
    }
}

void LockWatch::askOwner(QDBusConnection& bus, std::size_t index) {
    QDBusMessage call = QDBusMessage::createMethodCall(kBusService, kBusPath, kBusService,
                                                       QStringLiteral("GetNameOwner"));
    // The index is captured rather than a reference, and the source is looked up again when the
    // reply comes.
    call << sources[index].service;
    callAsync(bus, call, this, [this, index](const QDBusMessage& reply) {
        Source& source = sources[index];
        if (source.ownerSeen) return;  // NameOwnerChanged already told us more recently
        // A timeout or an error is treated like a name without an owner. The owner watch stays in
        // place, so a service that starts later is still picked up.
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
            qCDebug(lcDesktop) << "lock watch:" << source.service << "is not running";
            sourceKnown(index);
            return;
        }
        ownerChanged(index, reply.arguments().constFirst().toString());
    });
}

void LockWatch::ownerChanged(std::size_t index, const QString& newOwner) {
    Source& source = sources[index];
    // Hearing of the same owner again must not reset the state or raise the counters, which would
    // throw away a reply still under way.
    if (source.owner == newOwner) {
        if (newOwner.isEmpty()) sourceKnown(index);  // came and went before we asked
        return;
    }
    qCDebug(lcDesktop) << "lock watch:" << source.service << "owner"
                       << (newOwner.isEmpty() ? QStringLiteral("gone") : newOwner);
    source.owner = newOwner;
    // Both counters go up before anything is asked of the new owner, so its requests carry the new
    // numbers while replies from the old one no longer match.
    ++source.ownerEpoch;
    ++source.stateEpoch;
    if (source.kind == Kind::Logind && !logindSession.isEmpty()) {
        // The arguments have to equal those of the connect in followLogindSession, or the old
        // subscription would stay.
        systemBus.disconnect(QString(), logindSession, kPropertiesInterface,
                             QStringLiteral("PropertiesChanged"), {kLogindSession}, QString(), this,
                             SLOT(onPropertiesChanged(QDBusMessage)));
        // An empty path also makes onPropertiesChanged refuse signals until the new session is
        // found.
        logindSession.clear();
    }
    // What the old owner said no longer counts; the new one is asked.
    source.locked = false;
    // Announced before the new owner has answered. If this was the only locked source, listeners
    // hear false now, and true again if the new owner then reports a lock.
    updateLocked();
    if (newOwner.isEmpty()) {
        sourceKnown(index);
        return;
    }
    if (source.kind == Kind::Logind) {
        findLogindSession(true);
    } else {
        askScreenSaver(index, 0);
    }
}

// Tries the paths one after another, calling itself with the next index when one gives no usable
// bool. With a 3-second bound on each call, a service with two silent paths is given up after
// about 6 seconds.
void LockWatch::askScreenSaver(std::size_t index, int pathIndex) {
    const Source& source = sources[index];
    const QString path = source.paths.at(pathIndex);
    const QDBusMessage call =
        methodCall(source.owner, path, source.service, QStringLiteral("GetActive"));
    // The counter as it stands when the question is sent. If it is 1 here and an accepted
    // ActiveChanged(true) raises it to 2, a late reply of false is dropped and the source stays
    // locked.
    const quint64 stateEpoch = source.stateEpoch;
    callAsync(
        sessionBus, call, this, [this, index, pathIndex, stateEpoch](const QDBusMessage& reply) {
            Source& source = sources[index];
            if (source.stateEpoch != stateEpoch) return;  // a signal or a new owner came first
            bool ok = false;
            const bool active = reply.type() == QDBusMessage::ReplyMessage &&
                                !reply.arguments().isEmpty() &&
                                boolOf(reply.arguments().constFirst(), &ok);
            if (!ok) {
                qCDebug(lcDesktop)
                    << "lock watch:" << source.service << "GetActive on"
                    << source.paths.at(pathIndex) << "gave no answer:" << reply.errorMessage();
                if (pathIndex + 1 < source.paths.size()) {
                    askScreenSaver(index, pathIndex + 1);
                } else {
                    // Only the last path ends the search; the source then counts as answered and
                    // not locked.
                    sourceKnown(index);
                }
                return;
            }
            qCDebug(lcDesktop) << "lock watch:" << source.service << "is active:" << active;
            setSourceLocked(index, active);
        });
}

// Asks by process id first and falls back to the session id from the environment. The second call
// has byPid false, so there are at most two attempts for an owner.
void LockWatch::findLogindSession(bool byPid) {
    const Source& logind = sources[0];
    const QByteArray sessionId = qgetenv("XDG_SESSION_ID");
    QDBusMessage call;
    if (byPid) {
        call = methodCall(logind.owner, kLogindPath, kLogindManager,
                          QStringLiteral("GetSessionByPID"));
        call << static_cast<uint>(::getpid());
    } else {
        call = methodCall(logind.owner, kLogindPath, kLogindManager, QStringLiteral("GetSession"));
        call << QString::fromLocal8Bit(sessionId);
    }
    // ownerEpoch is enough here: no lock signal is accepted while the session path is empty, so
    // only a change of owner can make the reply stale.
    const quint64 ownerEpoch = logind.ownerEpoch;
    callAsync(systemBus, call, this,
              [this, byPid, sessionId, ownerEpoch](const QDBusMessage& reply) {
                  if (sources[0].ownerEpoch != ownerEpoch)
                      return;  // logind changed hands meanwhile
                  const QList<QVariant> arguments = reply.arguments();
                  // The type is checked as well, since only an object path can be used for the
                  // subscription and the property call.
                  if (reply.type() == QDBusMessage::ReplyMessage && !arguments.isEmpty() &&
                      arguments.constFirst().userType() == qMetaTypeId<QDBusObjectPath>()) {
                      followLogindSession(arguments.constFirst().value<QDBusObjectPath>().path());
                      return;
                  }
                  qCDebug(lcDesktop) << "lock watch: logind has no session"
                                     << (byPid ? "for our process:" : "for XDG_SESSION_ID:")
                                     << reply.errorMessage();
                  // Programs started by a systemd user manager sit outside the
                  // session; the session id the login left in the environment is
                  // still ours.
                  if (byPid && !sessionId.isEmpty()) {
                      findLogindSession(false);
                  } else {
                      // No session was found, so logind counts as answered and not locked. The
                      // search starts again only when its name gets a new owner.
                      sourceKnown(0);
                  }
              });
}

void LockWatch::followLogindSession(const QString& path) {
    qCDebug(lcDesktop) << "lock watch: our logind session is" << path;
    logindSession = path;
    // Subscribed before LockedHint is read, so a change between the two is not lost: its signal
    // raises stateEpoch and the older reply is dropped. The list with kLogindSession limits the
    // match to signals about that interface.
    systemBus.connect(QString(), path, kPropertiesInterface, QStringLiteral("PropertiesChanged"),
                      {kLogindSession}, QString(), this, SLOT(onPropertiesChanged(QDBusMessage)));
    askLockedHint();
}

// Called when the session is first found and again when a signal says LockedHint changed without
// giving its value.
void LockWatch::askLockedHint() {
    const Source& logind = sources[0];
    QDBusMessage call =
        methodCall(logind.owner, logindSession, kPropertiesInterface, QStringLiteral("Get"));
    call << kLogindSession << kLockedHint;
    const quint64 stateEpoch = logind.stateEpoch;
    callAsync(systemBus, call, this, [this, stateEpoch](const QDBusMessage& reply) {
        if (sources[0].stateEpoch != stateEpoch) return;  // a signal or a new owner came first
        bool ok = false;
        const bool hint = reply.type() == QDBusMessage::ReplyMessage &&
                          !reply.arguments().isEmpty() &&
                          boolOf(reply.arguments().constFirst(), &ok);
        // A failed read leaves the locked flag alone: false after a new owner, the last known
        // value after an invalidation.
        if (!ok) {
            qCDebug(lcDesktop) << "lock watch: no LockedHint:" << reply.errorMessage();
            sourceKnown(0);
            return;
        }
        qCDebug(lcDesktop) << "lock watch: LockedHint is" << hint;
        setSourceLocked(0, hint);
    });
}

// Returns sources.size() when nothing matches, which callers must test before using it as an
// index. Logind is passed over, as its signals have a slot of their own.
std::size_t LockWatch::sourceForInterface(const QString& interface) const {
    for (std::size_t i = 0; i < sources.size(); ++i) {
        if (sources[i].kind == Kind::ScreenSaver && sources[i].service == interface) return i;
    }
    return sources.size();
}

void LockWatch::onActiveChanged(const QDBusMessage& message) {
    const std::size_t index = sourceForInterface(message.interface());
    if (index == sources.size()) return;
    Source& source = sources[index];
    // message.service() is the sender's unique name. While the owner is still unknown the signal
    // is dropped without loss, because GetActive is asked as soon as the owner is learned.
    if (source.owner.isEmpty() || message.service() != source.owner) {
        qCDebug(lcDesktop) << "lock watch: ignored ActiveChanged of" << source.service << "from"
                           << message.service() << "(owner:" << source.owner << ")";
        return;
    }
    const QList<QVariant> arguments = message.arguments();
    bool ok = false;
    const bool active = !arguments.isEmpty() && boolOf(arguments.constFirst(), &ok);
    if (!ok) {
        qCDebug(lcDesktop) << "lock watch: ignored a malformed ActiveChanged from"
                           << source.service;
        return;
    }
    // Raised only after the sender and the argument have passed, so a foreign or malformed signal
    // cannot cancel a GetActive reply under way.
    ++source.stateEpoch;
    qCDebug(lcDesktop) << "lock watch:" << source.service << "ActiveChanged" << active;
    setSourceLocked(index, active);
}

void LockWatch::onPropertiesChanged(const QDBusMessage& message) {
    Source& logind = sources[0];
    if (logind.owner.isEmpty() || message.service() != logind.owner || logindSession.isEmpty() ||
        message.path() != logindSession) {
        qCDebug(lcDesktop) << "lock watch: ignored PropertiesChanged on" << message.path() << "from"
                           << message.service();
        return;
    }
    const QList<QVariant> arguments = message.arguments();
    // PropertiesChanged carries the interface name, a map of changed values and a list of
    // properties whose new value is not given. The cases below handle LockedHint in the map and in
    // the list.
    if (arguments.size() < 3 || arguments.at(0).toString() != kLogindSession) return;
    const QVariantMap changed = qdbus_cast<QVariantMap>(arguments.at(1));
    const auto found = changed.constFind(kLockedHint);
    if (found != changed.constEnd()) {
        bool ok = false;
        const bool hint = boolOf(*found, &ok);
        if (!ok) return;
        // A Get reply still pending is now older than this value and will be dropped.
        ++logind.stateEpoch;
        qCDebug(lcDesktop) << "lock watch: LockedHint changed to" << hint;
        setSourceLocked(0, hint);
    } else if (qdbus_cast<QStringList>(arguments.at(2)).contains(kLockedHint)) {
        // Raised before asking, so an earlier Get no longer matches while the new one takes the
        // current number.
        ++logind.stateEpoch;
        askLockedHint();
    }
}

// The combined state is updated before the source is marked known, so a listener of settled()
// already finds the right value in isLocked().
void LockWatch::setSourceLocked(std::size_t index, bool sourceLocked) {
    sources[index].locked = sourceLocked;
    updateLocked();
    sourceKnown(index);
}

void LockWatch::updateLocked() {
    bool anyLocked = false;
    for (const Source& source : sources) anyLocked = anyLocked || source.locked;
    // With two sources locked, one of them unlocking changes nothing and emits nothing; the signal
    // comes when the last one unlocks.
    if (anyLocked == locked) return;
    // Stored before the signal, so a listener that calls isLocked() sees the new state.
    locked = anyLocked;
    qCDebug(lcDesktop) << "lock watch: the screen is" << (locked ? "locked" : "unlocked");
    emit lockedChanged(locked);
}

void LockWatch::sourceKnown(std::size_t index) {
    // known is not taken back when an owner leaves or changes, so settling concerns only the first
    // round of answers.
    sources[index].known = true;
    if (settledNow) return;
    for (const Source& source : sources) {
        if (!source.known) return;
    }
    // Set before emitting, so a listener that leads back here cannot cause a second settled().
    settledNow = true;
    qCDebug(lcDesktop) << "lock watch: every source has answered; the screen is"
                       << (locked ? "locked" : "not locked");
    emit settled();
}

}  // namespace desktop
