#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// The notice style of the warning: a desktop notification
// (org.freedesktop.Notifications) once a spell too close, never more than
// one a minute (warning::NoticePace). Sent without waiting for an answer;
// one that is to stay until the person sits back is closed then, once its
// id has come back.

#include <QDBusConnection>
#include <QObject>

#include <optional>

#include "warning/warning_policy.h"

class WarningNotice : public QObject {
    Q_OBJECT

public:
    explicit WarningNotice(QDBusConnection bus = QDBusConnection::sessionBus(),
                           QObject* parent = nullptr);

    // The tick's too-close step: sends a notice for the spell that began
    // at `spell` when the pace allows. Returns whether it sent one.
    bool tooClose(warning::Clock::time_point spell, warning::Clock::time_point now, bool untilBack);
    // A notice sent to stay until the person is back is up.
    bool isOpen() const { return open; }
    // Closes it.
    void end();

    // The notice's text.
    static QString text();

signals:
    void sent();

private:
    QDBusConnection bus;
    warning::NoticePace pace;
    bool open = false;
    std::optional<uint> openId;  // its id, once the server has answered
    bool closeWhenKnown = false;
};
