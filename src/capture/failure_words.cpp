// A video failure's English and Korean words, one of each a kind.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/failure_words.h"

namespace capture {

namespace {

// %1, %2, %3 of `words` filled from the failure's arguments at once (an
// argument may hold a "%1" of its own: a file name).
QString filled(const char* words, const Failure& failure) {
    // The words are read as UTF-8 because the same function fills both tables, and the Korean
    // literals are not ASCII.
    QString text = QString::fromUtf8(words);
    const QStringList& a = failure.args;
    // Without arguments the words go out untouched, so a "%1" in them would be shown as it stands.
    // Each kind whose words hold placeholders must therefore be built with its arguments, in the
    // order given in failure.h.
    if (a.isEmpty()) return text;
    if (a.size() == 1) return text.arg(a[0]);
    // One call with both arguments fills the words in a single pass. Chained calls would each
    // replace the lowest number left: with "a%1" and "2", the first gives "no camera a%1: only %2
    // found" and the second "no camera a2: only %2 found".
    if (a.size() == 2) return text.arg(a[0], a[1]);
    // Covers three arguments or more; those after the third are not used, so words with a %4 would
    // need another branch here.
    return text.arg(a[0], a[1], a[2]);
}

// The English without GStreamer's words or the resource.
const char* englishWords(FailureKind kind) {
    // There is no default case, so a compiler that checks switches over enums can point out a new
    // kind without words. A new kind needs a case here and in koreanWords, with placeholders that
    // mean the same arguments.
    switch (kind) {
        case FailureKind::NoPictureOrVideo:
            return "the source is no picture or video";
        case FailureKind::FormatNotNegotiated:
            return "the video format could not be negotiated";
        case FailureKind::NotFound:
            return "not found";
        case FailureKind::Busy:
            return "busy, another program may be using it";
        case FailureKind::PermissionDenied:
            return "permission denied";
        case FailureKind::CannotOpen:
            return "cannot be opened";
        case FailureKind::ReadFailed:
            return "reading failed, the device may have been unplugged";
        case FailureKind::DeviceError:
            return "device error";
        case FailureKind::CannotDecode:
            return "the video cannot be decoded";
        case FailureKind::ProducesNoVideo:
            return "the source produces no video";
        case FailureKind::StreamFailed:
            return "the video stream failed";
        case FailureKind::PluginMissing:
            return "a GStreamer plugin is missing";
        case FailureKind::VideoError:
            return "video error";
        case FailureKind::PipeWirePluginMissing:
            return "PipeWire's GStreamer plugin is missing (install the package "
                   "gstreamer1.0-pipewire)";
        case FailureKind::PipeWireUnreachable:
            return "PipeWire cannot be reached, it may not be running in this session";
        case FailureKind::PipeWireFailed:
            return "PipeWire failed";
        case FailureKind::PipeWireGaveNoVideo:
            return "PipeWire gave no video";
        case FailureKind::PipeWireLostCamera:
            return "PipeWire no longer offers the camera %1";
        case FailureKind::CameraNumberNegative:
            return "no camera %1: camera numbers start at 0";
        case FailureKind::NoCaptureDevice:
            return "no camera %1: no video capture device was found";
        case FailureKind::OnlyCamerasFound:
            // The arguments "3" and "2" give "no camera 3: only 2 found".
            return "no camera %1: only %2 found";
        case FailureKind::PipeWireOffersNoCamera:
            return "no camera %1: PipeWire offers no camera";
        case FailureKind::PipeWireOffersOnly:
            return "no camera %1: PipeWire offers only %2";
        case FailureKind::NoSharedCamera:
            // Stops at the number because the reason travels in the failure's detail, which
            // inEnglish adds after a colon.
            return "no camera %1";
        case FailureKind::PipeWireNoAnswer:
            // The unit is part of the words, here and in the other timeouts, so the argument is
            // the bare number of milliseconds.
            return "PipeWire did not answer within %1 ms";
        case FailureKind::CamerasNoAnswer:
            return "the cameras did not answer within %1 ms";
        case FailureKind::NoVideoArrived:
            return "no video arrived within %1 ms";
        case FailureKind::NoVideoFor:
            return "no video for %1 ms";
        case FailureKind::SourceFailed:
            return "the video source failed";
        case FailureKind::SourceNotStarted:
            return "the video source could not be started";
        case FailureKind::StreamEndedEarly:
            return "the video stream ended before its first frame";
        case FailureKind::StreamEnded:
            return "the video stream ended";
        case FailureKind::ReleasedEarly:
            return "released before the source answered";
        case FailureKind::PicturesTooLarge:
            // %1 already has the form "W x H", so "9000 x 9000" reads "9000 x 9000 pixels"; %2 is
            // a bare number, as "megapixels" follows it.
            return "the pictures are too large: %1 pixels, more than the %2 megapixels taken";
        case FailureKind::PicturesOverMemory:
            // These are the only words with a third placeholder. No unit follows %2 or %3, so
            // those two arguments have to bring their own.
            return "the pictures are too large for the memory limit: %1 pixels need %2, and the "
                   "limit (ulimit -v) leaves %3";
        case FailureKind::ElementMissing:
            return "a GStreamer plugin is missing: no element '%1'";
        case FailureKind::PipelineNotBuilt:
            return "the video pipeline could not be built";
        case FailureKind::JudgeBranchNotBuilt:
            return "the face judge's branch of the video pipeline could not be built";
        case FailureKind::SourceOutputNotLinked:
            return "the source's output could not be linked";
        case FailureKind::PipeWireCameraNotLinked:
            return "the PipeWire camera could not be linked into the video pipeline";
        case FailureKind::CameraNotLinked:
            return "the camera could not be linked into the video pipeline";
        case FailureKind::DescriptionEmpty:
            return "the source description is empty";
        case FailureKind::DescriptionUnparsed:
            return "the source description could not be parsed";
        case FailureKind::DescriptionRejected:
            return "";  // the parser's words say it
        case FailureKind::DescriptionNoOutput:
            return "the description has no free video output (its last element is already "
                   "linked, or it is a sink)";
    }
    // Reached only by a value that is none of the enum's kinds; inEnglish then has just the detail
    // and the resource to show.
    return "";
}

// The Korean without its full stop or the resource.
const char* koreanWords(FailureKind kind) {
    // Words of two sentences keep the stop between them but not the last one, since inKorean puts
    // the resource and then the final stop after them.
    switch (kind) {
        case FailureKind::NoPictureOrVideo:
            return "소스가 사진이나 영상이 아닙니다";
        case FailureKind::FormatNotNegotiated:
            return "영상 형식을 맞추지 못했습니다";
        case FailureKind::NotFound:
            return "찾을 수 없습니다";
        case FailureKind::Busy:
            return "사용 중입니다. 다른 프로그램이 쓰고 있을 수 있습니다";
        case FailureKind::PermissionDenied:
            return "열어 볼 권한이 없습니다";
        case FailureKind::CannotOpen:
            return "열 수 없습니다";
        case FailureKind::ReadFailed:
            return "읽지 못했습니다. 장치가 뽑혔을 수 있습니다";
        case FailureKind::DeviceError:
            return "장치 오류입니다";
        case FailureKind::CannotDecode:
            return "영상을 풀 수 없습니다";
        case FailureKind::ProducesNoVideo:
            return "소스에서 영상이 나오지 않습니다";
        case FailureKind::StreamFailed:
            return "영상 스트림이 끊겼습니다";
        case FailureKind::PluginMissing:
            return "GStreamer 플러그인이 없습니다";
        case FailureKind::VideoError:
            return "영상 오류입니다";
        case FailureKind::PipeWirePluginMissing:
            return "PipeWire의 GStreamer 플러그인이 없습니다. gstreamer1.0-pipewire 패키지를 "
                   "설치하세요";
        case FailureKind::PipeWireUnreachable:
            return "PipeWire에 연결할 수 없습니다. 이 세션에서 실행되고 있지 않을 수 있습니다";
        case FailureKind::PipeWireFailed:
            return "PipeWire 오류입니다";
        case FailureKind::PipeWireGaveNoVideo:
            return "PipeWire에서 영상이 오지 않았습니다";
        case FailureKind::PipeWireLostCamera:
            // The particle is written in both forms, 이(가), because the right one depends on the
            // last sound of an argument not known here.
            return "PipeWire에 카메라 %1이(가) 더는 없습니다";
        case FailureKind::CameraNumberNegative:
            return "카메라 %1이(가) 없습니다: 카메라 번호는 0부터 셉니다";
        case FailureKind::NoCaptureDevice:
            return "카메라 %1이(가) 없습니다";
        case FailureKind::OnlyCamerasFound:
            // The counter 대 is attached to %2, so the argument must be a plain number: "3" and "2"
            // give "카메라 3이(가) 없습니다: 2대만 있습니다".
            return "카메라 %1이(가) 없습니다: %2대만 있습니다";
        case FailureKind::PipeWireOffersNoCamera:
            return "카메라 %1이(가) 없습니다: PipeWire에 카메라가 없습니다";
        case FailureKind::PipeWireOffersOnly:
            return "카메라 %1이(가) 없습니다: PipeWire의 카메라는 %2대뿐입니다";
        case FailureKind::NoSharedCamera:
            return "카메라 %1이(가) 없습니다";
        case FailureKind::PipeWireNoAnswer:
            return "PipeWire가 %1 ms 안에 답하지 않았습니다";
        case FailureKind::CamerasNoAnswer:
            return "카메라가 %1 ms 안에 답하지 않았습니다";
        case FailureKind::NoVideoArrived:
            return "%1 ms 안에 영상이 오지 않았습니다";
        case FailureKind::NoVideoFor:
            return "%1 ms 동안 영상이 없었습니다";
        case FailureKind::SourceFailed:
            return "영상 소스가 실패했습니다";
        case FailureKind::SourceNotStarted:
            return "영상 소스를 시작하지 못했습니다";
        case FailureKind::StreamEndedEarly:
            return "첫 화면이 오기 전에 영상이 끝났습니다";
        case FailureKind::StreamEnded:
            return "영상이 끝났습니다";
        case FailureKind::ReleasedEarly:
            return "소스가 답하기 전에 멈췄습니다";
        case FailureKind::PicturesTooLarge:
            return "화면이 너무 큽니다: %1 화소로, 받는 한도인 %2 메가화소보다 큽니다";
        case FailureKind::PicturesOverMemory:
            return "화면이 메모리 한도에 비해 너무 큽니다: %1 화소에 %2가 필요한데 한도(ulimit "
                   "-v)로 남는 것은 %3입니다";
        case FailureKind::ElementMissing:
            return "GStreamer 플러그인이 없습니다 (요소 '%1')";
        case FailureKind::PipelineNotBuilt:
            return "영상 파이프라인을 만들지 못했습니다";
        case FailureKind::JudgeBranchNotBuilt:
            return "얼굴 판단에 쓸 영상 파이프라인 갈래를 만들지 못했습니다";
        case FailureKind::SourceOutputNotLinked:
            return "소스의 출력을 연결하지 못했습니다";
        case FailureKind::PipeWireCameraNotLinked:
            return "PipeWire 카메라를 연결하지 못했습니다";
        case FailureKind::CameraNotLinked:
            return "카메라를 연결하지 못했습니다";
        case FailureKind::DescriptionEmpty:
            return "소스 설명이 비어 있습니다";
        case FailureKind::DescriptionUnparsed:
        // The parser's words are English and inKorean leaves them out, so a rejected description
        // needs words of its own here, the same as for an unparsed one.
        case FailureKind::DescriptionRejected:
            return "소스 설명을 읽지 못했습니다";
        case FailureKind::DescriptionNoOutput:
            return "소스 설명에 아직 연결되지 않은 영상 출력이 없습니다";
    }
    return "";
}

}  // namespace

// Puts the filled words first, then the detail after a colon, then the resource in brackets.
// NotFound with the detail "Resource not found." and the resource "/dev/video9" gives "not found:
// Resource not found. (/dev/video9)".
QString inEnglish(const Failure& failure) {
    QString text = filled(englishWords(failure.kind), failure);
    // Line breaks and runs of spaces become single spaces, which keeps the text on one line
    // whoever built the failure; a detail of nothing but whitespace counts as none. It is added
    // after the placeholders are filled, so a "%1" inside it stays as it is.
    if (const QString detail = failure.detail.simplified(); !detail.isEmpty()) {
        // Empty words, as DescriptionRejected has, let the detail stand alone instead of starting
        // with a colon.
        text = text.isEmpty() ? detail : text + QStringLiteral(": ") + detail;
    }
    if (!failure.resource.isEmpty()) text += QStringLiteral(" (%1)").arg(failure.resource);
    return text;
}

// The detail is left out on purpose, being English only; what a Korean reader must know has to be
// in the words, the arguments or the resource.
QString inKorean(const Failure& failure) {
    QString text = filled(koreanWords(failure.kind), failure);
    // The resource comes before the full stop: NotFound with "/dev/video9" gives "찾을 수 없습니다:
    // /dev/video9."
    if (!failure.resource.isEmpty()) text += QStringLiteral(": ") + failure.resource;
    return text + QLatin1Char('.');
}

// Logs get the English text whatever the windows show. It is streamed as a QString, so QDebug puts
// it in quotes unless the stream was set to noquote().
QDebug operator<<(QDebug debug, const Failure& failure) { return debug << inEnglish(failure); }

}  // namespace capture
