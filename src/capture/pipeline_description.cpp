/*
 * Turns a camera's caps and the wanted output into gst-launch pipeline text, and GStreamer errors
 * into one-line reasons. For a camera, the caps are expanded into fixed modes, the cheapest by
 * costOf() becomes a caps string, and cameraPipeline() joins it with a rate stage and the output
 * stages. sourcePipeline() puts those two stages behind a source given as text, and
 * checkSourceDescription() parses that result without running it. Nothing is kept between calls,
 * and only checkSourceDescription() initialises GStreamer.
 */
#include "pipeline_description.h"

#include "gst_handles.h"

#include <algorithm>
#include <cstdlib>
#include <initializer_list>
#include <tuple>
#include <vector>

namespace capture {

namespace {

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
    // False when the caps gave no usable framerate field; `rate` is then the 0/1 default and must
    // not be taken for a real rate.
    bool hasRate = false;
    Fraction rate;
};

// The values an integer field allows, with ranges represented by the
// preferred values clamped into them.
void collectInts(const GValue* value, std::initializer_list<int> preferred, std::vector<int>& out) {
    // Values of other types add nothing, so `out` may stay empty and the structure then yields no
    // candidate.
    if (G_VALUE_HOLDS_INT(value)) {
        out.push_back(g_value_get_int(value));
    } else if (GST_VALUE_HOLDS_INT_RANGE(value)) {
        const int low = gst_value_get_int_range_min(value);
        const int high = gst_value_get_int_range_max(value);
        const int step = std::max(1, gst_value_get_int_range_step(value));
        // Each wish gives one value, so a narrow range yields duplicates: 100 to 200 turns 320,
        // 640, 160 into 200, 200, 160. They do no harm, as equal candidates cost the same.
        for (int wish : preferred) {
            int clamped = std::clamp(wish, low, high);
            // Rounds down to a value the range's step allows, counted from `low`: with low 50 and
            // step 16, a wish of 320 becomes 50 + 270 / 16 * 16 = 306.
            clamped = low + (clamped - low) / step * step;
            out.push_back(clamped);
        }
    } else if (GST_VALUE_HOLDS_LIST(value)) {
        for (guint i = 0; i < gst_value_list_get_size(value); ++i) {
            // List entries may themselves be ranges or lists, hence the recursion.
            collectInts(gst_value_list_get_value(value, i), preferred, out);
        }
    }
}

int compareFractions(Fraction a, Fraction b) {
    // Compares by value, not by field, so 30/1 and 60/2 are equal.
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
        // The wanted rate comes first, with 15 and 30 as fallbacks, each pulled to the nearer end
        // of the range when outside it. For 5/1 to 20/1 and a wanted 10 this gives 10, 15 and 20.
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
        // "ENCODED" names no pixel layout, so it cannot stand as the format of a raw mode.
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
    // Modes in other kinds of memory are left out because capsString() writes no caps features,
    // and caps without features mean system memory.
    return features == nullptr ||
           gst_caps_features_is_equal(features, GST_CAPS_FEATURES_MEMORY_SYSTEM_MEMORY) != FALSE;
}

void collectCandidates(const GstStructure* structure, int wantedFps, std::vector<Candidate>& out) {
    const bool raw = gst_structure_has_name(structure, "video/x-raw") != FALSE;
    const bool jpeg = gst_structure_has_name(structure, "image/jpeg") != FALSE;
    // Other media types, H.264 for instance, give no candidates. A camera offering nothing else
    // ends up without a mode, and cameraPipeline() then leaves the decoding to decodebin.
    if (!raw && !jpeg) {
        return;
    }
    std::vector<QString> formats;
    if (raw) {
        const GValue* format = gst_structure_get_value(structure, "format");
        if (format == nullptr) {
            return;
        }
        collectFormats(format, formats);
    } else {
        // JPEG caps need no pixel format; one empty entry makes the loop over formats below run
        // once.
        formats.emplace_back();
    }
    std::vector<int> widths;
    std::vector<int> heights;
    const GValue* width = gst_structure_get_value(structure, "width");
    const GValue* height = gst_structure_get_value(structure, "height");
    if (width == nullptr || height == nullptr) {
        return;
    }
    // The wishes pair up as 320 x 240, 640 x 480 and 160 x 120, but every width is combined with
    // every height, since the fields of one structure vary independently. Two ranges give nine
    // sizes, and costOf() sorts out the odd shapes.
    collectInts(width, {320, 640, 160}, widths);
    collectInts(height, {240, 480, 120}, heights);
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
                // Without a rate in the caps the mode still counts, and its caps string then
                // leaves the rate open.
                if (rates.empty()) {
                    out.push_back({jpeg, format, w, h, false, {}});
                }
                for (Fraction r : rates) {
                    // A rate of 0/1 means a variable rate in GStreamer and is no rate to ask for.
                    // The check also keeps a zero denominator out of the division in costOf(). If
                    // all listed rates fail it, this size gives no candidate.
                    if (r.numerator > 0 && r.denominator > 0) {
                        out.push_back({jpeg, format, w, h, true, r});
                    }
                }
            }
        }
    }
}

