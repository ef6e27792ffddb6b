// Another program full screen under sway, against a fake sway: the trees
// it answers (a window of another process full screen and visible, one on
// a workspace not shown, our own, none), an event that changes it, and a
// peer that goes away or says too much.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <array>
#include <bit>
#include <cstdint>
#include <memory>
#include <vector>

#include "windows/sway_fullscreen.h"

namespace {

constexpr int kBoundMs = 30000;  // only a bound for a failing run

// Frames a payload as an i3 IPC message: 6 bytes of magic, then length and type as 32-bit words in
// the machine's own byte order, then the payload. The length leaves out the 14 header bytes, so a
// 20-byte payload makes 34 bytes on the wire.
QByteArray message(std::uint32_t type, const QByteArray& payload) {
    QByteArray bytes("i3-ipc");
    const auto length = static_cast<std::uint32_t>(payload.size());
    bytes.append(reinterpret_cast<const char*>(&length), sizeof length);
    bytes.append(reinterpret_cast<const char*>(&type), sizeof type);
    return bytes + payload;
}

QJsonObject view(qint64 pid, int fullScreenMode, bool visible) {
    return QJsonObject{{QStringLiteral("type"), QStringLiteral("con")},
                       {QStringLiteral("pid"), pid},
                       {QStringLiteral("fullscreen_mode"), fullScreenMode},
                       {QStringLiteral("visible"), visible}};
}

// The tree of one output's workspace holding `views`, floating ones too.
QByteArray tree(const QJsonArray& views, const QJsonArray& floating = {}) {
    // Tiled and floating windows sit in separate arrays of the workspace, so a reader that walks
    // only `nodes` would miss the floating row of the tests.
    const QJsonObject workspace{{QStringLiteral("type"), QStringLiteral("workspace")},
                                {QStringLiteral("nodes"), views},
                                {QStringLiteral("floating_nodes"), floating}};
    const QJsonObject output{{QStringLiteral("type"), QStringLiteral("output")},
                             {QStringLiteral("nodes"), QJsonArray{workspace}}};
    return QJsonDocument(QJsonObject{{QStringLiteral("type"), QStringLiteral("root")},
                                     {QStringLiteral("nodes"), QJsonArray{output}}})
        .toJson(QJsonDocument::Compact);
}

// A sway that answers each tree question with `answer` and a subscription
// with success; `subscribers` are the connections that subscribed.
class FakeSway : public QObject {
public:
    explicit FakeSway(const QString& path) {
        server.listen(path);
        connect(&server, &QLocalServer::newConnection, this, [this] {
            // One newConnection signal may stand for several waiting peers, so the queue is
            // drained until it returns null.
            while (QLocalSocket* peer = server.nextPendingConnection()) {
                connect(peer, &QLocalSocket::readyRead, this, [this, peer] { read(*peer); });
            }
        });
    }
    QLocalServer server;
    // Starts as a workspace without windows, so a test that sets nothing begins with nothing full
    // screen.
    QByteArray answer = tree({});
    // The server is the parent of these sockets and deletes them; the vector only borrows them.
    std::vector<QLocalSocket*> subscribers;
    int treesAsked = 0;

    // The event carries no tree. The changed state lies in `answer`, which goes out only in reply
    // to a tree question, so set `answer` before calling this.
    void sendEvent() {
        for (QLocalSocket* peer : subscribers) {
            peer->write(message(0x80000003U, R"({"change":"fullscreen_mode"})"));
        }
    }

private:
    // A local socket is a byte stream: one readyRead may bring half a message or several. The
    // bytes are therefore gathered per peer, and every complete message is handled in turn.
    void read(QLocalSocket& peer) {
        QByteArray& bytes = pending[&peer];
        bytes += peer.readAll();
        while (bytes.size() >= 14) {
            // Read by element: GCC cannot tell that an empty array's
            // constData() is never read past here, and warns.
            const auto word = [&bytes](qsizetype at) {
                // Copying the four bytes out avoids reading a 32-bit word through a pointer that
                // may not be aligned for it.
                std::array<char, 4> four{bytes[at], bytes[at + 1], bytes[at + 2], bytes[at + 3]};
                return std::bit_cast<std::uint32_t>(four);
            };
            const std::uint32_t length = word(6);
            const std::uint32_t type = word(10);
            // An incomplete message stays in the buffer until a later read completes it. The
            // length is widened before the addition so that a huge value does not wrap round in 32
            // bits.
            if (bytes.size() < 14 + qsizetype(length)) return;
            // Taking off header and payload together puts the next message's header at offset 0,
            // where the loop expects it.
            bytes.remove(0, 14 + length);
            if (type == 2) {
                subscribers.push_back(&peer);
                peer.write(message(2, R"({"success":true})"));
            } else if (type == 4) {
                ++treesAsked;
                peer.write(message(4, answer));
            }
        }
    }
    std::map<QLocalSocket*, QByteArray> pending;
};

}  // namespace

