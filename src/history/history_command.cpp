// The history printed or deleted from the command line.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/history_command.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include "history/history_store.h"
#include "history/history_summary.h"

namespace history {

namespace {

// Exit code 1, with the words on standard error and nothing on standard output.
CommandOutput problemOutput(const QString& problem) {
    return {1, {}, QStringLiteral("sitback: ") + problem + QLatin1Char('\n')};
}

// The copies of damaged files set aside beside `path`.
QStringList setAside(const QString& path) {
    const QFileInfo file(path);
    QStringList found;
    // For a file h.db the pattern is h.db.damaged-*. Hidden is asked for because the copies of a
    // file whose name begins with a dot are hidden too. entryList() gives bare names, hence the
    // folder put before each.
    for (const QString& name : QDir(file.absolutePath())
                                   .entryList({file.fileName() + QStringLiteral(".damaged-*")},
                                              QDir::Files | QDir::Hidden)) {
        found << file.absolutePath() + QLatin1Char('/') + name;
    }
    return found;
}

}  // namespace

namespace {

// What the file holds, as --history prints it.
CommandOutput printKept(const QString& path, bool csv, QDate today) {
    HistoryStore store(path);
    if (store.openForReading() != HistoryStore::Outcome::Done) {
        // Not opened and no problem to tell means that there is no history yet, which ends with
        // exit code 0. For csv the sentence is left out, so that a script reads rows and no prose.
        if (!store.problem().isEmpty()) return problemOutput(store.problem());
        if (csv) return {0, formatDaysCsv({}), {}};
        return {0, QStringLiteral("No history yet (%1).\n").arg(path), {}};
    }
    if (csv) return {0, formatDaysCsv(store.days(0, 99999999, 0)), {}};
    return {0, formatSummaryText(summarize(store, today)), {}};
}

}  // namespace

// The note leaves the exit code as it is. It goes before a printed summary, but after the words of
// a problem; for csv it goes to standard error in either case.
CommandOutput printHistory(const QString& path, bool csv, QDate today, const QString& notKept) {
    CommandOutput output = printKept(path, csv, today);
    if (notKept.isEmpty()) return output;
    const QString note = QStringLiteral("No history is being kept now: %1.\n").arg(notKept);
    if (csv) {
        output.standardError.prepend(QStringLiteral("sitback: ") + note);
    } else if (output.exitCode == 0) {
        output.standardOutput.prepend(note);
    } else {
        output.standardError.append(QStringLiteral("sitback: ") + note);
    }
    return output;
}

CommandOutput forgetHistory(const QString& path) {
    const QStringList copies = setAside(path);
    // Copies alone still count as history to delete, even when the file itself is gone.
    if (!QFileInfo::exists(path) && copies.isEmpty()) {
        return {0, QStringLiteral("sitback: there is no history to delete (%1)\n").arg(path), {}};
    }
    if (QFileInfo::exists(path)) {
        HistoryStore store(path);
        HistoryStore::Outcome outcome = store.openForWriting(QDateTime::currentMSecsSinceEpoch());
        // One outcome carries both steps, so a failure to open or to empty ends here, before any
        // copy is removed.
        if (outcome == HistoryStore::Outcome::Done) outcome = store.forget();
        if (outcome != HistoryStore::Outcome::Done) return problemOutput(store.problem());
    }
    QStringList left;
    // Listed anew instead of reusing `copies`, so that a copy set aside since then, as while
    // opening the store, is deleted as well.
    for (const QString& copy : setAside(path)) {
        // A copy that cannot be removed does not stop the others; those left are named together in
        // one message.
        if (!QFile::remove(copy)) left << copy;
    }
    if (!left.isEmpty()) {
        return problemOutput(
            QStringLiteral("the history was deleted, but not %1; remove it by hand")
                .arg(left.join(QStringLiteral(", "))));
    }
    return {0, QStringLiteral("sitback: the history in %1 was deleted\n").arg(path), {}};
}

}  // namespace history
