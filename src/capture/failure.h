#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// Why the video failed: a kind and what it names. Its words come from the
// kind (failure_words.h), English for standard error and the logs, Korean
// for the windows, so that neither is ever read back from the other.

#include <QString>
#include <QStringList>

#include <utility>

namespace capture {

enum class FailureKind {
    // A pipeline's error, by GStreamer's domain and code (failure_text.h).
    NoPictureOrVideo,
    FormatNotNegotiated,
    NotFound,
    Busy,
    PermissionDenied,
    CannotOpen,
    ReadFailed,
    DeviceError,
    CannotDecode,
    ProducesNoVideo,
    StreamFailed,
    PluginMissing,
    VideoError,
    // PipeWire's.
    PipeWirePluginMissing,
    PipeWireUnreachable,
    PipeWireFailed,
    PipeWireGaveNoVideo,
    PipeWireLostCamera,  // args: the camera's identity
    // No such camera. args: the camera's number, then what the kind names.
    CameraNumberNegative,
    NoCaptureDevice,
    OnlyCamerasFound,  // args: number, how many there are
    PipeWireOffersNoCamera,
    PipeWireOffersOnly,  // args: number, how many there are
    NoSharedCamera,      // detail: why PipeWire offers none, in English
    // Nothing came in time. args: the milliseconds waited.
    PipeWireNoAnswer,
    CamerasNoAnswer,
    NoVideoArrived,
    NoVideoFor,
    // A stream's life.
    SourceFailed,
    SourceNotStarted,
    StreamEndedEarly,
    StreamEnded,
    ReleasedEarly,
    // Frames refused (frame_size_limit.h).
    PicturesTooLarge,    // args: "W x H", the megapixels taken
    PicturesOverMemory,  // args: "W x H", what they need, what the limit leaves
    // Building the pipeline.
    ElementMissing,  // args: the element's factory name
    PipelineNotBuilt,
    JudgeBranchNotBuilt,
    SourceOutputNotLinked,
    PipeWireCameraNotLinked,
    CameraNotLinked,
    // The user's --source description.
    DescriptionEmpty,
    DescriptionUnparsed,
    DescriptionRejected,  // detail: the parser's words, which are the English
    DescriptionNoOutput,
};

// The enum's last kind, for the tables over every kind.
inline constexpr FailureKind kLastFailureKind = FailureKind::DescriptionNoOutput;

struct Failure {
    explicit Failure(FailureKind kind = FailureKind::VideoError, QStringList args = {},
                     QString detail = {}, QString resource = {})
        : kind(kind),
          args(std::move(args)),
          detail(std::move(detail)),
          resource(std::move(resource)) {}

    FailureKind kind;
    QStringList args;  // what the words name, %1, %2, ... in both languages
    QString detail;    // GStreamer's own words: English only, after a colon
    QString resource;  // the file, device or address read, named in both

    // The file, device or address a source did not find; empty for any
    // other failure.
    QString missing() const { return kind == FailureKind::NotFound ? resource : QString(); }
    // Whether the source gives no video at all (what it reads is no
    // picture or video, or it has no video stream).
    bool givesNoVideo() const {
        return kind == FailureKind::NoPictureOrVideo || kind == FailureKind::ProducesNoVideo;
    }
};

}  // namespace capture
