// What turning start at login on or off did, in Korean, matched by its English beginning.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/korean_notices.h"

#include <QRegularExpression>

#include "common/reason_words.h"

using common::reasonInWords;

// Puts an English message about start at login into Korean in three steps. A trailing note that
// another program gets started is cut off first and kept as a Korean suffix. What is left then
// goes to reasonInWords with one of two tables: the reasons for a failure if it begins with
// "cannot turn start at login", the outcomes otherwise. The suffix goes on the end in both cases,
// and text outside the tables gets a general sentence.
QString koreanAutostartMessage(const QString& message) {
    // Run from a build folder, the entry starts the installed program.
    static const QRegularExpression note(
        QStringLiteral("; it starts the installed (.*), not this build's (.*)$"));
    // The note has to go before the tables are tried, since a pattern such as "wrote (.*)" would
    // take it in as part of the path. For "start at login on: wrote /a; it starts the installed
    // /b, not this build's /c", said is "start at login on: wrote /a", captured(1) is /b and
    // captured(2) is /c.
    const QRegularExpressionMatch noted = note.match(message);
    const QString said = noted.hasMatch() ? message.left(noted.capturedStart()) : message;
    // The Korean names this build first, so the captures go in swapped.
    const QString other = noted.hasMatch()
                              ? QStringLiteral(" (이 빌드의 %1이 아니라 설치된 %2를 시작합니다)")
                                    .arg(noted.captured(2), noted.captured(1))
                              : QString();
    if (said.startsWith(QLatin1String("cannot turn start at login"))) {
        const QString failed = said.startsWith(QLatin1String("cannot turn start at login on"))
                                   ? QStringLiteral("로그인할 때 시작을 켜지 못했습니다: ")
                                   : QStringLiteral("로그인할 때 시작을 끄지 못했습니다: ");
        // section() drops what precedes the first ": " and keeps later ones, so "cannot turn start
        // at login on: cannot write /a: reason" is matched as "cannot write /a: reason".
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
