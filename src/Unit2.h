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

    void setVisible(bool visible) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::unique_ptr<Ui::TForm2> ui;
};

extern TForm2* Form2;

// Seconds left on the warning's message; reset to 3 whenever it appears.
extern int Countdown;
