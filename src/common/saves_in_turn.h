#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// The saves of one choice (a setting the person changes from the menu),
// made off the UI thread one at a time, the latest last: a choice made
// while a save runs waits for it, and replaces any choice still waiting.
// So the file ends up with the latest choice however quickly the person
// clicks, and every save started tells its outcome, in order.
//
//   SavesInTurn saves;
//   connect(&saves, &SavesInTurn::saved, ..., [](const QString& problem) {...});
//   saves.save([path, kind] { return SettingsStore(path).storeJudge(kind); });

#include <QFutureWatcher>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace common {

class SavesInTurn : public QObject {
    Q_OBJECT

public:
    // Runs on a thread of its own; what went wrong, or empty.
    using Save = std::function<QString()>;

    explicit SavesInTurn(QObject* parent = nullptr);

    void save(Save save);
    // A save running or waiting.
    bool isSaving() const { return running; }

signals:
    // A save has ended: what went wrong, or empty.
    void saved(const QString& problem);

private:
    void start(Save save);

    QFutureWatcher<QString> watcher;
    bool running = false;
    std::optional<Save> waiting;
};

}  // namespace common
