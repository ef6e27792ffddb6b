#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// A hand-over between two threads through a library that a ThreadSanitizer
// build does not instrument (GLib's thread pool and GStreamer's bus lock
// with futexes of their own), shown to ThreadSanitizer: the giving thread
// marks what it hands over just before it lets go of it, the taking thread
// marks it as taken before it reads it, and ThreadSanitizer orders
// everything done before the one with everything done after the other.
// Elsewhere both are nothing.
//
//   common::markHandedOver(task);  g_thread_pool_push(pool, task, nullptr);
//   // on the pool's thread:
//   common::markTakenOver(task);   ... task->target ...

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace common {

// True in a ThreadSanitizer build.
#if defined(__SANITIZE_THREAD__)
inline constexpr bool kHandoversMarked = true;
#else
inline constexpr bool kHandoversMarked = false;
#endif

inline void markHandedOver([[maybe_unused]] const void* what) {
#if defined(__SANITIZE_THREAD__)
    __tsan_release(const_cast<void*>(what));
#endif
}

inline void markTakenOver([[maybe_unused]] const void* what) {
#if defined(__SANITIZE_THREAD__)
    __tsan_acquire(const_cast<void*>(what));
#endif
}

}  // namespace common
