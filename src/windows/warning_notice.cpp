// The warning as a desktop notification: sent once a spell, at most once a minute.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/warning_notice.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QLoggingCategory>

#include "windows/warning_log.h"

namespace {

// Sends the warning over D-Bus and, when it is to stay until the person is back, keeps track of it
// so that it can be closed. A timed notice is sent and forgotten; a staying one sets `open` and
// gets its id from an asynchronous reply. end() closes by that id or, if it is still to come,
// leaves closeWhenKnown for the reply handler, which then calls end() again.
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

// As long as the full warning's countdown.
constexpr int kCountdownMs = 4000;
}  // namespace

WarningNotice::WarningNotice(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus(std::move(bus)) {}

QString WarningNotice::text() {
    return QStringLiteral("화면에 너무 가까이 앉아 있습니다. 조금 물러나 앉으세요.");
}

bool WarningNotice::tooClose(warning::Clock::time_point spell, warning::Clock::time_point now,
                             bool untilBack) {
    // `open` is tested first, so the pace is not asked while a staying notice is up.
    if (open || !pace.sendFor(spell, now)) return false;
    QDBusMessage notify =
        QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    QVariantMap hints{{QStringLiteral("urgency"), QVariant::fromValue<uchar>(1)},
                      {QStringLiteral("desktop-entry"), QStringLiteral(SITBACK_APP_ID)}};
    // The order is fixed by the Notify call. 0U replaces no earlier notification; a timeout of 0
    // means it does not expire, otherwise it lasts 4000 ms.
    notify << QStringLiteral("sitback") << 0U << QStringLiteral(SITBACK_APP_ID)
           << QStringLiteral("sitback") << text() << QStringList() << hints
           << (untilBack ? 0 : kCountdownMs);
    qCDebug(lcWarning, "notice sent");
    emit sent();
    if (!bus.isConnected()) return true;
    if (!untilBack) {
        bus.send(notify);
        return true;
    }
    open = true;
    openId.reset();
    closeWhenKnown = false;
    // As a child of this object, the watcher dies with it, so the handler cannot run on a
    // destroyed sender.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(notify), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        const QDBusPendingReply<uint> reply = *w;
        if (reply.isError()) {
            qCDebug(lcWarning) << "no notification:" << reply.error().message();
            open = false;
            return;
        }
        openId = reply.value();
        if (closeWhenKnown) end();
    });
    return true;
}

void WarningNotice::end() {
    if (!open) return;
    if (!openId) {
        // `open` stays true until the id arrives, so tooClose() sends no second notice in between.
        closeWhenKnown = true;
        return;
    }
    QDBusMessage close = QDBusMessage::createMethodCall(kService, kPath, kService,
                                                        QStringLiteral("CloseNotification"));
    close << *openId;
    bus.send(close);
    open = false;
    openId.reset();
    qCDebug(lcWarning, "notice closed");
}
