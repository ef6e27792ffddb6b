#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// The user's own video source: a GStreamer launch description, kept as the
// bytes the user gave, and parsed alone into a bin of its own.

#include "capture/failure.h"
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

// Parses `description` into a bin. Nothing, with the failure in `error`,
// when it does not parse or has no output that could carry video.
//
// GStreamer's parser takes time quadratic in the number of elements (a
// second for a few hundred): call it on a thread other than the UI thread,
// or before any window exists. Safe on any thread.
std::optional<SourceBin> parseSourceBin(const QByteArray& description,
                                        std::optional<Failure>* error);

// A launch description as the user gave it. File names in it are bytes, as
// on the command line: a name that is not UTF-8 reaches GStreamer unchanged.
//
// Parsing a long description takes long (see parseSourceBin()), and each
// pipeline needs a bin of its own, so a parsed bin is kept ready: take()
// hands out the one ready, and starts parsing the next on a thread of its
// own while the pipeline runs, so a reconnect never waits for a parse. A
// description that does not parse is parsed once: its reason stays. Copies
// share all of this.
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
    // a video output or an element that will add one); otherwise why not,
    // in English (it is told on the command line). Parses on the calling thread when no parse has
    // been made (or waits for the one under way), and keeps the bin for take().
    QString check() const;

    // A bin for one pipeline: the one ready, else the one being parsed
    // (waited for), else one parsed here; nothing, with the failure in
    // `error`, when the description does not parse. Then the next bin is
    // parsed on a thread of its own. Blocks: never on the UI thread.
    std::optional<SourceBin> take(std::optional<Failure>* error) const;

    // Why the description does not parse, in English (it is told on the
    // command line), once a parse has found out; empty before, and when it
    // parses. Any thread.
    QString parseProblem() const;

    // For tests and the trail: the parses made, and the takes that found
    // no bin ready (and so parsed or waited for one).
    struct ParseCount {
        int parses = 0;
        int takesThatWaited = 0;
        bool binReady = false;  // a take now would not wait
    };
    ParseCount parseCount() const;

private:
    struct Kept;
    static void parseInto(Kept& kept, const QByteArray& text);
    void parseAhead() const;

    QByteArray text;  // trimmed
    std::shared_ptr<Kept> kept;
};

}  // namespace capture
