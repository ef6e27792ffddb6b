// The settings file's reasons in Korean, matched by their English beginnings.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/settings_words.h"

#include "common/reason_words.h"

namespace settings {

using common::reasonInWords;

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

}  // namespace settings
