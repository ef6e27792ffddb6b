#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// A private Qt D-Bus connection to the session bus and one to the system bus,
// each made off the UI thread and only once its bus has answered a bounded
// check (see bus_check.h), so a bus that hangs never reaches Qt's D-Bus thread.
//
//   BusConnections buses(QStringLiteral("sitback-lock-watch"), session, system);
//   connect(&buses, &BusConnections::ready, ... buses.system().isConnected() ...);
//
// Neither making nor dropping them ever waits on a bus on the calling
// thread: a connection still being made when this object goes is dropped by
// the thread that makes it. What happens is logged in "sitback.desktop".

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <memory>

#include "desktop/bus_check.h"

namespace common {
template <typename Owner>
class OwnerLink;
}

namespace desktop {

class BusConnections : public QObject {
    Q_OBJECT

public:
    // Starts at once. `namePrefix` names the connections (each gets a
    // suffix of its own).
    BusConnections(const QString& namePrefix, CheckedBus session, CheckedBus system,
                   QObject* parent = nullptr);
    ~BusConnections() override;

    // Disconnected ones until ready(); after it, connected where the bus
    // answered.
    QDBusConnection session() const { return sessionConnection; }
    QDBusConnection system() const { return systemConnection; }
    bool isReady() const { return readyNow; }

signals:
    // Both buses are settled: connected, or known not to be there.
    void ready();

private:
    void connectionsMade();

    QString sessionName;
    QString systemName;
    QDBusConnection sessionConnection;
    QDBusConnection systemConnection;
    // The connecting thread's way back (common/owner_link.h).
    std::shared_ptr<common::OwnerLink<BusConnections>> link;
    bool readyNow = false;
};

}  // namespace desktop
