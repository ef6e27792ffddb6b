#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// The program's command line.
//
//   sitback [--camera N] [--source DESCRIPTION] [--list-cameras]
//           [--in-tray] [--all-screens] [--shared] [--judge skin|face]
//           [--warn-after SECONDS] [--warning-ends countdown|back]
//           [--warning-style full|dim|border|notice]
//   sitback --calibrate [--judge face] [--camera N | --shared | --source DESCRIPTION]
//   sitback --autostart on [--camera N] [--shared] [--judge skin|face] [--all-screens]
//   sitback --autostart off
//   sitback --history [--csv] | --forget-history
//   sitback --help | --version
//
// --camera N            watch camera N (0, the first, by default; see
//                       listCameras() for the order)
// --source DESCRIPTION  watch a GStreamer launch description instead of a
//                       camera, e.g. "filesrc location=face.png ! pngdec !
//                       imagefreeze"; one that does not parse is a usage
//                       error, one that parses but yields no video is
//                       treated like a missing camera
// --list-cameras        print the cameras, one a line, and exit
// --in-tray             start with the main window hidden when the desktop
//                       has a tray
// --all-screens         the warning covers every screen
// --shared              take the camera through PipeWire so other programs
//                       can use it at the same time: --camera N and
//                       --list-cameras then count PipeWire's cameras; not
//                       with --source
// --judge skin|face     judge the distance by skin colour (the default) or
//                       by the face; for this run only, over the choice
//                       the menu stored (settings_store.h)
// --warn-after SECONDS  warn only once too close that long (0 to 3600,
//                       whole seconds; 0, at once, by default)
// --warning-ends countdown|back
//                       the warning ends after its countdown (the
//                       default) or once the person has sat back for a
//                       second
// --warning-style full|dim|border|notice
//                       the black full-screen warning (the default), a
//                       dimming or a frame that input passes through, or a
//                       desktop notification; these three for this run
//                       only, over the choice stored
//                       (settings/warning_settings.h)
// --calibrate           calibrate the face judge for the camera (or
//                       source) and its picture size, store it, print one
//                       line and exit (0, or 1 when no steady face was
//                       seen); not with --list-cameras, --in-tray,
//                       --all-screens or --judge skin
// --autostart on|off    write or remove the start-at-login entry (see
//                       autostart.h) and exit; on takes the options the
//                       entry repeats (loginEntryOptions()), off none
// --history [--csv]     print the history's summary (with --csv its days
//                       as comma-separated rows) and exit, without a
//                       display (history/history_command.h)
// --forget-history      delete the history and exit
//
// Usage errors (an unknown option, a bad or missing value, a stray
// argument) exit with code 2 after one line of complaint and one saying
// where the help is, on standard error; --help and --version print to standard output and exit
// with 0.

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
