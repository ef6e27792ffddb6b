#include "desktop/autostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QStringList>

#include <filesystem>
#include <system_error>

Q_LOGGING_CATEGORY(lcAutostart, "sitback.autostart", QtWarningMsg)

namespace {

const QString kApplicationId = QStringLiteral(SITBACK_APP_ID);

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
            inEntryGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        if (!inEntryGroup || equals < 0) {
            continue;
        }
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

AutostartResult failure(bool on, const QString& why) {
    AutostartResult result;
    result.message = QStringLiteral("cannot turn start at login %1: %2")
                         .arg(on ? QLatin1String("on") : QLatin1String("off"), why);
    qCInfo(lcAutostart).noquote() << result.message;
    return result;
}

AutostartResult success(const QString& message) {
    qCInfo(lcAutostart).noquote() << message;
    return AutostartResult{true, message};
}

}  // namespace

QString autostartDirectory() {
    // The base directory rules: a relative XDG_CONFIG_HOME is to be ignored.
    const QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!configHome.isEmpty() && QDir::isAbsolutePath(configHome)) {
        return QDir::cleanPath(configHome + QStringLiteral("/autostart"));
    }
    const QString home = qEnvironmentVariable("HOME");
    if (!home.isEmpty() && QDir::isAbsolutePath(home)) {
        return QDir::cleanPath(home + QStringLiteral("/.config/autostart"));
    }
    return {};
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
    if (path.isEmpty()) {
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    return !switchedOff(QString::fromUtf8(file.readAll()));
}

QString runningExecutable() {
    const QString target = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    return QDir::isAbsolutePath(target) ? target : QString();
}

QString desktopExecArgument(const QString& argument) {
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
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

QString autostartEntryText(const QString& executable) {
    QStringList lines{
        QStringLiteral("[Desktop Entry]"),
        QStringLiteral("Type=Application"),
        QStringLiteral("Name=sitback"),
        QStringLiteral("GenericName=Screen Distance Watch"),
        QStringLiteral("GenericName[ko]=화면 거리 알림"),
        QStringLiteral("Comment=Watch through the webcam how far you sit from the screen"),
        QStringLiteral("Comment[ko]=웹캠으로 화면에서 얼마나 떨어져 앉았는지 살펴봅니다"),
        QStringLiteral("Icon=") + kApplicationId,
        QStringLiteral("Exec=") + desktopExecArgument(executable) + QStringLiteral(" --in-tray"),
        // Sessions skip the entry once the program is gone (uninstalled).
        QStringLiteral("TryExec=") + escapedStringValue(executable),
        QStringLiteral("Terminal=false"),
        QStringLiteral("X-GNOME-Autostart-enabled=true"),
    };
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

AutostartResult setAutostart(bool on) { return setAutostart(on, runningExecutable()); }

AutostartResult setAutostart(bool on, const QString& executable) {
    const QString directory = autostartDirectory();
    const QString path = autostartEntryPath();
    if (path.isEmpty()) {
        return failure(on, QStringLiteral("no configuration folder: set HOME or XDG_CONFIG_HOME "
                                          "to an absolute path"));
    }

    if (!on) {
        QFile file(path);
        if (!file.exists()) {
            return success(
                QStringLiteral("start at login was already off: there is no %1").arg(path));
        }
        if (!file.remove()) {
            return failure(on,
                           QStringLiteral("cannot remove %1: %2").arg(path, file.errorString()));
        }
        return success(QStringLiteral("start at login off: removed %1").arg(path));
    }

    if (executable.isEmpty() || !QDir::isAbsolutePath(executable)) {
        return failure(on, QStringLiteral("the program's own path cannot be found"));
    }
    if (hasUnwritableCharacter(executable)) {
        return failure(on, QStringLiteral("the program's path %1 holds a control character; move "
                                          "the program to a plain folder")
                               .arg(executable));
    }
    const QByteArray text = autostartEntryText(executable).toUtf8();

    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == text) {
        return success(QStringLiteral("start at login was already on: %1").arg(path));
    }
    existing.close();

    std::error_code error;
    std::filesystem::create_directories(QFile::encodeName(directory).toStdString(), error);
    if (error) {
        return failure(on, QStringLiteral("cannot create the folder %1: %2")
                               .arg(directory, QString::fromStdString(error.message())));
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.commit()) {
        return failure(on, QStringLiteral("cannot write %1: %2").arg(path, file.errorString()));
    }
    return success(QStringLiteral("start at login on: wrote %1").arg(path));
}