// Lower is better, compared field by field.
auto costOf(const Candidate& c, int wantedFps) {
    // An unknown rate is taken to be the wanted one, so such a mode passes as fast enough.
    const double fps =
        c.hasRate ? static_cast<double>(c.rate.numerator) / c.rate.denominator : wantedFps;
    const bool fastEnough =
        compareFractions(c.hasRate ? c.rate : Fraction{wantedFps, 1}, Fraction{wantedFps, 1}) >= 0;
    const bool bigEnough = c.width >= 160 && c.height >= 120;
    const bool notTooBig = c.width <= 640 && c.height <= 480;
    // 4:3 within one percent, in whole numbers: 320 x 240 differs by 0 and passes; 352 x 288 gives
    // |1056 - 1152| * 100 = 9600, more than 1056, and fails.
    const bool fourByThree = std::abs(c.width * 3 - c.height * 4) * 100 <= c.width * 3;
    int sizeClass = 3;
    if (bigEnough && notTooBig && fourByThree) {
        sizeClass = 0;
    } else if (bigEnough && notTooBig) {
        sizeClass = 1;
    } else if (bigEnough) {
        sizeClass = 2;
    }
    // Speed outweighs size: for a wanted 15, 1280 x 720 at 15 beats 320 x 240 at 10. Then come the
    // size class, the distance from a width of 320, the larger width on a tie (400 before 240),
    // and raw before JPEG. The last field picks the lowest rate that is enough, or the highest
    // when none is.
    return std::make_tuple(fastEnough ? 0 : 1, sizeClass, std::abs(c.width - 320), -c.width,
                           c.jpeg ? 1 : 0, fastEnough ? fps : -fps);
}

QString capsString(const Candidate& c) {
    QString caps = c.jpeg ? QStringLiteral("image/jpeg")
                          : QStringLiteral("video/x-raw,format=%1").arg(c.format);
    caps += QStringLiteral(",width=%1,height=%2").arg(c.width).arg(c.height);
    if (c.hasRate) {
        caps += QStringLiteral(",framerate=%1/%2").arg(c.rate.numerator).arg(c.rate.denominator);
    }
    return caps;
}

QString rateStage(const OutputShape& shape) {
    // Only drops frames, never repeats them. A limit of zero or less is raised to 1.
    return QStringLiteral("videorate name=%1 drop-only=true max-rate=%2")
        .arg(QLatin1String(kRateElement))
        .arg(std::max(1, shape.maxFps));
}

QString outputStages(const OutputShape& shape, bool sync) {
    // The appsink holds one frame and replaces it with a newer one, so a slow reader gets the
    // latest picture and no backlog. Without borders a differing aspect ratio adds no black bars.
    // The four values go into one arg() call, so a percent sign inside one is not read as another
    // placeholder.
    return QStringLiteral(
               "videoscale add-borders=false ! videoconvert ! capsfilter name=%1 caps=%2 ! "
               "appsink name=%3 max-buffers=1 drop=true enable-last-sample=false sync=%4")
        .arg(QLatin1String(kShapeElement), quotedForLaunch(outputCaps(shape)),
             QLatin1String(kSinkElement), sync ? QStringLiteral("true") : QStringLiteral("false"));
}

}  // namespace

