// UPower's OnBattery and the notifications' Inhibited, asked and followed asynchronously.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/quiet_watch.h"

#include <QDBusArgument>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QVariantMap>

#include <functional>
#include <optional>

#include "desktop/desktop_log.h"

namespace desktop {

namespace {
// Two desktop-wide flags are mirrored from D-Bus into booleans, and a signal goes out only when
// one flips. Once the bus connections are ready, each service gets a change subscription, an owner
// watcher and a first asynchronous Get. Replies, change signals and owner losses all end in
// setBattery() or setInhibited(), which drop repeats.
const QString kUPower = QStringLiteral("org.freedesktop.UPower");
const QString kUPowerPath = QStringLiteral("/org/freedesktop/UPower");
const QString kOnBattery = QStringLiteral("OnBattery");
const QString kNotifications = QStringLiteral("org.freedesktop.Notifications");
const QString kNotificationsPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInhibited = QStringLiteral("Inhibited");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
constexpr int kCallTimeoutMs = 3000;

// Asks for `property` and hands a bool it holds to `answer`; anything
// else (no service, no such property) is false.
void askProperty(QDBusConnection& bus, const QString& service, const QString& path,
                 const QString& property, QObject* owner, std::function<void(bool)> answer) {
    QDBusMessage get =
        QDBusMessage::createMethodCall(service, path, kProperties, QStringLiteral("Get"));
    // Without this the bus could launch the service just to be asked; an absent one gives an error
    // reply instead, which counts as false.
    get.setAutoStartService(false);
    get << service << property;
    // The watcher is a child of `owner`, so if the owner goes first the pending answer, which
    // captures it, never runs.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(get, kCallTimeoutMs), owner);
    QObject::connect(
        watcher, &QDBusPendingCallWatcher::finished, owner, [watcher, answer = std::move(answer)] {
            watcher->deleteLater();
            const QDBusMessage reply = watcher->reply();
            // A timeout arrives here as an error message too; the empty check guards constFirst()
            // below.
            if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
                answer(false);
                return;
            }
            // Get wraps its value in a variant. The type check keeps toBool() from turning a
            // number such as 1 into true.
            const QVariant value = reply.arguments().constFirst().value<QDBusVariant>().variant();
            answer(value.typeId() == QMetaType::Bool && value.toBool());
        });
}

// The changed value of `property` in a PropertiesChanged signal, if it is
// there; empty when it is not (or only invalidated: asked again then).
std::optional<bool> changedValue(const QDBusMessage& message, const QString& property,
                                 bool* invalidated) {
    // PropertiesChanged carries the interface name, a map of changed values, and the names of
    // properties invalidated without a value.
    const QList<QVariant> arguments = message.arguments();
    *invalidated = arguments.size() >= 3 && arguments.at(2).toStringList().contains(property);
    if (arguments.size() < 2) return std::nullopt;
    const QVariantMap changed = qdbus_cast<QVariantMap>(arguments.at(1));
    const auto found = changed.constFind(property);
    if (found == changed.constEnd()) return std::nullopt;
    const QVariant value = found->userType() == qMetaTypeId<QDBusVariant>()
                               ? found->value<QDBusVariant>().variant()
                               : *found;
    // A value that is present but not a bool is false, not empty, so the caller does not ask
    // again.
    return value.typeId() == QMetaType::Bool && value.toBool();
}
}  // namespace

// QDBusConnection has no default constructor, so both members hold placeholders until busesReady()
// assigns the real connections.
QuietWatch::QuietWatch(CheckedBus session, CheckedBus system, QObject* parent)
    : QObject(parent),
      buses(QStringLiteral("sitback-quiet-watch"), std::move(session), std::move(system)),
      sessionBus(QString()),
      systemBus(QString()) {
    connect(&buses, &BusConnections::ready, this, &QuietWatch::busesReady);
}

QuietWatch::~QuietWatch() = default;

void QuietWatch::busesReady() {
    systemBus = buses.system();
    sessionBus = buses.session();
    const auto follow = [this](QDBusConnection& bus, const QString& service, const QString& path,
                               const char* slot, const std::function<void()>& ask,
                               const std::function<void()>& gone) {
        // One bus missing leaves only its own flag unfollowed; the other is still set up.
        if (!bus.isConnected()) return;
        // Subscribed before the first ask, so a change between the two is not missed.
        bus.connect(service, path, kProperties, QStringLiteral("PropertiesChanged"), this, slot);
        auto* owners =
            new QDBusServiceWatcher(service, bus, QDBusServiceWatcher::WatchForOwnerChange, this);
        // `ask` and `gone` are captured by copy: the references end with this call, the watcher
        // lives on.
        connect(owners, &QDBusServiceWatcher::serviceOwnerChanged, this,
                [ask, gone](const QString&, const QString&, const QString& owner) {
                    // An empty new owner means the service left the bus and will send no more
                    // changes, so its last value is dropped. A new owner may hold a different
                    // value and is asked afresh.
                    if (owner.isEmpty()) {
                        gone();
                    } else {
                        ask();
                    }
                });
        // The owner watcher reports only changes, so a service already running has to be asked
        // here.
        ask();
    };
    follow(
        systemBus, kUPower, kUPowerPath, SLOT(batteryPropertiesChanged(QDBusMessage)),
        [this] { askBattery(); }, [this] { setBattery(false); });
    follow(
        sessionBus, kNotifications, kNotificationsPath,
        SLOT(notificationPropertiesChanged(QDBusMessage)), [this] { askInhibited(); },
        [this] { setInhibited(false); });
}

void QuietWatch::askBattery() {
    askProperty(systemBus, kUPower, kUPowerPath, kOnBattery, this,
                [this](bool on) { setBattery(on); });
}

void QuietWatch::askInhibited() {
    askProperty(sessionBus, kNotifications, kNotificationsPath, kInhibited, this,
                [this](bool on) { setInhibited(on); });
}

void QuietWatch::batteryPropertiesChanged(const QDBusMessage& message) {
    bool invalidated = false;
    // This tests whether a value is there, not what it is: a reported false still reaches
    // setBattery().
    if (const std::optional<bool> on = changedValue(message, kOnBattery, &invalidated)) {
        setBattery(*on);
    } else if (invalidated) {
        askBattery();
    }
}

void QuietWatch::notificationPropertiesChanged(const QDBusMessage& message) {
    bool invalidated = false;
    if (const std::optional<bool> on = changedValue(message, kInhibited, &invalidated)) {
        setInhibited(*on);
    } else if (invalidated) {
        askInhibited();
    }
}

// A Get reply and a change signal may both report true; only the first emits. The field is stored
// before the signal, so a slot that leads back here sees the new value.
void QuietWatch::setBattery(bool on) {
    if (on == battery) return;
    battery = on;
    qCDebug(lcDesktop) << "quiet watch: on battery" << on;
    emit onBatteryChanged(on);
}

// If the service exits while this is true, the owner watcher's false emits once; if it was already
// false, nothing is sent.
void QuietWatch::setInhibited(bool on) {
    if (on == inhibited) return;
    inhibited = on;
    qCDebug(lcDesktop) << "quiet watch: notifications inhibited" << on;
    emit inhibitedChanged(on);
}

}  // namespace desktop
