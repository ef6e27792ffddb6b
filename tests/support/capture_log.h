#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// The capture layer's debug lines (category sitback.capture), recorded
// from every thread while a CaptureLog lives, for tests that wait on what
// the layer tells rather than on a guess of time.

#include <QLoggingCategory>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QTest>

#include <algorithm>

class CaptureLog {
public:
    CaptureLog() {
        instance() = this;
        QLoggingCategory::setFilterRules(QStringLiteral("sitback.capture.debug=true"));
        previous() = qInstallMessageHandler(&record);
    }
    ~CaptureLog() {
        qInstallMessageHandler(previous());
        QLoggingCategory::setFilterRules(QString());
        instance() = nullptr;
    }
    CaptureLog(const CaptureLog&) = delete;
    CaptureLog& operator=(const CaptureLog&) = delete;

    // Lines so far that contain `part`.
    int count(const QString& part) const {
        const QMutexLocker locker(&mutex);
        return static_cast<int>(std::count_if(
            lines.begin(), lines.end(), [&](const QString& line) { return line.contains(part); }));
    }

    // Waits until `atLeast` lines contain `part`; a minute bounds a hang.
    bool waitFor(const QString& part, int atLeast = 1) const {
        return QTest::qWaitFor([&] { return count(part) >= atLeast; }, 60000);
    }

private:
    static CaptureLog*& instance() {
        static CaptureLog* log = nullptr;
        return log;
    }
    static QtMessageHandler& previous() {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    static void record(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (CaptureLog* log = instance();
            log && qstrcmp(context.category, "sitback.capture") == 0) {
            const QMutexLocker locker(&log->mutex);
            log->lines.append(message);
        }
        if (previous()) previous()(type, context, message);
    }

    mutable QMutex mutex;
    QStringList lines;
};
