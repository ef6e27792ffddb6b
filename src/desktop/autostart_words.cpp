// Start at login's outcomes in English and in Korean, one of each a kind.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/autostart_words.h"

namespace desktop {

namespace {

// The reason alone: what was done, or why not.
QString reasonInEnglish(const AutostartReason& reason) {
    const auto a = [&reason](qsizetype i) { return reason.args.value(i); };
    switch (reason.kind) {
        case AutostartKind::TurnedOn:
            return QStringLiteral("start at login on: wrote %1").arg(a(0));
        case AutostartKind::AlreadyOn:
            return QStringLiteral("start at login was already on: %1").arg(a(0));
        case AutostartKind::TurnedOff:
            return QStringLiteral("start at login off: removed %1").arg(a(0));
        case AutostartKind::AlreadyOff:
            return QStringLiteral("start at login was already off: there is no %1").arg(a(0));
        case AutostartKind::NoOwnPath:
            return QStringLiteral("the program's own path cannot be found");
        case AutostartKind::PathNotUtf8:
            return QStringLiteral(
                       "the program's path %1 holds bytes that are not UTF-8, which a desktop "
                       "entry cannot name; move the program to a folder whose name is UTF-8")
                .arg(a(0));
        case AutostartKind::ConfigNotUtf8:
            return QStringLiteral(
                       "%1 (%2) holds bytes that are not UTF-8; set it to a folder whose name is "
                       "UTF-8")
                .arg(a(0), a(1));
        case AutostartKind::NoConfigFolder:
            return QStringLiteral(
                "no configuration folder: set HOME or XDG_CONFIG_HOME to an absolute path");
        case AutostartKind::ControlCharacter:
            return QStringLiteral(
                       "the program's path %1 holds a control character; move the program to a "
                       "plain folder")
                .arg(a(0));
        case AutostartKind::NotAPlainFile:
            return QStringLiteral(
                       "%1 is %2: sitback writes no entry through it; remove it and try again")
                .arg(a(0), a(1));
        case AutostartKind::CannotCreateFolder:
            return QStringLiteral("cannot create the folder %1: %2").arg(a(0), a(1));
        case AutostartKind::CannotWrite:
            return QStringLiteral("cannot write %1: %2").arg(a(0), a(1));
        case AutostartKind::CannotRemove:
            return QStringLiteral("cannot remove %1: %2").arg(a(0), a(1));
    }
    return {};
}

QString reasonInKorean(const AutostartReason& reason) {
    const auto a = [&reason](qsizetype i) { return reason.args.value(i); };
    switch (reason.kind) {
        case AutostartKind::TurnedOn:
            return QStringLiteral("로그인할 때 시작합니다: %1에 썼습니다.").arg(a(0));
        case AutostartKind::AlreadyOn:
            return QStringLiteral("이미 로그인할 때 시작합니다: %1").arg(a(0));
        case AutostartKind::TurnedOff:
            return QStringLiteral("로그인할 때 시작하지 않습니다: %1을(를) 지웠습니다.").arg(a(0));
        case AutostartKind::AlreadyOff:
            return QStringLiteral("이미 로그인할 때 시작하지 않습니다.");
        case AutostartKind::NoOwnPath:
        case AutostartKind::PathNotUtf8:
        case AutostartKind::ControlCharacter:
            return QStringLiteral("이 프로그램의 경로를 알 수 없습니다.");
        case AutostartKind::ConfigNotUtf8:
            return QStringLiteral(
                       "%1(%2)에 UTF-8이 아닌 바이트가 있습니다. 이름이 UTF-8인 폴더로 "
                       "설정하세요.")
                .arg(a(0), a(1));
        case AutostartKind::NoConfigFolder:
            return QStringLiteral("설정 폴더가 없습니다 (HOME이나 XDG_CONFIG_HOME을 설정하세요).");
        case AutostartKind::NotAPlainFile:
            return QStringLiteral(
                       "%1 자리에 보통 파일이 아닌 것이 있어 그대로 두었습니다. 직접 지우고 다시 "
                       "해 보세요.")
                .arg(a(0));
        case AutostartKind::CannotCreateFolder:
            return QStringLiteral("폴더 %1을(를) 만들 수 없습니다.").arg(a(0));
        case AutostartKind::CannotWrite:
            return QStringLiteral("%1에 쓸 수 없습니다.").arg(a(0));
        case AutostartKind::CannotRemove:
            return QStringLiteral("%1을(를) 지울 수 없습니다.").arg(a(0));
    }
    return {};
}

QString noteInKorean(const LoginNote& note) {
    const auto a = [&note](qsizetype i) { return note.args.value(i); };
    switch (note.kind) {
        case LoginNoteKind::Installed:
            return QStringLiteral(" (이 빌드의 %1이 아니라 설치된 %2를 시작합니다)")
                .arg(a(1), a(0));
        case LoginNoteKind::FromPath:
            return QStringLiteral(
                       " (PATH의 \"%1\"을(를) 시작합니다. 아직 설치되지 않아 설치될 때까지는 "
                       "건너뜁니다. 이 빌드의 %2는 로그인할 때 시작하지 않습니다)")
                .arg(a(0), a(1));
    }
    return {};
}

}  // namespace

bool isDone(AutostartKind kind) {
    switch (kind) {
        case AutostartKind::TurnedOn:
        case AutostartKind::AlreadyOn:
        case AutostartKind::TurnedOff:
        case AutostartKind::AlreadyOff:
            return true;
        case AutostartKind::NoOwnPath:
        case AutostartKind::PathNotUtf8:
        case AutostartKind::ConfigNotUtf8:
        case AutostartKind::NoConfigFolder:
        case AutostartKind::ControlCharacter:
        case AutostartKind::NotAPlainFile:
        case AutostartKind::CannotCreateFolder:
        case AutostartKind::CannotWrite:
        case AutostartKind::CannotRemove:
            return false;
    }
    return false;
}

QString inEnglish(const LoginNote& note) {
    const auto a = [&note](qsizetype i) { return note.args.value(i); };
    switch (note.kind) {
        case LoginNoteKind::Installed:
            return QStringLiteral("it starts the installed %1, not this build's %2")
                .arg(a(0), a(1));
        case LoginNoteKind::FromPath:
            return QStringLiteral(
                       "it starts \"%1\" from PATH, which is not installed yet (and until it is, "
                       "the entry is skipped); this build's %2 is not started at login")
                .arg(a(0), a(1));
    }
    return {};
}

QString inEnglish(bool on, const AutostartReason& reason, const std::optional<LoginNote>& note) {
    if (!isDone(reason.kind)) {
        return QStringLiteral("cannot turn start at login %1: %2")
            .arg(on ? QLatin1String("on") : QLatin1String("off"), reasonInEnglish(reason));
    }
    return note ? reasonInEnglish(reason) + QStringLiteral("; ") + inEnglish(*note)
                : reasonInEnglish(reason);
}

QString inKorean(bool on, const AutostartReason& reason, const std::optional<LoginNote>& note) {
    const QString noted = note ? noteInKorean(*note) : QString();
    if (!isDone(reason.kind)) {
        return (on ? QStringLiteral("로그인할 때 시작을 켜지 못했습니다: ")
                   : QStringLiteral("로그인할 때 시작을 끄지 못했습니다: ")) +
               reasonInKorean(reason) + noted;
    }
    return reasonInKorean(reason) + noted;
}

}  // namespace desktop