std::optional<CameraMode> chooseCameraMode(const GstCaps* deviceCaps, int wantedFps) {
    // ANY caps hold no structures to choose from; the empty result tells cameraPipeline() to let
    // the camera decide.
    if (deviceCaps == nullptr || gst_caps_is_any(deviceCaps) != FALSE) {
        return std::nullopt;
    }
    // Keeps the wanted rate a positive fraction for the comparisons below.
    wantedFps = std::max(1, wantedFps);
    std::vector<Candidate> candidates;
    for (guint i = 0; i < gst_caps_get_size(deviceCaps); ++i) {
        if (isSystemMemory(gst_caps_get_features(deviceCaps, i))) {
            collectCandidates(gst_caps_get_structure(deviceCaps, i), wantedFps, candidates);
        }
    }
    if (candidates.empty()) {
        return std::nullopt;
    }
    // Of equally cheap candidates the first is kept, so the order of the camera's caps decides,
    // for example between two raw formats of the same size and rate.
    const auto best = std::min_element(candidates.begin(), candidates.end(),
                                       [wantedFps](const Candidate& a, const Candidate& b) {
                                           return costOf(a, wantedFps) < costOf(b, wantedFps);
                                       });
    return CameraMode{capsString(*best), best->jpeg};
}

QString outputCaps(const OutputShape& shape) {
    // Without scaling only the pixel format is fixed, and frames keep their size.
    if (!shape.scaled) {
        return QStringLiteral("video/x-raw,format=BGR");
    }
    return QStringLiteral("video/x-raw,format=BGR,width=%1,height=%2")
        .arg(std::max(1, shape.width))
        .arg(std::max(1, shape.height));
}

int maxFpsForInterval(int milliseconds) {
    if (milliseconds <= 0) {
        return 1000;
    }
    // Whole frames a second, rounded down but at least 1: 66 ms gives 15, and 2000 ms gives 1
    // instead of 0.
    return std::max(1, 1000 / milliseconds);
}

QString cameraPipeline(const QString& devicePath, const std::optional<CameraMode>& mode,
                       const OutputShape& shape) {
    const QString source = QStringLiteral("v4l2src device=%1").arg(quotedForLaunch(devicePath));
    QString middle;
    if (!mode) {
        // Whatever the camera picks (raw or MJPEG, which videorate both
        // takes): drop surplus frames, then decode what is left if need be.
        middle = rateStage(shape) + QStringLiteral(" ! decodebin");
    } else if (mode->jpeg) {
        // Drop surplus JPEG frames before they are decoded.
        middle = QStringLiteral("capsfilter caps=") + quotedForLaunch(mode->caps) +
                 QStringLiteral(" ! ") + rateStage(shape) + QStringLiteral(" ! jpegdec");
    } else {
        // Raw frames need no decoder, so the rate stage leads straight to the output stages.
        middle = QStringLiteral("capsfilter caps=") + quotedForLaunch(mode->caps) +
                 QStringLiteral(" ! ") + rateStage(shape);
    }
    // No sync for a camera: its frames are handed over as they arrive instead of waiting for their
    // time on the clock.
    return source + QStringLiteral(" ! ") + middle + QStringLiteral(" ! ") +
           outputStages(shape, false);
}

QString sourcePipeline(const QString& sourceDescription, const OutputShape& shape) {
    // Sync on the clock: a non-live source (a still, a file) is then paced
    // by its timestamps instead of running as fast as it can.
    return sourceDescription + QStringLiteral(" ! decodebin ! ") + rateStage(shape) +
           QStringLiteral(" ! ") + outputStages(shape, true);
}

QString checkSourceDescription(const QString& sourceDescription) {
    if (sourceDescription.trimmed().isEmpty()) {
        return QStringLiteral("the source description is empty");
    }
    // Has to come before the parser, which looks up elements by name.
    gst::ensureInitialized();
    gst::ErrorSlot error;
    // Checks the description inside the whole pipeline, so an element that cannot be linked to the
    // decoding stage shows up too. The pipeline is never started, so faults that appear only when
    // running, such as a file that does not exist, are not found here.
    const QByteArray launch = sourcePipeline(sourceDescription, OutputShape{}).toUtf8();
    gst::ElementPtr pipeline = gst::adoptFloating(gst_parse_launch_full(
        launch.constData(), nullptr, GST_PARSE_FLAG_FATAL_ERRORS, error.out()));
    // The parser's own text says more than the general line below, so it is looked at first;
    // simplified() brings it onto one line.
    if (gst::ErrorPtr failure = error.take()) {
        return QString::fromUtf8(failure->message).simplified();
    }
    if (!pipeline) {
        return QStringLiteral("the source description could not be parsed");
    }
    return {};
}

