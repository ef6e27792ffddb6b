// The history store's reasons in Korean, matched by their English beginnings.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/history_words.h"

#include "common/reason_words.h"

namespace history {

QString koreanHistoryProblem(const QString& problem) {
    return common::reasonInWords(
        problem,
        {
            {"the folder (.*) for the history cannot be made",
             "기록 폴더(%1)를 만들 수 없습니다. 기록 없이 계속합니다."},
            {"the history in (.*) is damaged and cannot be moved aside",
             "기록 파일(%1)이 망가졌는데 옮겨 둘 수 없습니다. 기록 없이 계속합니다. 새로 "
             "시작하려면 이 파일을 지우세요."},
            {"the history in (.*) is damaged",
             "기록 파일(%1)이 망가졌습니다. 다음에 실행할 때 옮겨 두고 새로 시작합니다."},
            {"the history in (.*) was damaged; it was moved to (.*) and a new one",
             "기록 파일(%1)이 망가져서 %2(으)로 옮겨 두고 새로 시작했습니다."},
            {"the history in (.*) is locked by another program",
             "다른 프로그램이 기록 파일(%1)을 잠그고 있습니다. 그동안의 기록은 두었다가 "
             "풀리면 씁니다."},
            {"the history in (.*) cannot be opened",
             "기록 파일(%1)을 열 수 없습니다. 기록 없이 계속합니다."},
            {"the history in (.*) cannot be read", "기록 파일(%1)을 읽을 수 없습니다."},
            {"the history in (.*) cannot be written",
             "기록 파일(%1)에 쓸 수 없습니다 (디스크가 가득 찼거나 쓰기 금지되어 있습니다). "
             "기록 없이 계속합니다."},
            {"the history in (.*) cannot be emptied", "기록 파일(%1)을 비울 수 없습니다."},
        },
        QStringLiteral("기록 파일을 쓸 수 없습니다."));
}

}  // namespace history
