// The history's window: the figures read off the UI thread and drawn as bars in the system's
// palette.
// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/history_window.h"

#include <QFutureWatcher>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QShowEvent>

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/background.h"
#include "history/history_words.h"

namespace history {

namespace {

// Shows the history as one line of text and five bar charts, without reading the database on the
// UI thread. Showing the window calls reload, which runs readSummary in the background; its Read
// comes back through a QFutureWatcher to display, which stores the result and asks for a repaint.
// paintEvent then draws from the stored members alone, through drawBars, so it works before the
// first read has ended too. The background work gets copies of the path and the date, and the
// window's members are changed on the UI thread.
struct Read {
    std::optional<HistorySummary> summary;
    QString problem;  // in Korean
};

// Opens a store of its own for this one read. If that fails, the summary is empty and the problem
// says why; if the store gives no reason, both are empty, which keptLine words as there being no
// history.
Read readSummary(const QString& path, QDate today) {
    HistoryStore store(path);
    if (store.openForReading() != HistoryStore::Outcome::Done) {
        return {{}, store.reason() ? inKorean(*store.reason()) : QString()};
    }
    return {summarize(store, today), QString()};
}

// The four kinds of time judged, as drawn.
struct Kind {
    HistoryState state;
    QColor colour;
    QString name;
};
// The order matters: it sets the order of the legend, of the shares in the top line and of the
// stacks from the bottom up, and paintEvent takes the colour for too close from index 1.
const std::vector<Kind>& kinds() {
    static const std::vector<Kind> all{
        {HistoryState::Fine, QColor(0x43, 0xa0, 0x47), QStringLiteral("적당")},
        {HistoryState::TooClose, QColor(0xe5, 0x39, 0x35), QStringLiteral("너무 가까움")},
        {HistoryState::TooFar, QColor(0x1e, 0x88, 0xe5), QStringLiteral("너무 멂")},
        {HistoryState::NoFace, QColor(0x9e, 0x9e, 0x9e), QStringLiteral("자리 비움")},
    };
    return all;
}
const QColor kWarningColour(0xfb, 0x8c, 0x00);

QString durationText(std::int64_t ms) {
    // Rounded to minutes before the split into hours, so 60 minutes are never left over: 3,570,000
    // ms becomes 60 and reads as 1 hour 0 minutes.
    const std::int64_t minutes = (ms + 30'000) / 60'000;
    if (minutes < 60) return QStringLiteral("%1분").arg(minutes);
    return QStringLiteral("%1시간 %2분").arg(minutes / 60).arg(minutes % 60);
}

// 1, 2 or 5 times a power of ten, at least `value` (and at least `least`).
double roundUp(double value, double least) {
    // `least` must be above zero, since the logarithm of zero is no finite number. With `least` 1,
    // 23 gives the power 10; the steps 10 and 20 are too small, so the result is 50.
    value = std::max(value, least);
    const double power = std::pow(10.0, std::floor(std::log10(value)));
    for (double step : {1.0, 2.0, 5.0, 10.0}) {
        if (step * power >= value) return step * power;
    }
    return 10 * power;
}

// Bars in `area`: one stack of values a bar, coloured by `colours`; a scale
// from 0 to the largest stack rounded up, labels under every `every`-th bar.
struct Bars {
    QString title;
    // One inner list a bar, its values from the bottom up. Value k takes colours[k], so `colours`
    // must be at least as long as the longest stack; `labels` may be shorter.
    std::vector<std::vector<double>> stacks;
    std::vector<QColor> colours;
    std::vector<QString> labels;
    // Must be at least 1: drawBars divides by it and widens the spacing in steps of it.
    int every = 1;
    double least = 1;         // the scale reaches at least this
    // With `least` 60, a fullest hour of 45 minutes keeps the scale at 60, where roundUp would
    // give 100; a stack of 120 goes to 200.
    bool exactLeast = false;  // and is `least` itself when the bars fit
};

// Lays the chart out from the height of a text line: the title on top, the scale's figures at the
// left, the labels below and the bars in what remains. The measures are those of the font the
// painter has on entry.
void drawBars(QPainter& painter, const QRect& area, const Bars& bars, const QPalette& palette) {
    const QFontMetrics metrics = painter.fontMetrics();
    const int line = metrics.height();
    painter.setPen(palette.color(QPalette::WindowText));
    QFont bold = painter.font();
    bold.setBold(true);
    // Saved and restored so that the bold font ends with the title; the scale and the labels are
    // measured in the plain one.
    painter.save();
    painter.setFont(bold);
    painter.drawText(QRect(area.left(), area.top(), area.width(), line), Qt::AlignLeft, bars.title);
    painter.restore();

    double largest = 0;
    for (const auto& stack : bars.stacks) {
        double sum = 0;
        for (double v : stack) sum += v;
        largest = std::max(largest, sum);
    }
    // At least `least`, so above zero even when there are no bars; the heights below are divided
    // by it.
    const double top =
        bars.exactLeast && largest <= bars.least ? bars.least : roundUp(largest, bars.least);
    int scaleWidth = 0;
    for (int i = 0; i <= 2; ++i) {
        // The widest of the three figures sets the left margin, so the plot starts clear of them:
        // a scale to 5 has to fit 2.5.
        scaleWidth =
            std::max(scaleWidth, metrics.horizontalAdvance(QString::number(top * i / 2, 'g', 3)));
    }
    scaleWidth += line / 2;
    // One and a half lines go to the title and its gap, and one line below the plot to the labels,
    // two and a half in all.
    const QRect plot(area.left() + scaleWidth, area.top() + line * 3 / 2, area.width() - scaleWidth,
                     area.height() - line * 5 / 2);
    // In an area too small for a plot the title stands alone, and no bar is worked out from a
    // negative size.
    if (plot.height() < line || plot.width() < line) return;

    // The scale: 0, half and top, with faint lines across.
    QColor grid = palette.color(QPalette::WindowText);
    grid.setAlphaF(0.18f);
    for (int i = 0; i <= 2; ++i) {
        const int y = plot.bottom() - plot.height() * i / 2;
        painter.setPen(grid);
        painter.drawLine(plot.left(), y, plot.right(), y);
        painter.setPen(palette.color(QPalette::PlaceholderText));
        painter.drawText(QRect(area.left(), y - line / 2, scaleWidth - line / 4, line),
                         Qt::AlignRight | Qt::AlignVCenter, QString::number(top * i / 2, 'g', 3));
    }

    const int count = static_cast<int>(bars.stacks.size());
    // Before the figures have come, the charts by day have no bars: they show title and scale, and
    // stop here before the division by `count`.
    if (count == 0) return;
    const double slot = static_cast<double>(plot.width()) / count;
    // The other 30 percent of the slot is the gap between bars; the minimum of one pixel keeps
    // bars visible in very narrow slots.
    const double width = std::max(1.0, slot * 0.7);
    // Labels under every `every`-th bar, or fewer where they would run into
    // each other in a narrow window.
    double widestLabel = 0;
    for (const QString& label : bars.labels) {
        widestLabel = std::max(widestLabel, metrics.horizontalAdvance(label) + line / 2.0);
    }
    // Grows in multiples of the wanted spacing: with every 3rd bar, slots of 10 pixels and labels
    // of 32, 3 * 10 is too little and every 6th is labelled. It ends at `count` at the latest,
    // where the first bar alone has a label.
    int every = bars.every;
    while (every < count && every * slot < widestLabel) every += bars.every;
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (int i = 0; i < count; ++i) {
        const double x = plot.left() + slot * i + (slot - width) / 2;
        double y = plot.bottom();
        for (size_t k = 0; k < bars.stacks[i].size(); ++k) {
            // No stack is higher than `top`, so the parts laid on each other stay within the plot.
            const double h = plot.height() * bars.stacks[i][k] / top;
            if (h <= 0) continue;
            painter.fillRect(QRectF(x, y - h, width, h), bars.colours[k]);
            y -= h;
        }
        if (i % every == 0 && i < static_cast<int>(bars.labels.size())) {
            painter.setPen(palette.color(QPalette::WindowText));
            // Centred under its bar, but inside the area.
            const double width = metrics.horizontalAdvance(bars.labels[i]) + line / 2.0;
            const double centre = plot.left() + slot * i + slot / 2;
            const double left =
                std::clamp(centre - width / 2, double(area.left()), double(area.right()) - width);
            painter.drawText(QRectF(left, plot.bottom() + line / 4.0, width, line),
                             Qt::AlignHCenter | Qt::AlignTop, bars.labels[i]);
        }
    }
}

}  // namespace

// Nothing is read here; the first show does that.
HistoryWindow::HistoryWindow(QString path, QWidget* parent)
    : QWidget(parent), filePath(std::move(path)) {
    setWindowTitle(QStringLiteral("sitback 기록"));
    // Qt does not clear the window before a paint with this set, so paintEvent has to fill all of
    // it itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Half its size: it lays out for what there is, on a small screen or
    // at a large scale factor too.
    setMinimumSize(sizeHint() / 2);
}

QSize HistoryWindow::sizeHint() const {
    // About 60 by 38 lines of text: fits 1366 x 768 with room for panels.
    const int line = fontMetrics().height();
    return {line * 60, line * 38};
}

void HistoryWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, as when a minimized window is restored;
    // they keep the figures already there.
    if (!event->spontaneous()) reload();
}

// Reloads may overlap, so `reading` is a count and each has a watcher of its own. Figures from an
// earlier read stay on show until the new ones come.
void HistoryWindow::reload() {
    ++reading;
    auto* watcher = new QFutureWatcher<Read>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher] {
        // Deleted later, not at once, since this runs inside the watcher's own signal.
        watcher->deleteLater();
        const Read read = watcher->result();
        // Lowered before display, which emits loaded(): whoever then asks for todayLine must not
        // be told that this read is still going on.
        --reading;
        display(read.summary, read.problem);
    });
    // Set after the connection is made, so that a read that ends at once is not missed. Path and
    // date are copied here, on the UI thread.
    watcher->setFuture(common::inBackground(
        [path = filePath, today = QDate::currentDate()] { return readSummary(path, today); }));
}

