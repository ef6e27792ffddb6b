#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// A fresh warning and the control that shows it, on a clock the test sets:
// what the tests of the warning's control and of its overlays stand on. A
// test class derives from it beside QObject, makes it in init() and lets it
// go in cleanup().

#include <chrono>
#include <memory>

#include "support/forms_fixture.h"
#include "windows/Unit2.h"
#include "windows/warning_control.h"

class WarningRig {
protected:
    std::unique_ptr<TForm2> form2;
    std::unique_ptr<TForm1> none;
    WarningControl control;
    warning::Clock::time_point now{};

    // One tick at `at` on the test's clock; whether it showed the warning.
    bool tickAt(std::chrono::milliseconds at, bool tooClose) {
        now = warning::Clock::time_point{} + at;
        return control.tick(form2.get(), tooClose);
    }

    void makeWarningRig() {
        makeWarning(form2);
        control = WarningControl();
        control.clock = [this] { return now; };
    }
    void releaseWarningRig() {
        control = WarningControl();
        releaseForms(none, form2);
    }
};
