// The user's source text parsed alone into a bin, off the UI thread, a bin kept ready.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/source_description.h"

#include "capture/capture_log.h"
#include "capture/failure_words.h"
#include "capture/source_bytes.h"
#include "common/background.h"

#include <QElapsedTimer>

#include <condition_variable>
#include <mutex>
#include <utility>

namespace capture {

namespace {

// The elements directly inside `bin`; the bin owns them.
std::vector<GstElement*> elementsOf(GstBin* bin) {
    std::vector<GstElement*> elements;
    GstIterator* iterator = gst_bin_iterate_elements(bin);
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(iterator, &item) == GST_ITERATOR_OK) {
        // Resetting the value drops its reference, so these are borrowed pointers, valid only as
        // long as the bin keeps the elements.
        elements.push_back(static_cast<GstElement*>(g_value_get_object(&item)));
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(iterator);
    return elements;
}

// Asks the class's pad templates, not the element's pads: a "sometimes" pad does not exist yet on
// an element through which no data has flowed.
bool hasSometimesSourcePads(GstElement* element) {
    for (const GList* item =
             gst_element_class_get_pad_template_list(GST_ELEMENT_GET_CLASS(element));
         item != nullptr; item = item->next) {
        const auto* templ = static_cast<const GstPadTemplate*>(item->data);
        if (GST_PAD_TEMPLATE_DIRECTION(templ) == GST_PAD_SRC &&
            GST_PAD_TEMPLATE_PRESENCE(templ) == GST_PAD_SOMETIMES) {
            return true;
        }
    }
    return false;
}

// Splits "HEAD ! TAIL" at the last link outside quotes.
std::optional<std::pair<QByteArray, QByteArray>> splitLastLink(const QByteArray& text) {
    // Remembers the latest "!" seen outside quotes: "a ! b ! c" gives "a ! b" and "c". A backslash
    // skips the byte after it, so an escaped quote does not toggle `quoted` and an escaped "!" is
    // no link.
    bool quoted = false;
    qsizetype last = -1;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c == '\\') {
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == '!' && !quoted) {
            last = i;
        }
    }
    if (last < 0) {
        return std::nullopt;
    }
    return std::make_pair(text.left(last).trimmed(), text.mid(last + 1).trimmed());
}

// Video caps written where an element could stand: no factory of that
// name, and a caps string that parses.
gst::CapsPtr capsInsteadOfElement(const QByteArray& text) {
    // What stands before the first comma must be a bare media type: "video/x-raw,width=640" gives
    // "video/x-raw". A space left inside it means something other than plain caps, which is left
    // to the parser.
    const QByteArray firstWord = text.split(',').constFirst().trimmed();
    if (firstWord.contains(' ') ||
        !(firstWord.startsWith("video/") || firstWord.startsWith("image/"))) {
        return {};
    }
    gst::ObjectPtr<GstElementFactory> factory{gst_element_factory_find(firstWord.constData())};
    if (factory) {
        return {};
    }
    gst::CapsPtr caps{gst_caps_from_string(text.constData())};
    if (!caps || gst_caps_is_any(caps.get()) || gst_caps_is_empty(caps.get())) {
        return {};
    }
    return caps;
}

// The first source pad of the bin's elements that nothing links to.
gst::ObjectPtr<GstPad> freeSourcePad(GstBin* bin) {
    gst::ObjectPtr<GstPad> found;
    for (GstElement* element : elementsOf(bin)) {
        GstIterator* pads = gst_element_iterate_src_pads(element);
        GValue pad = G_VALUE_INIT;
        while (!found && gst_iterator_next(pads, &pad) == GST_ITERATOR_OK) {
            auto* candidate = static_cast<GstPad*>(g_value_get_object(&pad));
            if (!gst_pad_is_linked(candidate)) {
                // Takes a reference of its own, because the reset below drops the one held by the
                // value. With `found` set, both loops end, so later free pads are not looked at.
                found.reset(GST_PAD(gst_object_ref(candidate)));
            }
            g_value_reset(&pad);
        }
        g_value_unset(&pad);
        gst_iterator_free(pads);
        if (found) {
            break;
        }
    }
    return found;
}

