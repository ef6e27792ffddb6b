// The dimming and frame warnings: windows that input passes through, one a screen.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "windows/warning_overlay.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPainter>
#include <QRegion>
#include <QScreen>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "windows/warning_layer_shell.h"
#include "windows/warning_log.h"

namespace {

// About 70 % darker, the countdown in the warning's green.
constexpr int kDimAlpha = 178;
const QColor kTextColour(0x00, 0xff, 0x00);
// The frame: thick enough to be seen at the edge of the eye, in a colour
// no desktop theme uses for its own edges.
constexpr int kFrameWidth = 24;
const QColor kFrameColour(0xff, 0x5a, 0x00);

const QString kReturnsToNormal = QStringLiteral("초후에 원래대로 돌아옵니다.");

// The frame's pixels in a window of `size`.
QRegion frameIn(QSize size) {
    const QRect all(QPoint(0, 0), size);
    return QRegion(all).subtracted(
        QRegion(all.adjusted(kFrameWidth, kFrameWidth, -kFrameWidth, -kFrameWidth)));
}

xcb_connection_t* xConnection() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}
}  // namespace

bool translucencyShows() {
    xcb_connection_t* connection = xConnection();
    // Off X11 (Wayland) every compositor composes.
    if (!connection) return true;
    // A compositing manager owns the selection _NET_WM_CM_Sn of its screen.
    const char name[] = "_NET_WM_CM_S0";
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, std::strlen(name), name),
                              nullptr),
        &std::free);
    if (!atom) return false;
    const std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom),
                                      nullptr),
        &std::free);
    return owner && owner->owner != XCB_NONE;
}

// One screen's window.
class WarningOverlay::Pane : public QWidget {
public:
    Pane(QScreen* on, OverlayLook look) : screenShown(on), look(look) {
        setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                       Qt::X11BypassWindowManagerHint | Qt::WindowTransparentForInput |
                       Qt::WindowDoesNotAcceptFocus);
        setAttribute(Qt::WA_ShowWithoutActivating, true);
        setAttribute(Qt::WA_QuitOnClose, false);
        setAttribute(Qt::WA_TranslucentBackground, true);
        setWindowTitle(QStringLiteral("sitback 경고"));
        setScreen(on);
        setGeometry(on->geometry());
        // Only the frame is there at all: no pixel inside it is ours.
        if (look == OverlayLook::Border) setMask(frameIn(on->geometry().size()));
    }

    QScreen* screenShown;
    OverlayLook look;
    QString text;
    bool painted = false;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        if (look == OverlayLook::Border) {
            // A mask shapes an X window; a Wayland window shows all it is
            // given: the inside is drawn clear.
            painter.fillRect(rect(), Qt::transparent);
            for (const QRect& edge : frameIn(size())) painter.fillRect(edge, kFrameColour);
        } else {
            painter.fillRect(rect(), QColor(0, 0, 0, kDimAlpha));
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            QFont font = painter.font();
            font.setPixelSize(qMax(16, height() / 30));
            painter.setFont(font);
            painter.setPen(kTextColour);
            painter.drawText(rect(), Qt::AlignCenter, text);
        }
        if (!painted) {
            painted = true;
            qCDebug(lcWarning, "%s painted", look == OverlayLook::Border ? "border" : "dim");
        }
    }
};

WarningOverlay::WarningOverlay(OverlayLook look, bool everyScreen, QObject* parent)
    : QObject(parent), look(look), shownLook(look), everyScreen(everyScreen) {
    timer.setInterval(1000);
    timer.setTimerType(Qt::PreciseTimer);
    connect(&timer, &QTimer::timeout, this, &WarningOverlay::tick);
}

WarningOverlay::~WarningOverlay() = default;

std::vector<QWidget*> WarningOverlay::windows() const {
    std::vector<QWidget*> result;
    for (const auto& pane : panes) result.push_back(pane.get());
    return result;
}

void WarningOverlay::show(bool countdown, const QString& steadyText) {
    if (shown) {
        for (const auto& pane : panes) pane->raise();
        return;
    }
    // Made anew for each showing, on the screens there are now, in the
    // look that can be seen now.
    shownLook = look == OverlayLook::Dim && !translucencyShows() ? OverlayLook::Border : look;
    if (shownLook != look) qCDebug(lcWarning, "no compositor: the frame instead of the dimming");
    panes.clear();
    const QList<QScreen*> screens = everyScreen ? QGuiApplication::screens()
                                                : QList<QScreen*>{QGuiApplication::primaryScreen()};
    for (QScreen* screen : screens) {
        if (screen) panes.push_back(std::make_unique<Pane>(screen, shownLook));
    }
    secondsLeft = 3;
    setText(countdown ? QString::number(secondsLeft) + kReturnsToNormal : steadyText);
    shown = true;
    for (const auto& pane : panes) {
        // Where the compositor has a layer shell, a layer surface that never
        // takes the keyboard (the pointer passes through it as anywhere).
        makeWarningLayer(*pane, LayerKeyboard::None);
        pane->show();
    }
    qCDebug(lcWarning, "%s shown", shownLook == OverlayLook::Border ? "border" : "dim");
    if (countdown) {
        timer.start();
    } else {
        timer.stop();
    }
}

void WarningOverlay::end() {
    timer.stop();
    secondsLeft = 3;
    if (!shown) return;
    shown = false;
    panes.clear();
    qCDebug(lcWarning, "overlay hidden");
}

void WarningOverlay::tick() {
    if (secondsLeft != 0) {
        --secondsLeft;
        setText(QString::number(secondsLeft) + kReturnsToNormal);
        return;
    }
    end();
}

void WarningOverlay::setText(const QString& text) {
    for (const auto& pane : panes) {
        pane->text = text;
        if (pane->look == OverlayLook::Dim) pane->update();
    }
}
