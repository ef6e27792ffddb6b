// One instance per session, with real processes: the helper program stands
// in for the program at start and reports what its claim gave.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QWidget>
#include <QtTest>

#include <grp.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "desktop/bring_to_front.h"
#include "desktop/single_instance.h"

namespace {

// Whether a user other than the owner may run `program`: it and every
// folder above it are open to others (a checkout in a private temporary
// folder is not).
bool reachableByOthers(const QString& program) {
    QByteArray path = QFile::encodeName(QFileInfo(program).absoluteFilePath());
    while (!path.isEmpty()) {
        struct stat info = {};
        if (::stat(path.constData(), &info) != 0 || (info.st_mode & S_IXOTH) == 0) return false;
        const qsizetype slash = path.lastIndexOf('/');
        path.truncate(slash);
    }
    return true;
}

constexpr int kStartTimeoutMs = 30000;  // only a bound for a failing run
constexpr uid_t kNobody = 65534;

// One run of the helper, its output gathered as it comes.
class Helper {
public:
    // An empty runtimeFolder: no XDG_RUNTIME_DIR; temporaryFolder: TMPDIR.
    Helper(const QString& runtimeFolder, const QStringList& arguments,
           std::optional<uid_t> asUser = std::nullopt, const QString& temporaryFolder = {}) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (runtimeFolder.isEmpty()) {
            environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        } else {
            environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder);
        }
        if (!temporaryFolder.isEmpty()) {
            environment.insert(QStringLiteral("TMPDIR"), temporaryFolder);
        }
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.setChildProcessModifier([asUser] {
            if (asUser) {
                if (::setgroups(0, nullptr) != 0 || ::setgid(*asUser) != 0 ||
                    ::setuid(*asUser) != 0) {
                    ::_exit(126);
                }
            }
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);  // gone with the test, even on a crash
        });
        process.start(QStringLiteral(SINGLE_INSTANCE_HELPER), arguments);
    }
    ~Helper() {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
    }

    QStringList lines() {
        output += process.readAllStandardOutput();
        return QString::fromUtf8(output).split(u'\n', Qt::SkipEmptyParts);
    }
    bool says(const QString& line) { return lines().contains(line); }
    // The line that starts with `prefix`, or nothing.
    QString lineStartingWith(const QString& prefix) {
        for (const QString& line : lines()) {
            if (line.startsWith(prefix)) return line;
        }
        return {};
    }
    // Waits for a later start to end; true when it ended by itself with 0.
    bool endsWithZero() {
        return process.waitForFinished(kStartTimeoutMs) &&
               process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    QProcess process;

private:
    QByteArray output;
};

const QString kShown = QStringLiteral("activation visible=1 minimized=0");

// The arguments of a later start that should reach the first instance: a
// wide bound, so a busy machine does not turn the answer into "no-answer".
QStringList laterStart(const QString& key) {
    return {key, QStringLiteral("hidden"), QString::number(kStartTimeoutMs)};
}

// A connection to the socket at `path`, or -1; waits while its backlog is
// full, up to the bound.
int connectedTo(const QByteArray& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(),
                std::min<std::size_t>(path.size(), sizeof address.sun_path - 1));
    QDeadlineTimer deadline(kStartTimeoutMs);
    while (!deadline.hasExpired()) {
        const int descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::connect(descriptor, reinterpret_cast<const sockaddr*>(&address), sizeof address) ==
            0) {
            return descriptor;
        }
        ::close(descriptor);
        if (errno != EAGAIN) return -1;
        ::poll(nullptr, 0, 5);
    }
    return -1;
}

// The descriptors process `pid` holds.
int descriptorsOf(qint64 pid) {
    return static_cast<int>(QDir(QStringLiteral("/proc/%1/fd").arg(pid))
                                .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                                .size());
}

}  // namespace

