// A tray for tests, on the session bus of the environment: it stands in for
// the desktop's StatusNotifierWatcher and host, takes the program's tray
// item when it registers, and reads and clicks its menu on command.
//
// Commands, one a line on standard input; answers on standard output:
//   menu            "entry|LABEL|ENABLED|CHECKED|VISIBLE" per entry, then "end"
//   click LABEL     "clicked" (or "missing")
//   tooltip         "tooltip|TITLE|TEXT"
// When an item registers it prints "item SERVICE".
// SPDX-License-Identifier: GPL-3.0-or-later
#include <QCoreApplication>
#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QSocketNotifier>
#include <QTextStream>

#include <unistd.h>

#include <cstdio>

namespace {

// Flushed line by line: into a pipe, stdout is buffered in blocks, and a test waiting for an
// answer would not see it.
void say(const QString& line) {
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// Waits for the reply for up to 10 seconds without running the event loop. A failure or timeout
// comes back as an error message, so callers check the type before they read arguments.
QDBusMessage call(const QString& service, const QString& path, const QString& interface,
                  const QString& method, const QVariantList& arguments = {}) {
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    return QDBusConnection::sessionBus().call(message, QDBus::Block, 10000);
}

// Get wraps the value in a D-Bus variant, which is taken off here. An invalid QVariant means that
// the call failed.
QVariant itemProperty(const QString& service, const QString& path, const QString& interface,
                      const QString& name) {
    const QDBusMessage reply =
        call(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
             QStringLiteral("Get"), {interface, name});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    return reply.arguments().constFirst().value<QDBusVariant>().variant();
}

// One menu entry as the item sent it. The id is what a click has to name; a property missing from
// the map stands at its default, which the reader must supply.
struct Entry {
    int id;
    QVariantMap properties;
};

}  // namespace

// The watcher's D-Bus face, exported through the object it is a child of. It remembers one item
// only: a later registration replaces the earlier one, and every command goes to the item
// remembered. Menu and tooltip are fetched afresh for each command, so answers show the item's
// state at that moment.
class Watcher : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ items)
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ hostRegistered)
    Q_PROPERTY(int ProtocolVersion READ protocolVersion)

public:
    explicit Watcher(QObject* parent) : QDBusAbstractAdaptor(parent) {}
    // An empty list before any registration, not a list holding an empty name.
    QStringList items() const { return service.isEmpty() ? QStringList() : QStringList{service}; }
    // A program may ask this before it puts up a tray item, so it is true from the start.
    bool hostRegistered() const { return true; }
    int protocolVersion() const { return 0; }

    void command(const QString& line) {
        if (line == QLatin1String("menu")) {
            for (const Entry& entry : entries()) {
                const QVariantMap& p = entry.properties;
                // Defaults fill in what the item left out: an entry with nothing but the label
                // Quit prints as "entry|Quit|1|0|1".
                say(QStringLiteral("entry|%1|%2|%3|%4")
                        .arg(p.value(QStringLiteral("label")).toString())
                        .arg(p.value(QStringLiteral("enabled"), true).toBool() ? 1 : 0)
                        .arg(p.value(QStringLiteral("toggle-state"), 0).toInt())
                        .arg(p.value(QStringLiteral("visible"), true).toBool() ? 1 : 0));
            }
            say(QStringLiteral("end"));
        } else if (line.startsWith(QLatin1String("click "))) {
            // The 6 skips "click " with its space. The rest must equal the label exactly as the
            // item sends it, and the first match wins.
            const QString label = line.mid(6);
            for (const Entry& entry : entries()) {
                if (entry.properties.value(QStringLiteral("label")).toString() == label) {
                    // The types must fit the Event signature (isvu): the data is wrapped as a
                    // variant, and the timestamp is unsigned, hence 0u.
                    call(service, menuPath(), QStringLiteral("com.canonical.dbusmenu"),
                         QStringLiteral("Event"),
                         {entry.id, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)),
                          0u});
                    say(QStringLiteral("clicked"));
                    return;
                }
            }
            say(QStringLiteral("missing"));
        } else if (line == QLatin1String("tooltip")) {
            // (s a(iiay) s s): icon name, pixmaps, title, text.
            const QDBusMessage reply =
                call(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                     QStringLiteral("Get"),
                     {QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("ToolTip")});
            // Both stay empty if the item gives no tooltip, and the answer is then "tooltip||".
            QString title, text;
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
                // Qt has no ready type for this structure, so it arrives still marshalled and is
                // read field by field, in the order of its signature.
                const QDBusArgument argument = reply.arguments()
                                                   .constFirst()
                                                   .value<QDBusVariant>()
                                                   .variant()
                                                   .value<QDBusArgument>();
                QString iconName;
                argument.beginStructure();
                argument >> iconName;
                argument.beginArray();
                // The pixmaps are of no interest but have to be read through: title and text come
                // after them in the stream.
                while (!argument.atEnd()) {
                    int width = 0, height = 0;
                    QByteArray bytes;
                    argument.beginStructure();
                    argument >> width >> height >> bytes;
                    argument.endStructure();
                }
                argument.endArray();
                argument >> title >> text;
                argument.endStructure();
            }
            // Both values go in with one call, so a "%2" inside the title is not taken for a
            // placeholder.
            say(QStringLiteral("tooltip|%1|%2").arg(title, text));
        } else {
            say(QStringLiteral("unknown"));
        }
    }

