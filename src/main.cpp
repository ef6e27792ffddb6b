// The program's entry: the command line, the session, the buses, one instance, the windows.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <QGuiApplication>
#include <QStringList>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "capture/camera_list.h"
#include "capture/pipeline_session.h"
#include "desktop/autostart.h"
#include "desktop/bus_check.h"
#include "desktop/desktop_log.h"
#include "desktop/desktop_parts.h"
#include "desktop/program_icons.h"
#include "desktop/single_instance.h"
#include "face/module_probe.h"
#include "history/history_command.h"
#include "history/history_store.h"
#include "judges/judge_in_use.h"
#include "settings/settings_store.h"
#include "startup/command_line.h"
#include "startup/desktop_session.h"
#include "startup/handler_guard.h"
#include "startup/qt_translations.h"
#include "startup/quit_signals.h"
#include "windows/Unit1.h"
#include "windows/Unit2.h"
#include "windows/calibrate_command.h"
#include "windows/warning_layer_shell.h"

namespace {

QStringList argumentsOf(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
    return arguments;
}

// The same as bytes, for values that must reach GStreamer as they are.
QByteArrayList argumentBytesOf(int argc, char** argv) {
    QByteArrayList arguments;
    for (int i = 0; i < argc; ++i) arguments << QByteArray(argv[i]);
    return arguments;
}

void print(std::FILE* stream, const QString& text) {
    if (!text.isEmpty()) std::fputs(text.toLocal8Bit().constData(), stream);
}

// What a later start says about the running instance's answer.
QString activationReport(desktop::SingleInstance::Activation activation) {
    const QString running = QStringLiteral("sitback: already running in this session");
    switch (activation) {
        case desktop::SingleInstance::Activation::Shown:
            return running + QStringLiteral("; its window is shown\n");
        case desktop::SingleInstance::Activation::ShownOnceConnected:
            return running + QStringLiteral(
                                 " and still connecting its camera; its window shows once the "
                                 "camera is connected\n");
        case desktop::SingleInstance::Activation::ShownOnceUnlocked:
            return running + QStringLiteral(
                                 " and waiting for the screen to be unlocked; its window shows "
                                 "then\n");
        case desktop::SingleInstance::Activation::CameraMessageShown:
            break;
    }
    return running + QStringLiteral(
                         ", asking for a camera: its message is brought to the front, and that "
                         "sitback ends when the message is closed\n");
}

// Why no history is being kept now, for --history; empty while one is.
QString whyNoHistoryIsKept() {
    const QString path = settings::SettingsStore::defaultPath();
    const settings::SettingsStore::KeepHistory stored = settings::SettingsStore(path).keepHistory();
    if (stored.problem) return settings::inEnglish(*stored.problem);
    if (stored.keep) return {};
    return QStringLiteral(
               "it is switched off (history=off in %1; untick the menu's 기록 남기지 않기 to keep "
               "one)")
        .arg(path);
}

}  // namespace

