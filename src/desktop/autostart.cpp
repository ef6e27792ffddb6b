// The start-at-login entry: where it lives, its text, and writing it safely.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop/autostart.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "common/base_dirs.h"
#include "common/file_descriptor.h"

namespace desktop {

// Turns start-at-login on and off by writing or removing one desktop entry in the user's autostart
// folder. setAutostart() checks the configuration folder and finds the path, then either unlinks
// the entry or builds its text, compares that with the file there and replaces it through a
// temporary file. autostartEnabled() reads the same file back and judges it by its keys, so the
// file is the state and nothing is cached in memory. Successes and refusals alike pass through
// outcome(), which words a reason in both languages and logs it.
Q_LOGGING_CATEGORY(lcAutostart, "sitback.autostart", QtWarningMsg)

namespace {

const QString kApplicationId = QStringLiteral(SITBACK_APP_ID);
// An entry is a few hundred bytes; anything longer is not one of ours.
constexpr qint64 kLongestEntry = 64 * 1024;

// Escapes of a desktop entry string value: backslash and the control
// characters that have an escape.
QString escapedStringValue(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        switch (c.unicode()) {
            case '\\':
                out += QLatin1String("\\\\");
                break;
            case '\n':
                out += QLatin1String("\\n");
                break;
            case '\t':
                out += QLatin1String("\\t");
                break;
            case '\r':
                out += QLatin1String("\\r");
                break;
            default:
                out += c;
        }
    }
    return out;
}

// Tab, newline and carriage return pass because escapedStringValue() has escapes for them; the
// other control characters and DEL have none, so text holding them cannot be put in an entry.
bool hasUnwritableCharacter(const QString& text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u < 0x20 && u != '\t' && u != '\n' && u != '\r') || u == 0x7f) {
            return true;
        }
    }
    return false;
}

// Whether the group [Desktop Entry] of `text` switches the entry off.
bool switchedOff(const QString& text) {
    bool inEntryGroup = false;
    for (const QString& rawLine : text.split(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            // Any other group header ends the entry group, so a Hidden=true under an action's
            // group does not count.
            inEntryGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (!inEntryGroup || equals < 0) {
            continue;
        }
        // A commented line such as #Hidden=true gets this far, but its key is then "#Hidden",
        // which matches nothing below.
        const QString key = line.left(equals).trimmed();
        const QString value = line.mid(equals + 1).trimmed();
        if ((key == QLatin1String("Hidden") && value == QLatin1String("true")) ||
            (key == QLatin1String("X-GNOME-Autostart-enabled") &&
             value == QLatin1String("false"))) {
            return true;
        }
    }
    return false;
}

// What was done or why not, told in both languages; `note` with a success
// that wrote or found an entry for another program.
AutostartResult outcome(bool on, const AutostartReason& reason,
                        const std::optional<LoginNote>& note = std::nullopt) {
    AutostartResult result{isDone(reason.kind), inEnglish(on, reason, note),
                           inKorean(on, reason, note), note.has_value()};
    // The category's threshold is warning, so this info line shows only when logging rules switch
    // it on.
    qCInfo(lcAutostart).noquote() << result.message;
    return result;
}

AutostartResult failure(bool on, AutostartKind kind, QStringList args = {}) {
    return outcome(on, AutostartReason{kind, std::move(args)});
}

// Why the configuration folder cannot be named in a path that works: the
// variable it comes from holds bytes that are not UTF-8. Nothing when fine.
std::optional<AutostartReason> configFolderProblem() {
    for (const char* name : {"XDG_CONFIG_HOME", "HOME"}) {
        // The raw bytes are needed: once decoded to a QString, invalid ones would already be
        // replaced. Empty and relative values are skipped as baseDirectory() skips them, so the
        // variable judged is the one the path came from.
        const QByteArray value = qgetenv(name);
        if (value.isEmpty() || !value.startsWith('/')) continue;
        if (!isUtf8(value)) {
            return AutostartReason{AutostartKind::ConfigNotUtf8,
                                   {QLatin1String(name), QString::fromUtf8(value)}};
        }
        return {};  // the first one set is the one used
    }
    return {};
}

// What stands somewhere, in words, for a refusal.
QString kindOf(mode_t mode) {
    if (S_ISLNK(mode)) return QStringLiteral("a symbolic link");
    if (S_ISFIFO(mode)) return QStringLiteral("a named pipe");
    if (S_ISCHR(mode) || S_ISBLK(mode)) return QStringLiteral("a device");
    if (S_ISDIR(mode)) return QStringLiteral("a folder");
    if (S_ISSOCK(mode)) return QStringLiteral("a socket");
    return QStringLiteral("not a plain file");
}

QString errorText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// The entry's bytes when it is a plain file of a sane size; never follows a
// link and never waits on a pipe. False, with `why`, otherwise.
bool readEntry(const QByteArray& path, QByteArray* bytes, QString* why) {
    // O_NOFOLLOW makes a link fail with ELOOP, and O_NONBLOCK lets a pipe without a writer open at
    // once, to be refused by its type below. The type and size are then asked of the open
    // descriptor, so they belong to the very file that is read.
    const common::FileDescriptor file(
        ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info = {};
    if (!file.isOpen() || ::fstat(file.get(), &info) != 0) {
        *why = errno == ELOOP ? kindOf(S_IFLNK) : errorText(errno);
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        *why = kindOf(info.st_mode);
        return false;
    }
    if (info.st_size > kLongestEntry) {
        *why = QStringLiteral("a file of %1 bytes, too long for an entry").arg(info.st_size);
        return false;
    }
    bytes->clear();
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got == 0) return true;
        if (got < 0) {
            if (errno == EINTR) continue;
            *why = errorText(errno);
            return false;
        }
        bytes->append(buffer, got);
        // The size seen by fstat() is only a snapshot, so the limit is applied again to what was
        // read. At most one buffer goes over it: 65536 + 4096 = 69632 bytes.
        if (bytes->size() > kLongestEntry) {
            *why = QStringLiteral("a file that grows while it is read");
            return false;
        }
    }
}

