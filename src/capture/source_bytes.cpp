// A source description's values that are not UTF-8: stand-ins for the
// parser, their bytes put back into the parsed elements.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "capture/source_bytes.h"

#include "capture/gst_handles.h"

#include <algorithm>

namespace capture {

namespace {

bool isUtf8(const QByteArray& bytes) {
    return g_utf8_validate(bytes.constData(), bytes.size(), nullptr) != FALSE;
}

bool isNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == ':';
}

// The value as the parser reads it: without its quotes, each backslash
// taking the next byte as it is.
QByteArray unescaped(QByteArray value) {
    if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"')) {
        value = value.mid(1, value.size() - 2);
    }
    QByteArray bytes;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value.at(i) == '\\' && i + 1 < value.size()) ++i;
        bytes += value.at(i);
    }
    return bytes;
}

}  // namespace

StandIns standInForBytes(const QByteArray& description) {
    StandIns result;
    if (isUtf8(description)) {
        result.text = description;
        return result;
    }
    qsizetype copied = 0;
    for (qsizetype i = 1; i < description.size(); ++i) {
        if (description.at(i) != '=' || !isNameCharacter(description.at(i - 1))) continue;
        // The value: quoted up to its closing quote, else up to a space or
        // a link.
        qsizetype start = i + 1;
        while (start < description.size() && description.at(start) == ' ') ++start;
        qsizetype end = start;
        const bool quoted = end < description.size() && description.at(end) == '"';
        for (end += quoted ? 1 : 0; end < description.size(); ++end) {
            const char c = description.at(end);
            if (c == '\\') {
                ++end;
            } else if (quoted ? c == '"' : (c == ' ' || c == '!')) {
                end += quoted ? 1 : 0;
                break;
            }
        }
        end = std::min(end, description.size());
        const QByteArray value = description.mid(start, end - start);
        if (!isUtf8(value)) {
            const QByteArray standIn = "sitback-bytes-" + QByteArray::number(result.values.size());
            result.text += description.mid(copied, start - copied) + standIn;
            result.values.emplace_back(standIn, unescaped(value));
            copied = end;
        }
        i = end;
    }
    result.text += description.mid(copied);
    return result;
}

// Sets each string property of the bin's elements that holds a stand-in to
// the bytes it stands for.
void putBytesBack(GstBin* bin, const StandIns& standIns) {
    if (standIns.values.empty()) return;
    GstIterator* iterator = gst_bin_iterate_recurse(bin);
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(iterator, &item) == GST_ITERATOR_OK) {
        GObject* element = G_OBJECT(g_value_get_object(&item));
        guint count = 0;
        GParamSpec** properties =
            g_object_class_list_properties(G_OBJECT_GET_CLASS(element), &count);
        for (guint k = 0; k < count; ++k) {
            const GParamSpec* property = properties[k];
            if (property->value_type != G_TYPE_STRING ||
                (property->flags & G_PARAM_READWRITE) != G_PARAM_READWRITE) {
                continue;
            }
            gchar* raw = nullptr;
            g_object_get(element, property->name, &raw, nullptr);
            const gst::CharPtr current{raw};
            for (const auto& [standIn, bytes] : standIns.values) {
                if (current && standIn == current.get()) {
                    g_object_set(element, property->name, bytes.constData(), nullptr);
                }
            }
        }
        g_free(properties);
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(iterator);
}

}  // namespace capture
