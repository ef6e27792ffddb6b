// Stands in for the program at start in the single-instance test.
//
//   single_instance_helper KEY [hidden|minimized|frozen] [TIMEOUT_MS]
//
// Claims the session KEY and prints one line: "first", "activated" or
// "no-answer"; the last two then exit 0, as the program does. The first
// instance keeps running with a window (hidden or minimised) and prints
// "activation visible=V minimized=M" each time a later start asks it to
// show itself. "frozen": the first instance never runs its event loop.
#include <QApplication>
#include <QWidget>

#include <unistd.h>

#include <cstdio>

#include "desktop/single_instance.h"

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() < 2) {
        std::fputs("usage: single_instance_helper KEY [hidden|minimized|frozen] [TIMEOUT_MS]\n",
                   stderr);
        return 2;
    }
    const QString mode = arguments.value(2, QStringLiteral("hidden"));
    const int timeoutMs =
        arguments.value(3, QString::number(SingleInstance::kDefaultTimeoutMs)).toInt();

    SingleInstance instance(arguments.at(1));
    switch (instance.claim(timeoutMs)) {
        case SingleInstance::Claim::Activated:
            std::puts("activated");
            return 0;
        case SingleInstance::Claim::NoAnswer:
            std::puts("no-answer");
            return 0;
        case SingleInstance::Claim::First:
            break;
    }

    QWidget window;
    window.resize(200, 100);
    if (mode == QLatin1String("minimized")) window.showMinimized();
    QObject::connect(&instance, &SingleInstance::activationRequested, &window, [&window] {
        bringToFront(window);
        std::printf("activation visible=%d minimized=%d\n", window.isVisible() ? 1 : 0,
                    window.isMinimized() ? 1 : 0);
        std::fflush(stdout);
    });
    std::puts("first");
    std::fflush(stdout);
    if (mode == QLatin1String("frozen")) {
        for (;;) ::pause();
    }
    return QApplication::exec();
}
