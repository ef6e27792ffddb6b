// The face judge's problems in English and in Korean, one of each a kind.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "face/face_problem.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace face {

namespace {

// "...: reinstall the Debian package P", the loader's usual end.
QString cannotLoad(const QString& why, const QString& package) {
    // Both texts go into one arg() call, which fills the markers in a single pass. With chained
    // calls, a "%2" inside the reason would be taken for a marker.
    return QStringLiteral(
               "the face judge module cannot be loaded (%1): reinstall the Debian "
               "package %2")
        .arg(why, package);
}

// Shared by the kinds whose Korean text gives no cause, just the package; the details stay in the
// English words.
QString reinstallModule(const QString& package) {
    return QStringLiteral("얼굴 판단 모듈을 읽을 수 없습니다. Debian 패키지 %1를 다시 설치하세요.")
        .arg(package);
}

}  // namespace

// Arguments are read by position, in the order noted beside each ProblemKind. A change to that
// order must be made here, in inKorean() and wherever the Problem is built.
QString inEnglish(const Problem& problem) {
    // value() gives an empty string for a missing argument where at() would assert. It matters
    // because fromLine() accepts any number of arguments.
    const auto a = [&problem](qsizetype i) { return problem.args.value(i); };
    switch (problem.kind) {
        case ProblemKind::NotInstalled:
            // One argument fills both places marked %1.
            return QStringLiteral(
                       "the face judge is not installed: install the Debian package %1 (apt "
                       "install %1)")
                .arg(a(0));
        case ProblemKind::ModuleFileDamaged:
            return QStringLiteral(
                       "the face judge module %1 cannot be loaded: %2; reinstall the Debian "
                       "package %3")
                .arg(a(0), a(1), a(2));
        case ProblemKind::ModuleNotLoaded:
            return QStringLiteral(
                       "the face judge module %1 cannot be loaded (%2): reinstall the Debian "
                       "package %3")
                .arg(a(0), a(1), a(2));
        case ProblemKind::NotAModule:
            return QStringLiteral(
                       "%1 is not a face judge module of sitback (it has no version): reinstall "
                       "the Debian package %2")
                .arg(a(0), a(1));
        case ProblemKind::WrongVersion:
            // %2 is the version found and %3 the one needed, as load() passes them.
            return QStringLiteral(
                       "the face judge module %1 is version %2, this sitback needs version %3: "
                       "install the %4 that comes with this sitback")
                .arg(a(0), a(1), a(2), a(3));
        case ProblemKind::LacksFunction:
            // The version here is the one this program needs. The module has reported the same
            // one, since load() compares versions before it looks for the functions.
            return QStringLiteral(
                       "the face judge module %1 lacks a function of version %2: reinstall the "
                       "Debian package %3")
                .arg(a(0), a(1), a(2));
        case ProblemKind::ModelNotMade:
            // The sentence opens with the module's own words, so an empty text from the module
            // would leave it starting at the colon.
            return QStringLiteral("%1: reinstall the Debian package %2").arg(a(0), a(1));
        case ProblemKind::MarkUnremovable:
            return QStringLiteral(
                       "the mark %1 of an earlier start that ended inside the face judge module "
                       "cannot be removed (%2): make the folder %3 writable, or remove the mark")
                .arg(a(0), a(1), a(2));
        case ProblemKind::EarlierStartEnded:
            return QStringLiteral(
                       "the last start of sitback ended while loading the face judge module or in "
                       "its first detection (a damaged install?), so this start does not load "
                       "it; if it happens again, reinstall the Debian package %1")
                .arg(a(0));
        case ProblemKind::SlowLoad:
            // The seconds are filled in first, then the finished reason goes into the brackets:
            // args 12 and sitback-face give "cannot be loaded (it takes 12 s to load, which would
            // hold the windows): reinstall the Debian package sitback-face".
            return cannotLoad(
                QStringLiteral("it takes %1 s to load, which would hold the windows").arg(a(0)),
                a(1));
        case ProblemKind::ProbeNoPipe:
            return cannotLoad(QStringLiteral("no pipe for its test load"), a(0));
        case ProblemKind::ProbeTimedOut:
            return cannotLoad(QStringLiteral("its test load did not finish in %1 s").arg(a(0)),
                              a(1));
        case ProblemKind::ProbeSignalled:
            // Two arguments belong to the reason here, so the package is the third.
            return cannotLoad(
                QStringLiteral("its test load ended by signal %1 (%2)").arg(a(0), a(1)), a(2));
        case ProblemKind::ProbeExited:
            return cannotLoad(QStringLiteral("its test load ended with code %1").arg(a(0)), a(1));
        case ProblemKind::NoAnswer:
            return QStringLiteral(
                       "the face judge module does not answer: a detection has not come back in "
                       "%1 s (a damaged install?); if it happens again, reinstall the Debian "
                       "package %2")
                .arg(a(0), a(1));
    }
    // The switch has no default, so a compiler can warn of a kind left out. This line is reached
    // just for a value outside the enum.
    return {};
}

