#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// What the desktop says that tells the warning to keep quiet, followed as
// it changes: whether the machine runs on battery (UPower's OnBattery, on
// the system bus) and whether notifications are held back, as desktops do
// while the screen is shared or recorded and in do-not-disturb
// (org.freedesktop.Notifications' Inhibited, on the session bus, as KDE
// and others offer it). Asked asynchronously on connections of its own
// (bus_connections.h): the UI thread never waits on a bus. A service that
// is not there (or goes) counts as not saying so.

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>

#include "desktop/bus_connections.h"

namespace desktop {

class QuietWatch : public QObject {
    Q_OBJECT

public:
    QuietWatch(CheckedBus session, CheckedBus system, QObject* parent = nullptr);
    ~QuietWatch() override;

    bool onBattery() const { return battery; }
    bool notificationsInhibited() const { return inhibited; }

signals:
    void onBatteryChanged(bool onBattery);
    void inhibitedChanged(bool inhibited);

private slots:
    void batteryPropertiesChanged(const QDBusMessage& message);
    void notificationPropertiesChanged(const QDBusMessage& message);

private:
    void busesReady();
    void askBattery();
    void askInhibited();
    void setBattery(bool on);
    void setInhibited(bool on);

    BusConnections buses;
    QDBusConnection sessionBus;
    QDBusConnection systemBus;
    bool battery = false;
    bool inhibited = false;
};

}  // namespace desktop
