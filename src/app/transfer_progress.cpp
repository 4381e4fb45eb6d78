/*
 * Keeps the state of one transfer for the progress strip. start_send or start_receive sets the
 * kind and resets the counters, sent or received updates them, and stopped_at or stop ends the
 * transfer; an update of the other kind is ignored. percent, seconds_left and text read that state
 * against the caller's clock. The two static helpers work out the figures start_send needs for its
 * first estimate.
 */
#include "app/transfer_progress.h"

#include "base/program_document.h"
#include "config/machine_format.h"

#include <cmath>

double TransferProgress::seconds_per_char(const FormatCopy& copy)
{
    const int parity_bits = copy.parity == u'N' ? 0 : 1;
    // One start bit, the data bits, an optional parity bit and the stop bits: 8 data bits, no
    // parity and 1 stop bit give 10 bits, so 10/9600 s a character at 9600 baud.
    const int bits = 1 + copy.data_bits + parity_bits + copy.stop_bits;
    // A zero or negative baud gives no wire time, so only the character delay is left.
    const double on_the_wire = copy.baud > 0 ? static_cast<double>(bits) / copy.baud : 0.0;
    // punch_wait is in milliseconds; a negative value counts as no delay.
    return on_the_wire + std::max(0, copy.punch_wait) / 1000.0;
}

double TransferProgress::mean_line_bytes(const ProgramDocument& document)
{
    const int lines = document.line_count();
    if (lines == 0)
        return 0;
    double bytes = 0;
    for (int n = 1; n <= lines; ++n)
        bytes += static_cast<double>(document.line_utf8(n).size()) + 2;
    return bytes / lines;
}

void TransferProgress::start_send(double seconds_per_char, double mean_line_bytes, qint64 now_ms)
{
    kind_ = Kind::Send;
    seconds_per_char_ = seconds_per_char;
    mean_line_bytes_ = mean_line_bytes;
    started_ms_ = now_ms;
    // A first_line_ of 0 means no line has gone out yet; sent takes the first line it is given as
    // the start of the measurement.
    first_line_ = line_ = lines_ = 0;
    first_line_ms_ = now_ms;
}

void TransferProgress::sent(int line, int lines, qint64 now_ms)
{
    if (kind_ != Kind::Send)
        return;
    if (first_line_ == 0) {
        // The rate is measured from the first line that went out, not from Send: an
        // armed send may wait a long time for the machine.
        first_line_ = line;
        first_line_ms_ = now_ms;
    }
    line_ = line;
    lines_ = lines;
}

void TransferProgress::start_receive(qint64 now_ms)
{
    kind_ = Kind::Receive;
    started_ms_ = now_ms;
    line_ = lines_ = 0;
    bytes_ = 0;
}

void TransferProgress::received(int lines, qint64 bytes)
{
    if (kind_ != Kind::Receive)
        return;
    line_ = lines;
    bytes_ = bytes;
}

void TransferProgress::stopped_at(int line, int lines)
{
    kind_ = Kind::Stopped;
    line_ = line;
    lines_ = lines;
}

int TransferProgress::percent() const
{
    if (lines_ <= 0)
        return 0;
    // Rounds down, so 99 of 100 lines shows 99% and 100% only comes once line_ reaches lines_.
    return static_cast<int>(std::floor(100.0 * line_ / lines_));
}

std::optional<double> TransferProgress::seconds_left(qint64 now_ms) const
{
    if (kind_ != Kind::Send || lines_ <= 0 || line_ <= 0)
        return std::nullopt;
    const int left = lines_ - line_ + 1; // the current line is still on its way
    const qint64 measured_ms = now_ms - first_line_ms_;
    const int done = line_ - first_line_;
    if (measured_ms >= kMeasureAfterMs && done > 0)
        return left * (static_cast<double>(measured_ms) / 1000.0 / done);
    if (seconds_per_char_ <= 0)
        return std::nullopt;
    // Before the measurement counts, the estimate is lines left times mean line bytes times
    // seconds per character.
    return left * mean_line_bytes_ * seconds_per_char_;
}

QString TransferProgress::duration_text(double seconds)
{
    // Rounds up, so 4.2 s shows as 0:05, and a negative value shows as 0:00.
    const qint64 s = static_cast<qint64>(std::ceil(std::max(0.0, seconds)));
    const qint64 h = s / 3600;
    const qint64 m = (s / 60) % 60;
    const qint64 sec = s % 60;
    if (h > 0)
        return QStringLiteral("%1:%2:%3").arg(h).arg(m, 2, 10, QLatin1Char('0')).arg(sec, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1:%2").arg(m).arg(sec, 2, 10, QLatin1Char('0'));
}

QString TransferProgress::text(qint64 now_ms) const
{
    switch (kind_) {
    case Kind::None: return QString();
    case Kind::Receive:
        return QStringLiteral("%1 lines, %2 bytes received").arg(line_).arg(bytes_);
    case Kind::Stopped:
        return QStringLiteral("Stopped at line %1 of %2").arg(line_).arg(lines_);
    case Kind::Send:
        break;
    }
    // A send that has not yet reported a line has no strip text.
    if (lines_ <= 0)
        return QString();
    QString out = QStringLiteral("Line %1 of %2   %3%").arg(line_).arg(lines_).arg(percent());
    if (const auto left = seconds_left(now_ms))
        out += QStringLiteral("   %1 left").arg(duration_text(*left));
    return out;
}
