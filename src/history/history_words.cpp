// The history's problems in English and in Korean, one of each a kind.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/history_words.h"

namespace history {

// Turns a Problem into text for people, once in English and once in Korean. Both functions work
// alike: they switch on the kind, pick a sentence and put the problem's arguments in its places,
// args[0] being the file or folder concerned. The kind thus fixes what each argument means, and
// whoever makes a Problem must give them in that order. Neither function keeps state or changes
// the problem; the history window shows the Korean text after its own words for a failed read.
QString inEnglish(const Problem& problem) {
    // value() gives an empty string for an index that is not there, so a problem with too few
    // arguments yields a sentence with a gap instead of reading past the end of the list.
    const auto a = [&problem](qsizetype i) { return problem.args.value(i); };
    // There is no default case, so compilers that check switches over enumerations can point out a
    // new kind that has no sentence yet. inKorean has the same switch and needs the same addition.
    switch (problem.kind) {
        case ProblemKind::FolderNotMade:
            return QStringLiteral(
                       "the folder %1 for the history cannot be made; sitback goes on without a "
                       "history")
                .arg(a(0));
        case ProblemKind::NotAFile:
            return QStringLiteral("%1 is not a file; sitback goes on without a history").arg(a(0));
        case ProblemKind::NotAFolder:
            return QStringLiteral("%1 is not a folder; sitback goes on without a history")
                .arg(a(0));
        case ProblemKind::OtherUsers:
            return QStringLiteral(
                       "%1 belongs to another user, who could read the history; sitback goes on "
                       "without a history; remove it, or set XDG_STATE_HOME to a folder of your "
                       "own")
                .arg(a(0));
        // The second argument is the cause. Here and in the other sentences with two places, one
        // arg call fills both at once, so a folder with %2 in its name stays as it is and does not
        // swallow the cause.
        case ProblemKind::OpenToOthers:
            return QStringLiteral(
                       "%1 is open to other users and cannot be closed (%2); sitback goes on "
                       "without a history")
                .arg(a(0), a(1));
        // Damage has three kinds, by what became of the file: still in its place until the next
        // run, impossible to move, or already moved with a new one started. Each tells the reader
        // something else to do, so they should not be merged.
        case ProblemKind::Damaged:
            return QStringLiteral(
                       "the history in %1 is damaged; sitback moves it aside and starts a new one "
                       "when it next runs")
                .arg(a(0));
        case ProblemKind::DamagedNotMoved:
            return QStringLiteral(
                       "the history in %1 is damaged and cannot be moved aside; sitback goes on "
                       "without a history; remove it to start a new one")
                .arg(a(0));
        // The second argument is a place here, not a cause: first where the file was, then where
        // it is now.
        case ProblemKind::MovedAside:
            return QStringLiteral(
                       "the history in %1 was damaged; it was moved to %2 and a new one started")
                .arg(a(0), a(1));
        // The one failure whose sentence promises that minutes are not lost: they wait until the
        // lock is gone.
        case ProblemKind::Locked:
            return QStringLiteral(
                       "the history in %1 is locked by another program; its minutes are kept and "
                       "written once it is free")
                .arg(a(0));
        case ProblemKind::NotOpened:
            return QStringLiteral(
                       "the history in %1 cannot be opened (%2); sitback goes on without a history")
                .arg(a(0), a(1));
        case ProblemKind::NotRead:
            return QStringLiteral(
                       "the history in %1 cannot be read (%2); sitback goes on without a history")
                .arg(a(0), a(1));
        case ProblemKind::NotWritten:
            return QStringLiteral(
                       "the history in %1 cannot be written (%2); sitback goes on without a "
                       "history")
                .arg(a(0), a(1));
        case ProblemKind::NotEmptied:
            return QStringLiteral(
                       "the history in %1 cannot be emptied (%2); end every sitback and try again, "
                       "or remove the file")
                .arg(a(0), a(1));
    }
    // Reached only by a value outside the listed kinds; the caller then gets an empty string.
    return {};
}

// Tells the same kinds to someone looking at a window. The cause in the second argument is left
// out, so a cause that matters to the reader has to be in the sentence itself; a moved file is the
// one case that uses both arguments.
QString inKorean(const Problem& problem) {
    const auto a = [&problem](qsizetype i) { return problem.args.value(i); };
    switch (problem.kind) {
        case ProblemKind::FolderNotMade:
            return QStringLiteral("기록 폴더(%1)를 만들 수 없습니다. 기록 없이 계속합니다.")
                .arg(a(0));
        case ProblemKind::NotAFile:
            return QStringLiteral(
                       "기록 파일 자리(%1)에 파일이 아닌 것이 있습니다. 기록 없이 계속합니다.")
                .arg(a(0));
        case ProblemKind::NotAFolder:
            return QStringLiteral(
                       "기록 폴더 자리(%1)에 폴더가 아닌 것이 있습니다. 기록 없이 계속합니다.")
                .arg(a(0));
        // Korean particles depend on the last sound of the word before them, which is not known
        // for a path put in here, so both forms are written, as they are in the sentences for open
        // folders and moved files.
        case ProblemKind::OtherUsers:
            return QStringLiteral(
                       "%1은(는) 다른 사용자의 것이어서 그 사용자가 기록을 읽을 수 있습니다. 기록 "
                       "없이 계속합니다. 지우거나 XDG_STATE_HOME을 자기 폴더로 설정하세요.")
                .arg(a(0));
        case ProblemKind::OpenToOthers:
            return QStringLiteral(
                       "%1을(를) 다른 사용자도 읽을 수 있는데 막을 수 없습니다. 기록 없이 "
                       "계속합니다.")
                .arg(a(0));
        case ProblemKind::Damaged:
            return QStringLiteral(
                       "기록 파일(%1)이 망가졌습니다. 다음에 실행할 때 옮겨 두고 새로 시작합니다.")
                .arg(a(0));
        case ProblemKind::DamagedNotMoved:
            return QStringLiteral(
                       "기록 파일(%1)이 망가졌는데 옮겨 둘 수 없습니다. 기록 없이 계속합니다. 새로 "
                       "시작하려면 이 파일을 지우세요.")
                .arg(a(0));
        case ProblemKind::MovedAside:
            return QStringLiteral("기록 파일(%1)이 망가져서 %2(으)로 옮겨 두고 새로 시작했습니다.")
                .arg(a(0), a(1));
        case ProblemKind::Locked:
            return QStringLiteral(
                       "다른 프로그램이 기록 파일(%1)을 잠그고 있습니다. 그동안의 기록은 두었다가 "
                       "풀리면 씁니다.")
                .arg(a(0));
        case ProblemKind::NotOpened:
            return QStringLiteral("기록 파일(%1)을 열 수 없습니다. 기록 없이 계속합니다.")
                .arg(a(0));
        case ProblemKind::NotRead:
            return QStringLiteral("기록 파일(%1)을 읽을 수 없습니다.").arg(a(0));
        // Names the two likely causes, a full disk or write protection, in place of the cause that
        // the English sentence quotes.
        case ProblemKind::NotWritten:
            return QStringLiteral(
                       "기록 파일(%1)에 쓸 수 없습니다 (디스크가 가득 찼거나 쓰기 금지되어 "
                       "있습니다). 기록 없이 계속합니다.")
                .arg(a(0));
        case ProblemKind::NotEmptied:
            return QStringLiteral("기록 파일(%1)을 비울 수 없습니다.").arg(a(0));
    }
    return {};
}

}  // namespace history
