#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// What turning start at login on or off did, or why it could not: a kind
// and what it names (the entry, a folder, the system's English words).
// Its words come from the kind: English for standard error and the logs,
// Korean for the menu's tooltip and notices.

#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace desktop {

enum class AutostartKind {
    // Done. args: the entry's path.
    TurnedOn,
    AlreadyOn,
    TurnedOff,
    AlreadyOff,
    // Not done.
    NoOwnPath,           //
    PathNotUtf8,         // args: the program's path
    ConfigNotUtf8,       // args: the variable, its value
    NoConfigFolder,      //
    ControlCharacter,    // args: the part of the command
    NotAPlainFile,       // args: the entry's path, what stands there (English)
    CannotCreateFolder,  // args: the folder, why (English)
    CannotWrite,         // args: the entry's path, why (English)
    CannotRemove,        // args: the entry's path, why (English)
};

// The enum's last kind, for the tables over every kind.
inline constexpr AutostartKind kLastAutostartKind = AutostartKind::CannotRemove;

struct AutostartReason {
    explicit AutostartReason(AutostartKind kind = AutostartKind::NoOwnPath, QStringList args = {})
        : kind(kind), args(std::move(args)) {}
    AutostartKind kind;
    QStringList args;
};

// Which program the entry starts when it is not the running one.
enum class LoginNoteKind {
    Installed,  // args: the installed program, this build's
    FromPath,   // args: the name looked up on PATH, this build's
};
inline constexpr LoginNoteKind kLastLoginNoteKind = LoginNoteKind::FromPath;

struct LoginNote {
    explicit LoginNote(LoginNoteKind kind = LoginNoteKind::Installed, QStringList args = {})
        : kind(kind), args(std::move(args)) {}
    LoginNoteKind kind;
    QStringList args;
};

// Whether `kind` says it was done.
bool isDone(AutostartKind kind);

// "start at login on: wrote PATH; it starts ..."; "cannot turn start at
// login on: ...". `on`: what was asked.
QString inEnglish(bool on, const AutostartReason& reason, const std::optional<LoginNote>& note);
// "로그인할 때 시작합니다: ...에 썼습니다. (...)"; "로그인할 때 시작을 켜지 못했습니다: ...".
QString inKorean(bool on, const AutostartReason& reason, const std::optional<LoginNote>& note);

// The note alone, in English ("it starts the installed ...").
QString inEnglish(const LoginNote& note);

}  // namespace desktop