// Writes `error` only when it returns nothing; on success the caller's value is left as it was.
std::optional<SourceBin> parseBin(const QByteArray& description, std::optional<Failure>* error) {
    const StandIns standIns = standInForBytes(description);
    const QByteArray& text = standIns.text;
    gst::ErrorSlot slot;
    SourceBin source;
    // Only a free source pad is ghosted, below: ghosting free sink pads too
    // would steal the ones that links made later ("demux ! queue") need.
    source.bin = gst::adoptFloating(gst_parse_bin_from_description_full(
        text.constData(), FALSE, nullptr, GST_PARSE_FLAG_FATAL_ERRORS, slot.out()));
    if (gst::ErrorPtr parseError = slot.take()) {
        *error = Failure{FailureKind::DescriptionRejected,
                         {},
                         QString::fromUtf8(parseError->message).simplified(),
                         {}};
        return std::nullopt;
    }
    if (!source.bin || !GST_IS_BIN(source.bin.get())) {
        *error = Failure{FailureKind::DescriptionUnparsed};
        return std::nullopt;
    }
    putBytesBack(GST_BIN(source.bin.get()), standIns);
    if (gst::ObjectPtr<GstPad> output = freeSourcePad(GST_BIN(source.bin.get()))) {
        GstPad* ghost = gst_ghost_pad_new("src", output.get());
        gst_element_add_pad(source.bin.get(), ghost);  // takes the floating reference
        return source;
    }
    // No pad is free now, but one may appear later. "filesrc ! decodebin" gets here and lists
    // decodebin; "videotestsrc ! fakesink" lists nothing and fails below.
    for (GstElement* element : elementsOf(GST_BIN(source.bin.get()))) {
        if (hasSometimesSourcePads(element)) {
            source.dynamic.push_back(element);
        }
    }
    if (source.dynamic.empty()) {
        *error = Failure{FailureKind::DescriptionNoOutput};
        return std::nullopt;
    }
    return source;
}

}  // namespace

std::optional<SourceBin> parseSourceBin(const QByteArray& description,
                                        std::optional<Failure>* error) {
    gst::ensureInitialized();
    QElapsedTimer clock;
    clock.start();
    qCDebug(lcCapture) << "parsing the source description," << description.size() << "bytes";
    // Caps at the very end are parsed apart: the parser would take them for
    // an element it does not know.
    QByteArray head = description;
    gst::CapsPtr trailingCaps;
    // "videotestsrc ! video/x-raw,width=640" becomes the head "videotestsrc" and the caps. When
    // the last part is not caps, or nothing stands before the link, the whole description goes to
    // the parser.
    if (const auto parts = splitLastLink(description); parts && !parts->first.isEmpty()) {
        if (gst::CapsPtr caps = capsInsteadOfElement(parts->second)) {
            head = parts->first;
            trailingCaps = std::move(caps);
        }
    }
    std::optional<SourceBin> source = parseBin(head, error);
    if (source) {
        source->trailingCaps = std::move(trailingCaps);
    }
    qCDebug(lcCapture) << "source description parsed in" << clock.elapsed() << "ms";
    return source;
}

// The state shared by all copies of a description, guarded by `mutex`. Whoever starts a parse
// first sets `parsing` under the lock, so at most one runs at a time, and only while both `bin`
// and `problem` are empty. The two are therefore never both set, and a `problem`, once set, stays.
struct SourceDescription::Kept {
    std::mutex mutex;
    std::condition_variable parsed;
    std::optional<SourceBin> bin;  // ready for the next take
    bool parsing = false;
    std::optional<Failure> problem;  // it does not parse: why
    int parses = 0;
    int takesThatWaited = 0;
};

// The caller must have set `parsing` and must not hold the mutex, which is locked here. The slow
// parse runs before the lock is taken, so parseProblem() and parseCount() are not held up by it.
void SourceDescription::parseInto(Kept& kept, const QByteArray& text) {
    std::optional<Failure> error;
    std::optional<SourceBin> bin = parseSourceBin(text, &error);
    const std::lock_guard<std::mutex> lock(kept.mutex);
    ++kept.parses;
    kept.parsing = false;
    if (bin) {
        kept.bin = std::move(bin);
    } else {
        kept.problem = error;
    }
    // Wakes all waiters, since several check() and take() calls may be waiting for this one parse.
    kept.parsed.notify_all();
}

