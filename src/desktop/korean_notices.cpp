// The face judge's and the settings file's reasons in Korean, matched by their English beginnings.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/korean_notices.h"

#include <QRegularExpression>

#include "common/reason_words.h"

using common::reasonInWords;

QString koreanFaceProblem(const QString& problem) {
    return reasonInWords(
        problem,
        {
            {"the face judge is not installed",
             "얼굴 판단 모듈이 설치되어 있지 않습니다. Debian 패키지 sitback-face를 설치하세요 "
             "(apt install sitback-face)."},
            {".*(libdlib-data)",
             "얼굴 판단 모델 파일이 없거나 망가졌습니다. Debian 패키지 libdlib-data를 다시 "
             "설치하세요."},
            {"the last start of sitback ended while loading",
             "지난번 실행이 얼굴 판단 모듈을 읽다가 끝났습니다. Debian 패키지 sitback-face를 다시 "
             "설치하세요."},
            {".*face judge module",
             "얼굴 판단 모듈을 읽을 수 없습니다. Debian 패키지 sitback-face를 "
             "다시 설치하세요."},
        },
        QStringLiteral("얼굴 판단 모듈을 쓸 수 없습니다. Debian 패키지 sitback-face와 "
                       "libdlib-data를 다시 설치하세요."));
}

QString koreanCalibrationOutcome(bool stored, const QString& text) {
    if (stored) {
        return reasonInWords(
            text,
            {{"face size ([0-9.]+) px across, ([0-9.]+) px eyes to mouth at (\\d+x\\d+)",
              "얼굴 크기 가로 %1 px, 눈에서 입까지 %2 px (%3)"},
             {"face size ([0-9.]+) px across at (\\d+x\\d+)", "얼굴 크기 가로 %1 px (%2)"}},
            QString());
    }
    return reasonInWords(
        text,
        {
            {"no face was seen",
             "얼굴이 보이지 않았습니다. 좋은 거리에서 카메라를 보고 앉아 다시 "
             "해 보세요."},
            {"a face was seen in only (\\d+) of (\\d+)",
             "얼굴이 화면 %2장 가운데 %1장에서만 보였습니다. 얼굴이 카메라를 보게 하고 다시 해 "
             "보세요."},
            {"the face moved too much \\(its size varied by ([0-9]+ %)",
             "얼굴이 너무 움직였습니다 (크기가 %1 달라졌습니다). 좋은 거리에 가만히 앉아 다시 해 "
             "보세요."},
            {"only (\\d+) pictures could be judged in (\\d+) s",
             "%2초 동안 화면을 %1장밖에 판단하지 못했습니다. 컴퓨터가 너무 바쁩니다. 덜 바쁠 때 "
             "다시 "
             "해 보세요."},
            {"the camera's picture size changed",
             "카메라 화면의 크기가 바뀌었습니다. 다시 보정하세요."},
            {"only (\\d+) pictures? came to be judged in (\\d+) s",
             "%2초 동안 판단할 화면이 %1장밖에 오지 않았습니다(카메라가 화면을 드물게 보내거나 "
             "컴퓨터가 너무 바쁩니다). 화면을 꾸준히 보내는 카메라나 영상으로 다시 해 보세요."},
            {"no picture came from the camera for (\\d+) s",
             "%1초 동안 카메라에서 화면이 오지 않았습니다. 카메라를 확인하고 다시 해 보세요."},
        },
        koreanSettingsProblem(text));
}

