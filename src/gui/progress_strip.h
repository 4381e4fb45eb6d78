#pragma once
#include "app/transfer_progress.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

struct FormatCopy;
class ProgramDocument;
class QLabel;
class QProgressBar;

// The strip under the top bar that shows how a transfer gets on: during a send a
// progress bar with "Line N of M", the percentage and the time left; during a receive
// the lines and bytes taken in. The controller reports as often as it likes; the strip
// redraws at most ten times a second, and hides when the transfer ends.
class ProgressStrip : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 34;
    static constexpr int kRefreshMs = 100;

    explicit ProgressStrip(QWidget* parent);

    void send_progress(int line, int lines, const ProgramDocument& document, const FormatCopy& copy);
    void receive_progress(int lines, qint64 bytes);
    void receive_started();
    void finished();
    // The send ended before its last line: says where, until the next transfer.
    void stopped(int line, int lines);

    const TransferProgress& progress() const { return progress_; }
    QProgressBar* bar() const { return bar_; }
    QString text() const;

private:
    void refresh();
    qint64 now() const { return clock_.elapsed(); }

    TransferProgress progress_;
    QElapsedTimer clock_;
    QTimer refresh_timer_;
    QProgressBar* bar_ = nullptr;
    QLabel* text_ = nullptr;
};
