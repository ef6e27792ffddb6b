#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// The warning, TForm2: a black full-screen window with a green countdown.

#include <QPointer>
#include <QSize>
#include <QWidget>

#include <memory>

class QLabel;
class QScreen;
class QTimer;

namespace Ui {
class TForm2;
}

// The full-screen warning: black, frameless, above every other window, with
// a green message counting down the seconds until it hides itself, and a
// line under it naming the keys that end it.
class TForm2 : public QWidget {
    Q_OBJECT

public:
    explicit TForm2(QWidget* parent = nullptr);
    ~TForm2() override;

    // Countdown once a second while shown; the main window enables it.
    QTimer* Timer1 = nullptr;
    QLabel* Label1 = nullptr;
    // The keys: Esc pauses, Ctrl+Q quits.
    QLabel* Label2 = nullptr;

    void FormShow();
    void Timer1Timer();

    // Ends a running countdown at once, as its last tick would: hidden,
    // timer off, the label back at 3. Does nothing when none runs.
    void Dismiss();

    // Esc and Ctrl+Q on `window` (this warning, or a copy of it on another
    // screen) ask what they ask of this warning.
    void listenForKeysOn(QWidget& window);

    // Raises the warning and takes the keyboard (see bringWarningToFront);
    // the window of ours it took it from gets it back when the warning
    // hides, if it is still shown.
    void bringToFront();

    void setVisible(bool visible) override;

signals:
    // Esc: the person wants watching paused for a while. With nothing
    // connected (no pause to ask for), Esc ends the showing instead, as
    // Dismiss does; the next too-close tick shows the warning again.
    void pauseRequested();
    // Ctrl+Q: the person wants the program to end.
    void quitRequested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void escapePressed();
    void giveKeyboardBack();

    std::unique_ptr<Ui::TForm2> ui;
    // The window of ours that had the keyboard when the warning last took
    // it; null: another program's, or none.
    QPointer<QWidget> keyboardFrom;
};

extern TForm2* Form2;

// What every warning window is, beyond its design: no frame, above other
// windows, no taskbar entry, shown without taking the focus by itself, and
// closing it does not end the program.
void setWarningWindowKind(QWidget& window);

// Call before a warning window goes from hidden to shown. The showing is
// complete from its first frame: a native window of its own (see
// TForm2::setVisible), on `screen`, at that screen's full size and in the
// full-screen state (which covers panels too), all set before it maps.
void prepareShowingOn(QWidget& window, QScreen* screen);

// Call right after a warning window has gone from hidden to shown: what
// can only be said of a mapped window (see warning_x11.h).
void finishShowing(QWidget& window);

// Raises a warning window and gives it the keyboard, so that its keys work
// whatever else is open: a menu of ours closes, and a dialog of ours (a
// message box, a question, the history window) or the main window gives the
// keyboard up. Only the warning's copy on another screen keeps it, and a box
// modal to the whole program (the exception box), which blocks every other
// window's input. Returns whether it took the keyboard, with `from` (when
// given) set to the window of ours that had it, null for none of ours.
bool bringWarningToFront(QWidget& window, QWidget** from = nullptr);

// The countdown in the middle of `area` (the size of the screen a warning
// covers): its top, then its left, each half the area less half the label,
// the halves taken separately. The line of keys goes under it, centred
// under the countdown's text (which starts at its box's left edge).
void centreWarningMessage(QLabel& countdown, QLabel& keys, QSize area);

// Seconds left on the warning's message; reset to 3 whenever it appears.
extern int Countdown;
