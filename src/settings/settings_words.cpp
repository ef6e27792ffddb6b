// The settings file's problems in English and in Korean, one of each a kind.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/settings_words.h"

namespace settings {

namespace {

// Turns a settings problem, a kind with a list of text arguments, into words for the logs and for
// the windows. Each language has its own switch over the kind, which puts the arguments into the
// sentence by their position, so whoever builds a Problem must give the arguments in the order
// both switches read them. An English text is a clause without a closing full stop, which
// inEnglish() can lengthen with advice; a Korean text is made of whole sentences that carry their
// own advice. told() pairs the two for a save's outcome. A new kind needs a case in both switches.
QString english(const Problem& problem) {
    // value() gives an empty string for a position past the end of the list, so a Problem built
    // with too few arguments leaves a gap in the sentence instead of reading out of range.
    const auto a = [&problem](qsizetype i) { return problem.args.value(i); };
    // The frame shared by the failures to write: the path comes from the first argument and the
    // reason goes between the brackets, so a reason is a clause without a full stop, as in "the
    // settings file /x cannot be written (it lies on a read-only file system)".
    const auto cannotWrite = [&a](const QString& why) {
        // Both texts go into one arg() call, which fills the places in a single pass. With two
        // chained calls, a path that itself holds "%2" would have the reason put into it.
        return QStringLiteral("the settings file %1 cannot be written (%2)").arg(a(0), why);
    };
    switch (problem.kind) {
        case ProblemKind::NotAFile:
            return QStringLiteral("the settings file %1 is not a file").arg(a(0));
        case ProblemKind::Unreadable:
            return QStringLiteral("the settings file %1 cannot be read (%2)").arg(a(0), a(1));
        case ProblemKind::TooLarge:
            return QStringLiteral(
                       "the settings file %1 is far too large (%2 bytes) to be sitback's")
                .arg(a(0), a(1));
        case ProblemKind::Damaged:
            return QStringLiteral("the settings file %1 is damaged (not an INI file)").arg(a(0));
        // For a setting with an unusable value the first argument is the value as stored and the
        // second is the file; the Korean sentences name the file first and so read the two the
        // other way round.
        case ProblemKind::UnknownJudge:
            return QStringLiteral("the judge \"%1\" in %2 is neither skin nor face")
                .arg(a(0), a(1));
        case ProblemKind::UnknownHistory:
            return QStringLiteral("the history setting \"%1\" in %2 is neither on nor off")
                .arg(a(0), a(1));
        // The third argument is the highest delay allowed, already turned into text by
        // readWarningChoices(), so this sentence follows the limit when it changes.
        case ProblemKind::UnknownWarnAfter:
            return QStringLiteral(
                       "the warning delay \"%1\" in %2 is not a number of seconds from 0 to %3")
                .arg(a(0), a(1), a(2));
        case ProblemKind::UnknownEnds:
            return QStringLiteral("the warning's ending \"%1\" in %2 is neither countdown nor back")
                .arg(a(0), a(1));
        case ProblemKind::UnknownStyle:
            return QStringLiteral(
                       "the warning style \"%1\" in %2 is none of full, dim, border and notice")
                .arg(a(0), a(1));
        case ProblemKind::UnknownQuiet:
            return QStringLiteral(
                       "the warning's quiet-when \"%1\" in %2 is not a list of fullscreen, sharing "
                       "and battery")
                .arg(a(0), a(1));
        case ProblemKind::CalibrationDamaged:
            return QStringLiteral(
                       "the calibration of this camera at %1 in %2 is damaged (face size across "
                       "\"%3\"): calibrate again")
                .arg(a(0), a(1), a(2));
        case ProblemKind::CalibrationOutOfRange:
            return QStringLiteral(
                       "the calibration of this camera at %1 in %2 is out of range (face size %3 "
                       "px across): calibrate again")
                .arg(a(0), a(1), a(2));
        // The first argument is the size or sizes the camera was calibrated at, the second the
        // size asked for now. Exchanging them still gives a sentence that reads well but says the
        // opposite.
        case ProblemKind::CalibratedAtOthers:
            return QStringLiteral("this camera was calibrated at %1, not at %2: calibrate again")
                .arg(a(0), a(1));
        case ProblemKind::NotCalibrated:
            return QStringLiteral("this camera has not been calibrated at %1").arg(a(0));
        case ProblemKind::FolderNotMade:
            return QStringLiteral("the folder %1 for the settings cannot be made").arg(a(0));
        case ProblemKind::BeingWritten:
            return QStringLiteral(
                       "the settings file %1 is being written by another sitback, which holds %2: "
                       "nothing was stored; try again")
                .arg(a(0), a(1));
        case ProblemKind::DiskFull:
            return cannotWrite(
                QStringLiteral("the disk that holds it is full: free some space and try again"));
        case ProblemKind::QuotaUsed:
            return cannotWrite(
                QStringLiteral("your disk quota is used up: free some space and try again"));
        case ProblemKind::ReadOnly:
            return cannotWrite(QStringLiteral("it lies on a read-only file system"));
        case ProblemKind::WriteProtected:
            return cannotWrite(QStringLiteral("its folder or the file is write-protected"));
        // The reason comes with the problem and is shown as it is, for failures that have no kind
        // of their own. The Korean sentence leaves it out.
        case ProblemKind::NotWritten:
            return cannotWrite(a(1));
        case ProblemKind::MaybeWriteProtected:
            return cannotWrite(QStringLiteral("is the file write-protected?"));
        case ProblemKind::DidNotKeep:
            return QStringLiteral("the settings file %1 did not keep what was written to it")
                .arg(a(0));
        case ProblemKind::SizeOutOfRange:
            return QStringLiteral(
                       "a face size of %1 px across at %2 is out of range; nothing was stored")
                .arg(a(0), a(1));
    }
    // Reached only by a value that none of the cases names. There is no default label, so a
    // compiler can warn when a new kind is added without its sentence here.
    return {};
}

}  // namespace

// Adds the advice to mend or remove the file when the problem says it was left alone: "the
// settings file /x is damaged (not an INI file)" becomes "the settings file /x is damaged (not an
// INI file): it was left as it is; mend or remove it".
QString inEnglish(const Problem& problem) {
    const QString words = english(problem);
    return problem.leftAsItIs ? words + QStringLiteral(": it was left as it is; mend or remove it")
                              : words;
}

// Does not look at leftAsItIs: the sentences that tell the user the file was left alone have it
// written into them, case by case. Setting the flag on another kind therefore changes the English
// text only.
QString inKorean(const Problem& problem) {
    const auto a = [&problem](qsizetype i) { return problem.args.value(i); };
    switch (problem.kind) {
        case ProblemKind::NotAFile:
            return QStringLiteral("설정 파일 자리(%1)에 파일이 아닌 것이 있습니다.").arg(a(0));
        case ProblemKind::Unreadable:
            return QStringLiteral("설정 파일(%1)을 읽을 수 없습니다. 그대로 두었습니다.").arg(a(0));
        case ProblemKind::TooLarge:
            return QStringLiteral(
                       "설정 파일(%1)이 너무 커서 sitback의 것이 아닙니다. 그대로 두었으니 "
                       "고치거나 지우세요.")
                .arg(a(0));
        case ProblemKind::Damaged:
            return QStringLiteral(
                       "설정 파일(%1)이 망가졌습니다. 그대로 두었으니 고치거나 지우세요.")
                .arg(a(0));
        // Names only the file, the second argument; the unknown word itself appears in the English
        // text alone.
        case ProblemKind::UnknownJudge:
            return QStringLiteral(
                       "설정 파일(%1)의 판단 방식을 알 수 없습니다. 그대로 두었으니 고치거나 "
                       "지우세요.")
                .arg(a(1));
        case ProblemKind::UnknownHistory:
            return QStringLiteral(
                       "설정 파일(%1)의 기록 설정 \"%2\"을(를) 알 수 없어 기록을 남기지 "
                       "않습니다. 고치거나 지우세요.")
                .arg(a(1), a(0));
        // The places are numbered in the order of the Korean sentence, file, value, limit, while
        // the arguments come as value, file, limit; hence a(1), a(0), a(2).
        case ProblemKind::UnknownWarnAfter:
            return QStringLiteral(
                       "설정 파일(%1)의 경고 지연 \"%2\"이(가) 0에서 %3 사이의 초가 아니어서 "
                       "쓰지 않습니다.")
                .arg(a(1), a(0), a(2));
        case ProblemKind::UnknownEnds:
            return QStringLiteral(
                       "설정 파일(%1)의 경고 끝내기 방식 \"%2\"을(를) 알 수 없어 쓰지 않습니다.")
                .arg(a(1), a(0));
        case ProblemKind::UnknownStyle:
            return QStringLiteral(
                       "설정 파일(%1)의 경고 모양 \"%2\"을(를) 알 수 없어 쓰지 않습니다.")
                .arg(a(1), a(0));
        case ProblemKind::UnknownQuiet:
            return QStringLiteral(
                       "설정 파일(%1)의 경고를 쉬는 때 \"%2\"을(를) 알 수 없어 쓰지 않습니다.")
                .arg(a(1), a(0));
        // The stored face size, the third argument, is left out here and in the next case; only
        // the file and the picture size are told.
        case ProblemKind::CalibrationDamaged:
            return QStringLiteral(
                       "설정 파일(%1)에 있는 이 카메라의 %2 보정 값이 망가졌습니다. 다시 "
                       "보정하세요.")
                .arg(a(1), a(0));
        case ProblemKind::CalibrationOutOfRange:
            return QStringLiteral(
                       "설정 파일(%1)에 있는 이 카메라의 %2 보정 값이 범위를 벗어났습니다. 다시 "
                       "보정하세요.")
                .arg(a(1), a(0));
        // With the arguments "640x480" and "1280x720" this says that the camera was calibrated not
        // at 1280x720 but at 640x480: the size asked for comes first, so the arguments are taken
        // in reverse.
        case ProblemKind::CalibratedAtOthers:
            return QStringLiteral("이 카메라는 %1이 아니라 %2에서 보정했습니다. 다시 보정하세요.")
                .arg(a(1), a(0));
        case ProblemKind::NotCalibrated:
            return QStringLiteral("이 카메라는 %1에서 보정한 적이 없습니다.").arg(a(0));
        case ProblemKind::FolderNotMade:
            return QStringLiteral("설정 폴더(%1)를 만들 수 없습니다.").arg(a(0));
        case ProblemKind::BeingWritten:
            return QStringLiteral(
                       "다른 sitback이 설정 파일(%1)에 쓰는 중이어서 저장하지 못했습니다. 다시 해 "
                       "보세요.")
                .arg(a(0));
        case ProblemKind::DiskFull:
            return QStringLiteral(
                       "디스크가 가득 차서 설정 파일(%1)에 쓸 수 없습니다. 공간을 비우고 다시 해 "
                       "보세요.")
                .arg(a(0));
        case ProblemKind::QuotaUsed:
            return QStringLiteral(
                       "디스크 할당량을 다 써서 설정 파일(%1)에 쓸 수 없습니다. 공간을 비우고 "
                       "다시 해 보세요.")
                .arg(a(0));
        case ProblemKind::ReadOnly:
            return QStringLiteral("설정 파일(%1)이 읽기 전용 파일 시스템에 있어 쓸 수 없습니다.")
                .arg(a(0));
        case ProblemKind::WriteProtected:
            return QStringLiteral("설정 파일(%1)이나 그 폴더가 쓰기 금지되어 있어 쓸 수 없습니다.")
                .arg(a(0));
        case ProblemKind::NotWritten:
            return QStringLiteral("설정 파일(%1)에 쓸 수 없습니다.").arg(a(0));
        case ProblemKind::MaybeWriteProtected:
            return QStringLiteral(
                       "설정 파일(%1)에 쓸 수 없습니다. 파일이 쓰기 금지되어 있는지 보세요.")
                .arg(a(0));
        case ProblemKind::DidNotKeep:
            return QStringLiteral("설정 파일(%1)에 쓴 내용이 남지 않았습니다.").arg(a(0));
        // Tells the refused face size but not the picture size, which is the second argument and
        // is in the English text.
        case ProblemKind::SizeOutOfRange:
            return QStringLiteral("얼굴 크기 가로 %1 px는 범위를 벗어나 저장하지 않았습니다.")
                .arg(a(0));
    }
    return {};
}

common::Told told(const std::optional<Problem>& problem) {
    if (!problem) return {};
    // English first, then Korean. Both are QStrings, so exchanging them would compile and put each
    // language in the other's place.
    return {inEnglish(*problem), inKorean(*problem)};
}

}  // namespace settings