void HistoryWindow::setNotKept(const QString& why) {
    notKept = why;
    update();
}

// Replaces both members together, so a failed read also takes the old figures away. update() only
// schedules the paint: loaded() goes out with the new values in place but before they are on the
// screen.
void HistoryWindow::display(const std::optional<HistorySummary>& summary, const QString& problem) {
    shown = summary;
    readProblem = problem;
    update();
    emit loaded();
}

void HistoryWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

QString HistoryWindow::todayLine() const {
    if (!notKept.isEmpty()) {
        // Both texts go in with one arg call, so a percent sign and digit inside the reason are
        // not taken for a place to fill.
        return QStringLiteral("지금은 기록을 남기지 않습니다: %1\n%2").arg(notKept, keptLine());
    }
    return keptLine();
}

// The order of the checks decides the wording: a problem comes before missing figures, and missing
// figures before a day without time judged. A problem from the last read stays until the next one
// ends.
QString HistoryWindow::keptLine() const {
    if (!readProblem.isEmpty()) return QStringLiteral("기록을 읽을 수 없습니다: ") + readProblem;
    if (!shown)
        return reading ? QStringLiteral("기록을 읽는 중…") : QStringLiteral("기록이 없습니다.");
    const Totals& today = shown->todayTotals;
    // Without this, a day with no time judged would read as four shares of 0 percent.
    if (today.watchedMs() <= 0) return QStringLiteral("오늘은 아직 기록이 없습니다.");
    QStringList parts;
    for (const Kind& kind : kinds()) {
        parts << QStringLiteral("%1 %2%").arg(kind.name).arg(
            sharePercent(today.in(kind.state), today));
    }
    return QStringLiteral("오늘: %1 · 경고 %2번 · 판단한 시간 %3")
        .arg(parts.join(QStringLiteral(" · ")))
        .arg(today.warnings)
        .arg(durationText(today.watchedMs()));
}

void HistoryWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPalette& colours = palette();
    painter.fillRect(rect(), colours.color(QPalette::Window));
    const int line = fontMetrics().height();
    const QRect page = rect().adjusted(line, line, -line, -line);

    // The line at the top, a little larger.
    QFont heading = font();
    heading.setBold(true);
    heading.setPointSizeF(heading.pointSizeF() * 1.15);
    painter.setFont(heading);
    painter.setPen(colours.color(QPalette::WindowText));
    // On more lines when the window is too narrow for one.
    const QString todayText = todayLine();
    // Measured with the same font, width and wrapping as the drawing below, since all that follows
    // is placed under this height.
    const int headingHeight =
        QFontMetrics(heading)
            .boundingRect(QRect(0, 0, page.width(), page.height()), Qt::TextWordWrap, todayText)
            .height();
    painter.drawText(QRect(page.left(), page.top(), page.width(), headingHeight),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, todayText);
    // Back to the window's font before the charts, as drawBars measures with whatever font the
    // painter has.
    painter.setFont(font());

    // The legend for today's bars.
    int x = page.left();
    const int legendY = page.top() + headingHeight + line / 2;
    for (const Kind& kind : kinds()) {
        painter.fillRect(QRect(x, legendY + line / 4, line / 2, line / 2), kind.colour);
        x += line * 3 / 4;
        painter.setPen(colours.color(QPalette::WindowText));
        painter.drawText(QPoint(x, legendY + fontMetrics().ascent()), kind.name);
        x += fontMetrics().horizontalAdvance(kind.name) + line;
    }

    const int chartsTop = legendY + line * 3 / 2;
    const int height = page.bottom() - chartsTop;
    // Today gets two fifths of the height and the two rows below share the rest: of 500 pixels,
    // 200 and twice 150.
    const QRect todayArea(page.left(), chartsTop, page.width(), height * 2 / 5);
    const int rowHeight = (height - todayArea.height()) / 2;
    const int half = (page.width() - line) / 2;

    // An hour holds 60 minutes (120 in the hour lived twice when daylight
    // saving ends).
    Bars hours{QStringLiteral("오늘 시간대별 (분)"), {}, {}, {}, 3, 60, true};
    // The same order as the stacks filled below, so each value gets its own kind's colour.
    for (const Kind& kind : kinds()) hours.colours.push_back(kind.colour);
    for (int hour = 0; hour < 24; ++hour) {
        std::vector<double> stack;
        for (const Kind& kind : kinds()) {
            // Zeros without a summary, so the 24 hours and their labels are drawn from the start.
            stack.push_back(shown ? shown->todayHours[hour].in(kind.state) / 60'000.0 : 0);
        }
        hours.stacks.push_back(stack);
        hours.labels.push_back(QString::number(hour));
    }
    drawBars(painter, todayArea, hours, colours);

    int rowTop = todayArea.bottom() + line / 2;
    for (const int days : {7, kSummaryDays}) {
        Bars close{QStringLiteral("지난 %1일: 판단한 1시간에 너무 가까운 시간 (분)").arg(days),
                   {},
                   {kinds()[1].colour},
                   {},
                   days > 7 ? 5 : 1,
                   1};
        Bars warnings{QStringLiteral("지난 %1일: 하루 경고 수").arg(days),
                      {},
                      {kWarningColour},
                      {},
                      close.every,
                      5};
        if (shown) {
            // Steps back from the end without a check, so lastDays must hold at least `days`
            // entries; summarize fills kSummaryDays, the larger of the two.
            for (auto day = shown->lastDays.end() - days; day != shown->lastDays.end(); ++day) {
                close.stacks.push_back({tooCloseMinutesPerHour(day->totals)});
                warnings.stacks.push_back({static_cast<double>(day->totals.warnings)});
                const QDate date = dateOfDay(day->day);
                const QString label = QStringLiteral("%1/%2").arg(date.month()).arg(date.day());
                close.labels.push_back(label);
                warnings.labels.push_back(label);
            }
        }
        drawBars(painter, QRect(page.left(), rowTop, half, rowHeight - line / 2), close, colours);
        drawBars(painter, QRect(page.left() + half + line, rowTop, half, rowHeight - line / 2),
                 warnings, colours);
        rowTop += rowHeight;
    }
}

}  // namespace history
