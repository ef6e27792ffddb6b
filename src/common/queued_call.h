#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// A queued call to an object on another thread, the hand-over shown to
// ThreadSanitizer. Qt's event queue orders what one thread did before it
// posted a call with what the call does on the receiver's thread, but it
// does so with locks inside QtCore, which a ThreadSanitizer build does not
// instrument: every hand-over through it alone looks like a race. In such
// a build the post is made under a lock that the call takes before it
// runs, which orders the two where ThreadSanitizer sees it. Elsewhere it is
// QMetaObject::invokeMethod, queued.
//
//   common::queueCall(writer, [writer, rows] { writer->write(rows); });

#include <QMetaObject>
#include <QObject>

#include <utility>

#if defined(__SANITIZE_THREAD__)
#include <mutex>
#endif

namespace common {

#if defined(__SANITIZE_THREAD__)
inline std::mutex& queuedCallLock() {
    static std::mutex lock;
    return lock;
}
#endif

template <typename Call>
void queueCall(QObject* receiver, Call call) {
#if defined(__SANITIZE_THREAD__)
    // The call cannot run before the post is made and the lock let go;
    // taking the lock first, it sees everything done before that.
    const std::lock_guard posting(queuedCallLock());
    QMetaObject::invokeMethod(
        receiver,
        [call = std::move(call)]() mutable {
            { const std::lock_guard seen(queuedCallLock()); }
            call();
        },
        Qt::QueuedConnection);
#else
    QMetaObject::invokeMethod(receiver, std::move(call), Qt::QueuedConnection);
#endif
}

}  // namespace common
