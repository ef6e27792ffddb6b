// The capture layer's failure reasons in Korean, matched by their English beginnings.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/failure_words.h"

#include <QRegularExpression>

#include <array>

#include "common/reason_words.h"

namespace capture {

namespace {

using Words = common::ReasonWords;

// Longer beginnings before shorter ones that they start with.
constexpr std::array kWords{
    Words{"the video format could not be negotiated", "영상 형식을 맞추지 못했습니다"},
    Words{"not found", "찾을 수 없습니다"},
    Words{"busy, another program may be using it",
          "사용 중입니다. 다른 프로그램이 쓰고 있을 수 있습니다"},
    Words{"permission denied", "열어 볼 권한이 없습니다"},
    Words{"cannot be opened", "열 수 없습니다"},
    Words{"reading failed, the device may have been unplugged",
          "읽지 못했습니다. 장치가 뽑혔을 수 있습니다"},
    Words{"device error", "장치 오류입니다"},
    Words{"the video cannot be decoded", "영상을 풀 수 없습니다"},
    Words{"the source produces no video", "소스에서 영상이 나오지 않습니다"},
    Words{"the source is no picture or video", "소스가 사진이나 영상이 아닙니다"},
    Words{"the video stream failed", "영상 스트림이 끊겼습니다"},
    Words{"the video stream ended before its first frame", "첫 화면이 오기 전에 영상이 끝났습니다"},
    Words{"the video stream ended", "영상이 끝났습니다"},
    Words{"the video source could not be started", "영상 소스를 시작하지 못했습니다"},
    Words{"the video source failed", "영상 소스가 실패했습니다"},
    Words{"a GStreamer plugin is missing: no element '([^']*)'",
          "GStreamer 플러그인이 없습니다 (요소 '%1')"},
    Words{"a GStreamer plugin is missing", "GStreamer 플러그인이 없습니다"},
    Words{"PipeWire's GStreamer plugin is missing",
          "PipeWire의 GStreamer 플러그인이 없습니다. gstreamer1.0-pipewire 패키지를 설치하세요"},
    Words{"PipeWire cannot be reached",
          "PipeWire에 연결할 수 없습니다. 이 세션에서 실행되고 있지 "
          "않을 수 있습니다"},
    Words{"PipeWire gave no video", "PipeWire에서 영상이 오지 않았습니다"},
    Words{"PipeWire did not answer within (\\d+) ms", "PipeWire가 %1 ms 안에 답하지 않았습니다"},
    Words{"PipeWire failed", "PipeWire 오류입니다"},
    Words{"no camera (-?\\d+): PipeWire offers only (\\d+)",
          "카메라 %1이(가) 없습니다: PipeWire의 카메라는 %2대뿐입니다"},
    Words{"no camera (-?\\d+): PipeWire offers no camera",
          "카메라 %1이(가) 없습니다: PipeWire에 카메라가 없습니다"},
    Words{"no camera (-?\\d+): camera numbers start at 0",
          "카메라 %1이(가) 없습니다: 카메라 번호는 0부터 셉니다"},
    Words{"no camera (-?\\d+): only (\\d+) found", "카메라 %1이(가) 없습니다: %2대만 있습니다"},
    Words{"no camera (-?\\d+)", "카메라 %1이(가) 없습니다"},
    Words{"the cameras did not answer within (\\d+) ms", "카메라가 %1 ms 안에 답하지 않았습니다"},
    Words{"no video arrived within (\\d+) ms", "%1 ms 안에 영상이 오지 않았습니다"},
    Words{"no video for (\\d+) ms", "%1 ms 동안 영상이 없었습니다"},
    Words{"the pictures are too large for the memory limit: (.+) pixels need (.+), and the "
          "limit \\(ulimit -v\\) leaves (.+)$",
          "화면이 메모리 한도에 비해 너무 큽니다: %1 화소에 %2가 필요한데 한도(ulimit -v)로 "
          "남는 것은 %3입니다"},
    Words{"the pictures are too large: (.+) pixels, more than the (\\d+) megapixels",
          "화면이 너무 큽니다: %1 화소로, 받는 한도인 %2 메가화소보다 큽니다"},
    Words{"the video pipeline could not be built", "영상 파이프라인을 만들지 못했습니다"},
    Words{"the source's output could not be linked", "소스의 출력을 연결하지 못했습니다"},
    Words{"the PipeWire camera could not be linked", "PipeWire 카메라를 연결하지 못했습니다"},
    Words{"the camera could not be linked", "카메라를 연결하지 못했습니다"},
    Words{"the source description could not be parsed", "소스 설명을 읽지 못했습니다"},
    Words{"released before the source answered", "소스가 답하기 전에 멈췄습니다"},
    Words{"video error", "영상 오류입니다"},
};

// What the reason names at its end, in brackets: "... (/path/to/file)".
QString namedResource(const QString& reason) {
    static const QRegularExpression named(QStringLiteral(" \\(([^()]*)\\)$"));
    const QRegularExpressionMatch match = named.match(reason);
    return match.hasMatch() ? match.captured(1) : QString();
}

}  // namespace

QString koreanReason(const QString& reason) {
    QString korean =
        common::reasonInWords(reason, kWords, QStringLiteral("영상을 받지 못했습니다"));
    if (const QString resource = namedResource(reason); !resource.isEmpty()) {
        korean += QStringLiteral(": ") + resource;
    }
    return korean + QLatin1Char('.');
}

bool givesNoVideo(const QString& reason) {
    return reason.startsWith(QLatin1String("the source is no picture or video")) ||
           reason.startsWith(QLatin1String("the source produces no video"));
}

QString missingResource(const QString& reason) {
    return reason.startsWith(QLatin1String("not found")) ? namedResource(reason) : QString();
}

}  // namespace capture
