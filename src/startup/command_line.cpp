// The command line: options parsed, help and usage errors.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "startup/command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

#include <limits>
#include <optional>

namespace startup {

namespace {

// Turns the program's arguments into a CommandLineOutcome: either the options of a run, or an exit
// at once with its code and the text to print. Nothing is printed and no exit is made here;
// exitWith() only fills in the outcome. Parsing goes from the general to the particular: errors of
// syntax, help and version, the history commands, autostart, then each option's value and the
// combinations that do not go together, the first complaint ending it. loginEntryOptions() goes
// the other way, from options back to the arguments that a login entry repeats.
CommandLineOutcome exitWith(int code, const QString& out, const QString& err) {
    CommandLineOutcome outcome;
    outcome.exitNow = true;
    outcome.exitCode = code;
    outcome.standardOutput = out;
    outcome.standardError = err;
    return outcome;
}

// The last value of the option `wanted` as the program got it, byte for
// byte, found by the parser's rules: "--name VALUE" or "--name=VALUE",
// options end at "--", and the values of the other options that take one
// (`takingValues`) are skipped.
std::optional<QByteArray> rawValue(const QByteArrayList& raw, const QString& wanted,
                                   const QStringList& takingValues) {
    // Overwritten at each occurrence, so the last one wins, as it does for the decoded values,
    // which are read with constLast().
    std::optional<QByteArray> value;
    // Starts at 1 because the first argument is the program itself.
    for (qsizetype i = 1; i < raw.size(); ++i) {
        const QByteArray& argument = raw[i];
        if (argument == "--") break;
        for (const QString& name : takingValues) {
            const QByteArray flag = "--" + name.toLatin1();
            // The "=" is part of the comparison, so a longer name that merely begins alike does
            // not match. For "--source=abc" the flag has 8 characters and the value starts at the
            // ninth position counted from 0, giving "abc".
            if (argument.startsWith(flag + '=')) {
                if (name == wanted) value = argument.mid(flag.size() + 1);
                break;
            }
            if (argument == flag) {
                // A flag at the very end has no value after it, so the index is checked before the
                // next argument is read.
                if (name == wanted && i + 1 < raw.size()) value = raw[i + 1];
                // Steps over the value whichever option it belongs to. In "--judge --source x" the
                // word "--source" is the judge's value, and without this step it would be taken
                // for the option.
                ++i;
                break;
            }
        }
    }
    return value;
}

}  // namespace

// Returns an outcome with exitNow set for help, the version and usage errors, otherwise the
// checked options. rawArguments is the same command line as undecoded bytes, position for
// position, and is used only for --source.
CommandLineOutcome parseCommandLine(const QStringList& arguments,
                                    const QByteArrayList& rawArguments) {
    const QString programFile =
        arguments.isEmpty() ? QString() : QFileInfo(arguments.constFirst()).fileName();
    // Messages begin with the application's name when one is set, then the executable's file name,
    // then a fixed word, so they have a name even when the argument list is empty.
    QString programName = QCoreApplication::applicationName();
    if (programName.isEmpty()) {
        programName = programFile.isEmpty() ? QStringLiteral("sitback") : programFile;
    }

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Watches, through a webcam, how far you sit from the screen."));
    // Options are recognised after a stray word too, so "sitback foo --help" still shows the help
    // instead of complaining about "foo".
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
    // Our own help option: the stock one also offers --help-all for Qt's
    // options, which this program does not take.
    const QCommandLineOption helpOption(QStringList{QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Displays this help."));
    parser.addOption(helpOption);
    // addVersionOption() makes the option and adds it to the parser itself, which is why it is not
    // among the addOption() calls below.
    const QCommandLineOption versionOption = parser.addVersionOption();
    // The last argument, the value's name, is what makes an option take a value; options declared
    // without one are plain flags. An option with a value must also be listed in the rawValue()
    // call below.
    const QCommandLineOption cameraOption(
        QStringList{QStringLiteral("camera")},
        QStringLiteral("Watch camera <N> (0, the first, by default)."), QStringLiteral("N"));
    const QCommandLineOption sourceOption(
        QStringList{QStringLiteral("source")},
        QStringLiteral("Watch the GStreamer launch description <description> instead of a camera."),
        QStringLiteral("description"));
    const QCommandLineOption listOption(QStringList{QStringLiteral("list-cameras")},
                                        QStringLiteral("List the cameras and exit."));
    const QCommandLineOption inTrayOption(
        QStringList{QStringLiteral("in-tray")},
        QStringLiteral("Start with the main window hidden when the desktop has a tray."));
    const QCommandLineOption allScreensOption(
        QStringList{QStringLiteral("all-screens")},
        QStringLiteral("Cover every screen with the warning."));
    const QCommandLineOption sharedOption(
        QStringList{QStringLiteral("shared")},
        QStringLiteral("Take the camera through PipeWire so other programs can use it at the same "
                       "time."));
    const QCommandLineOption judgeOption(
        QStringList{QStringLiteral("judge")},
        QStringLiteral("Judge the distance by skin colour (skin) or by the face (face, needs "
                       "the package sitback-face), for this run. Without it, the judge last "
                       "chosen in the menu (skin until one is)."),
        QStringLiteral("skin|face"));
    const QCommandLineOption warnAfterOption(
        QStringList{QStringLiteral("warn-after")},
        QStringLiteral("Warn only once too close for <seconds> (0, at once, by default), for "
                       "this run."),
        QStringLiteral("seconds"));
    const QCommandLineOption warningEndsOption(
        QStringList{QStringLiteral("warning-ends")},
        QStringLiteral("End the warning after its countdown (countdown, the default) or once "
                       "you have sat back for a second (back), for this run."),
        QStringLiteral("countdown|back"));
    const QCommandLineOption warningStyleOption(
        QStringList{QStringLiteral("warning-style")},
        QStringLiteral("Warn with the black full screen (full, the default), by darkening the "
                       "screen (dim) or framing it (border), both letting you go on working, or "
                       "by a desktop notification (notice), for this run."),
        QStringLiteral("full|dim|border|notice"));
    const QCommandLineOption calibrateOption(
        QStringList{QStringLiteral("calibrate")},
        QStringLiteral("Calibrate the face judge: sit at a good distance, face the screen, run "
                       "this; it takes 20 detections of your face (up to 30 s), stores the "
                       "result for the camera and exits."));
    const QCommandLineOption autostartOption(
        QStringList{QStringLiteral("autostart")},
        QStringLiteral("Start at login (on) or not (off), then exit. The login entry repeats "
                       "--camera, --shared, --judge and --all-screens given with on (or with "
                       "the run whose menu turns it on)."),
        QStringLiteral("on|off"));
    const QCommandLineOption historyOption(
        QStringList{QStringLiteral("history")},
        QStringLiteral("Print today's and the last 7 days' summary of the history, then exit."));
    const QCommandLineOption csvOption(
        QStringList{QStringLiteral("csv")},
        QStringLiteral("With --history: print the history's days as comma-separated rows."));
    const QCommandLineOption forgetOption(QStringList{QStringLiteral("forget-history")},
                                          QStringLiteral("Delete the history, then exit."));
    parser.addOption(cameraOption);
    parser.addOption(sourceOption);
    parser.addOption(listOption);
    parser.addOption(inTrayOption);
    parser.addOption(allScreensOption);
    parser.addOption(sharedOption);
    parser.addOption(judgeOption);
    parser.addOption(warnAfterOption);
    parser.addOption(warningEndsOption);
    parser.addOption(warningStyleOption);
    parser.addOption(calibrateOption);
    parser.addOption(autostartOption);
    parser.addOption(historyOption);
    parser.addOption(csvOption);
    parser.addOption(forgetOption);

    // Taken after the last addOption(), since the help lists only the options the parser knows by
    // then.
    QString usage = parser.helpText();
    // Qt's help text can hold this placeholder where the program's name belongs; the file name is
    // what the user would type.
    usage.replace(QStringLiteral("<executable_name>"),
                  programFile.isEmpty() ? programName : programFile);
    // After a usage error, where the help is (not the whole of it).
    const QString helpHint = QStringLiteral("Try '%1 --help' for more.\n").arg(programName);
    // simplified() turns line breaks and runs of spaces into single spaces, so a complaint that
    // quotes an odd value stays on one line, with the hint on the next.
    auto usageError = [&](const QString& complaint) {
        return exitWith(kUsageExitCode, {},
                        programName + QStringLiteral(": ") + complaint.simplified() +
                            QLatin1Char('\n') + helpHint);
    };

    // parse() only reports whether it succeeded, where process() would print the error and end the
    // program itself.
    if (!parser.parse(arguments)) {
        return usageError(parser.errorText());
    }
    // Help and the version are answered before the values and combinations are checked, so "--help
    // --camera x" shows the help rather than an error. Given both, help wins.
    if (parser.isSet(helpOption)) {
        return exitWith(0, usage, {});
    }
    if (parser.isSet(versionOption)) {
        QString line = programName;
        const QString version = QCoreApplication::applicationVersion();
        if (!version.isEmpty()) {
            line += QLatin1Char(' ') + version;
        }
        return exitWith(0, line + QLatin1Char('\n'), {});
    }
    if (!parser.positionalArguments().isEmpty()) {
        return usageError(
            QStringLiteral("unexpected argument '%1'.").arg(parser.positionalArguments().first()));
    }

    CommandLineOutcome outcome;
    // The short hint, not the full help text, goes along with the options of a run.
    outcome.usage = helpHint;
    const bool forget = parser.isSet(forgetOption);
    // --csv is in the condition so that it is refused when given alone instead of being passed
    // over.
    if (parser.isSet(historyOption) || forget || parser.isSet(csvOption)) {
        if (forget && parser.isSet(historyOption)) {
            return usageError(QStringLiteral("--history and --forget-history do not go together."));
        }
        if (!forget && !parser.isSet(historyOption)) {
            return usageError(QStringLiteral("--csv goes with --history."));
        }
        // Run without a display and exit: nothing else of a run applies.
        const QString command =
            forget ? QStringLiteral("forget-history") : QStringLiteral("history");
        // Goes through the names actually given and refuses the first that does not belong.
        // "--forget-history --csv" ends here too, since csv is let through only when the history
        // is shown.
        for (const QString& name : parser.optionNames()) {
            if (name == command || (name == QLatin1String("csv") && !forget)) continue;
            return usageError(
                QStringLiteral("--%1 takes no other option (got --%2).").arg(command, name));
        }
        // Forgetting is asked first; by now it cannot stand together with --history or --csv.
        outcome.options.history = forget                    ? HistoryCommand::Forget
                                  : parser.isSet(csvOption) ? HistoryCommand::ShowCsv
                                                            : HistoryCommand::Show;
        return outcome;
    }
    // --autostart on writes the entry with the options it repeats (see
    // loginEntryOptions()), checked below as for a run; any other option
    // would not reach the entry, so it is refused rather than dropped.
    std::optional<bool> autostart;
    if (parser.isSet(autostartOption)) {
        // When the option is repeated the last value counts: "--autostart on --autostart off"
        // means off.
        const QString value = parser.values(autostartOption).constLast();
        const QString word = value.trimmed().toLower();
        if (word != QLatin1String("on") && word != QLatin1String("off")) {
            return usageError(
                QStringLiteral("--autostart wants 'on' or 'off', not '%1'.").arg(value));
        }
        autostart = word == QLatin1String("on");
        // These names must match what loginEntryOptions() writes. A name listed only here would be
        // accepted and then be absent from the entry.
        const QStringList repeated{
            cameraOption.names().constFirst(), sharedOption.names().constFirst(),
            judgeOption.names().constFirst(), allScreensOption.names().constFirst()};
        for (const QString& name : parser.optionNames()) {
            if (name == QLatin1String("autostart")) continue;
            // Turning the entry off needs nothing but the word itself, so any companion option is
            // refused, even one that "on" would accept.
            if (!*autostart) {
                return usageError(
                    QStringLiteral("--autostart off takes no other option (got --%1).").arg(name));
            }
            if (!repeated.contains(name)) {
                return usageError(QStringLiteral("--autostart on takes only the options the "
                                                 "entry repeats (--%1), not --%2.")
                                      .arg(repeated.join(QStringLiteral(", --")), name));
            }
        }
    }
    if (parser.isSet(cameraOption)) {
        const QStringList values = parser.values(cameraOption);
        const QString text = values.constLast().trimmed();
        bool ok = false;
        // Read as 64 bits and then held to the range of an int: 3000000000 parses, but is above
        // 2147483647 and is refused. A leading plus also parses, so it is refused separately.
        const qlonglong number = text.toLongLong(&ok, 10);
        if (!ok || number < 0 || number > std::numeric_limits<int>::max() ||
            text.startsWith(QLatin1Char('+'))) {
            return usageError(
                QStringLiteral("--camera wants a camera number (0, 1, ...), not '%1'.")
                    .arg(values.constLast()));
        }
        outcome.options.camera = static_cast<int>(number);
    }
    if (parser.isSet(sourceOption)) {
        std::optional<QByteArray> bytes;
        // The bytes are used only when both lists have the same length; otherwise they may not
        // describe the same command line, and the decoded text is used instead.
        if (rawArguments.size() == arguments.size()) {
            // Every option that takes a value has to be listed here. Were one missing, its value
            // would be examined as an argument of its own, and a value of "--source" would be
            // mistaken for the option.
            bytes = rawValue(
                rawArguments, sourceOption.names().constFirst(),
                {cameraOption.names().constFirst(), sourceOption.names().constFirst(),
                 judgeOption.names().constFirst(), autostartOption.names().constFirst(),
                 warnAfterOption.names().constFirst(), warningEndsOption.names().constFirst(),
                 warningStyleOption.names().constFirst()});
        }
        // Decoding to a QString can lose bytes that are not valid in the text encoding, as in a
        // file name, so the bytes are preferred when they were found.
        const capture::SourceDescription description =
            bytes ? capture::SourceDescription::fromBytes(*bytes)
                  : capture::SourceDescription(parser.values(sourceOption).constLast());
        // Parsed by the first connect, off the UI thread, so the window
        // comes first however long the description: a description that
        // does not parse is told then (TForm1::sourceRejected()).
        if (description.isEmpty()) {
            return usageError(QStringLiteral("--source: the source description is empty"));
        }
        outcome.options.sourceDescription = description;
    }
    outcome.options.listCameras = parser.isSet(listOption);
    outcome.options.inTray = parser.isSet(inTrayOption);
    outcome.options.allScreens = parser.isSet(allScreensOption);
    outcome.options.shared = parser.isSet(sharedOption);
    // An empty source description was refused above, so a description that is not empty is the
    // same as --source having been given.
    if (outcome.options.shared && !outcome.options.sourceDescription.isEmpty()) {
        return usageError(QStringLiteral(
            "--shared takes a camera through PipeWire; it does not go with --source."));
    }
    if (parser.isSet(judgeOption)) {
        const QString value = parser.values(judgeOption).constLast();
        // Spaces around the word and its case do not matter, but the complaint quotes the value as
        // it was typed.
        outcome.options.judge = common::parseJudgeKind(value.trimmed().toLower());
        if (!outcome.options.judge) {
            return usageError(
                QStringLiteral("--judge wants 'skin' or 'face', not '%1'.").arg(value));
        }
    }
    if (parser.isSet(warnAfterOption)) {
        const QString value = parser.values(warnAfterOption).constLast();
        outcome.options.warnAfterSeconds = settings::parseWarnAfter(value);
        if (!outcome.options.warnAfterSeconds) {
            // The limit is filled in first and the user's value last, so a percent sign in the
            // value is not taken for a place to fill.
            return usageError(QStringLiteral("--warn-after wants whole seconds from 0 to %1, not "
                                             "'%2'.")
                                  .arg(warning::kMaximumWarnAfterSeconds)
                                  .arg(value));
        }
    }
    if (parser.isSet(warningEndsOption)) {
        const QString value = parser.values(warningEndsOption).constLast();
        // Only the case is changed here; settings::parseWarningEnds() trims the spaces, and the
        // style below is treated the same way.
        outcome.options.warningEnds = settings::parseWarningEnds(value.toLower());
        if (!outcome.options.warningEnds) {
            return usageError(
                QStringLiteral("--warning-ends wants 'countdown' or 'back', not '%1'.").arg(value));
        }
    }
    if (parser.isSet(warningStyleOption)) {
        const QString value = parser.values(warningStyleOption).constLast();
        outcome.options.warningStyle = settings::parseWarningStyle(value.toLower());
        if (!outcome.options.warningStyle) {
            return usageError(
                QStringLiteral("--warning-style wants 'full', 'dim', 'border' or 'notice', not "
                               "'%1'.")
                    .arg(value));
        }
    }
    outcome.options.calibrate = parser.isSet(calibrateOption);
    if (outcome.options.calibrate) {
        // An unset judge does not compare equal to Skin, so --calibrate alone passes and so does
        // --judge face.
        if (outcome.options.judge == common::JudgeKind::Skin) {
            return usageError(
                QStringLiteral("--calibrate calibrates the face judge; it does not go with "
                               "--judge skin."));
        }
        // The list holds pointers, so the loop compares the options declared above without copying
        // them. The first one found is named in the complaint.
        for (const QCommandLineOption* other : {&listOption, &inTrayOption, &allScreensOption}) {
            if (parser.isSet(*other)) {
                return usageError(QStringLiteral("--calibrate does not go with --%1.")
                                      .arg(other->names().constFirst()));
            }
        }
    }
    // Handed over only after the other checks, so "--autostart on --camera x" ends as a usage
    // error and asks for no change to the entry. Empty means that the option was not given.
    outcome.options.autostart = autostart;
    return outcome;
}

// Builds the arguments as separate words, not one joined line: camera 2, shared, on all screens
// gives "--camera", "2", "--shared", "--all-screens". Whatever quoting the entry needs is left to
// the caller.
QStringList loginEntryOptions(const CommandLineOptions& options) {
    QStringList repeated;
    // Camera 0 is the default and is left out, so a run with --camera 0 and one without the option
    // give the same entry.
    if (options.camera != 0)
        repeated << QStringLiteral("--camera") << QString::number(options.camera);
    if (options.shared) repeated << QStringLiteral("--shared");
    // Written only when the options hold a judge; without it, the entry leaves the judge to the
    // choice made in the menu.
    if (options.judge)
        repeated << QStringLiteral("--judge") << common::judgeKindName(*options.judge);
    if (options.allScreens) repeated << QStringLiteral("--all-screens");
    return repeated;
}

}  // namespace startup
