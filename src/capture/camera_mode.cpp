// Which of a camera's modes to ask for.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/camera_mode.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <tuple>
#include <vector>

namespace capture {

namespace {

// Turns the caps of a camera into one fixed mode, written as a caps string. Each usable structure
// is expanded into candidates, every collected format with every width, height and rate, where a
// range contributes only a few preferred values fitted into it. costOf() gives each candidate a
// tuple, and chooseCameraMode() takes the smallest. Nothing is kept between calls.
struct Fraction {
    int numerator = 0;
    int denominator = 1;
};

// One fixed mode a camera's caps allow.
struct Candidate {
    bool jpeg = false;
    QString format;  // raw only
    int width = 0;
    int height = 0;
    bool hasRate = false;
    Fraction rate;
};

// The values an integer field allows, with ranges represented by the
// preferred values clamped into them.
void collectInts(const GValue* value, std::initializer_list<int> preferred, std::vector<int>& out) {
    if (G_VALUE_HOLDS_INT(value)) {
        out.push_back(g_value_get_int(value));
    } else if (GST_VALUE_HOLDS_INT_RANGE(value)) {
        const int low = gst_value_get_int_range_min(value);
        const int high = gst_value_get_int_range_max(value);
        const int step = std::max(1, gst_value_get_int_range_step(value));
        for (int wish : preferred) {
            int clamped = std::clamp(wish, low, high);
            // Rounds down to a value the range's step can reach, counted from its lower end. With
            // low 2, step 16 and a wish of 120: 118 / 16 is 7, so 2 + 7 * 16 = 114. The result
            // can't leave the range, as `clamped` is at least `low` here.
            clamped = low + (clamped - low) / step * step;
            out.push_back(clamped);
        }
    } else if (GST_VALUE_HOLDS_LIST(value)) {
        for (guint i = 0; i < gst_value_list_get_size(value); ++i) {
            collectInts(gst_value_list_get_value(value, i), preferred, out);
        }
    }
}

int compareFractions(Fraction a, Fraction b) {
    // Compares the fractions themselves, not rounded quotients, so 30000/1001 counts as less than
    // 30/1.
    return gst_util_fraction_compare(a.numerator, a.denominator, b.numerator, b.denominator);
}

void collectRates(const GValue* value, int wantedFps, std::vector<Fraction>& out) {
    if (GST_VALUE_HOLDS_FRACTION(value)) {
        out.push_back(
            {gst_value_get_fraction_numerator(value), gst_value_get_fraction_denominator(value)});
    } else if (GST_VALUE_HOLDS_FRACTION_RANGE(value)) {
        const GValue* minValue = gst_value_get_fraction_range_min(value);
        const GValue* maxValue = gst_value_get_fraction_range_max(value);
        const Fraction low{gst_value_get_fraction_numerator(minValue),
                           gst_value_get_fraction_denominator(minValue)};
        const Fraction high{gst_value_get_fraction_numerator(maxValue),
                            gst_value_get_fraction_denominator(maxValue)};
        // Each wish is pulled to the nearer end when it lies outside the range. For 5/1 to 20/1
        // and a wanted rate of 10, this adds 10/1, 15/1 and 20/1. Repeated values do no harm,
        // since they only make equal candidates.
        for (int wish : {wantedFps, 15, 30}) {
            Fraction rate{wish, 1};
            if (compareFractions(rate, low) < 0) {
                rate = low;
            }
            if (compareFractions(rate, high) > 0) {
                rate = high;
            }
            out.push_back(rate);
        }
    } else if (GST_VALUE_HOLDS_LIST(value)) {
        for (guint i = 0; i < gst_value_list_get_size(value); ++i) {
            collectRates(gst_value_list_get_value(value, i), wantedFps, out);
        }
    }
}

void collectFormats(const GValue* value, std::vector<QString>& out) {
    if (G_VALUE_HOLDS_STRING(value)) {
        const char* text = g_value_get_string(value);
        // ENCODED stands for data that is not plain pixels, so it can't serve as a raw format.
        if (text != nullptr && QLatin1String(text) != QLatin1String("ENCODED")) {
            out.push_back(QString::fromUtf8(text));
        }
    } else if (GST_VALUE_HOLDS_LIST(value)) {
        for (guint i = 0; i < gst_value_list_get_size(value); ++i) {
            collectFormats(gst_value_list_get_value(value, i), out);
        }
    }
}

bool isSystemMemory(const GstCapsFeatures* features) {
    // Structures tied to another kind of memory are passed over: capsString() writes no memory
    // feature, and caps without one mean system memory.
    return features == nullptr ||
           gst_caps_features_is_equal(features, GST_CAPS_FEATURES_MEMORY_SYSTEM_MEMORY) != FALSE;
}

void collectCandidates(const GstStructure* structure, int wantedFps, ModeSize atLeast,
                       std::vector<Candidate>& out) {
    const bool raw = gst_structure_has_name(structure, "video/x-raw") != FALSE;
    const bool jpeg = gst_structure_has_name(structure, "image/jpeg") != FALSE;
    if (!raw && !jpeg) {
        return;
    }
    std::vector<QString> formats;
    if (raw) {
        const GValue* format = gst_structure_get_value(structure, "format");
        // A raw mode can't be written without its format, so such a structure adds no candidates.
        if (format == nullptr) {
            return;
        }
        collectFormats(format, formats);
    } else {
        // JPEG has no raw format to choose. One empty entry makes the loop over formats run once,
        // and capsString() leaves it out.
        formats.emplace_back();
    }
    std::vector<int> widths;
    std::vector<int> heights;
    const GValue* width = gst_structure_get_value(structure, "width");
    const GValue* height = gst_structure_get_value(structure, "height");
    if (width == nullptr || height == nullptr) {
        return;
    }
    // These values matter only for ranges; fixed values and lists are taken as they are. Width and
    // height are collected separately and combined freely below, so a range can also give 320x480.
    // That is allowed by the caps, and costOf() ranks it behind the 4:3 sizes.
    collectInts(width, {320, 640, 160, atLeast.width}, widths);
    collectInts(height, {240, 480, 120, atLeast.height}, heights);
    std::vector<Fraction> rates;
    const GValue* rate = gst_structure_get_value(structure, "framerate");
    if (rate != nullptr) {
        collectRates(rate, wantedFps, rates);
    }
    for (const QString& format : formats) {
        for (int w : widths) {
            for (int h : heights) {
                if (w <= 0 || h <= 0) {
                    continue;
                }
                // No rate was collected, so the mode stays usable with its rate left open. This
                // differs from a structure whose rates are all 0/1: there the list isn't empty,
                // each rate fails the check below, and no candidate is added.
                if (rates.empty()) {
                    out.push_back({jpeg, format, w, h, false, {}});
                }
                for (Fraction r : rates) {
                    if (r.numerator > 0 && r.denominator > 0) {
                        out.push_back({jpeg, format, w, h, true, r});
                    }
                }
            }
        }
    }
}

// Lower is better, compared rank by rank.
auto costOf(const Candidate& c, int wantedFps, ModeSize atLeast) {
    // A mode without a rate is taken to run at exactly the wanted rate, so it counts as fast
    // enough and isn't put behind modes that state one.
    const double fps =
        c.hasRate ? static_cast<double>(c.rate.numerator) / c.rate.denominator : wantedFps;
    const bool fastEnough =
        compareFractions(c.hasRate ? c.rate : Fraction{wantedFps, 1}, Fraction{wantedFps, 1}) >= 0;
    // Up to 320x240, `atLeast` does not act as a hard minimum: sizes down to 160x120 are still big
    // enough. Once either side asks for more, both sides of the mode must reach it.
    const bool larger = atLeast.width > 320 || atLeast.height > 240;
    // With a target of 320, widths 160 and 480 are equally far off; the negated width in the tuple
    // then lets 480 win.
    const int target = std::max(320, atLeast.width);
    const bool bigEnough = larger ? c.width >= atLeast.width && c.height >= atLeast.height
                                  : c.width >= 160 && c.height >= 120;
    const bool notTooBig =
        c.width <= std::max(640, atLeast.width) && c.height <= std::max(480, atLeast.height);
    // 4:3 means width * 3 equals height * 4; a difference of up to one percent passes. 640x480
    // gives 0 and passes, while 640x360 gives 480 * 100 against 1920 and does not, which makes it
    // size class 1.
    const bool fourByThree = std::abs(c.width * 3 - c.height * 4) * 100 <= c.width * 3;
    int sizeClass = 3;
    if (bigEnough && notTooBig && fourByThree) {
        sizeClass = 0;
    } else if (bigEnough && notTooBig) {
        sizeClass = 1;
    } else if (bigEnough) {
        sizeClass = 2;
    }
    return std::make_tuple(
        // 1. Serves the preview rate at all.
        fastEnough ? 0 : 1,
        // 2. Size: 4:3 between 160x120 and 640x480 (or just the least
        // size asked for), then any shape in that range, then larger, then
        // smaller.
        sizeClass,
        // 3. Closest to 320 pixels wide (or the least width asked for),
        // then the wider of two equally close.
        std::abs(c.width - target), -c.width,
        // 4. Uncompressed before MJPEG: nothing to decode.
        c.jpeg ? 1 : 0,
        // 5. The lowest rate that is fast enough; among too slow ones, the fastest.
        fastEnough ? fps : -fps);
}

QString capsString(const Candidate& c) {
    QString caps = c.jpeg ? QStringLiteral("image/jpeg")
                          : QStringLiteral("video/x-raw,format=%1").arg(c.format);
    caps += QStringLiteral(",width=%1,height=%2").arg(c.width).arg(c.height);
    // Without a rate the string leaves the field out, so the camera's own rate can be negotiated.
    if (c.hasRate) {
        caps += QStringLiteral(",framerate=%1/%2").arg(c.rate.numerator).arg(c.rate.denominator);
    }
    return caps;
}

}  // namespace

std::optional<CameraMode> chooseCameraMode(const GstCaps* deviceCaps, int wantedFps,
                                           ModeSize atLeast) {
    if (deviceCaps == nullptr || gst_caps_is_any(deviceCaps) != FALSE) {
        return std::nullopt;
    }
    // A wanted rate of zero or less becomes 1, so the rates built from it are valid and positive.
    wantedFps = std::max(1, wantedFps);
    std::vector<Candidate> candidates;
    for (guint i = 0; i < gst_caps_get_size(deviceCaps); ++i) {
        if (isSystemMemory(gst_caps_get_features(deviceCaps, i))) {
            collectCandidates(gst_caps_get_structure(deviceCaps, i), wantedFps, atLeast,
                              candidates);
        }
    }
    if (candidates.empty()) {
        return std::nullopt;
    }
    // Say 10 frames a second are wanted and the camera offers raw 640x480 at 30, raw 320x240 at 30
    // and 15, and MJPEG 320x240 at 30. All are fast enough and in size class 0; the distance to
    // 320 rules out 640x480, the next rank MJPEG, and the lower rate picks raw 320x240 at 15. Of
    // equal candidates the first collected wins.
    const auto best =
        std::min_element(candidates.begin(), candidates.end(),
                         [wantedFps, atLeast](const Candidate& a, const Candidate& b) {
                             return costOf(a, wantedFps, atLeast) < costOf(b, wantedFps, atLeast);
                         });
    return CameraMode{capsString(*best), best->jpeg};
}

}  // namespace capture
