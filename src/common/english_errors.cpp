// The system's reasons for a failure in English, for standard error.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/english_errors.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace common {

// Gets failure reasons around the translated texts: by opening the file and naming errno with
// strerrordesc_np(), which does not translate, by a C locale for the calling thread, or by cutting
// up QLibrary's message.
QString englishReadError(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
        return {};
    }
    const int error = errno;
    const char* words = strerrordesc_np(error);
    return words ? QString::fromUtf8(words) : QStringLiteral("error %1").arg(error);
}

EnglishSystemMessages::EnglishSystemMessages() : english(newlocale(LC_ALL_MASK, "C", nullptr)) {
    if (english) previous = uselocale(english);
}

EnglishSystemMessages::~EnglishSystemMessages() {
    if (!english) return;
    // The thread has to leave the locale before it is freed.
    uselocale(previous);
    freelocale(english);
}

QString dynamicLinkerPart(const QString& libraryError, const QString& file) {
    const qsizetype at = libraryError.lastIndexOf(file);
    // A text that does not name the file is returned whole.
    return at >= 0 ? libraryError.mid(at) : libraryError;
}

}  // namespace common
