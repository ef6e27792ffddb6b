#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// The program's command line: its options read and checked, --help and
// --version, and the usage errors. Each option is described where it is
// declared (parseCommandLine(), which --help prints) and in the manual
// page. A usage error (an unknown option, a bad or missing value, a stray
// argument, options that do not go together) exits with code 2 after one
// line of complaint and one saying where the help is, on standard error;
// --help and --version print to standard output and exit with 0.

#include "capture/camera_list.h"
#include "capture/shared_cameras.h"
#include "capture/source_description.h"
#include "settings/settings_store.h"
#include "settings/warning_settings.h"

#include <QByteArrayList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace startup {

inline constexpr int kUsageExitCode = 2;

// What --history, --history --csv and --forget-history ask for.
enum class HistoryCommand { Show, ShowCsv, Forget };

struct CommandLineOptions {
    int camera = 0;
    // Empty: use the camera. Checked, and parsed once for the first
    // connect; its bytes are the argument's as the program got them.
    capture::SourceDescription sourceDescription;
    bool listCameras = false;  // the caller prints formatCameraList(...)
    bool inTray = false;
    bool allScreens = false;
    bool shared = false;
    // Set: the judge asked for on the command line, over the stored choice.
    std::optional<common::JudgeKind> judge;
    // Set: the warning's delay and ending asked for, over the stored ones.
    std::optional<int> warnAfterSeconds;
    std::optional<warning::WarningEnds> warningEnds;
    std::optional<warning::WarningStyle> warningStyle;
    bool calibrate = false;  // calibrate the face judge, then exit
    // Set: turn start at login on (true) or off (false), then exit.
    std::optional<bool> autostart;
    // Set: print or delete the history, then exit.
    std::optional<HistoryCommand> history;
};

struct CommandLineOutcome {
    bool exitNow = false;  // true: print the texts below and exit with exitCode
    int exitCode = 0;
    QString standardOutput;
    QString standardError;
    CommandLineOptions options;  // meaningful when !exitNow
    // What follows a usage error found later (a --source that does not
    // parse): where the help is.
    QString usage;
};

// Parses `arguments` (arguments[0] is the program's path). Needs no
// QCoreApplication instance; the program name and version printed come from
// QCoreApplication::applicationName()/applicationVersion(), which the
// caller sets first (they fall back to the file name of arguments[0] and
// nothing). `rawArguments`, when given, are the same arguments as bytes
// (main's argv): the --source value is taken from them as it is, so a file
// name that is not UTF-8 reaches GStreamer unchanged, as with gst-launch.
CommandLineOutcome parseCommandLine(const QStringList& arguments,
                                    const QByteArrayList& rawArguments = {});

// What the start-at-login entry repeats of this run's options: every one
// that changes what the person sees. How it takes its camera (--camera N
// when not the first, --shared), the judge given with --judge (without it, a
// start at login takes the stored choice as this run did) and
// --all-screens. Never --source, whose description is for trying things
// out, not for every login, nor --in-tray, which the entry adds itself.
QStringList loginEntryOptions(const CommandLineOptions& options);

// The --list-cameras output: per camera one line "INDEX<TAB>NAME<TAB>PATH"
// ending in a newline; empty when there are none.
QString formatCameraList(const std::vector<capture::CameraInfo>& cameras);
// The same for PipeWire's cameras: "INDEX<TAB>DESCRIPTION<TAB>NODE", NODE
// being the node's name (its serial when it has none).
QString formatSharedCameraList(const std::vector<capture::SharedCamera>& cameras);

// What --list-cameras prints: the cameras (PipeWire's with `shared`) on
// standard output, and on standard error one line when there are none,
// saying why when it is known. `finished` is false when PipeWire did not
// answer in time: a thread still waits on it, so end with _exit.
struct CameraListOutput {
    QString standardOutput;
    QString standardError;
    bool finished = true;
};
CameraListOutput listCamerasForCommandLine(bool shared);

// How long --list-cameras --shared waits for PipeWire's answer.
inline constexpr int kSharedListTimeoutMs = 5000;

}  // namespace startup
