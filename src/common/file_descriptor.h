#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// An owned file descriptor: closed when its owner goes, moved, never copied.

#include <unistd.h>

#include <utility>

namespace common {

class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int descriptor) : descriptor(descriptor) {}
    ~FileDescriptor() { reset(); }

    FileDescriptor(FileDescriptor&& other) noexcept : descriptor(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    bool isOpen() const { return descriptor >= 0; }
    int get() const { return descriptor; }

    // Gives the descriptor up without closing it.
    int release() { return std::exchange(descriptor, -1); }

    // Closes what is held and holds `replacement` instead.
    void reset(int replacement = -1) {
        if (descriptor >= 0) ::close(descriptor);
        descriptor = replacement;
    }

private:
    int descriptor = -1;
};

}  // namespace common
