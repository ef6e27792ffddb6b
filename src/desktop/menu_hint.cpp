// Where the menu is without a tray: one desktop notification and the main window's tooltip.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/menu_hint.h"

#include <QDBusMessage>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

#include "desktop/desktop_log.h"

namespace desktop {

QString menuHintText() {
    return QStringLiteral(
        "알림 영역(트레이)이 없어 아이콘을 둘 곳이 없습니다. 메뉴(일시 정지, 판단 방식, 보정, "
        "경고, 기록, 로그인할 때 시작, 끝내기)는 sitback 창을 마우스 오른쪽 단추로 누르면 "
        "나옵니다.");
}

QString menuHintToolTip() {
    return QStringLiteral(
        "마우스 오른쪽 단추: 메뉴 (일시 정지, 판단 방식, 보정, 경고, 기록, 로그인할 때 시작, "
        "끝내기)");
}

void tellWhereTheMenuIs(QWidget& mainWindow, const QDBusConnection& sessionBus) {
    mainWindow.setToolTip(menuHintToolTip());
    if (!sessionBus.isConnected()) return;
    qCDebug(lcDesktop) << "no tray: a notification says where the menu is";
    QDBusMessage notify = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"),
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    notify << QStringLiteral("sitback") << 0U << QStringLiteral(SITBACK_APP_ID)
           << QStringLiteral("sitback") << menuHintText() << QStringList() << QVariantMap() << -1;
    // No answer is waited for: without a notification service the tooltip
    // says it alone.
    sessionBus.send(notify);
}

}  // namespace desktop