// `text` as the file at `path`: written to a new file beside it, then put in
// its place by a rename, so the entry is whole or untouched, and whatever
// stood there (never followed) is replaced, not written through.
bool writeEntry(const QByteArray& folder, const QByteArray& path, const QByteArray& text,
                QString* why) {
    // The temporary file lies in the same folder because a rename cannot cross file systems. Its
    // name does not end in .desktop, so one left behind is not taken for an entry. mkostemp()
    // fills in the X's in place, and the rename and unlink below use that final name.
    QByteArray temporary = folder + "/." + kApplicationId.toLatin1() + ".desktop.XXXXXX";
    const common::FileDescriptor file(::mkostemp(temporary.data(), O_CLOEXEC));
    if (!file.isOpen()) {
        *why = errorText(errno);
        return false;
    }
    qsizetype written = 0;
    // write() may take only part of the text, so the loop goes on from where it stopped. Breaking
    // out early leaves `written` short, which makes `complete` false.
    while (written < text.size()) {
        const ssize_t n = ::write(file.get(), text.constData() + written,
                                  static_cast<size_t>(text.size() - written));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        written += n;
    }
    // The order matters, and each step runs only if those before it succeeded. mkostemp() creates
    // the file for its owner alone, hence the fchmod(); the data is synced before the rename, so
    // the entry's name is not given to contents that have yet to reach the disk.
    const bool complete = written == text.size() && ::fchmod(file.get(), 0644) == 0 &&
                          ::fsync(file.get()) == 0 &&
                          ::rename(temporary.constData(), path.constData()) == 0;
    if (!complete) {
        *why = errorText(errno);
        ::unlink(temporary.constData());
    }
    return complete;
}

}  // namespace

QString autostartDirectory() {
    const QString configHome = common::configHome();
    // Appending to an empty string would name /autostart at the root, so emptiness is passed on;
    // autostartEntryPath() does the same.
    if (configHome.isEmpty()) return {};
    return configHome + QStringLiteral("/autostart");
}

QString autostartEntryPath() {
    const QString directory = autostartDirectory();
    if (directory.isEmpty()) {
        return {};
    }
    return directory + QLatin1Char('/') + kApplicationId + QStringLiteral(".desktop");
}

