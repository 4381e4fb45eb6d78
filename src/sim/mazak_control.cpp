/*
 * Plays a Mazak control in the Mazatrol block exchange. punch and take_in each start a phase and
 * queue requests; schedule_next sends one request at a time after a pause, then waits for its
 * exact answers or for a program block. on_rx cuts incoming bytes at each EOT and passes every
 * message to handle_message, which moves on to the next request or fails. generation_ is bumped at
 * each send, answer, stop, finish and failure, so a pending pause or timeout that no longer
 * applies does nothing.
 */
#include "sim/mazak_control.h"

#include "transfer/serial_port.h"

#include <QPointer>
#include <QTimer>

namespace {
constexpr char kStx = '\x02';
constexpr char kEot = '\x04';
// Counting its EOT, a message of up to this many characters is a short message.
constexpr qsizetype kShortMessageLimit = 100;

const QByteArray kAck("p08");
const QByteArray kQueryAnswer("q08");
const QByteArray kEndAnswer("p0A");
// A block as the T1 family stores it: "p08" then STX.
const QByteArray kT1Prefix("p08\x02", 4);
const QByteArray kT1Closing("p8A10");

// Control characters made visible, long blocks shortened, for failure texts.
QString printable(const QByteArray& message)
{
    QString out;
    const qsizetype shown = std::min<qsizetype>(message.size(), 24);
    for (qsizetype i = 0; i < shown; ++i) {
        const auto c = static_cast<unsigned char>(message[i]);
        if (c == 2)
            out += QStringLiteral("<STX>");
        else if (c == 3)
            out += QStringLiteral("<ETX>");
        else if (c < 32 || c >= 127)
            out += QStringLiteral("<%1>").arg(c);
        else
            out += QLatin1Char(static_cast<char>(c));
    }
    if (shown < message.size())
        out += QStringLiteral("... (%1 bytes)").arg(message.size());
    return QLatin1Char('"') + out + QLatin1Char('"');
}
} // namespace

// Listens from construction on; on_rx throws away bytes that arrive while no transfer runs.
MazakControl::MazakControl(SerialPort& port, Options options, Scheduler scheduler)
    : port_(port), options_(options), scheduler_(std::move(scheduler))
{
    connect(&port_, &SerialPort::rx_chars, this, [this] { on_rx(); });
}

MazakControl::~MazakControl() = default;

// Each block keeps its EOT: A EOT B EOT C gives "A EOT" and "B EOT", and the trailing C is
// dropped.
QList<QByteArray> MazakControl::split_blocks(const QByteArray& program_file)
{
    QList<QByteArray> blocks;
    qsizetype start = 0;
    for (qsizetype eot; (eot = program_file.indexOf(kEot, start)) >= 0; start = eot + 1)
        blocks.append(program_file.mid(start, eot + 1 - start));
    return blocks;
}

// The new generation silences callbacks from an earlier transfer. If the port fails to open,
// fail() sets phase Failed and failure(). Pending input is purged so that old bytes are not read
// as answers.
bool MazakControl::start(Phase phase)
{
    if (busy())
        return false;
    ++generation_;
    queue_.clear();
    awaiting_ = false;
    answers_got_ = 0;
    blocks_ = 0;
    failure_.clear();
    rx_.clear();
    if (!port_.is_open() && !port_.open()) {
        fail(QStringLiteral("port %1 does not open: %2").arg(port_.device(), port_.last_error()));
        return false;
    }
    port_.purge_read();
    phase_ = phase;
    return true;
}

