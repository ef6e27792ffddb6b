// The warning's delay and ending in the program: read from the settings
// file, the command line over it, chosen in the menu and stored.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <QAction>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "desktop/pause_state.h"
#include "desktop/program_menu.h"
#include "desktop/warning_parts.h"
#include "support/menu_rig.h"
#include "windows/Unit1.h"
#include "windows/Unit2.h"

using namespace std::chrono_literals;
using warning::WarningEnds;

// Puts settings text on disk, builds the program's parts from it, then compares two views of the
// result: the rule or style that form1's warning control holds, and the entries ticked in the
// parts' menu. The settings file has to be written before makeParts(), because the tests expect
// its values to be in force right after that call. The forms outlive the parts: a test may drop
// the parts and make new ones on the same form1 to play a second start. Forms are made before each
// test and the rig is released after it.
class WarningPartsTest : public QObject, MenuRig {
    Q_OBJECT

    void writeSettings(const QByteArray& text) {
        // Truncate makes the given text the whole file. A QVERIFY that fails in here leaves only
        // this helper; the test goes on, though it is already marked as failed.
        QFile file(settingsPath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }
    // Hidden entries are passed over, and an unknown label gives nullptr, so tests check the
    // result before they trigger it.
    QAction* entry(const QString& text) const {
        for (QAction* action : parts->menu()->actions()) {
            if (action->text() == text && action->isVisible()) return action;
        }
        return nullptr;
    }
    // Texts come in menu order, so comparing with a list also checks that the delay stands before
    // the ending and the ending before the style.
    QStringList checked() const {
        QStringList texts;
        for (QAction* action : parts->menu()->actions()) {
            if (action->isChecked() && action->isVisible()) texts << action->text();
        }
        return texts;
    }

private slots:
    void init() { makeForms(); }
    void cleanup() { releaseRig(); }

    void nothingStoredIsTheWarningAsEver() {
        makeParts();
        QCOMPARE(form1->warningControl().rule(), warning::WarningRule{});
        QCOMPARE(checked(),
                 (QStringList{QStringLiteral("바로 경고"), QStringLiteral("4초 뒤에 경고 끝내기"),
                              QStringLiteral("화면 전체를 가리기")}));
        // In the program's menu, as a submenu of its own.
        QVERIFY(menu->menu()->actions().contains(parts->menu()->menuAction()));
    }

    void storedChoicesAreTaken() {
        writeSettings("[General]\nwarn-after=5\nwarning-ends=back\n");
        makeParts();
        QCOMPARE(form1->warningControl().rule(), (warning::WarningRule{5s, WarningEnds::Back}));
        QCOMPARE(checked(), (QStringList{QStringLiteral("5초 뒤에 경고"),
                                         QStringLiteral("물러나 앉으면 경고 끝내기"),
                                         QStringLiteral("화면 전체를 가리기")}));
    }

    // A delay the menu does not offer shows as one more entry, checked.
    void anotherDelayIsShownToo() {
        writeSettings("[General]\nwarn-after=7\n");
        makeParts();
        QCOMPARE(form1->warningControl().rule().warnAfter, 7s);
        QCOMPARE(checked(), (QStringList{QStringLiteral("7초 뒤에 경고"),
                                         QStringLiteral("4초 뒤에 경고 끝내기"),
                                         QStringLiteral("화면 전체를 가리기")}));
    }

    void commandLineCountsOverTheStored() {
        writeSettings("[General]\nwarn-after=5\nwarning-ends=back\n");
        // The three values are delay, ending and style; nullopt leaves that one to the file. Here
        // 2 replaces the stored 5, while the ending stays Back.
        makeParts({2, std::nullopt, std::nullopt});
        QCOMPARE(form1->warningControl().rule(), (warning::WarningRule{2s, WarningEnds::Back}));
        // and is not stored.
        QVERIFY(settingsText().contains("warn-after=5"));
    }

    void styleStoredGivenAndChosen() {
        writeSettings("[General]\nwarning-style=dim\n");
        makeParts();
        QCOMPARE(form1->warningControl().style(), warning::WarningStyle::Dim);
        QVERIFY(checked().contains(QStringLiteral("화면을 어둡게 하기")));
        // The file still says dim, so Notice can only come from the value given to the second set
        // of parts.
        parts.reset();
        makeParts({std::nullopt, std::nullopt, warning::WarningStyle::Notice});
        QCOMPARE(form1->warningControl().style(), warning::WarningStyle::Notice);
        QAction* border = entry(QStringLiteral("화면 가장자리에 테두리"));
        QVERIFY(border);
        border->trigger();
        QCOMPARE(form1->warningControl().style(), warning::WarningStyle::Border);
        // The control has the new style at once, but the file is polled, so the write may come a
        // little later.
        QTRY_VERIFY(settingsText().contains("warning-style=border"));
    }

    void badValuesAreIgnored() {
        // Each key stands alone: "soon" is no number and leaves the delay at 0 s, while the ending
        // on the next line is still taken.
        writeSettings("[General]\nwarn-after=soon\nwarning-ends=back\n");
        makeParts();
        QCOMPARE(form1->warningControl().rule(), (warning::WarningRule{0s, WarningEnds::Back}));
    }

    // A choice in the menu is used at once and stored, beside the rest.
    void menuChoiceIsUsedAndStored() {
        // A key that the warning does not own, here to show that storing a choice keeps the other
        // lines of the file.
        writeSettings("[General]\njudge=face\n");
        makeParts();
        QAction* ten = entry(QStringLiteral("10초 뒤에 경고"));
        QVERIFY(ten);
        ten->trigger();
        QCOMPARE(form1->warningControl().rule().warnAfter, 10s);
        QAction* back = entry(QStringLiteral("물러나 앉으면 경고 끝내기"));
        QVERIFY(back);
        back->trigger();
        QCOMPARE(form1->warningControl().rule(), (warning::WarningRule{10s, WarningEnds::Back}));
        QTRY_VERIFY(settingsText().contains("warn-after=10") &&
                    settingsText().contains("warning-ends=back"));
        QVERIFY(settingsText().contains("judge=face"));
        // A later start takes them.
        parts.reset();
        // form1 still holds 10 s and Back from the clicks. Back to the default rule first, or the
        // last comparison would pass even if nothing were read from the file.
        form1->setWarningRule({});
        makeParts();
        QCOMPARE(form1->warningControl().rule(), (warning::WarningRule{10s, WarningEnds::Back}));
    }
};

QTEST_MAIN(WarningPartsTest)
#include "tst_warning_parts.moc"