bool autostartEnabled() {
    const QString path = autostartEntryPath();
    if (path.isEmpty() || configFolderProblem()) {
        return false;
    }
    const QByteArray entry = QFile::encodeName(path);
    struct stat info = {};
    // lstat() does not follow a link, so a linked entry counts as off, as does one owned by
    // another user. The program named in the entry is not compared: an entry for another copy
    // still counts as on.
    if (::lstat(entry.constData(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_uid != ::getuid()) {
        return false;
    }
    QByteArray text;
    QString why;
    return readEntry(entry, &text, &why) && !switchedOff(QString::fromUtf8(text));
}

QString runningExecutable() {
    const QByteArray path = runningExecutablePath();
    // An empty result makes setAutostart() refuse with NoOwnPath when turning on, since an empty
    // path is not absolute.
    return isUtf8(path) ? QString::fromUtf8(path) : QString();
}

QString desktopExecArgument(const QString& argument) {
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    // An empty argument needs its quotes, or it would vanish from the command line.
    bool quote = argument.isEmpty();
    for (const QChar c : argument) {
        if (reserved.contains(c)) {
            quote = true;
            break;
        }
    }
    QString out;
    if (quote) {
        out += QLatin1Char('"');
    }
    // A percent sign starts a field code in Exec, so it is doubled, quoted or not. For a$b the
    // dollar sign forces quotes and gets a backslash, giving "a\$b"; the string escape at the end
    // doubles that backslash, so the file holds "a\\$b".
    for (const QChar c : argument) {
        if (quote && (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
                      c == QLatin1Char('\\'))) {
            out += QLatin1Char('\\');
        }
        out += c == QLatin1Char('%') ? QStringLiteral("%%") : QString(c);
    }
    if (quote) {
        out += QLatin1Char('"');
    }
    // The quoting rule applies after the string escapes are undone.
    return escapedStringValue(out);
}

QString autostartEntryText(const LoginCommand& command) {
    QString exec = desktopExecArgument(command.program);
    for (const QString& option : command.options)
        exec += QLatin1Char(' ') + desktopExecArgument(option);
    // setAutostart() compares this text byte for byte with the file, so changing any line here
    // makes existing entries be rewritten the next time it is turned on. Exec is a command line
    // and needs quoting; TryExec is a single path and takes only the string escapes.
    QStringList lines{
        QStringLiteral("[Desktop Entry]"),
        QStringLiteral("Type=Application"),
        QStringLiteral("Name=sitback"),
        QStringLiteral("GenericName=Screen Distance Watch"),
        QStringLiteral("GenericName[ko]=화면 거리 알림"),
        QStringLiteral("Comment=Watch through the webcam how far you sit from the screen"),
        QStringLiteral("Comment[ko]=웹캠으로 화면에서 얼마나 떨어져 앉았는지 살펴봅니다"),
        QStringLiteral("Icon=") + kApplicationId,
        QStringLiteral("Exec=") + exec + QStringLiteral(" --in-tray"),
        // Sessions skip the entry once the program is gone (uninstalled).
        QStringLiteral("TryExec=") + escapedStringValue(command.program),
        QStringLiteral("Terminal=false"),
        QStringLiteral("X-GNOME-Autostart-enabled=true"),
    };
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

QString autostartEntryText(const QString& executable) {
    return autostartEntryText(LoginCommand{executable, {}, {}, {}});
}

AutostartResult setAutostart(bool on) { return setAutostart(on, loginCommand({})); }

AutostartResult setAutostart(bool on, const QString& executable) {
    // Only turning on needs a program; turning off goes through with any path, even an empty one.
    if (on && !QDir::isAbsolutePath(executable)) {
        return failure(on, AutostartKind::NoOwnPath);
    }
    return setAutostart(on, LoginCommand{executable, {}, {}, {}});
}

AutostartResult setAutostart(bool on, const LoginCommand& command) {
    const QString directory = autostartDirectory();
    const QString path = autostartEntryPath();
    // This comes before the path is used, for off as well as on: a path decoded from invalid bytes
    // would name a different folder.
    if (const std::optional<AutostartReason> problem = configFolderProblem()) {
        return outcome(on, *problem);
    }
    if (path.isEmpty()) return failure(on, AutostartKind::NoConfigFolder);
    const QByteArray entry = QFile::encodeName(path);
    struct stat info = {};
    // A dangling link counts as present too, since lstat() looks at the link itself.
    const bool present = ::lstat(entry.constData(), &info) == 0;

    // Removal is settled before the command is looked at, so an entry can be taken away even when
    // the program's own path is unknown.
    if (!on) {
        if (!present) {
            return outcome(on, AutostartReason{AutostartKind::AlreadyOff, {path}});
        }
        // A link goes itself; what it points to stays.
        if (::unlink(entry.constData()) != 0) {
            return failure(on, AutostartKind::CannotRemove, {path, errorText(errno)});
        }
        return outcome(on, AutostartReason{AutostartKind::TurnedOff, {path}});
    }

    if (command.problem) return outcome(on, *command.problem);
    if (command.program.isEmpty()) return failure(on, AutostartKind::NoOwnPath);
    QStringList written = command.options;
    written.prepend(command.program);
    for (const QString& part : std::as_const(written)) {
        if (hasUnwritableCharacter(part)) {
            return failure(on, AutostartKind::ControlCharacter, {part});
        }
    }
    // Turning on refuses a link, pipe or folder here, before writeEntry()'s rename could replace
    // it.
    if (present && !S_ISREG(info.st_mode)) {
        return failure(on, AutostartKind::NotAPlainFile, {path, kindOf(info.st_mode)});
    }
    const QByteArray text = autostartEntryText(command).toUtf8();
    QByteArray existing;
    QString why;
    // An identical entry is left untouched. One that differs or cannot be read falls through and
    // is replaced; that includes an entry switched off by its keys, as the text built here carries
    // neither of them in that state.
    if (present && readEntry(entry, &existing, &why) && existing == text) {
        return outcome(on, AutostartReason{AutostartKind::AlreadyOn, {path}}, command.note);
    }

    std::error_code error;
    // Folders that already exist are no error here, and the error_code form reports a file system
    // failure without throwing.
    std::filesystem::create_directories(QFile::encodeName(directory).toStdString(), error);
    if (error) {
        return failure(on, AutostartKind::CannotCreateFolder,
                       {directory, QString::fromStdString(error.message())});
    }
    if (!writeEntry(QFile::encodeName(directory), entry, text, &why)) {
        return failure(on, AutostartKind::CannotWrite, {path, why});
    }
    return outcome(on, AutostartReason{AutostartKind::TurnedOn, {path}}, command.note);
}

}  // namespace desktop
