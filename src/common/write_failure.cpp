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

WriteFailure causeOf(int error) {
    switch (error) {
        case ENOSPC:
            return {WriteCause::DiskFull, {}};
        case EDQUOT:
            return {WriteCause::QuotaUsed, {}};
        case EROFS:
            return {WriteCause::ReadOnly, {}};
        case EACCES:
        case EPERM:
            return {WriteCause::WriteProtected, {}};
        default:
            return {WriteCause::Other, QString::fromLocal8Bit(std::strerror(error))};
    }
}

}  // namespace

std::optional<WriteFailure> whyFolderIsNotWritable(const QString& folder) {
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
    if (error == 0) return std::nullopt;
    return causeOf(error);
}

}  // namespace common
