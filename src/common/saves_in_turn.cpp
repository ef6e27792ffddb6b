// The saves of one choice off the UI thread, one at a time, the latest last.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/saves_in_turn.h"

#include <utility>

#include "common/background.h"

namespace common {

SavesInTurn::SavesInTurn(QObject* parent) : QObject(parent) {
    connect(&watcher, &QFutureWatcherBase::finished, this, [this] {
        const Told problem = watcher.result();
        running = false;
        if (waiting) {
            Save next = std::move(*waiting);
            waiting.reset();
            start(std::move(next));
        }
        emit saved(problem.english, problem.korean);
    });
}

// The wait is a file's write, bounded by the settings' change lock; its
// outcome has nobody left to be told.
SavesInTurn::~SavesInTurn() {
    if (running) watcher.waitForFinished();
    if (waiting) (*waiting)();
}

void SavesInTurn::save(Save save) {
    if (running) {
        waiting = std::move(save);
        return;
    }
    start(std::move(save));
}

void SavesInTurn::start(Save save) {
    running = true;
    watcher.setFuture(inBackground(std::move(save)));
}

}  // namespace common
