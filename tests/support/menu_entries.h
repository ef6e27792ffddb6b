#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// An entry of a menu found by its text, in the menu or any submenu under it.

#include <QAction>
#include <QMenu>
#include <QString>

// The entry labelled `text`, or null; `shown`: only one a person can see
// (it and the submenus on the way there visible).
inline QAction* menuEntry(QMenu* menu, const QString& text, bool shown = false) {
    for (QAction* action : menu->actions()) {
        if (shown && !action->isVisible()) continue;
        if (action->text() == text) return action;
        if (action->menu()) {
            if (QAction* found = menuEntry(action->menu(), text, shown)) return found;
        }
    }
    return nullptr;
}
