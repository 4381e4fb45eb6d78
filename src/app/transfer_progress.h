#pragma once
#include <QString>
#include <optional>

class ProgramDocument;
struct FormatCopy;

// What the progress strip under the status line shows during a transfer: for a send
// the bar with "Line N of M", the percentage and the time left; for a receive the
// lines and bytes taken in so far. The status line's own texts stay as they are.
//
// The time left comes from the measured rate once the send has run for a while,
// before that from the line's speed: bits per character at the baud rate plus the
// character delay, times the characters still to go.
class TransferProgress {
public:
    // Seconds one character takes on the line, from the format's port values.
    static double seconds_per_char(const FormatCopy& copy);
    // Mean bytes of a line as it goes out (its text and CR LF).
    static double mean_line_bytes(const ProgramDocument& document);

    void start_send(double seconds_per_char, double mean_line_bytes, qint64 now_ms);
    void sent(int line, int lines, qint64 now_ms);
    void start_receive(qint64 now_ms);
    void received(int lines, qint64 bytes);
    void stop() { kind_ = Kind::None; }
    // A send that ended before its last line: "Stopped at line N of M" stays shown
    // until the next transfer starts.
    void stopped_at(int line, int lines);

    bool stopped() const { return kind_ == Kind::Stopped; }
    bool receiving() const { return kind_ == Kind::Receive; }

    bool active() const { return kind_ != Kind::None; }
    bool sending() const { return kind_ == Kind::Send; }
    int percent() const;
    int line() const { return line_; }
    int lines() const { return lines_; }
    // Seconds left, when there is anything to estimate.
    std::optional<double> seconds_left(qint64 now_ms) const;
    QString text(qint64 now_ms) const;

    // "1:05:09", "4:07", "0:09".
    static QString duration_text(double seconds);

    // The send runs this long before its own rate is trusted.
    static constexpr qint64 kMeasureAfterMs = 2000;

private:
    enum class Kind { None, Send, Receive, Stopped };
    Kind kind_ = Kind::None;
    double seconds_per_char_ = 0;
    double mean_line_bytes_ = 0;
    qint64 started_ms_ = 0;
    int first_line_ = 0;
    int line_ = 0;
    int lines_ = 0;
    qint64 first_line_ms_ = 0;
    qint64 bytes_ = 0;
};
