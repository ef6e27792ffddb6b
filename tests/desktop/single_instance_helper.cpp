// Stands in for the program at start in the single-instance test.
//
//   single_instance_helper KEY [hidden|minimized|frozen|fdlimit] [TIMEOUT_MS]
//   single_instance_helper --squat NAME
//
// Claims the session KEY and prints one line: "first", "activated" (the
// running one showed its window; "activated ANSWER" for any other answer)
// or "no-answer"; the last two then exit 0, as the program does. The first
// instance keeps running with a window (hidden or minimised) and prints
// "activation visible=V minimized=M" each time a later start asks it to
// show itself. "frozen": the first instance never runs its event loop.
// "fdlimit": the first instance uses up its file descriptors and prints
// "full", then "attempt" each time it fails to accept a client for want of
// one; "release" on standard input gives them back, and it prints
// "released attempts=N elapsed=MS": how often it tried meanwhile, and over
// how long. The first instance that cannot have single instance prints
// "problem: WHY" before "first". "--squat": holds NAME in the abstract
// socket namespace, listening, prints "squatting" and waits to be killed.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <QWidget>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <vector>

#include "common/file_descriptor.h"
#include "desktop/bring_to_front.h"
#include "desktop/single_instance.h"

namespace {

// The first instance's out-of-descriptors accept attempts, as it logs them.
int attempts = 0;
QElapsedTimer sinceFirstAttempt;

void countAttempts(QtMsgType, const QMessageLogContext&, const QString& message) {
    if (message.contains(QLatin1String("out of file descriptors"))) {
        if (attempts++ == 0) sinceFirstAttempt.start();
        std::puts("attempt");
        std::fflush(stdout);
    }
}

// Opens files until the process may open no more, under a small limit.
std::vector<common::FileDescriptor> useUpDescriptors() {
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 256);
    ::setrlimit(RLIMIT_NOFILE, &limit);
    std::vector<common::FileDescriptor> fillers;
    for (;;) {
        common::FileDescriptor file(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        if (!file.isOpen()) return fillers;
        fillers.push_back(std::move(file));
    }
}

// Holds `name` in the abstract socket namespace, as another user might.
int squat(const char* name) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t length = std::min(std::strlen(name), sizeof address.sun_path - 1);
    std::memcpy(address.sun_path + 1, name, length);
    const common::FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (::bind(socket.get(), reinterpret_cast<const sockaddr*>(&address),
               static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + length)) != 0 ||
        ::listen(socket.get(), 8) != 0) {
        std::perror("squat");
        return 1;
    }
    std::puts("squatting");
    std::fflush(stdout);
    for (;;) ::pause();
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--squat") == 0) return squat(argv[2]);
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() < 2) {
        std::fputs(
            "usage: single_instance_helper KEY [hidden|minimized|frozen|fdlimit] "
            "[TIMEOUT_MS]\n",
            stderr);
        return 2;
    }
    const QString mode = arguments.value(2, QStringLiteral("hidden"));
    const int timeoutMs =
        arguments.value(3, QString::number(desktop::SingleInstance::kDefaultTimeoutMs)).toInt();

    desktop::SingleInstance instance(arguments.at(1));
    switch (instance.claim(timeoutMs)) {
        case desktop::SingleInstance::Claim::Activated:
            if (instance.activation() == desktop::SingleInstance::Activation::Shown) {
                std::puts("activated");
            } else {
                std::printf("activated %d\n", static_cast<int>(instance.activation()));
            }
            return 0;
        case desktop::SingleInstance::Claim::NoAnswer:
            std::puts("no-answer");
            return 0;
        case desktop::SingleInstance::Claim::First:
            break;
    }

    QWidget window;
    window.resize(200, 100);
    if (mode == QLatin1String("minimized")) window.showMinimized();
    QObject::connect(&instance, &desktop::SingleInstance::activationRequested, &window, [&window] {
        desktop::bringToFront(window);
        std::printf("activation visible=%d minimized=%d\n", window.isVisible() ? 1 : 0,
                    window.isMinimized() ? 1 : 0);
        std::fflush(stdout);
    });

    std::vector<common::FileDescriptor> fillers;
    QSocketNotifier commands(STDIN_FILENO, QSocketNotifier::Read);
    commands.setEnabled(mode == QLatin1String("fdlimit"));
    QObject::connect(&commands, &QSocketNotifier::activated, [&fillers, &commands] {
        char line[64] = {};
        if (::read(STDIN_FILENO, line, sizeof line - 1) <= 0) {
            commands.setEnabled(false);
            return;
        }
        fillers.clear();
        std::printf("released attempts=%d elapsed=%lld\n", attempts,
                    attempts > 0 ? static_cast<long long>(sinceFirstAttempt.elapsed()) : 0LL);
        std::fflush(stdout);
    });
    if (!instance.problem().isEmpty()) {
        std::printf("problem: %s\n", instance.problem().toUtf8().constData());
    }
    std::puts("first");
    if (mode == QLatin1String("fdlimit")) {
        QLoggingCategory::setFilterRules(QStringLiteral("sitback.desktop.debug=true"));
        qInstallMessageHandler(countAttempts);
        fillers = useUpDescriptors();
        std::puts("full");
    }
    std::fflush(stdout);
    if (mode == QLatin1String("frozen")) {
        for (;;) ::pause();
    }
    return QApplication::exec();
}
