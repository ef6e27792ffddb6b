// The program's icons for the windows and the tray, drawn from one shape.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/program_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <initializer_list>

namespace desktop {

namespace {

const QColor kFrame(0x4d, 0x5e, 0x6b);
const QColor kScreen(0x3b, 0xab, 0xe0);
const QColor kPerson(0xf0, 0x8a, 0x50);
const QColor kDistance(0x2f, 0x9e, 0x44);

// The picture on a 128 x 128 canvas.
void drawPicture(QPainter& p) {
    p.setPen(Qt::NoPen);
    p.setBrush(kFrame);
    p.drawRoundedRect(QRectF(4, 14, 72, 54), 7, 7);
    p.drawRoundedRect(QRectF(20, 76, 40, 10), 5, 5);
    p.drawRect(QRectF(34, 66, 12, 12));
    p.setBrush(kScreen);
    p.drawRoundedRect(QRectF(11, 21, 58, 40), 3, 3);
    p.setBrush(kPerson);
    p.drawEllipse(QPointF(104, 46), 14, 14);
    QPainterPath body;
    body.moveTo(80, 96);
    body.cubicTo(80, 72, 90, 63, 104, 63);
    body.cubicTo(118, 63, 128, 72, 128, 96);
    body.closeSubpath();
    p.drawPath(body);
    p.setBrush(kDistance);
    p.drawRoundedRect(QRectF(14, 102, 100, 9), 4.5, 4.5);
}

// A round badge at the bottom right, on a 128 x 128 canvas.
void drawBadge(QPainter& p, TrayState state) {
    if (state == TrayState::Watching) return;
    const QRectF circle(62, 62, 64, 64);
    const QColor fill = state == TrayState::Paused       ? QColor(0xe8, 0xa3, 0x17)
                        : state == TrayState::CameraLost ? QColor(0xd6, 0x33, 0x2c)
                                                         : QColor(0x5b, 0x62, 0x6b);
    p.setPen(QPen(Qt::white, 5));
    p.setBrush(fill);
    p.drawEllipse(circle);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    switch (state) {
        case TrayState::Paused:  // two bars
            p.drawRoundedRect(QRectF(80, 78, 10, 32), 3, 3);
            p.drawRoundedRect(QRectF(98, 78, 10, 32), 3, 3);
            break;
        case TrayState::CameraLost:  // a cross
            p.setPen(QPen(Qt::white, 10, Qt::SolidLine, Qt::RoundCap));
            p.drawLine(QPointF(80, 80), QPointF(108, 108));
            p.drawLine(QPointF(108, 80), QPointF(80, 108));
            break;
        case TrayState::Locked: {  // a padlock
            p.drawRoundedRect(QRectF(78, 92, 32, 22), 4, 4);
            p.setPen(QPen(Qt::white, 7));
            p.setBrush(Qt::NoBrush);
            p.drawArc(QRectF(84, 74, 20, 28), 0, 180 * 16);
            p.drawLine(QPointF(84, 88), QPointF(84, 93));
            p.drawLine(QPointF(104, 88), QPointF(104, 93));
            break;
        }
        case TrayState::Watching:
            break;
    }
}

QIcon drawnIcon(TrayState state, std::initializer_list<int> sizes) {
    QIcon icon;
    for (int size : sizes) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.scale(size / 128.0, size / 128.0);
        drawPicture(painter);
        drawBadge(painter, state);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

}  // namespace

QIcon stateIcon(TrayState state) { return drawnIcon(state, {16, 22, 24, 32, 48, 64, 128}); }

// Every window carries its icon's pictures (and the X server a copy), so
// only the sizes window lists and switchers ask for; larger ones scale up.
QIcon programIcon() { return drawnIcon(TrayState::Watching, {16, 32, 48, 64}); }

}  // namespace desktop
