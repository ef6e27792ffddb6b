#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// The warning that lets the person go on working: over the primary screen
// (or every screen), a window that the mouse and keyboard pass through and
// that never takes the focus, either darkening the whole screen with the
// countdown in its middle (dim) or drawing a thick frame at its edges
// (border). It counts down as the full warning does, four one-second
// ticks, or stays until it is ended.
//
// Darkening needs a compositing desktop (a translucent window); on an X
// display without a compositor the frame is drawn instead, and the log
// says so.

#include <QObject>
#include <QString>
#include <QTimer>

#include <memory>
#include <vector>

class QScreen;

enum class OverlayLook { Dim, Border };

class WarningOverlay : public QObject {
    Q_OBJECT

public:
    explicit WarningOverlay(OverlayLook look, bool everyScreen, QObject* parent = nullptr);
    ~WarningOverlay() override;

    bool isShown() const { return shown; }
    // Shows it (or raises it, leaving its countdown alone), counting down
    // from 3 when `countdown`, else with `steadyText` until end().
    void show(bool countdown, const QString& steadyText);
    void end();

    // The look in use: the frame where a dimming cannot be seen.
    OverlayLook lookShown() const { return shownLook; }
    // Its windows, for tests.
    std::vector<QWidget*> windows() const;
    // Seconds left on its countdown.
    int countdown() const { return secondsLeft; }

private:
    class Pane;
    void tick();
    void setText(const QString& text);

    OverlayLook look;
    OverlayLook shownLook;
    bool everyScreen;
    bool shown = false;
    int secondsLeft = 3;
    QTimer timer;
    std::vector<std::unique_ptr<Pane>> panes;
};

// Whether translucent windows are seen as such: a compositor runs (always
// off X11, where every Wayland compositor composes).
bool translucencyShows();