SourceDescription::SourceDescription(const QString& typed)
    : text(typed.toLocal8Bit().trimmed()), kept(std::make_shared<Kept>()) {}

SourceDescription SourceDescription::fromBytes(const QByteArray& bytes) {
    SourceDescription description;
    description.text = bytes.trimmed();
    // The default constructor leaves `kept` null, so it has to be made here before check() or
    // take() can use it.
    description.kept = std::make_shared<Kept>();
    return description;
}

QString SourceDescription::readable() const { return QString::fromLocal8Bit(text); }

QString SourceDescription::check() const {
    // Also keeps a default-constructed description, whose `kept` is null, from reaching the lock
    // below.
    if (text.isEmpty()) {
        return inEnglish(Failure{FailureKind::DescriptionEmpty});
    }
    std::unique_lock<std::mutex> lock(kept->mutex);
    if (!kept->bin && !kept->parsing && !kept->problem) {
        kept->parsing = true;
        // parseInto() locks the same mutex, so holding it across the call would deadlock.
        lock.unlock();
        parseInto(*kept, text);
        lock.lock();
    }
    kept->parsed.wait(lock, [this] { return !kept->parsing; });
    return kept->problem ? inEnglish(*kept->problem) : QString();
}

std::optional<SourceBin> SourceDescription::take(std::optional<Failure>* error) const {
    if (text.isEmpty()) {
        *error = Failure{FailureKind::DescriptionEmpty};
        return std::nullopt;
    }
    std::optional<SourceBin> bin;
    {
        std::unique_lock<std::mutex> lock(kept->mutex);
        if (!kept->bin && !kept->problem) {
            // Counted once per take, outside the loop. A first take with nothing parsed adds 1
            // here, makes one parse itself and then starts a second through parseAhead().
            ++kept->takesThatWaited;
            qCDebug(lcCapture) << "no parsed source description ready: the connect waits for "
                                  "its parse";
        }
        // Each turn looks at the state anew. After a wake-up another take may already have the
        // bin; this one then parses or waits again.
        for (;;) {
            if (kept->problem) {
                *error = kept->problem;
                return std::nullopt;
            }
            if (kept->bin) {
                // The exchange leaves `kept->bin` without a value. A plain move would leave it
                // holding a moved-from bin, which the next take would accept as ready.
                bin = std::exchange(kept->bin, std::nullopt);
                break;
            }
            if (!kept->parsing) {
                kept->parsing = true;
                lock.unlock();
                parseInto(*kept, text);
                lock.lock();
                continue;
            }
            kept->parsed.wait(lock);
        }
    }
    // Called after the block has released the lock, because parseAhead() takes the same mutex.
    parseAhead();
    return bin;
}

void SourceDescription::parseAhead() const {
    {
        const std::lock_guard<std::mutex> lock(kept->mutex);
        if (kept->bin || kept->parsing || kept->problem) return;
        // Set under the same lock as the test above, so two callers cannot both start a parse.
        kept->parsing = true;
    }
    // The thread gets its own share of `kept` and a copy of the text, not `this`, so the
    // description may be destroyed while the parse runs.
    common::runDetached([shared = kept, bytes = text] { parseInto(*shared, bytes); });
}

QString SourceDescription::parseProblem() const {
    if (!kept) return {};
    const std::lock_guard<std::mutex> lock(kept->mutex);
    return kept->problem ? inEnglish(*kept->problem) : QString();
}

SourceDescription::ParseCount SourceDescription::parseCount() const {
    // A default-constructed description has no shared state; its counts are zero and no bin is
    // ready.
    if (!kept) return {};
    const std::lock_guard<std::mutex> lock(kept->mutex);
    return {kept->parses, kept->takesThatWaited, kept->bin.has_value()};
}

}  // namespace capture