bool isSocket(const QString& path) {
    struct stat info = {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISSOCK(info.st_mode);
}

class SingleInstanceTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> runtime;  // private, like $XDG_RUNTIME_DIR

    QString socketPath() const {
        const QStringList sockets =
            QDir(runtime->path()).entryList({QStringLiteral("*.socket")}, QDir::System);
        return sockets.size() == 1 ? runtime->filePath(sockets.first()) : QString();
    }
    QString lockPath() const {
        const QStringList locks =
            QDir(runtime->path())
                .entryList({QStringLiteral("*.lock")}, QDir::Files | QDir::System | QDir::Hidden);
        return locks.size() == 1 ? runtime->filePath(locks.first()) : QString();
    }

    // Two later starts each reach `first`, which shows its window for each.
    void laterStartsReach(Helper& first) {
        for (int shown = 1; shown <= 2; ++shown) {
            Helper later(runtime->path(), laterStart(QStringLiteral("s")));
            QVERIFY(later.endsWithZero());
            QCOMPARE(later.lines(), QStringList{QStringLiteral("activated")});
            QTRY_VERIFY_WITH_TIMEOUT(first.lines().count(kShown) == shown, kStartTimeoutMs);
        }
        QCOMPARE(first.process.state(), QProcess::Running);
    }

private slots:
    void init() {
        runtime = std::make_unique<QTemporaryDir>();
        QVERIFY(runtime->isValid());
    }
    void cleanup() { runtime.reset(); }

    void secondStartShowsTheFirst_data() {
        QTest::addColumn<QString>("windowMode");
        QTest::newRow("hidden to the tray") << "hidden";
        QTest::newRow("minimised") << "minimized";
    }
    void secondStartShowsTheFirst() {
        QFETCH(QString, windowMode);
        Helper first(runtime->path(), {QStringLiteral("s"), windowMode});
        QTRY_VERIFY_WITH_TIMEOUT(first.says(QStringLiteral("first")), kStartTimeoutMs);

        Helper second(runtime->path(), laterStart(QStringLiteral("s")));
        QVERIFY(second.endsWithZero());
        QCOMPARE(second.lines(), QStringList{QStringLiteral("activated")});
        QTRY_VERIFY_WITH_TIMEOUT(first.lines().count(kShown) == 1, kStartTimeoutMs);

        Helper third(runtime->path(), laterStart(QStringLiteral("s")));
        QVERIFY(third.endsWithZero());
        QCOMPARE(third.lines(), QStringList{QStringLiteral("activated")});
        QTRY_VERIFY_WITH_TIMEOUT(first.lines().count(kShown) == 2, kStartTimeoutMs);
        QCOMPARE(first.process.state(), QProcess::Running);
    }

    // A first instance killed outright leaves its socket file behind; the
    // next start takes over all the same.
    void staleSocketOfAKilledInstance() {
        {
            Helper killed(runtime->path(), {QStringLiteral("s")});
            QTRY_VERIFY_WITH_TIMEOUT(killed.says(QStringLiteral("first")), kStartTimeoutMs);
            killed.process.kill();
            QVERIFY(killed.process.waitForFinished());
        }
        QVERIFY2(!socketPath().isEmpty(), "the killed instance left no socket behind");

        Helper next(runtime->path(), {QStringLiteral("s")});
        QTRY_VERIFY_WITH_TIMEOUT(next.says(QStringLiteral("first")), kStartTimeoutMs);
        Helper second(runtime->path(), laterStart(QStringLiteral("s")));
        QVERIFY(second.endsWithZero());
        QCOMPARE(second.lines(), QStringList{QStringLiteral("activated")});
        QTRY_VERIFY_WITH_TIMEOUT(next.says(kShown), kStartTimeoutMs);
    }

    // The lock file deleted, or replaced by a link, under a running first
    // instance: later starts still reach the first, and none takes over.
    void lockFileTamperedWith_data() {
        QTest::addColumn<bool>("withLink");
        QTest::newRow("deleted") << false;
        QTest::newRow("replaced by a link") << true;
    }
    void lockFileTamperedWith() {
        QFETCH(bool, withLink);
        Helper first(runtime->path(), {QStringLiteral("s")});
        QTRY_VERIFY_WITH_TIMEOUT(first.says(QStringLiteral("first")), kStartTimeoutMs);
        const QString lock = lockPath();
        QVERIFY(!lock.isEmpty());
        QVERIFY(QFile::remove(lock));
        QTemporaryDir elsewhere;
        const QString precious = elsewhere.filePath(QStringLiteral("precious"));
        if (withLink) {
            QFile file(precious);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("keep me");
            file.close();
            QVERIFY(QFile::link(precious, lock));
        }
        laterStartsReach(first);
        QVERIFY(!socketPath().isEmpty());
        if (withLink) {
            QFile file(precious);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArray("keep me"));
        }
    }

    // The socket file deleted under a running first instance: it makes it
    // again, and later starts reach it.
    void socketFileDeleted() {
        Helper first(runtime->path(), {QStringLiteral("s")});
        QTRY_VERIFY_WITH_TIMEOUT(first.says(QStringLiteral("first")), kStartTimeoutMs);
        QVERIFY(QFile::remove(socketPath()));
        laterStartsReach(first);
    }

    // Both files deleted, or replaced by files or links of one's own, under
    // a running first instance: a start at once still reaches it (by the
    // socket's name, which has no file), and the first takes the socket's
    // place back without writing through what stood there.
    void filesGoneOrReplaced_data() {
        QTest::addColumn<QString>("replacement");
        QTest::newRow("both deleted") << "";
        QTest::newRow("both replaced by files") << "file";
        QTest::newRow("both replaced by links to files of ours") << "link";
    }
    void filesGoneOrReplaced() {
        QFETCH(QString, replacement);
        Helper first(runtime->path(), {QStringLiteral("s")});
        QTRY_VERIFY_WITH_TIMEOUT(first.says(QStringLiteral("first")), kStartTimeoutMs);
        const QString socket = socketPath();
        const QString lock = lockPath();
        QVERIFY(!socket.isEmpty() && !lock.isEmpty());
        QTemporaryDir elsewhere;
        QStringList precious;
        for (const QString& path : {socket, lock}) {
            QVERIFY(QFile::remove(path));
            if (replacement.isEmpty()) continue;
            const QString target = replacement == QLatin1String("link")
                                       ? elsewhere.filePath(QFileInfo(path).fileName())
                                       : path;
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("keep me");
            file.close();
            if (replacement == QLatin1String("link")) {
                QVERIFY(QFile::link(target, path));
                precious << target;
            }
        }

        Helper atOnce(runtime->path(), laterStart(QStringLiteral("s")));
        QVERIFY(atOnce.endsWithZero());
        QCOMPARE(atOnce.lines(), QStringList{QStringLiteral("activated")});
        QTRY_VERIFY_WITH_TIMEOUT(first.lines().count(kShown) == 1, kStartTimeoutMs);

        QTRY_VERIFY_WITH_TIMEOUT(isSocket(socket), kStartTimeoutMs);
        for (int shown = 2; shown <= 3; ++shown) {
            Helper later(runtime->path(), laterStart(QStringLiteral("s")));
            QVERIFY(later.endsWithZero());
            QCOMPARE(later.lines(), QStringList{QStringLiteral("activated")});
            QTRY_VERIFY_WITH_TIMEOUT(first.lines().count(kShown) == shown, kStartTimeoutMs);
        }
        for (const QString& target : precious) {
            QFile file(target);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), QByteArray("keep me"));
        }
    }

    // Without XDG_RUNTIME_DIR, a folder in the temporary folder that cannot
    // be trusted (open to others, a link someone made first) leaves single
    // instance on: a later start still reaches the first.
    void noTrustworthyFolder_data() {
        QTest::addColumn<QString>("fallback");
        QTest::newRow("folder open to others") << "open";
        QTest::newRow("a link") << "link";
    }
    void noTrustworthyFolder() {
        QFETCH(QString, fallback);
        QTemporaryDir temporary;
        QVERIFY(temporary.isValid());
        const QString own =
            temporary.filePath(QStringLiteral("sitback-") + QString::number(::getuid()));
        if (fallback == QLatin1String("open")) {
            QVERIFY(QDir().mkdir(own));
            QVERIFY(::chmod(QFile::encodeName(own).constData(), 0755) == 0);
        } else {
            QVERIFY(QFile::link(runtime->path(), own));
        }
        const QString key = QStringLiteral("no-folder-%1-%2").arg(::getpid()).arg(fallback);
        Helper first({}, {key}, std::nullopt, temporary.path());
        QTRY_VERIFY_WITH_TIMEOUT(first.says(QStringLiteral("first")), kStartTimeoutMs);
        QVERIFY(first.lineStartingWith(QStringLiteral("problem:")).isEmpty());

        Helper later({}, laterStart(key), std::nullopt, temporary.path());
        QVERIFY(later.endsWithZero());
        QCOMPARE(later.lines(), QStringList{QStringLiteral("activated")});
        QTRY_VERIFY_WITH_TIMEOUT(first.says(kShown), kStartTimeoutMs);
    }

    // Without a folder, and the session's socket name held by another user:
    // the program starts, and says that single instance cannot be had.
    void nameHeldByAnotherUserIsTold() {
        if (::getuid() != 0) QSKIP("running a process as another user needs root");
        if (!reachableByOthers(QStringLiteral(SINGLE_INSTANCE_HELPER))) {
            QSKIP("the helper program lies in a folder other users cannot enter");
        }
        QTemporaryDir temporary;
        QVERIFY(::chmod(QFile::encodeName(temporary.path()).constData(), 0777) == 0);
        const QString key = QStringLiteral("squatted-%1").arg(::getpid());
        Helper squatter(runtime->path(),
                        {QStringLiteral("--squat"),
                         QStringLiteral("sitback-%1/sitback-%2").arg(::getuid()).arg(key)},
                        kNobody);
        QTRY_VERIFY_WITH_TIMEOUT(squatter.says(QStringLiteral("squatting")), kStartTimeoutMs);

        Helper first({}, {key}, std::nullopt, temporary.path());
        QTRY_VERIFY_WITH_TIMEOUT(first.says(QStringLiteral("first")), kStartTimeoutMs);
        QCOMPARE(first.lineStartingWith(QStringLiteral("problem:")),
                 QStringLiteral("problem: another user holds the socket name of this session"));
    }

    // Out of file descriptors, the first instance cannot take a client; it
    // tries again now and then instead of spinning on the waiting
    // connection, and serves it once it has descriptors again.
    void outOfFileDescriptors() {
        Helper first(runtime->path(), {QStringLiteral("s"), QStringLiteral("fdlimit")});
        QTRY_VERIFY_WITH_TIMEOUT(first.says(QStringLiteral("full")), kStartTimeoutMs);
        Helper second(runtime->path(), laterStart(QStringLiteral("s")));
        QTRY_VERIFY_WITH_TIMEOUT(first.lines().count(QStringLiteral("attempt")) >= 3,
                                 kStartTimeoutMs);
        first.process.write("release\n");
        QVERIFY(first.process.waitForBytesWritten(kStartTimeoutMs));
        QVERIFY(second.endsWithZero());
        QCOMPARE(second.lines(), QStringList{QStringLiteral("activated")});
        QTRY_VERIFY_WITH_TIMEOUT(first.says(kShown), kStartTimeoutMs);

        // At most one try per retry interval (a timer fires no more often),
        // where a spinning loop makes thousands.
        const QString released = first.lineStartingWith(QStringLiteral("released "));
        const QRegularExpressionMatch numbers =
            QRegularExpression(QStringLiteral("attempts=(\\d+) elapsed=(\\d+)")).match(released);
        QVERIFY2(numbers.hasMatch(), qPrintable(released));
        const int attempts = numbers.captured(1).toInt();
        const qint64 elapsedMs = numbers.captured(2).toLongLong();
        QVERIFY2(attempts >= 3 && attempts <= elapsedMs / 200 + 2, qPrintable(released));
    }

    void sessionsAreSeparate() {
        Helper a(runtime->path(), {QStringLiteral("x11:0")});
        Helper b(runtime->path(), {QStringLiteral("x11:1")});
        QTRY_VERIFY_WITH_TIMEOUT(a.says(QStringLiteral("first")), kStartTimeoutMs);
        QTRY_VERIFY_WITH_TIMEOUT(b.says(QStringLiteral("first")), kStartTimeoutMs);

        Helper second(runtime->path(), laterStart(QStringLiteral("x11:1")));
        QVERIFY(second.endsWithZero());
        QCOMPARE(second.lines(), QStringList{QStringLiteral("activated")});
        QTRY_VERIFY_WITH_TIMEOUT(b.says(kShown), kStartTimeoutMs);
        QVERIFY(!a.says(kShown));
    }

    // A first instance that hangs costs a later start a bounded wait, then
    // the later start gives up quietly.
    void hungFirstInstance() {
        Helper first(runtime->path(), {QStringLiteral("s"), QStringLiteral("frozen")});
        QTRY_VERIFY_WITH_TIMEOUT(first.says(QStringLiteral("first")), kStartTimeoutMs);
        Helper second(runtime->path(),
                      {QStringLiteral("s"), QStringLiteral("hidden"), QStringLiteral("300")});
        QVERIFY(second.endsWithZero());
        QCOMPARE(second.lines(), QStringList{QStringLiteral("no-answer")});
    }

    // A client that says nothing, or nonsense, is dropped and holds up no
    // later start.
    void strayClients_data() {
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("silent") << QByteArray();
        QTest::newRow("unknown request") << QByteArray("hello\n");
        QTest::newRow("endless line") << QByteArray(4096, 'x');
    }
    void strayClients() {
        QFETCH(QByteArray, sent);
        Helper first(runtime->path(), {QStringLiteral("s")});
        QTRY_VERIFY_WITH_TIMEOUT(first.says(QStringLiteral("first")), kStartTimeoutMs);
        QLocalSocket stray;
        stray.connectToServer(socketPath());
        QVERIFY(stray.waitForConnected(kStartTimeoutMs));
        stray.write(sent);
        QVERIFY(stray.flush() || sent.isEmpty());

        Helper second(runtime->path(), laterStart(QStringLiteral("s")));
        QVERIFY(second.endsWithZero());
        QCOMPARE(second.lines(), QStringList{QStringLiteral("activated")});
        QTRY_VERIFY_WITH_TIMEOUT(first.says(kShown), kStartTimeoutMs);

        QTRY_COMPARE_WITH_TIMEOUT(stray.state(), QLocalSocket::UnconnectedState, kStartTimeoutMs);
        QVERIFY(!stray.readAll().contains("ok"));
        QCOMPARE(first.lines().count(kShown), 1);
    }

    // A flood of clients holds no more than a few dozen descriptors in the
    // first instance, and a later start is still answered: clients of its
    // own user that connect and say nothing, and another user's that
    // connect and close in a loop. Before, every silent client was held for
    // 2 s with no cap, and another user's flood was refused one by one
    // without the event loop ever getting its turn.
    void floodOfClients_data() {
        QTest::addColumn<bool>("otherUser");
        QTest::newRow("own user, silent clients held") << false;
        QTest::newRow("another user, connecting and closing") << true;
    }
    void floodOfClients() {
        QFETCH(bool, otherUser);
        std::optional<uid_t> user;
        if (otherUser) {
            if (::getuid() != 0) QSKIP("running a process as another user needs root");
            if (!reachableByOthers(QStringLiteral(SINGLE_INSTANCE_HELPER))) {
                QSKIP("the helper program lies in a folder other users cannot enter");
            }
            QVERIFY(::chown(QFile::encodeName(runtime->path()).constData(), kNobody, kNobody) == 0);
            user = kNobody;
        }
        Helper first(runtime->path(), {QStringLiteral("s")}, user);
        QTRY_VERIFY_WITH_TIMEOUT(first.says(QStringLiteral("first")), kStartTimeoutMs);
        const int before = descriptorsOf(first.process.processId());
        const QByteArray path = QFile::encodeName(socketPath());
        std::vector<int> held;
        std::atomic<bool> stop{false};
        std::vector<std::thread> flooders;
        if (otherUser) {
            for (int i = 0; i < 4; ++i) {
                flooders.emplace_back([&] {
                    while (!stop) {
                        const int descriptor = connectedTo(path);
                        if (descriptor >= 0) ::close(descriptor);
                    }
                });
            }
        } else {
            for (int i = 0; i < 300; ++i) {
                const int descriptor = connectedTo(path);
                QVERIFY(descriptor >= 0);
                held.push_back(descriptor);
            }
        }
        Helper second(runtime->path(), laterStart(QStringLiteral("s")), user);
        const bool ended = second.endsWithZero();
        const int during = descriptorsOf(first.process.processId());
        stop = true;
        for (std::thread& flooder : flooders) flooder.join();
        for (const int descriptor : held) ::close(descriptor);
        QVERIFY(ended);
        QCOMPARE(second.lines(), QStringList{QStringLiteral("activated")});
        QTRY_VERIFY_WITH_TIMEOUT(first.says(kShown), kStartTimeoutMs);
        // 32 held, 32 more let go on the next turn, a few in between.
        QVERIFY2(during - before <= 72,
                 qPrintable(QStringLiteral("%1 descriptors, %2 before").arg(during).arg(before)));
    }

    // Only processes of the instance's own user are heard. Here the first
    // instance runs as "nobody" and root, whom file permissions do not
    // stop, knocks.
    void otherUserIsRefused() {
        if (::getuid() != 0) QSKIP("running a process as another user needs root");
        if (!reachableByOthers(QStringLiteral(SINGLE_INSTANCE_HELPER))) {
            QSKIP("the helper program lies in a folder other users cannot enter");
        }
        QVERIFY(::chown(QFile::encodeName(runtime->path()).constData(), kNobody, kNobody) == 0);
        Helper first(runtime->path(), {QStringLiteral("s")}, kNobody);
        QTRY_VERIFY_WITH_TIMEOUT(first.says(QStringLiteral("first")), kStartTimeoutMs);

        QLocalSocket intruder;
        intruder.connectToServer(socketPath());
        QVERIFY(intruder.waitForConnected(kStartTimeoutMs));
        intruder.write("activate\n");
        QTRY_COMPARE_WITH_TIMEOUT(intruder.state(), QLocalSocket::UnconnectedState,
                                  kStartTimeoutMs);
        QVERIFY(!intruder.readAll().contains("ok"));

        // Its own user still gets through.
        Helper second(runtime->path(), laterStart(QStringLiteral("s")), kNobody);
        QVERIFY(second.endsWithZero());
        QCOMPARE(second.lines(), QStringList{QStringLiteral("activated")});
        QTRY_VERIFY_WITH_TIMEOUT(first.says(kShown), kStartTimeoutMs);
        QCOMPARE(first.lines().count(kShown), 1);
    }

    void sessionKey_data() {
        QTest::addColumn<QByteArray>("display");
        QTest::addColumn<QByteArray>("wayland");
        QTest::addColumn<QByteArray>("sessionId");
        QTest::addColumn<QString>("key");
        QTest::newRow("X display")
            << QByteArray(":0") << QByteArray("wayland-0") << QByteArray("3") << "x11:0";
        QTest::newRow("X display, screen")
            << QByteArray(":0.1") << QByteArray() << QByteArray() << "x11:0";
        QTest::newRow("X display, unix")
            << QByteArray("unix:0") << QByteArray() << QByteArray() << "x11:0";
        QTest::newRow("X display, remote")
            << QByteArray("host:10.0") << QByteArray() << QByteArray() << "x11host:10";
        QTest::newRow("another X display")
            << QByteArray(":1") << QByteArray() << QByteArray() << "x11:1";
        QTest::newRow("Wayland only")
            << QByteArray() << QByteArray("wayland-0") << QByteArray("3") << "wayland:wayland-0";
        QTest::newRow("session id only")
            << QByteArray() << QByteArray() << QByteArray("3") << "session:3";
        QTest::newRow("nothing") << QByteArray() << QByteArray() << QByteArray() << "default";
    }
    void sessionKey() {
        QFETCH(QByteArray, display);
        QFETCH(QByteArray, wayland);
        QFETCH(QByteArray, sessionId);
        QFETCH(QString, key);
        const auto set = [](const char* name, const QByteArray& value) {
            if (value.isEmpty()) {
                qunsetenv(name);
            } else {
                qputenv(name, value);
            }
        };
        const QByteArray oldDisplay = qgetenv("DISPLAY");
        set("DISPLAY", display);
        set("WAYLAND_DISPLAY", wayland);
        set("XDG_SESSION_ID", sessionId);
        const QString actual = desktop::SingleInstance::sessionKey();
        set("DISPLAY", oldDisplay);
        QCOMPARE(actual, key);
    }

    // $XDG_RUNTIME_DIR only when it is ours and closed to others; else a
    // folder of our own in the temporary folder, when that one is safe.
    void runtimeDirectory_data() {
        QTest::addColumn<int>("runtimeMode");    // -1: no XDG_RUNTIME_DIR
        QTest::addColumn<int>("fallbackMode");   // -1: not there beforehand
        QTest::addColumn<QString>("expected");   // "runtime", "fallback" or ""
        QTest::addColumn<int>("temporaryMode");  // of the temporary folder the fallback is in
        QTest::newRow("private runtime folder") << 0700 << -1 << "runtime" << 0700;
        QTest::newRow("runtime folder open to others") << 0755 << -1 << "fallback" << 0700;
        QTest::newRow("no runtime folder") << -1 << -1 << "fallback" << 0700;
        QTest::newRow("no runtime folder, fallback there") << -1 << 0700 << "fallback" << 0700;
        QTest::newRow("no runtime folder, fallback open to others") << -1 << 0755 << "" << 0700;
        QTest::newRow("no runtime folder, shared temporary folder with the sticky bit")
            << -1 << -1 << "fallback" << 01777;
        QTest::newRow("no runtime folder, shared temporary folder without the sticky bit")
            << -1 << 0700 << "" << 0777;
    }
    void runtimeDirectory() {
        QFETCH(int, runtimeMode);
        QFETCH(int, fallbackMode);
        QFETCH(QString, expected);
        QFETCH(int, temporaryMode);
        QTemporaryDir temporary;
        QVERIFY(temporary.isValid());
        QVERIFY(::chmod(QFile::encodeName(temporary.path()).constData(), temporaryMode) == 0);
        const QString runtimePath = temporary.filePath(QStringLiteral("run"));
        const QString fallbackPath =
            temporary.filePath(QStringLiteral("sitback-") + QString::number(::getuid()));
        if (runtimeMode >= 0) {
            QVERIFY(QDir().mkdir(runtimePath));
            QVERIFY(::chmod(QFile::encodeName(runtimePath).constData(), runtimeMode) == 0);
            qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimePath));
        } else {
            qunsetenv("XDG_RUNTIME_DIR");
        }
        if (fallbackMode >= 0) {
            QVERIFY(QDir().mkdir(fallbackPath));
            QVERIFY(::chmod(QFile::encodeName(fallbackPath).constData(), fallbackMode) == 0);
        }
        const QByteArray oldTemporary = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(temporary.path()));
        const QString actual = desktop::SingleInstance::runtimeDirectory();
        qputenv("TMPDIR", oldTemporary);
        qunsetenv("XDG_RUNTIME_DIR");

        const QString wanted = expected == QLatin1String("runtime")    ? runtimePath
                               : expected == QLatin1String("fallback") ? fallbackPath
                                                                       : QString();
        QCOMPARE(actual, wanted);
        if (expected == QLatin1String("fallback")) {
            struct stat info = {};
            QCOMPARE(::stat(QFile::encodeName(fallbackPath).constData(), &info), 0);
            QCOMPARE(info.st_mode & 0777, 0700u);
        }
    }

    void bringToFront_data() {
        QTest::addColumn<Qt::WindowStates>("before");
        QTest::addColumn<bool>("shownBefore");
        QTest::addColumn<Qt::WindowStates>("after");
        QTest::newRow("hidden") << Qt::WindowStates() << false << Qt::WindowStates();
        QTest::newRow("minimised")
            << Qt::WindowStates(Qt::WindowMinimized) << true << Qt::WindowStates();
        QTest::newRow("maximised, then minimised") << (Qt::WindowMaximized | Qt::WindowMinimized)
                                                   << true << Qt::WindowStates(Qt::WindowMaximized);
        QTest::newRow("maximised, hidden") << Qt::WindowStates(Qt::WindowMaximized) << false
                                           << Qt::WindowStates(Qt::WindowMaximized);
    }
    void bringToFront() {
        QFETCH(Qt::WindowStates, before);
        QFETCH(bool, shownBefore);
        QFETCH(Qt::WindowStates, after);
        QWidget window;
        window.resize(200, 100);
        window.setWindowState(before);
        if (shownBefore) window.show();
        desktop::bringToFront(window);
        QVERIFY(window.isVisible());
        QCOMPARE(window.windowState() & ~Qt::WindowActive, after);
    }
};

QTEST_MAIN(SingleInstanceTest)
#include "tst_single_instance.moc"
