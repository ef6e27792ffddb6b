#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// The saves of one choice (a setting the person changes from the menu),
// made off the UI thread one at a time, the latest last: a choice made
// while a save runs waits for it, and replaces any choice still waiting.
// So the file ends up with the latest choice however quickly the person
// clicks, and every save started tells its outcome, in order. When it goes
// (the program ending right after a choice), it finishes the save running
// and makes the one waiting before it lets go: no save is cut off by the
// process's end, nor runs on while the libraries it uses are torn down.
//
//   SavesInTurn saves;
//   connect(&saves, &SavesInTurn::saved, ..., [](const QString& problem,
//                                                 const QString& shown) {...});
//   saves.save([path, kind] { return told(SettingsStore(path).storeJudge(kind)); });

#include <QFutureWatcher>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace common {

// What went wrong, in English (for standard error) and in Korean (for a
// window); both empty when nothing did.
struct Told {
    QString english;
    QString korean;
};

class SavesInTurn : public QObject {
    Q_OBJECT

public:
    // Runs on a thread of its own; what went wrong, or empty.
    using Save = std::function<Told()>;

    explicit SavesInTurn(QObject* parent = nullptr);
    ~SavesInTurn() override;

    void save(Save save);
    // A save running or waiting.
    bool isSaving() const { return running; }

signals:
    // A save has ended: what went wrong, or empty; `shown`, the same in
    // Korean.
    void saved(const QString& problem, const QString& shown);

private:
    void start(Save save);

    QFutureWatcher<Told> watcher;
    bool running = false;
    std::optional<Save> waiting;
};

}  // namespace common