QString describeError(GQuark domain, int code, const QString& message, GstFlowReturn flowReturn) {
    const QString text = message.simplified();
    auto reason = [&text](const char* what) {
        return text.isEmpty() ? QString::fromUtf8(what)
                              : QString::fromUtf8(what) + QStringLiteral(": ") + text;
    };
    // Must come before the domain checks: a stream error caused by failed negotiation would
    // otherwise read "the video stream failed".
    if (isNegotiationError(domain, code, flowReturn)) {
        return reason("the video format could not be negotiated");
    }
    // The domains are quarks looked up at run time, so they cannot be case labels.
    if (domain == GST_RESOURCE_ERROR) {
        switch (code) {
            case GST_RESOURCE_ERROR_NOT_FOUND:
                return reason("not found");
            case GST_RESOURCE_ERROR_BUSY:
                return reason("busy, another program may be using it");
            case GST_RESOURCE_ERROR_NOT_AUTHORIZED:
                return reason("permission denied");
            case GST_RESOURCE_ERROR_OPEN_READ:
            case GST_RESOURCE_ERROR_OPEN_WRITE:
            case GST_RESOURCE_ERROR_OPEN_READ_WRITE:
                return reason("cannot be opened");
            case GST_RESOURCE_ERROR_READ:
                return reason("reading failed, the device may have been unplugged");
            default:
                return reason("device error");
        }
    }
    if (domain == GST_STREAM_ERROR) {
        switch (code) {
            case GST_STREAM_ERROR_CODEC_NOT_FOUND:
            case GST_STREAM_ERROR_TYPE_NOT_FOUND:
            case GST_STREAM_ERROR_DECODE:
            case GST_STREAM_ERROR_DEMUX:
                return reason("the video cannot be decoded");
            default:
                break;
        }
        // Reached only for codes not handled above. A general stream error with this flow return
        // means that no pad took the data, as when a source delivers only sound.
        if (flowReturn == GST_FLOW_NOT_LINKED) {
            return reason("the source produces no video");
        }
        return reason("the video stream failed");
    }
    if (domain == GST_CORE_ERROR && code == GST_CORE_ERROR_MISSING_PLUGIN) {
        return reason("a GStreamer plugin is missing");
    }
    return reason("video error");
}

bool isNegotiationError(GQuark domain, int code, GstFlowReturn flowReturn) {
    // The flow return counts whatever the domain, since a source often reports failed negotiation
    // only as a general stream error with this value in its details.
    if (flowReturn == GST_FLOW_NOT_NEGOTIATED) {
        return true;
    }
    if (domain == GST_CORE_ERROR) {
        return code == GST_CORE_ERROR_NEGOTIATION || code == GST_CORE_ERROR_CAPS;
    }
    if (domain == GST_STREAM_ERROR) {
        return code == GST_STREAM_ERROR_FORMAT || code == GST_STREAM_ERROR_WRONG_TYPE;
    }
    return false;
}

PipelineFailure failureFromErrorMessage(GstMessage* errorMessage) {
    // Guards the parse calls below, which accept error messages only.
    if (errorMessage == nullptr || GST_MESSAGE_TYPE(errorMessage) != GST_MESSAGE_ERROR) {
        return {QStringLiteral("video error"), false};
    }
    gst::ErrorSlot slot;
    gst_message_parse_error(errorMessage, slot.out(), nullptr);
    const gst::ErrorPtr error = slot.take();
    if (!error) {
        return {QStringLiteral("video error"), false};
    }
    // Data-flow errors carry the flow return that stopped the stream.
    GstFlowReturn flow = GST_FLOW_OK;
    // Belongs to the message and is not freed here, unlike the GError, which the slot owns.
    const GstStructure* details = nullptr;
    gst_message_parse_error_details(errorMessage, &details);
    gint flowValue = 0;
    // Without this field `flow` stays GST_FLOW_OK, and the error's domain and code alone decide.
    if (details != nullptr && gst_structure_get_int(details, "flow-return", &flowValue) != FALSE) {
        flow = static_cast<GstFlowReturn>(flowValue);
    }
    // Text and flag are worked out from the same three values, so they agree on whether
    // negotiation failed.
    return {describeError(error->domain, error->code, QString::fromUtf8(error->message), flow),
            isNegotiationError(error->domain, error->code, flow)};
}

QString quotedForLaunch(const QString& value) {
    QString escaped = value;
    // Backslashes go first: a"b becomes a\"b. The other way round, the backslash just added for
    // the quote would itself be doubled, and the quote would end the string early.
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

}  // namespace capture