// The queue holds the whole punch: "q" answered by "q08", "pA" by "p08", each block by "p08", "p2"
// by "p0A" in the T1 family, and a closing "pA" answered by two "p08".
bool MazakControl::punch()
{
    if (!start(Phase::Punching))
        return false;
    queue_.append(Request{"q", {kQueryAnswer}});
    queue_.append(Request{"pA", {kAck}});
    for (const QByteArray& block : split_blocks(memory_)) {
        // The closing block the PC stores after a T1 receive is its own end mark, not data.
        if (options_.t1 && block.startsWith(kT1Closing))
            break;
        // Drops the "p08" that a T1 take-in stored with the block, so the message starts at its
        // STX.
        QByteArray wire = options_.t1 && block.startsWith(kT1Prefix) ? block.mid(3) : block;
        wire.chop(1); // the EOT goes out with every message
        Request r{wire, {kAck}};
        r.counts_block = true;
        queue_.append(r);
    }
    if (options_.t1)
        queue_.append(Request{"p2", {kEndAnswer}});
    queue_.append(Request{"pA", {kAck, kAck}});
    schedule_next();
    return true;
}

// The memory is emptied at once, so a take-in that fails keeps only the blocks taken so far.
bool MazakControl::take_in(const TakeInPlan& plan)
{
    if (!start(Phase::TakingIn))
        return false;
    plan_ = plan;
    extra_sent_for_ = -1;
    data_ended_ = false;
    closing_sent_ = false;
    memory_.clear();
    queue_.append(Request{"q", {kQueryAnswer}});
    queue_.append(Request{"pA", {kAck}});
    schedule_next();
    return true;
}

// Nothing is sent. A Finished or Failed phase stays as it is; a running phase becomes Idle.
void MazakControl::stop()
{
    ++generation_;
    awaiting_ = false;
    if (busy())
        phase_ = Phase::Idle;
}

// Queued requests come first, and a punch ends when the queue is empty. A take-in then closes
// once, after a T1 closing block or the planned block count. Before that it sends each planned
// extra request once for its block number, and otherwise asks "p4" for the next block.
std::optional<MazakControl::Request> MazakControl::next_request()
{
    if (!queue_.isEmpty())
        return queue_.takeFirst();
    if (phase_ != Phase::TakingIn || closing_sent_)
        return std::nullopt;
    if (data_ended_ || (plan_.expected_blocks >= 0 && blocks_ >= plan_.expected_blocks)) {
        closing_sent_ = true;
        return Request{"pA", {kAck, kAck}};
    }
    const auto extra = plan_.requests_before_block.constFind(blocks_);
    if (extra != plan_.requests_before_block.cend() && extra_sent_for_ != blocks_) {
        extra_sent_for_ = blocks_;
        // The PC answers a skip request with "p0A" in the T1 family, else with "p08".
        const bool skip = *extra == QByteArrayView("pD");
        return Request{*extra, {skip && options_.t1 ? kEndAnswer : kAck}};
    }
    Request ask{"p4", {}};
    ask.wants_block = true;
    ask.silence_ends = plan_.expected_blocks < 0;
    return ask;
}

// No further request means the transfer ends successfully. The pause callback carries this call's
// generation, so a stop, a failure or a newer schedule before it fires keeps it from sending.
void MazakControl::schedule_next()
{
    std::optional<Request> next = next_request();
    if (!next) {
        finish();
        return;
    }
    current_ = std::move(*next);
    answers_got_ = 0;
    awaiting_ = false;
    const quint64 gen = ++generation_;
    later(options_.message_pause_ms, [this, gen] {
        if (gen == generation_ && busy())
            send_current();
    });
}

void MazakControl::send_current()
{
    const QByteArray bytes = current_.message + kEot;
    port_.write(bytes.constData(), bytes.size());
    awaiting_ = true;
    arm_timeout();
}

// Taking a new generation makes the previous timeout stale.
void MazakControl::arm_timeout()
{
    const quint64 gen = ++generation_;
    later(options_.answer_timeout_ms, [this, gen] {
        if (gen == generation_ && busy() && awaiting_)
            answer_timed_out();
    });
}