int main(int argc, char** argv) {
    // The face module's test load, in a process of its own (the worker
    // runs this program again for it).
    if (argc >= 2 && std::strcmp(argv[1], face::kModuleProbeArgument) == 0) {
        return face::runModuleProbe(argc, argv);
    }
    // This program, even once its file has been replaced by an upgrade.
    face::setModuleProbeProgram(QStringLiteral("/proc/self/exe"));
    QCoreApplication::setApplicationName(QStringLiteral("sitback"));
    QCoreApplication::setApplicationVersion(QStringLiteral(SITBACK_VERSION));

    // The command line is settled before any window can appear.
    const startup::CommandLineOutcome commandLine =
        startup::parseCommandLine(argumentsOf(argc, argv), argumentBytesOf(argc, argv));
    print(stdout, commandLine.standardOutput);
    print(stderr, commandLine.standardError);
    if (commandLine.exitNow) return commandLine.exitCode;
    if (commandLine.options.autostart.has_value()) {
        const desktop::AutostartResult result = desktop::setAutostart(
            *commandLine.options.autostart,
            desktop::loginCommand(startup::loginEntryOptions(commandLine.options)));
        print(result.ok ? stdout : stderr,
              QStringLiteral("sitback: ") + result.message + QLatin1Char('\n'));
        return result.ok ? 0 : 1;
    }
    // The history is printed or deleted without a display.
    if (const std::optional<startup::HistoryCommand> command = commandLine.options.history) {
        const QString path = history::HistoryStore::defaultPath();
        const history::CommandOutput result =
            *command == startup::HistoryCommand::Forget
                ? history::forgetHistory(path)
                : history::printHistory(path, *command == startup::HistoryCommand::ShowCsv,
                                        QDate::currentDate(), whyNoHistoryIsKept());
        print(stdout, result.standardOutput);
        print(stderr, result.standardError);
        return result.exitCode;
    }
    if (commandLine.options.listCameras) {
        // Scripts read standard output: it stays empty without cameras.
        const startup::CameraListOutput list =
            startup::listCamerasForCommandLine(commandLine.options.shared);
        print(stdout, list.standardOutput);
        print(stderr, list.standardError);
        if (!list.finished) {
            // A thread still waits on PipeWire: do not wait for it.
            std::fflush(nullptr);
            _exit(0);
        }
        return 0;
    }

    // Calibrating shows no window: it needs no display nor desktop.
    if (commandLine.options.calibrate) {
        const startup::CommandLineOptions& options = commandLine.options;
        return runCalibrateCommand(
            argc, argv,
            capture::CameraChoice{options.camera, options.sourceDescription, options.shared});
    }

    // Without a display Qt would abort; say so and stop instead.
    const startup::SessionEnvironment session = startup::SessionEnvironment::current();
    if (const QString problem = startup::missingDisplayMessage(session); !problem.isEmpty()) {
        print(stderr, problem + QLatin1Char('\n'));
        return 1;
    }
    // A compositor with a layer shell keeps the warning above everything
    // natively: there the program runs on Wayland (unless the user chose a
    // platform), elsewhere on XWayland as the default says.
    const bool waylandChosen = session.platform.startsWith(QLatin1String("wayland"));
    const bool layerShell = (session.platform.isEmpty() || waylandChosen) &&
                            compositorOffersLayerShell(session, kLayerShellLookBound);
    setLayerShellOffered(layerShell);
    if (session.platform.isEmpty()) {
        QByteArray platform = startup::defaultPlatform(session).toLatin1();
        // Without Qt's Wayland plugin, XWayland after all (and the warning
        // no layer surface).
        if (layerShell) platform = session.display.isEmpty() ? "wayland" : "wayland;xcb";
        qputenv("QT_QPA_PLATFORM", platform);
    }
    // Never start a session bus of our own (Qt's accessibility asks for one).
    const QByteArray sessionAddress = startup::sessionBusAddress(session);
    if (session.sessionBus.isEmpty()) {
        qputenv("DBUS_SESSION_BUS_ADDRESS",
                sessionAddress.isEmpty() ? QByteArray(startup::kNoBusAddress) : sessionAddress);
    }
    // A bus that takes connections but never answers would hold Qt's D-Bus
    // thread, and with it the windows and the exit: both buses are checked
    // with a bounded handshake, at once, before Qt's D-Bus is let near them.
    const desktop::CheckedBus sessionBus(sessionAddress, desktop::kBusCheckBound);
    const desktop::CheckedBus systemBus(desktop::systemBusAddress(), desktop::kBusCheckBound);
    // Qt uses the session bus from the UI thread (accessibility, platform
    // theme, tray) from the application object on: one that did not answer
    // is replaced by none before then.
    if (const desktop::BusCheck check = sessionBus.outcome();
        check.answer != desktop::BusAnswer::Answered) {
        if (!sessionAddress.isEmpty()) {
            qCDebug(desktop::lcDesktop).noquote()
                << QStringLiteral("the session bus at \"%1\" is not used (%2)")
                       .arg(QString::fromLocal8Bit(sessionAddress), check.detail);
        }
        qputenv("DBUS_SESSION_BUS_ADDRESS", startup::kNoBusAddress);
    }

    std::unique_ptr<QApplication> applicationObject;
    {
        const startup::PlatformStartGuard guard;
        applicationObject = std::make_unique<QApplication>(argc, argv);
    }
    // SIGTERM at logout and Ctrl+C in a terminal end it as the menu's
    // "끝내기" does, the last minute of the history written.
    const startup::QuitSignals quitSignals;
    // Window lists group our windows with the desktop entry of this id. The
    // windows' icon is the program's picture drawn in code: looking the
    // installed one up in the icon theme would parse the whole theme index
    // (over a megabyte of memory at start-up, kept by the allocator).
    // The windows speak Korean throughout, Qt's own buttons included; the
    // command line above stays English.
    if (!startup::installQtKoreanTranslations(*applicationObject)) {
        qCDebug(desktop::lcDesktop)
            << "Qt's Korean translations (qt6-translations-l10n) are not installed";
    }
    QGuiApplication::setDesktopFileName(QStringLiteral(SITBACK_APP_ID));
    QApplication::setWindowIcon(desktop::programIcon());
    // One camera-watching instance per session: a second start shows the
    // first one's window instead of fighting it for the camera. Runs on a
    // launch description may run side by side.
    std::unique_ptr<desktop::SingleInstance> instance;
    if (commandLine.options.sourceDescription.isEmpty()) {
        instance = std::make_unique<desktop::SingleInstance>();
        switch (instance->claim()) {
            case desktop::SingleInstance::Claim::First:
                if (!instance->problem().isEmpty()) {
                    print(stderr, QStringLiteral("sitback: single instance cannot be had (%1); "
                                                 "a later start may run beside this one\n")
                                      .arg(instance->problem()));
                }
                break;
            case desktop::SingleInstance::Claim::Activated:
                print(stdout, activationReport(instance->activation()));
                return 0;
            case desktop::SingleInstance::Claim::NoAnswer:
                print(stdout, QStringLiteral("sitback: already running in this session, but it "
                                             "does not answer; nothing is shown\n"));
                return 0;
        }
    }

    // Anything that escapes start-up or the event loop is shown in the same
    // box as a failing handler; the exit code stays 0.
    int exitCode = 0;
    startup::runGuarded([&] {
        const startup::CommandLineOptions& options = commandLine.options;
        judges::JudgeInUse judgeInUse(WorkBitmap);
        auto form1 = std::make_unique<TForm1>(
            judgeInUse,
            capture::CameraChoice{options.camera, options.sourceDescription, options.shared});
        Form1 = form1.get();
        auto form2 = std::make_unique<TForm2>();
        Form2 = form2.get();

        desktop::DesktopOptions desktop;
        desktop.inTray = options.inTray;
        desktop.allScreens = options.allScreens;
        desktop.loginOptions = startup::loginEntryOptions(options);
        desktop.judge = options.judge;
        desktop.sessionBus = sessionBus;
        desktop.systemBus = systemBus;
        desktop.historyPath = history::HistoryStore::defaultPath();
        desktop.warnAfterSeconds = options.warnAfterSeconds;
        desktop.warningEnds = options.warningEnds;
        desktop.warningStyle = options.warningStyle;
        // Which camera, and whether other programs can use it meanwhile.
        desktop.cameraDescription =
            !options.sourceDescription.isEmpty() ? QStringLiteral("영상: --source")
            : options.shared
                ? QStringLiteral("카메라 %1 (PipeWire: 다른 프로그램과 함께 씀)")
                      .arg(options.camera)
                : QStringLiteral("카메라 %1 (V4L2: 이 프로그램만 씀)").arg(options.camera);
        const desktop::DesktopParts parts(*Form1, *Form2, judgeInUse, desktop, instance.get());
        // A description that does not parse is a usage error, told once the
        // first connect has parsed it.
        QObject::connect(Form1, &TForm1::sourceRejected, Form1, [&](const QString& problem) {
            print(stderr, QStringLiteral("sitback: --source: %1\n").arg(problem.simplified()) +
                              commandLine.usage);
            QCoreApplication::exit(startup::kUsageExitCode);
        });

        exitCode = QApplication::exec();

        Form2 = nullptr;
        Form1 = nullptr;
    });
    // The preview's pipeline stops on a worker thread. A source stuck while
    // starting (a network host that does not answer) can hold that thread
    // for minutes; the program does not wait for it.
    if (!capture::waitForReleasedPipelines(500)) {
        std::fflush(nullptr);
        _exit(exitCode);
    }
    return exitCode;
}
