// Why a folder cannot be written in: a trial file written, synced and removed.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "common/write_failure.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace common {

namespace {

QString causeOf(int error) {
    switch (error) {
        case ENOSPC:
            return QStringLiteral("the disk that holds it is full: free some space and try again");
        case EDQUOT:
            return QStringLiteral("your disk quota is used up: free some space and try again");
        case EROFS:
            return QStringLiteral("it lies on a read-only file system");
        case EACCES:
        case EPERM:
            return QStringLiteral("its folder or the file is write-protected");
        default:
            return QString::fromLocal8Bit(std::strerror(error));
    }
}

}  // namespace

QString whyFolderIsNotWritable(const QString& folder) {
    QByteArray name = QFile::encodeName(folder) + "/.sitback-write-trial-XXXXXX";
    const int descriptor = ::mkostemp(name.data(), O_CLOEXEC);
    if (descriptor < 0) return causeOf(errno);
    // A few blocks' worth, synced: a full disk may take the write and only
    // refuse the blocks when they are written out.
    const std::vector<char> block(16384, '\n');
    int error = 0;
    if (::write(descriptor, block.data(), block.size()) != static_cast<ssize_t>(block.size())) {
        error = errno != 0 ? errno : ENOSPC;
    } else if (::fsync(descriptor) != 0) {
        error = errno;
    }
    ::close(descriptor);
    ::unlink(name.constData());
    return error == 0 ? QString() : causeOf(error);
}

}  // namespace common