// In an open-ended take-in, silence after "p4" is the normal end; for any other request it is a
// failure.
void MazakControl::answer_timed_out()
{
    awaiting_ = false;
    if (current_.silence_ends) {
        // The PC has sent its whole file and went quiet; there is no closing exchange.
        finish();
        return;
    }
    fail(QStringLiteral("no answer to %1").arg(printable(current_.message)));
}

// Stops cutting messages as soon as one ends the transfer; whatever bytes remain are discarded.
void MazakControl::on_rx()
{
    rx_ += port_.read_all();
    for (qsizetype eot; busy() && (eot = rx_.indexOf(kEot)) >= 0;) {
        const QByteArray message = rx_.left(eot);
        rx_.remove(0, eot + 1);
        handle_message(message);
    }
    // Once a transfer is over the control no longer listens.
    if (!busy())
        rx_.clear();
}

// A message while nothing is awaited fails the transfer, including one that arrives during the
// pause before a send. A request with several answers re-arms the timeout after each one until all
// have matched in order.
void MazakControl::handle_message(const QByteArray& message)
{
    if (!awaiting_) {
        fail(QStringLiteral("the PC sent %1 out of turn").arg(printable(message)));
        return;
    }
    ++generation_; // the answer came: the timeout is off
    if (current_.wants_block) {
        take_block(message);
        return;
    }
    const QByteArray& expected = current_.answers[answers_got_];
    if (message != expected) {
        fail(QStringLiteral("expected %1 after %2, got %3")
                 .arg(printable(expected), printable(current_.message), printable(message)));
        return;
    }
    if (++answers_got_ < current_.answers.size()) {
        arm_timeout();
        return;
    }
    awaiting_ = false;
    if (current_.counts_block) {
        ++blocks_;
        emit progress(QStringLiteral("Sent block %1").arg(blocks_));
    }
    schedule_next();
}

// A block must be longer than a short message: with its EOT counted, at most 100 characters is too
// short, so 99 bytes are refused and 100 accepted. T1 blocks are kept whole. Other blocks must
// start with "p08" and STX and are stored from the STX on, each followed by EOT.
void MazakControl::take_block(const QByteArray& message)
{
    awaiting_ = false;
    if (message.size() + 1 <= kShortMessageLimit) {
        fail(QStringLiteral("expected a program block after \"p4\", got %1").arg(printable(message)));
        return;
    }
    if (options_.t1) {
        // The T1 family keeps blocks as they travel, "p08" prefix included.
        memory_ += message + kEot;
        if (message.startsWith(kT1Closing))
            data_ended_ = true;
    } else {
        if (!message.startsWith(kAck) || message.size() < 4 || message[3] != kStx) {
            fail(QStringLiteral("a program block must be \"p08\" and STX, got %1").arg(printable(message)));
            return;
        }
        memory_ += message.mid(3) + kEot;
    }
    ++blocks_;
    emit progress(QStringLiteral("Received block %1").arg(blocks_));
    schedule_next();
}

// The new generation keeps any pending pause or timeout from acting after the end; progress is
// emitted before finished.
void MazakControl::finish()
{
    ++generation_;
    awaiting_ = false;
    phase_ = Phase::Finished;
    emit progress(QStringLiteral("Finished"));
    emit finished(true);
}

void MazakControl::fail(const QString& reason)
{
    ++generation_;
    awaiting_ = false;
    phase_ = Phase::Failed;
    failure_ = reason;
    emit progress(QStringLiteral("Failed: ") + reason);
    emit finished(false);
}

// Without a scheduler, a Qt single-shot timer with this object as its context is used, and Qt
// drops it if the object is destroyed; a supplied scheduler is guarded by a QPointer instead.
void MazakControl::later(int delay_ms, std::function<void()> action)
{
    if (!scheduler_) {
        QTimer::singleShot(delay_ms, this, std::move(action));
        return;
    }
    // A control destroyed before its turn comes must not be touched.
    QPointer<MazakControl> self(this);
    scheduler_(delay_ms, [self, action = std::move(action)] {
        if (self)
            action();
    });
}
