#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// Which frame sizes a preview takes, and the guard that keeps others out:
// a frame too large to hold is refused, with the reason, before any buffer
// of it is allocated, instead of the program being ended by an allocation
// that fails.

#include "capture/failure.h"

#include <gst/gst.h>

#include <cstdint>
#include <initializer_list>
#include <optional>

namespace capture {

// No frame over 40 megapixels (8K video is 33): the preview shows 162 x 122
// pixels, and a larger picture only costs memory and time.
inline constexpr std::int64_t kMaxFramePixels = 40'000'000;

// Buffers of a frame that may be alive at once: the source's, the
// decoder's, the converter's input and one on its way.
inline constexpr std::int64_t kFrameBuffersAtOnce = 4;

// Nothing when a frame of `width` x `height` pixels taking `frameBytes` can
// be taken; otherwise why not. Under an address-space
// limit, `addressSpaceLeft` is what it leaves (nothing when unlimited):
// kFrameBuffersAtOnce frames must fit into it.
std::optional<Failure> frameSizeProblem(std::int64_t width, std::int64_t height,
                                        std::int64_t frameBytes,
                                        std::optional<std::int64_t> addressSpaceLeft);

// Why the picture a PNG file's first bytes describe cannot be taken, from
// its header alone, before a decoder allocates for it; nothing when it
// can, or when `head` is no PNG header.
std::optional<Failure> pngHeaderProblem(const std::uint8_t* head, std::size_t size);

// What the address-space limit (ulimit -v) leaves this process now; nothing
// when there is no limit, or it cannot be told.
std::optional<std::int64_t> addressSpaceLeft();

// Application message posted on the pipeline's bus, once, when frames are
// refused; frameTooLargeIn() reads the failure back out of it.
inline constexpr const char* kFrameTooLargeMessage = "sitback-frame-too-large";

// Posts kFrameTooLargeMessage with `problem` on the bus of the element
// that owns `pad` (any thread).
void postFrameTooLarge(GstPad* pad, const Failure& problem);

// The failure a kFrameTooLargeMessage's structure carries.
Failure frameTooLargeIn(const GstStructure* message);

// Keeps frames too large out of the sink pads of `elements` (those where
// video enters our part of a pipeline): such sizes are taken out of the
// pads' answers to caps queries (a camera then picks a smaller mode; a
// source fixed to such a size cannot agree on a format at all) and caps of
// that size are not accepted. Either way the element before fails to
// negotiate before it allocates a frame.
void guardFrameSize(std::initializer_list<GstElement*> elements);

}  // namespace capture
