/*
 * Turns transfer reports into a bar and a line of text shown under the top bar. Each report is
 * recorded in a TransferProgress held by the strip and timed by a clock started in the
 * constructor. While a transfer runs, the refresh timer redraws from that state every 100 ms, so
 * most reports only record. send_progress starts a send on its first call, and receive_progress
 * starts a receive if none is running. finished and stopped stop the timer and redraw once;
 * refresh hides the strip when nothing is active.
 */
#include "gui/progress_strip.h"

#include "base/program_document.h"
#include "config/machine_format.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>

ProgressStrip::ProgressStrip(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("TransferProgress"));
    setFixedHeight(kHeight);
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#TransferProgress { background: #2b2b2b; } QLabel { color: white; }"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 2, 12, 6);
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("TransferProgressBar"));
    bar_->setAccessibleName(QStringLiteral("Transfer progress"));
    bar_->setTextVisible(false);
    bar_->setFixedHeight(22);
    row->addWidget(bar_, 2);
    text_ = new QLabel(this);
    text_->setObjectName(QStringLiteral("TransferProgressText"));
    text_->setAccessibleName(QStringLiteral("Transfer progress text"));
    QFont f = text_->font();
    f.setPointSize(13);
    text_->setFont(f);
    row->addWidget(text_, 3);
    clock_.start();
    refresh_timer_.setInterval(kRefreshMs);
    connect(&refresh_timer_, &QTimer::timeout, this, &ProgressStrip::refresh);
    hide();
}

void ProgressStrip::send_progress(int line, int lines, const ProgramDocument& document, const FormatCopy& copy)
{
    // Only the first report of a send starts it, taking a rate from the copy's format and a mean
    // line length from the document. Later reports just record the line and leave the redraw to
    // the timer.
    if (!progress_.sending()) {
        refresh_timer_.stop();
        progress_.start_send(TransferProgress::seconds_per_char(copy), TransferProgress::mean_line_bytes(document),
                             now());
        refresh_timer_.start();
        progress_.sent(line, lines, now());
        // Redraws now, so the strip appears at once rather than a tick later.
        refresh();
        return;
    }
    progress_.sent(line, lines, now());
}

void ProgressStrip::receive_started()
{
    progress_.start_receive(now());
    refresh_timer_.start();
    refresh();
}

void ProgressStrip::receive_progress(int lines, qint64 bytes)
{
    // A receive report that arrives before receive_started still starts the receive, so the byte
    // count is never dropped.
    if (!progress_.receiving())
        receive_started();
    progress_.received(lines, bytes);
}

void ProgressStrip::finished()
{
    progress_.stop();
    refresh_timer_.stop();
    refresh();
}

void ProgressStrip::stopped(int line, int lines)
{
    progress_.stopped_at(line, lines);
    refresh_timer_.stop();
    refresh();
}

QString ProgressStrip::text() const
{
    return text_->text();
}

void ProgressStrip::refresh()
{
    if (!progress_.active()) {
        hide();
        return;
    }
    // The bar is shown only while sending or after a stopped send; a receive shows text alone.
    const bool bar = progress_.sending() || progress_.stopped();
    bar_->setVisible(bar);
    if (bar) {
        bar_->setRange(0, std::max(1, progress_.lines()));
        bar_->setValue(std::clamp(progress_.line(), 0, bar_->maximum()));
    }
    const QString text = progress_.text(now());
    text_->setText(text);
    // The description repeats the text so that assistive technology reads the same words.
    text_->setAccessibleDescription(text);
    show();
}
