#pragma once

// The user's own video source: a GStreamer launch description, kept as the
// bytes the user gave, and parsed alone into a bin of its own.

#include "capture/gst_handles.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace capture {

// A parsed description: a bin whose element names can never clash with
// ours. Either it has a free output (ghosted as "src"), or `dynamic` lists
// elements that will add one once data flows (a demuxer, uridecodebin). A
// description may end in caps ("... ! video/x-raw,width=640"), which the
// parser only takes between two elements: those come back as
// `trailingCaps`, for the pipeline to apply after the bin.
struct SourceBin {
    gst::ElementPtr bin;
    std::vector<GstElement*> dynamic;  // owned by bin
    gst::CapsPtr trailingCaps;
};

// Parses `description` into a bin. Nothing, with a one-line reason in
// `error`, when it does not parse or has no output that could carry video.
//
// GStreamer's parser takes time quadratic in the number of elements (a
// second for a few hundred): call it on a thread other than the UI thread,
// or before any window exists. Safe on any thread.
std::optional<SourceBin> parseSourceBin(const QByteArray& description, QString* error);

// A launch description as the user gave it. File names in it are bytes, as
// on the command line: a name that is not UTF-8 reaches GStreamer unchanged.
//
// check() parses it once and keeps the bin for the first connect, so a
// description checked at start-up is not parsed again for it. Copies share
// that one bin; the first connect to ask takes it, later ones parse anew.
class SourceDescription {
public:
    SourceDescription() = default;  // none: a camera is used
    // Text as typed (tests, messages): its bytes are its local 8-bit form.
    SourceDescription(const QString& typed);  // implicit: a text is a description
    // Bytes as given (a command-line argument), used as they are.
    static SourceDescription fromBytes(const QByteArray& bytes);

    bool isEmpty() const { return text.isEmpty(); }
    const QByteArray& bytes() const { return text; }
    // For messages: the bytes read as local 8-bit text.
    QString readable() const;

    // Empty when the description can serve as a source (it parses, and has
    // a video output or an element that will add one); otherwise a one-line
    // reason. Parses on the calling thread, and keeps the bin for
    // takeParsed().
    QString check() const;

    // The bin check() parsed, once; nothing when there is none (never
    // checked, or already taken). Any thread.
    std::optional<SourceBin> takeParsed() const;

private:
    struct Kept;

    QByteArray text;  // trimmed
    std::shared_ptr<Kept> kept;
};

}  // namespace capture