QString koreanSettingsProblem(const QString& problem) {
    return reasonInWords(
        problem,
        {
            {"the settings file (.*) is not a file",
             "설정 파일 자리(%1)에 파일이 아닌 것이 있습니다."},
            {"the settings file (.*) cannot be read",
             "설정 파일(%1)을 읽을 수 없습니다. 그대로 두었습니다."},
            {"the settings file (.*) is far too large",
             "설정 파일(%1)이 너무 커서 sitback의 것이 아닙니다. 그대로 두었으니 고치거나 "
             "지우세요."},
            {"the settings file (.*) is being written by another sitback",
             "다른 sitback이 설정 파일(%1)에 쓰는 중이어서 저장하지 못했습니다. 다시 해 "
             "보세요."},
            {"the settings file (.*) cannot be written \\(the disk that holds it is full",
             "디스크가 가득 차서 설정 파일(%1)에 쓸 수 없습니다. 공간을 비우고 다시 해 보세요."},
            {"the settings file (.*) cannot be written \\(your disk quota is used up",
             "디스크 할당량을 다 써서 설정 파일(%1)에 쓸 수 없습니다. 공간을 비우고 다시 해 "
             "보세요."},
            {"the settings file (.*) cannot be written \\(it lies on a read-only file system",
             "설정 파일(%1)이 읽기 전용 파일 시스템에 있어 쓸 수 없습니다."},
            {"the settings file (.*) cannot be written \\(its folder or the file is "
             "write-protected",
             "설정 파일(%1)이나 그 폴더가 쓰기 금지되어 있어 쓸 수 없습니다."},
            {"the settings file (.*) is damaged",
             "설정 파일(%1)이 망가졌습니다. 그대로 두었으니 고치거나 지우세요."},
            {"the judge \"[^\"]*\" in (.*) is neither",
             "설정 파일(%1)의 판단 방식을 알 수 없습니다. 그대로 두었으니 고치거나 지우세요."},
            {"the folder (.*) for the settings cannot be made",
             "설정 폴더(%1)를 만들 수 없습니다."},
            {"the settings file (.*) did not keep", "설정 파일(%1)에 쓴 내용이 남지 않았습니다."},
            {"a face size of ([0-9.]+) px across",
             "얼굴 크기 가로 %1 px는 범위를 벗어나 저장하지 "
             "않았습니다."},
        },
        QStringLiteral("설정 파일에 저장하지 못했습니다."));
}

QString koreanAutostartMessage(const QString& message) {
    // Run from a build folder, the entry starts the installed program.
    static const QRegularExpression note(
        QStringLiteral("; it starts the installed (.*), not this build's (.*)$"));
    const QRegularExpressionMatch noted = note.match(message);
    const QString said = noted.hasMatch() ? message.left(noted.capturedStart()) : message;
    const QString other = noted.hasMatch()
                              ? QStringLiteral(" (이 빌드의 %1이 아니라 설치된 %2를 시작합니다)")
                                    .arg(noted.captured(2), noted.captured(1))
                              : QString();
    if (said.startsWith(QLatin1String("cannot turn start at login"))) {
        const QString failed = said.startsWith(QLatin1String("cannot turn start at login on"))
                                   ? QStringLiteral("로그인할 때 시작을 켜지 못했습니다: ")
                                   : QStringLiteral("로그인할 때 시작을 끄지 못했습니다: ");
        return failed +
               reasonInWords(
                   said.section(QStringLiteral(": "), 1, -1),
                   {
                       {"cannot create the folder (.*): ", "폴더 %1을(를) 만들 수 없습니다."},
                       {"cannot write (.*): ", "%1에 쓸 수 없습니다."},
                       {"cannot remove (.*): ", "%1을(를) 지울 수 없습니다."},
                       {"(.*) is [^:]*: sitback writes no entry through it",
                        "%1 자리에 보통 파일이 아닌 것이 있어 그대로 두었습니다. 직접 지우고 "
                        "다시 해 보세요."},
                       {"no configuration folder",
                        "설정 폴더가 없습니다 (HOME이나 XDG_CONFIG_HOME을 설정하세요)."},
                       {"the program's", "이 프로그램의 경로를 알 수 없습니다."},
                   },
                   QStringLiteral("까닭을 알 수 없습니다.")) +
               other;
    }
    return reasonInWords(
               said,
               {
                   {"start at login on: wrote (.*)", "로그인할 때 시작합니다: %1에 썼습니다."},
                   {"start at login was already on: (.*)", "이미 로그인할 때 시작합니다: %1"},
                   {"start at login off: removed (.*)",
                    "로그인할 때 시작하지 않습니다: %1을(를) 지웠습니다."},
                   {"start at login was already off", "이미 로그인할 때 시작하지 않습니다."},
               },
               QStringLiteral("로그인할 때 시작을 바꾸었습니다.")) +
           other;
}
