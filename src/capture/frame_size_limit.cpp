#include "capture/frame_size_limit.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace capture {

namespace {

QString megabytes(std::int64_t bytes) {
    return QString::number((bytes + (1 << 20) - 1) >> 20) + QStringLiteral(" MB");
}

// The address space this process uses now, from /proc/self/statm.
std::optional<std::int64_t> addressSpaceUsed() {
    std::FILE* file = std::fopen("/proc/self/statm", "re");
    if (file == nullptr) {
        return std::nullopt;
    }
    unsigned long long pages = 0;
    const bool read = std::fscanf(file, "%llu", &pages) == 1;
    std::fclose(file);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (!read || pageSize <= 0) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(pages) * pageSize;
}

}  // namespace

QString frameSizeProblem(std::int64_t width, std::int64_t height, std::int64_t frameBytes,
                         std::optional<std::int64_t> addressSpaceLeft) {
    const QString size = QStringLiteral("%1 x %2").arg(width).arg(height);
    if (width * height > kMaxFramePixels) {
        return QStringLiteral(
                   "the pictures are too large: %1 pixels, more than the %2 megapixels taken")
            .arg(size)
            .arg(kMaxFramePixels / 1'000'000);
    }
    if (addressSpaceLeft && frameBytes * kFrameBuffersAtOnce > *addressSpaceLeft) {
        return QStringLiteral(
                   "the pictures are too large for the memory limit: %1 pixels need %2, and the "
                   "limit (ulimit -v) leaves %3")
            .arg(size, megabytes(frameBytes * kFrameBuffersAtOnce),
                 megabytes(std::max<std::int64_t>(0, *addressSpaceLeft)));
    }
    return {};
}

std::optional<std::int64_t> addressSpaceLeft() {
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return std::nullopt;
    }
    const std::optional<std::int64_t> used = addressSpaceUsed();
    if (!used) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(limit.rlim_cur) - *used;
}

}  // namespace capture
