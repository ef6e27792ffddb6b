#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// A network camera stand-in on loopback: serves JPEG pictures as a
// multipart stream (what `multipartdemux` reads), untimestamped, to every
// client that connects, at a steady pace. Sending can be stopped without
// closing the connections, which is how a stalled network camera looks.

#include <QBuffer>
#include <QImage>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <vector>

class MjpegServer : public QObject {
public:
    explicit MjpegServer(const QImage& picture, int intervalMs = 100) {
        QBuffer buffer(&jpeg_);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "JPEG", 90);
        server_.listen(QHostAddress::LocalHost);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* client = server_.nextPendingConnection()) {
                ++connections_;
                if (firstPictureDelayMs_ > 0) {
                    // Served only once the delay has passed, as a network
                    // camera that is slow to start.
                    QTimer::singleShot(firstPictureDelayMs_, this,
                                       [this, client = QPointer(client)] {
                                           if (client) clients_.push_back(client);
                                       });
                } else {
                    clients_.push_back(client);
                }
            }
        });
        timer_.setInterval(intervalMs);
        connect(&timer_, &QTimer::timeout, this, [this] { sendToAll(); });
        timer_.start();
    }

    quint16 port() const { return server_.serverPort(); }
    // The source description that reads this stream.
    QString source() const {
        return QStringLiteral("tcpclientsrc host=127.0.0.1 port=%1 ! multipartdemux").arg(port());
    }

    // Stops or restarts sending to the clients connected now; clients that
    // connect later are served either way.
    void setSending(bool on) {
        stalled_.clear();
        if (!on) {
            for (const auto& client : clients_) stalled_.push_back(client);
        }
    }

    // Clients that connect from now on get their first picture only after
    // `milliseconds`.
    void setFirstPictureDelayMs(int milliseconds) { firstPictureDelayMs_ = milliseconds; }

    int connections() const { return connections_; }
    // Clients whose connection is still open.
    int openConnections() const {
        int open = 0;
        for (const auto& client : clients_) {
            open += client && client->state() == QAbstractSocket::ConnectedState;
        }
        return open;
    }

private:
    void sendToAll() {
        const QByteArray part =
            QByteArrayLiteral("--ThisRandomString\r\nContent-Type: image/jpeg\r\n") +
            "Content-Length: " + QByteArray::number(jpeg_.size()) + "\r\n\r\n" + jpeg_ + "\r\n";
        for (const auto& client : clients_) {
            if (!client || client->state() != QAbstractSocket::ConnectedState) continue;
            if (std::find(stalled_.begin(), stalled_.end(), client) != stalled_.end()) continue;
            client->write(part);
        }
    }

    QTcpServer server_;
    QTimer timer_;
    QByteArray jpeg_;
    std::vector<QPointer<QTcpSocket>> clients_;
    std::vector<QPointer<QTcpSocket>> stalled_;
    int connections_ = 0;
    int firstPictureDelayMs_ = 0;
};
