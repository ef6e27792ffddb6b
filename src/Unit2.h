#pragma once

#include <QWidget>

#include <memory>

class QLabel;
class QTimer;

namespace Ui {
class TForm2;
}

// The full-screen warning: black, frameless, above every other window, with
// a green message counting down the seconds until it hides itself.
class TForm2 : public QWidget {
    Q_OBJECT

public:
    explicit TForm2(QWidget* parent = nullptr);
    ~TForm2() override;

    // Countdown once a second while shown; the main window enables it.
    QTimer* Timer1 = nullptr;
    QLabel* Label1 = nullptr;

    void FormShow();
    void Timer1Timer();

    // Ends a running countdown at once, as its last tick would: hidden,
    // timer off, the label back at 3. Does nothing when none runs.
    void Dismiss();

    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::TForm2> ui;
};

extern TForm2* Form2;

// What every warning window is, beyond its design: no frame, above other
// windows, no taskbar entry, and closing it does not end the program.
void setWarningWindowKind(QWidget& window);

// Call before a full-screen warning window goes from hidden to shown: it
// gets a native window of its own for this showing (see TForm2::setVisible).
void renewNativeWindowForShowing(QWidget& window);

// Seconds left on the warning's message; reset to 3 whenever it appears.
extern int Countdown;
