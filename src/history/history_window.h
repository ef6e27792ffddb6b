#pragma once
// SPDX-License-Identifier: GPL-3.0-or-later

// The history's window (the menu's 기록 보기): today's share in one line at
// the top; today by hour as stacked bars (fine, too close, too far, away);
// the last 7 and the last 30 days as minutes too close per hour judged and
// as warnings a day. Drawn with QPainter in the system's palette, light or
// dark; the sizes follow the font, so it reads at any scale.
//
// The database is read on a thread of its own when the window is shown; the
// window shows at once and draws the figures when they come.

#include <QString>
#include <QWidget>

#include <optional>

#include "history/history_summary.h"

namespace history {

class HistoryWindow : public QWidget {
    Q_OBJECT

public:
    explicit HistoryWindow(QString path, QWidget* parent = nullptr);

    // Reads the database again (done on each show).
    void reload();
    // Why no history is being kept now, in Korean (shown at the top);
    // empty while one is.
    void setNotKept(const QString& why);
    // The figures drawn; empty while they are read.
    const std::optional<HistorySummary>& summary() const { return shown; }
    // The line at the top.
    QString todayLine() const;

    QSize sizeHint() const override;

signals:
    // The figures were read and drawn (or found missing).
    void loaded();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // Esc closes it, as a dialog would.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void display(const std::optional<HistorySummary>& summary, const QString& problem);
    QString keptLine() const;  // the top line for what the file holds

    QString filePath;
    std::optional<HistorySummary> shown;
    QString readProblem;  // why nothing could be read, in Korean
    QString notKept;      // why nothing is being kept now
    int reading = 0;      // reloads under way
};

}  // namespace history
