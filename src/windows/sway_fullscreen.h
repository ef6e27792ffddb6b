#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// Whether another program's window is full screen under sway, where the
// program runs natively on Wayland and cannot ask an X server: followed
// over sway's IPC socket ($SWAYSOCK). One connection is subscribed to
// sway's window and workspace events; after each, the other asks for the
// tree once more, and the answer is kept: a visible window in a
// full-screen mode whose process is not ours. Nothing waits on sway: until
// it has answered, and after it went away or said too much, the answer is
// no.

#include <QByteArray>
#include <QLocalSocket>
#include <QObject>
#include <QString>

class SwayFullScreen : public QObject {
public:
    explicit SwayFullScreen(const QString& socketPath, QObject* parent = nullptr);
    ~SwayFullScreen() override;

    // The latest answer.
    bool anotherIsFullScreen() const { return fullScreen; }
    // Whether the tree has been read at least once (for tests).
    bool answered() const { return treesRead > 0; }
    // Whether both connections still work (for tests).
    bool following() const;

private:
    void onEvents();
    void onTree();
    void askForTree();
    void stop();

    QLocalSocket events;
    QLocalSocket tree;
    QByteArray eventBytes;
    QByteArray treeBytes;
    bool treeAsked = false;
    bool askAgain = false;
    bool stopped = false;
    bool fullScreen = false;
    int treesRead = 0;
};

// Under sway on the Wayland platform (SWAYSOCK set): the program's
// follower, made on the first call; null elsewhere.
SwayFullScreen* swayFullScreen();