// Fake and follower share one thread, so they make progress only while the QTRY macros run the
// event loop. Each test has its own temporary folder, and so its own socket path.
class SwayFullScreenTest : public QObject {
    Q_OBJECT

private slots:
    void readsTheTree_data() {
        // It only has to differ from our own process id.
        const qint64 other = QCoreApplication::applicationPid() + 1;
        const qint64 own = QCoreApplication::applicationPid();
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("fullScreen");
        QTest::newRow("none full screen") << tree({view(other, 0, true)}) << false;
        // The first window is not full screen, so the search has to go on past it.
        QTest::newRow("another program's, shown")
            << tree({view(other, 0, true), view(other, 1, true)}) << true;
        QTest::newRow("over every output (global)") << tree({view(other, 2, true)}) << true;
        QTest::newRow("floating") << tree({}, {view(other, 1, true)}) << true;
        QTest::newRow("on a workspace not shown") << tree({view(other, 1, false)}) << false;
        QTest::newRow("our own") << tree({view(own, 1, true)}) << false;
        // Cut-off JSON must still count as an answer, or the wait for answered() would time out.
        QTest::newRow("not a tree") << QByteArray("[1, 2") << false;
    }
    void readsTheTree() {
        QFETCH(QByteArray, answer);
        QFETCH(bool, fullScreen);
        QTemporaryDir folder;
        FakeSway sway(folder.filePath(QStringLiteral("sway.sock")));
        sway.answer = answer;
        SwayFullScreen follower(sway.server.fullServerName());
        // Without this wait, the rows expecting false could pass before any tree had been read.
        QTRY_VERIFY_WITH_TIMEOUT(follower.answered(), kBoundMs);
        QCOMPARE(follower.anotherIsFullScreen(), fullScreen);
    }

    void followsEvents() {
        const qint64 other = QCoreApplication::applicationPid() + 1;
        QTemporaryDir folder;
        FakeSway sway(folder.filePath(QStringLiteral("sway.sock")));
        SwayFullScreen follower(sway.server.fullServerName());
        // An event reaches only connections already in `subscribers`; one sent before the
        // subscription would be lost.
        QTRY_VERIFY_WITH_TIMEOUT(follower.answered() && !sway.subscribers.empty(), kBoundMs);
        QVERIFY(!follower.anotherIsFullScreen());
        // A film goes full screen, and back.
        sway.answer = tree({view(other, 1, true)});
        sway.sendEvent();
        QTRY_VERIFY_WITH_TIMEOUT(follower.anotherIsFullScreen(), kBoundMs);
        sway.answer = tree({view(other, 0, true)});
        sway.sendEvent();
        QTRY_VERIFY_WITH_TIMEOUT(!follower.anotherIsFullScreen(), kBoundMs);
        // Handling events must leave the connection in use, not end it.
        QVERIFY(follower.following());
    }

    void peerThatGoesOrSaysTooMuchEndsIt_data() {
        QTest::addColumn<QByteArray>("said");
        // Empty bytes stand for a peer that hangs up without a word.
        QTest::newRow("goes away") << QByteArray();
        QByteArray huge("i3-ipc");
        // Only the 14 header bytes are sent, announcing 4294967280 bytes that never come. A
        // follower that waited for them would keep following, and the test would run into its time
        // bound.
        const std::uint32_t length = 0xfffffff0U;
        const std::uint32_t type = 0x80000003U;
        huge.append(reinterpret_cast<const char*>(&length), 4);
        huge.append(reinterpret_cast<const char*>(&type), 4);
        QTest::newRow("claims 4 GB") << huge;
        QTest::newRow("garbage") << QByteArray(64, 'x');
    }
    void peerThatGoesOrSaysTooMuchEndsIt() {
        QFETCH(QByteArray, said);
        const qint64 other = QCoreApplication::applicationPid() + 1;
        QTemporaryDir folder;
        FakeSway sway(folder.filePath(QStringLiteral("sway.sock")));
        sway.answer = tree({view(other, 1, true)});
        SwayFullScreen follower(sway.server.fullServerName());
        // Full screen has to be seen first; only then does the false at the end show that the old
        // state was dropped when the connection ended.
        QTRY_VERIFY_WITH_TIMEOUT(follower.anotherIsFullScreen() && !sway.subscribers.empty(),
                                 kBoundMs);
        QLocalSocket* events = sway.subscribers.front();
        if (said.isEmpty()) {
            events->disconnectFromServer();
        } else {
            events->write(said);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!follower.following(), kBoundMs);
        QVERIFY(!follower.anotherIsFullScreen());
    }

    void noSwayNoAnswer() {
        QTemporaryDir folder;
        // Nothing listens at this path, so the connection attempt itself must end the following.
        SwayFullScreen follower(folder.filePath(QStringLiteral("nobody.sock")));
        QTRY_VERIFY_WITH_TIMEOUT(!follower.following(), kBoundMs);
        QVERIFY(!follower.anotherIsFullScreen());
    }
};

// Local sockets need an event loop but no display, so a QCoreApplication is enough.
QTEST_GUILESS_MAIN(SwayFullScreenTest)
#include "tst_sway_fullscreen.moc"
