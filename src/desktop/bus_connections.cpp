// Private D-Bus connections made off the UI thread once their bus has answered.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/bus_connections.h"

#include <QDBusError>

#include "common/background.h"
#include "common/owner_link.h"
#include "desktop/desktop_log.h"

namespace desktop {

namespace {

// Connects `name` to `bus` when the bus answered its check; true when
// connectToBus was called (so the name is registered with Qt).
bool connectIfAnswered(const CheckedBus& bus, const QString& name, const char* which) {
    const BusCheck check = bus.outcome();
    const QString address = QString::fromLocal8Bit(bus.address());
    switch (check.answer) {
        case BusAnswer::Unreachable:
            qCDebug(lcDesktop).noquote()
                << QStringLiteral("no %1 bus at \"%2\": %3").arg(which, address, check.detail);
            return false;
        case BusAnswer::Silent:
            qCDebug(lcDesktop).noquote()
                << QStringLiteral("the %1 bus at \"%2\" does not answer (%3): going on without it")
                       .arg(which, address, check.detail);
            return false;
        case BusAnswer::Answered:
            break;
    }
    const QDBusConnection connection = QDBusConnection::connectToBus(address, name);
    if (connection.isConnected()) {
        qCDebug(lcDesktop).noquote()
            << QStringLiteral("connected to the %1 bus at \"%2\"").arg(which, address);
    } else {
        qCDebug(lcDesktop).noquote() << QStringLiteral("cannot connect to the %1 bus at \"%2\": %3")
                                            .arg(which, address, connection.lastError().message());
    }
    return true;
}

}  // namespace

BusConnections::BusConnections(const QString& namePrefix, CheckedBus session, CheckedBus system,
                               QObject* parent)
    : QObject(parent),
      sessionName(namePrefix + QStringLiteral("-session-%1").arg(quintptr(this), 0, 16)),
      systemName(namePrefix + QStringLiteral("-system-%1").arg(quintptr(this), 0, 16)),
      sessionConnection(sessionName),
      systemConnection(systemName),
      link(std::make_shared<common::OwnerLink<BusConnections>>(this)) {
    // The checks are bounded, and connectToBus is only called for a bus that
    // has just answered, so this thread ends soon; it is never waited for.
    common::runDetached([link = link, session = std::move(session), system = std::move(system),
                         sessionName = sessionName, systemName = systemName] {
        const bool sessionNamed = connectIfAnswered(session, sessionName, "session");
        const bool systemNamed = connectIfAnswered(system, systemName, "system");
        // Told: the names are this object's to drop. Gone meanwhile: the
        // thread drops what it made.
        if (link->post([](BusConnections& owner) { owner.connectionsMade(); })) return;
        if (sessionNamed) QDBusConnection::disconnectFromBus(sessionName);
        if (systemNamed) QDBusConnection::disconnectFromBus(systemName);
    });
}

BusConnections::~BusConnections() {
    // Still connecting: the thread drops what it makes. Otherwise both
    // connect calls have returned, and dropping the names waits on nothing.
    if (link->cut()) {
        QDBusConnection::disconnectFromBus(sessionName);
        QDBusConnection::disconnectFromBus(systemName);
    }
}

void BusConnections::connectionsMade() {
    sessionConnection = QDBusConnection(sessionName);
    systemConnection = QDBusConnection(systemName);
    readyNow = true;
    emit ready();
}

}  // namespace desktop
