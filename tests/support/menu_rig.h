#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// The two windows, the judge in use, the pause and the program's menu made
// and let go as the program does it, and the warning's choices read from a
// settings file in a folder of the test's own: what the tests of the menu,
// the settings window and the warning's choices stand on. A test class
// derives from it beside QObject, makes the forms in init() and releases
// them in cleanup().

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include "desktop/pause_state.h"
#include "desktop/program_menu.h"
#include "desktop/warning_parts.h"
#include "judges/judge_in_use.h"
#include "support/forms_fixture.h"
#include "windows/Unit1.h"
#include "windows/Unit2.h"

class MenuRig {
protected:
    QTemporaryDir dir;
    std::unique_ptr<TForm2> form2;
    std::unique_ptr<judges::JudgeInUse> judgeInUse;
    std::unique_ptr<TForm1> form1;
    std::unique_ptr<desktop::PauseState> pause;
    std::unique_ptr<desktop::ProgramMenu> menu;
    std::unique_ptr<desktop::WarningParts> parts;

    QString settingsPath() const { return dir.filePath(QStringLiteral("sitback.conf")); }
    QByteArray settingsText() const {
        QFile file(settingsPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The windows, the judge in use, the pause and the menu, on no settings
    // file.
    void makeForms() {
        QFile::remove(settingsPath());
        makeWarning(form2);
        judgeInUse = std::make_unique<judges::JudgeInUse>(WorkBitmap);
        form1 = std::make_unique<TForm1>(*judgeInUse);
        Form1 = form1.get();
        pause = std::make_unique<desktop::PauseState>();
        menu = std::make_unique<desktop::ProgramMenu>(*pause, *form1);
    }
    // The warning's choices, their settings read.
    void makeParts(desktop::WarningParts::Given given = {}) {
        parts = std::make_unique<desktop::WarningParts>(*form1, *menu, settingsPath(), given);
        QTRY_VERIFY(parts->settled());
    }
    void releaseRig() {
        parts.reset();
        menu.reset();
        pause.reset();
        releaseForms(form1, form2);
        judgeInUse.reset();
    }
};
