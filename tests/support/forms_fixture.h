#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// The two windows made and let go as the program does it, with the globals
// the program keeps for them (Form1, Form2, Countdown), for window tests.
// Also the warning's two keys as Qt Test rows, and the axis its two lines
// share.

#include <QLabel>
#include <QTest>

#include <algorithm>
#include <memory>

#include "windows/Unit1.h"
#include "windows/Unit2.h"

// A fresh warning, its countdown not started.
inline void makeWarning(std::unique_ptr<TForm2>& form2) {
    form2 = std::make_unique<TForm2>();
    Form2 = form2.get();
    Countdown = 0;
}

// Both windows gone, the globals cleared first.
inline void releaseForms(std::unique_ptr<TForm1>& form1, std::unique_ptr<TForm2>& form2) {
    Form1 = nullptr;
    form1.reset();
    Form2 = nullptr;
    form2.reset();
}

// Rows (key, modifiers, pause): Esc asks for a pause, Ctrl+Q for the end.
inline void addWarningKeyRows() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("pause");
    QTest::newRow("Esc") << int(Qt::Key_Escape) << int(Qt::NoModifier) << true;
    QTest::newRow("Ctrl+Q") << int(Qt::Key_Q) << int(Qt::ControlModifier) << false;
}

// The middle of the countdown's text, which starts at its box's left edge:
// the keys line is centred on it.
inline int textAxis(const QLabel& countdown) {
    const int text =
        std::min(countdown.fontMetrics().horizontalAdvance(countdown.text()), countdown.width());
    return countdown.x() + text / 2;
}