public slots:
    void RegisterStatusNotifierHost(const QString&) {}
    // QtDBus fills in the last parameter with the call itself; it is not part of the D-Bus
    // signature. The sender's bus name from there is used for all later calls, whatever name the
    // argument holds.
    void RegisterStatusNotifierItem(const QString& item, const QDBusMessage& message) {
        service = message.service();
        // Items register with either an object path or a service name. "/some/path" is used as it
        // stands; anything else means the item sits at the standard path.
        path = item.startsWith(QLatin1Char('/')) ? item : QStringLiteral("/StatusNotifierItem");
        say(QStringLiteral("item ") + service);
        emit StatusNotifierItemRegistered(service + path);
    }

signals:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierHostRegistered();

private:
    // Empty if the item cannot be asked or has no Menu property.
    QString menuPath() const {
        return itemProperty(service, path, QStringLiteral("org.kde.StatusNotifierItem"),
                            QStringLiteral("Menu"))
            .value<QDBusObjectPath>()
            .path();
    }

    // Reads the top level of the menu, in the item's order and without separators. An item that
    // does not answer gives an empty list, so "menu" prints only "end" and "click" says "missing".
    std::vector<Entry> entries() const {
        std::vector<Entry> result;
        const QString menu = menuPath();
        // As a desktop does before it opens the menu.
        call(service, menu, QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("AboutToShow"),
             {0});
        // From the root (id 0), to any depth (-1), with all properties (an empty list of names).
        // The reply holds a revision number first and the layout second, hence the check for two
        // arguments.
        const QDBusMessage reply = call(service, menu, QStringLiteral("com.canonical.dbusmenu"),
                                        QStringLiteral("GetLayout"), {0, -1, QStringList()});
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() < 2) {
            return result;
        }
        // (u (ia{sv}av)): the children of the root.
        const QDBusArgument layout = reply.arguments().at(1).value<QDBusArgument>();
        int rootId = 0;
        QVariantMap rootProperties;
        layout.beginStructure();
        // The root's own values are not used, but reading them moves the stream on to its
        // children.
        layout >> rootId >> rootProperties;
        layout.beginArray();
        while (!layout.atEnd()) {
            QDBusVariant child;
            layout >> child;
            // Each child is a variant around a structure like the root's. Its own children are
            // left unread, so entries of submenus do not show up.
            const QDBusArgument c = child.variant().value<QDBusArgument>();
            Entry entry{};
            c.beginStructure();
            c >> entry.id >> entry.properties;
            c.endStructure();
            // Ordinary entries may leave out "type"; the empty string then counts as no separator.
            if (entry.properties.value(QStringLiteral("type")).toString() !=
                QLatin1String("separator")) {
                result.push_back(entry);
            }
        }
        layout.endArray();
        layout.endStructure();
        return result;
    }

    // The item's unique bus name and object path, both empty until one registers.
    QString service;
    QString path;
};

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QObject root;
    // Has to be a child of root before the object is registered, since registerObject exports the
    // adaptors it finds there; root also deletes it.
    auto* watcher = new Watcher(&root);
    QDBusConnection bus = QDBusConnection::sessionBus();
    // The object goes first, so that a program that sees the name appear finds the watcher behind
    // it. Taking the name fails if another watcher on this bus owns it already.
    if (!bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), &root) ||
        !bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"))) {
        say(QStringLiteral("cannot register the watcher"));
        return 1;
    }
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QTextStream in(stdin);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        QString line;
        if (!in.readLineInto(&line)) {
            QCoreApplication::quit();  // the test is gone
            return;
        }
        watcher->command(line.trimmed());
    });
    // Printed once the name is taken and commands are being listened for, so a test can wait for
    // this line before it starts the program.
    say(QStringLiteral("ready"));
    return app.exec();
}

#include "fake_tray_host.moc"
