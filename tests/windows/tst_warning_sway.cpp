// The warning's placement under sway against a peer that cannot be trusted:
// one that never answers, one that claims a huge answer, one that sends
// garbage. Each placement ends by itself and closes its connection, and a
// later showing's placement replaces one still under way.
// SPDX-License-Identifier: GPL-3.0-or-later
#include <QLocalServer>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdint>
#include <vector>

#include "support/scoped_variable.h"
#include "windows/warning_sway.h"

namespace {

constexpr int kBoundMs = 30000;  // only a bound for a failing run

// A header of sway's IPC announcing `length` bytes.
QByteArray header(std::uint32_t length, std::uint32_t type = 3) {
    QByteArray message("i3-ipc");
    message.append(reinterpret_cast<const char*>(&length), sizeof length);
    message.append(reinterpret_cast<const char*>(&type), sizeof type);
    return message;
}

}  // namespace

class WarningSwayTest : public QObject {
    Q_OBJECT

private slots:
    void untrustedPeerEndsThePlacement_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::newRow("never answers") << QByteArray();
        QTest::newRow("claims 4 GB") << header(0xfffffff0U) + QByteArray(4096, '[');
        QTest::newRow("garbage") << QByteArray(64 * 1024, 'x');
        QTest::newRow("no output there (for comparison)") << header(2) + QByteArray("[]");
    }
    void untrustedPeerEndsThePlacement() {
        QFETCH(QByteArray, answer);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QLocalServer sway;
        QVERIFY(sway.listen(folder.filePath(QStringLiteral("sway.sock"))));
        const ScopedVariable swaySocket("SWAYSOCK", QFile::encodeName(sway.fullServerName()));
        std::vector<QLocalSocket*> peers;
        connect(&sway, &QLocalServer::newConnection, this, [&] {
            while (QLocalSocket* peer = sway.nextPendingConnection()) {
                peers.push_back(peer);
                if (!answer.isEmpty()) peer->write(answer);
            }
        });

        placeOnSwayOutputNow(WId(1), QRect(0, 0, 640, 480));
        QTRY_COMPARE_WITH_TIMEOUT(peers.size(), std::size_t(1), kBoundMs);
        // The program closes its end by itself.
        QTRY_COMPARE_WITH_TIMEOUT(peers[0]->state(), QLocalSocket::UnconnectedState, kBoundMs);
    }

    // Two showings one after the other while sway is silent: the first
    // placement's connection is closed when the second begins.
    void oneConnectionAtATime() {
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QLocalServer sway;
        QVERIFY(sway.listen(folder.filePath(QStringLiteral("sway.sock"))));
        const ScopedVariable swaySocket("SWAYSOCK", QFile::encodeName(sway.fullServerName()));
        std::vector<QLocalSocket*> peers;
        connect(&sway, &QLocalServer::newConnection, this, [&] {
            while (QLocalSocket* peer = sway.nextPendingConnection()) peers.push_back(peer);
        });
        placeOnSwayOutputNow(WId(1), QRect(0, 0, 640, 480));
        QTRY_COMPARE_WITH_TIMEOUT(peers.size(), std::size_t(1), kBoundMs);
        placeOnSwayOutputNow(WId(2), QRect(0, 0, 640, 480));
        QTRY_COMPARE_WITH_TIMEOUT(peers.size(), std::size_t(2), kBoundMs);
        QTRY_COMPARE_WITH_TIMEOUT(peers[0]->state(), QLocalSocket::UnconnectedState, kBoundMs);
    }
};

QTEST_GUILESS_MAIN(WarningSwayTest)
#include "tst_warning_sway.moc"
