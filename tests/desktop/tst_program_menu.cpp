// The program's menu, every entry in it (the warning's, 설정…, the history's):
// each of its menus fits 1366 x 768 at scale 2 in one column (the offscreen
// platform on such a screen: 683 x 384 at a device pixel ratio of 2,
// small_screen.json), and every entry is reached by the arrow keys.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <QAction>
#include <QMenu>
#include <QScreen>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "desktop/pause_state.h"
#include "desktop/program_menu.h"
#include "desktop/warning_parts.h"
#include "support/menu_rig.h"
#include "windows/Unit1.h"
#include "windows/Unit2.h"

namespace {
// The menu and the submenus under it, the menu first.
QList<QMenu*> menusUnder(QMenu* menu) {
    QList<QMenu*> menus{menu};
    for (QAction* action : menu->actions()) {
        if (action->menu() && action->isVisible()) menus << menusUnder(action->menu());
    }
    return menus;
}

// The entries a person can choose in `menu` (shown, enabled, no separator).
QSet<QAction*> choosable(QMenu* menu) {
    QSet<QAction*> entries;
    for (QAction* action : menu->actions()) {
        if (action->isVisible() && action->isEnabled() && !action->isSeparator()) {
            entries.insert(action);
        }
    }
    return entries;
}
}  // namespace

class ProgramMenuTest : public QObject, MenuRig {
    Q_OBJECT

private slots:
    void init() {
        makeForms();
        menu->setCameraDescription(QStringLiteral("카메라 0 (V4L2)"));
        makeParts();
        // As the program's parts add them: 설정…, and a history offered.
        menu->addEntry(new QAction(QStringLiteral("설정…"), menu->menu()));
        menu->offerHistory();
        // The face judge: 보정 can be chosen too.
        menu->setJudge(common::JudgeKind::Face);
    }
    void cleanup() { releaseRig(); }

    // Taller than the screen, a menu is split into columns: each is no
    // taller than the room there is, and shown there, one column wide.
    void everyMenuFitsASmallScreenInOneColumn() {
        QScreen* screen = QGuiApplication::primaryScreen();
        QCOMPARE(screen->devicePixelRatio(), 2.0);
        const QRect room = screen->availableGeometry();
        QCOMPARE(room.size(), QSize(683, 384));
        const QList<QMenu*> menus = menusUnder(menu->menu());
        QVERIFY(menus.size() >= 3);  // the warning's and the history's too
        for (QMenu* each : menus) {
            const QString name =
                each->title().isEmpty() ? QStringLiteral("the menu") : each->title();
            const int height = each->sizeHint().height();
            QVERIFY2(height <= room.height(),
                     qPrintable(QStringLiteral("%1: %2 high").arg(name).arg(height)));
            each->popup(room.topLeft());
            QVERIFY(QTest::qWaitForWindowExposed(each));
            QVERIFY2(room.contains(each->geometry()), qPrintable(name));
            // One column: every entry starts at the same left edge.
            QSet<int> lefts;
            for (QAction* action : each->actions()) {
                if (action->isVisible()) lefts.insert(each->actionGeometry(action).left());
            }
            QVERIFY2(lefts.size() == 1, qPrintable(name));
            each->hide();
        }
    }

    // Down goes through every entry of each menu (around to the first
    // again), Right opens a submenu, Left goes back.
    void everyEntryIsReachedByKeyboard() {
        QMenu* top = menu->menu();
        top->popup(QPoint(10, 10));
        QVERIFY(QTest::qWaitForWindowActive(top));
        QSet<QAction*> reached;
        const auto walk = [&](QMenu* each, auto& self) -> void {
            const QSet<QAction*> wanted = choosable(each);
            QSet<QAction*> seen;
            for (int i = 0; i < wanted.size(); ++i) {
                // A submenu opened by Right starts on its first entry.
                if (i > 0 || !each->activeAction()) QTest::keyClick(each, Qt::Key_Down);
                QAction* active = each->activeAction();
                QVERIFY(active);
                seen.insert(active);
                if (!active->menu()) continue;
                QTest::keyClick(each, Qt::Key_Right);
                QTRY_VERIFY(active->menu()->isVisible());
                self(active->menu(), self);
                QTest::keyClick(active->menu(), Qt::Key_Left);
                QTRY_VERIFY(!active->menu()->isVisible());
                QCOMPARE(each->activeAction(), active);
            }
            QCOMPARE(seen, wanted);
            reached += seen;
        };
        walk(top, walk);
        if (QTest::currentTestFailed()) return;
        for (QMenu* each : menusUnder(top)) {
            for (QAction* action : choosable(each)) {
                QVERIFY2(reached.contains(action), qPrintable(action->text()));
            }
        }
        top->hide();
    }
};

QTEST_MAIN(ProgramMenuTest)
#include "tst_program_menu.moc"