// Takes the same arguments as inEnglish() but leaves out those that hold English words, such as
// the linker's reason.
QString inKorean(const Problem& problem) {
    const auto a = [&problem](qsizetype i) { return problem.args.value(i); };
    switch (problem.kind) {
        case ProblemKind::NotInstalled:
            return QStringLiteral(
                       "얼굴 판단 모듈이 설치되어 있지 않습니다. Debian 패키지 %1를 설치하세요 "
                       "(apt install %1).")
                .arg(a(0));
        case ProblemKind::ModuleFileDamaged:
        case ProblemKind::ModuleNotLoaded:
        case ProblemKind::LacksFunction:
            // These three kinds can share a line because each has the package as its third
            // argument; a kind with another order needs its own case.
            return reinstallModule(a(2));
        case ProblemKind::NotAModule:
            return reinstallModule(a(1));
        case ProblemKind::WrongVersion:
            // Two version numbers stand between the file and the package, which makes it the
            // fourth argument.
            return reinstallModule(a(3));
        case ProblemKind::ModelNotMade:
            return QStringLiteral(
                       "얼굴 판단 모델 파일이 없거나 망가졌습니다. Debian 패키지 %1를 다시 "
                       "설치하세요.")
                .arg(a(1));
        case ProblemKind::MarkUnremovable:
            // The text's %2 is the folder, the third argument; the second, an English reason, is
            // skipped.
            return QStringLiteral(
                       "얼굴 판단 모듈의 표시 파일 %1을(를) 지울 수 없습니다. %2 폴더에 쓸 수 "
                       "있게 하거나 그 파일을 지우십시오.")
                .arg(a(0), a(2));
        case ProblemKind::EarlierStartEnded:
            return QStringLiteral(
                       "지난번 실행이 얼굴 판단 모듈을 읽다가 끝났습니다(첫 판단까지 포함합니다. "
                       "설치가 손상되었을 수 있습니다). 이번에는 읽지 않습니다. 다시 그러면 %1 "
                       "패키지를 다시 설치하십시오.")
                .arg(a(0));
        case ProblemKind::SlowLoad:
        case ProblemKind::ProbeTimedOut:
        case ProblemKind::ProbeExited:
            // Seconds or an exit code come first in these kinds, the package second.
            return reinstallModule(a(1));
        case ProblemKind::ProbeNoPipe:
            return reinstallModule(a(0));
        case ProblemKind::ProbeSignalled:
            // The signal's number and name come before the package.
            return reinstallModule(a(2));
        case ProblemKind::NoAnswer:
            return QStringLiteral(
                       "얼굴 판단 모듈이 응답하지 않습니다(한 번의 판단이 %1초 안에 끝나지 "
                       "않았습니다). 다시 그러면 %2 패키지를 다시 설치하십시오.")
                .arg(a(0), a(1));
    }
    return {};
}

// Compact JSON has no line breaks of its own, and one inside an argument is written as an escape,
// so even a linker message of several lines stays on one line. The kind travels as its number, so
// writer and reader must have the enum in the same order.
QByteArray toLine(const Problem& problem) {
    const QJsonObject data{{QStringLiteral("kind"), static_cast<int>(problem.kind)},
                           {QStringLiteral("args"), QJsonArray::fromStringList(problem.args)}};
    return QJsonDocument(data).toJson(QJsonDocument::Compact);
}

std::optional<Problem> fromLine(const QByteArray& line) {
    // Input that is not JSON, or not an object, gives an empty object here; the kind then falls
    // back to -1 and is refused below. A kind that is text or a fraction falls back the same way.
    const QJsonObject data = QJsonDocument::fromJson(line).object();
    const int kind = data.value(QStringLiteral("kind")).toInt(-1);
    // Checked before the cast, so no value outside the enum gets in. Kinds count up from 0 without
    // gaps: NoAnswer, the last, is 14, and 15 is refused. A kind added after it must become
    // kLastProblemKind, or its lines are dropped.
    if (kind < 0 || kind > static_cast<int>(kLastProblemKind)) return std::nullopt;
    QStringList args;
    for (const auto& arg : data.value(QStringLiteral("args")).toArray()) {
        // An entry that is not a string becomes an empty one instead of being skipped, so later
        // arguments keep their positions.
        args << arg.toString();
    }
    return Problem{static_cast<ProblemKind>(kind), args};
}

}  // namespace face
