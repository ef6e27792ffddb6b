// The person's window for the Wayland warning check: a plain window that
// says on standard output, a line each, when it gets and loses the
// keyboard, each key pressed and each click (with where).
// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>

#include <cstdio>

namespace {
class Probe : public QWidget {
protected:
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::ActivationChange) {
            say(isActiveWindow() ? "keyboard in" : "keyboard out");
        }
        QWidget::changeEvent(event);
    }
    void keyPressEvent(QKeyEvent* event) override {
        say("key " + (event->text().isEmpty() ? QString::number(event->key()) : event->text()));
    }
    void mousePressEvent(QMouseEvent* event) override {
        const QPoint at = event->globalPosition().toPoint();
        say(QStringLiteral("click %1 %2").arg(at.x()).arg(at.y()));
    }
    void paintEvent(QPaintEvent*) override {
        if (!painted) say("painted");
        painted = true;
    }

private:
    static void say(const QString& line) {
        std::printf("%s\n", line.toUtf8().constData());
        std::fflush(stdout);
    }
    bool painted = false;
};
}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    Probe probe;
    probe.setWindowTitle(QStringLiteral("probe"));
    probe.setAutoFillBackground(true);
    QPalette white = probe.palette();
    white.setColor(QPalette::Window, Qt::white);
    probe.setPalette(white);
    probe.resize(640, 480);
    probe.show();
    return application.exec();
}
