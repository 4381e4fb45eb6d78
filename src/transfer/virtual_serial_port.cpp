/*
 * An in-process null-modem cable for tests, with two VirtualSerialPort ends joined through one
 * VirtualLink. A write goes to VirtualLink::transmit, which hands the bytes to the peer at once
 * when the link is unpaced and not held. Otherwise it queues them in the writer's tx_, and
 * service() moves each byte whose wire time has passed, then re-arms a single-shot timer for the
 * next one. The receiving end appends to rx_, keeps XON/XOFF counts for tests, and posts CTS and
 * receive events that are merged into one queued dispatch through gate_. The destructors clear the
 * pointers between the ends and the link, so neither side reaches one that is gone.
 */
#include "transfer/virtual_serial_port.h"

#include <QElapsedTimer>
#include <QMetaObject>

namespace {
// A function-local timer started on the first call, so the times are nanoseconds since then and
// are above zero after that first instant.
qint64 steady_now_ns()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return timer.nsecsElapsed();
}
} // namespace

VirtualSerialPort::VirtualSerialPort(VirtualLink* link) : link_(link) {}

VirtualSerialPort::~VirtualSerialPort()
{
    if (peer_)
        peer_->peer_ = nullptr;
    if (link_) {
        if (link_->a_ == this)
            link_->a_ = nullptr;
        if (link_->b_ == this)
            link_->b_ = nullptr;
    }
}

void VirtualSerialPort::settings_applied(const LineSettings& before)
{
    // A change of the CTS hold lets held bytes go, or holds them.
    if (link_ && settings().flow != before.flow)
        link_->service();
}

// The kind is taken from the first matching substring, ignoring case, so a text with both "not
// found" and "busy" counts as NotFound; an empty text means no failure.
void VirtualSerialPort::set_open_error(const QString& error)
{
    OpenProblem problem = OpenProblem::Other;
    if (error.isEmpty())
        problem = OpenProblem::None;
    else if (error.contains(QStringLiteral("not found"), Qt::CaseInsensitive))
        problem = OpenProblem::NotFound;
    else if (error.contains(QStringLiteral("busy"), Qt::CaseInsensitive))
        problem = OpenProblem::Busy;
    else if (error.contains(QStringLiteral("Permission denied"), Qt::CaseInsensitive))
        problem = OpenProblem::NoPermission;
    set_open_error(error, problem);
}

void VirtualSerialPort::set_open_error(const QString& error, OpenProblem problem)
{
    open_error_ = error;
    open_error_problem_ = problem;
}

OpenResult VirtualSerialPort::open()
{
    // Every open fails while an error text is set, and the port stays closed.
    if (!open_error_.isEmpty()) {
        last_error_ = open_error_;
        return OpenResult::failed(open_error_problem_, open_error_);
    }
    open_ = true;
    last_error_.clear();
    return {};
}

// The port closes first, so the line_closed handler runs later from the event loop and finds it
// already closed; an end that was not open reports nothing.
void VirtualSerialPort::line_cut(const QString& reason)
{
    if (!open_)
        return;
    close();
    QMetaObject::invokeMethod(
        this,
        [this, reason] { emit line_closed(reason); },
        Qt::QueuedConnection);
}

// Unread and unsent bytes and pending events are dropped; a dispatch already queued still checks
// open_ before it emits.
void VirtualSerialPort::close()
{
    open_ = false;
    rx_.clear();
    tx_.clear();
    rx_event_pending_ = false;
    cts_event_pending_ = false;
    gate_.clear();
}

void VirtualSerialPort::set_dtr(bool on)
{
    dtr_ = on;
}

void VirtualSerialPort::set_rts(bool on)
{
    // An unchanged RTS returns here, so the peer gets no CTS event for a non-change.
    if (rts_ == on)
        return;
    rts_ = on;
    // The peer's CTS follows this RTS; service() then lets bytes held by that CTS go, or holds
    // them.
    if (peer_)
        peer_->peer_lines_changed(true);
    if (link_)
        link_->service();
}

bool VirtualSerialPort::cts() const
{
    return peer_ && peer_->open_ && peer_->rts_;
}

bool VirtualSerialPort::dsr() const
{
    return peer_ && peer_->open_ && peer_->dtr_;
}

bool VirtualSerialPort::cts_hold() const
{
    return open_ && settings().flow.cts_out_flow && !cts();
}

void VirtualSerialPort::write(const char* data, qsizetype size)
{
    if (!open_ || size <= 0)
        return;
    if (keep_wire_log_)
        wire_log_.append(data, size);
    // While an XOFF is in force, every byte written counts toward the bytes sent after it.
    if (xoff_in_force_) {
        after_xoff_ += size;
        max_after_xoff_ = std::max(max_after_xoff_, after_xoff_);
    }
    if (link_)
        link_->transmit(*this, data, size);
}

qsizetype VirtualSerialPort::output_queue() const
{
    // Bring the wire up to date first, so the queue is what it would be right now.
    if (link_ && !tx_.isEmpty())
        link_->service();
    return tx_.size();
}

QByteArray VirtualSerialPort::read_all()
{
    QByteArray out;
    out.swap(rx_);
    return out;
}

void VirtualSerialPort::purge_read_write()
{
    rx_.clear();
    tx_.clear();
}

void VirtualSerialPort::receive_bytes(const QByteArray& bytes)
{
    if (!open_)
        return;
    // Only the last DC1 or DC3 in the chunk counts: "\x13…\x11" ends in XON and lifts the hold.
    // With neither present both are -1 and nothing changes. A new XOFF starts its count with the
    // bytes still queued.
    const qsizetype last_xon = bytes.lastIndexOf('\x11');
    const qsizetype last_xoff = bytes.lastIndexOf('\x13');
    if (last_xoff > last_xon && !xoff_in_force_) {
        xoff_in_force_ = true;
        after_xoff_ = tx_.size();
        max_after_xoff_ = std::max(max_after_xoff_, after_xoff_);
    } else if (last_xon > last_xoff) {
        xoff_in_force_ = false;
    }
    rx_.append(bytes);
    if (monitor_ & EventRxChar) {
        rx_event_pending_ = true;
        schedule_dispatch();
    }
}

void VirtualSerialPort::peer_lines_changed(bool cts_changed)
{
    if (open_ && cts_changed && (monitor_ & EventCts)) {
        cts_event_pending_ = true;
        schedule_dispatch();
    }
}

// Any number of receives or CTS changes before the event loop turns lead to one dispatch.
void VirtualSerialPort::schedule_dispatch()
{
    if (dispatch_scheduled_)
        return;
    dispatch_scheduled_ = true;
    QMetaObject::invokeMethod(this, &VirtualSerialPort::dispatch, Qt::QueuedConnection);
}

// A CTS change is delivered before the receive event of the same turn.
void VirtualSerialPort::dispatch()
{
    dispatch_scheduled_ = false;
    if (cts_event_pending_) {
        cts_event_pending_ = false;
        gate_.deliver([this] {
            if (open_)
                emit cts_changed();
        });
    }
    if (rx_event_pending_) {
        rx_event_pending_ = false;
        gate_.deliver([this] {
            // The count is taken when the handler runs, like a watching thread would see it.
            if (open_ && !rx_.isEmpty())
                emit rx_chars(rx_.size());
        });
    }
}

VirtualLink::VirtualLink(int baud)
    : baud_(baud),
      clock_(steady_now_ns),
      a_owned_(new VirtualSerialPort(this)),
      b_owned_(new VirtualSerialPort(this)),
      a_(a_owned_.get()),
      b_(b_owned_.get())
{
    a_->peer_ = b_;
    b_->peer_ = a_;
    a_->set_device(QStringLiteral("virtual-a"));
    b_->set_device(QStringLiteral("virtual-b"));
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &VirtualLink::service);
}

VirtualLink::~VirtualLink()
{
    // Ends handed out must not reach back into a link that is gone.
    if (a_)
        a_->link_ = nullptr;
    if (b_)
        b_->link_ = nullptr;
}

std::unique_ptr<VirtualSerialPort> VirtualLink::take_a()
{
    return std::move(a_owned_);
}

std::unique_ptr<VirtualSerialPort> VirtualLink::take_b()
{
    return std::move(b_owned_);
}

// When the queue was empty, the first byte's wire time starts now, and the gap since the line last
// went free adds to idle_ns_. With baud 0 and CTS held, bytes still queue here and go all at once
// on release.
void VirtualLink::transmit(VirtualSerialPort& from, const char* data, qsizetype size)
{
    VirtualSerialPort* to = from.peer_;
    if (baud_ <= 0 && !from.cts_hold()) {
        if (to)
            to->receive_bytes(QByteArray(data, size));
        return;
    }
    const qint64 now = clock_();
    if (from.tx_.isEmpty()) {
        if (from.line_free_since_ > 0)
            from.idle_ns_ += std::max<qint64>(0, now - from.line_free_since_);
        from.tx_busy_until_ = now + byte_time_ns();
    }
    from.tx_.append(data, size);
    service();
}

void VirtualLink::pump_direction(VirtualSerialPort& from, qint64 now)
{
    if (from.tx_.isEmpty())
        return;
    if (from.cts_hold()) {
        // Held by CTS: the byte waiting starts its wire time again when released.
        // Marked as not started (0), since no timer looks at a held line and the
        // release may come long after this call.
        from.tx_busy_until_ = 0;
        return;
    }
    const qint64 byte_ns = byte_time_ns();
    // A value of 0 marks a byte not yet started after a CTS hold or an empty queue.
    if (from.tx_busy_until_ == 0)
        from.tx_busy_until_ = now + byte_ns;
    qsizetype done = 0;
    if (byte_ns == 0) {
        done = from.tx_.size();
    } else {
        // At 9600 baud a byte takes 1,041,666 ns; with busy_until T and now T+2.5 ms, three bytes
        // go and busy_until becomes about T+3.125 ms.
        while (done < from.tx_.size() && from.tx_busy_until_ <= now) {
            ++done;
            from.tx_busy_until_ += byte_ns;
        }
    }
    if (done == 0)
        return;
    const QByteArray sent = from.tx_.left(done);
    from.tx_.remove(0, done);
    if (from.tx_.isEmpty()) {
        // busy_until has already passed the last byte by one byte time, so the line went free at
        // the end of that byte, not at this call.
        from.line_free_since_ = from.tx_busy_until_ - byte_ns;
        from.tx_busy_until_ = 0;
    }
    if (from.peer_)
        from.peer_->receive_bytes(sent);
}

void VirtualLink::service()
{
    const qint64 now = clock_();
    if (a_)
        pump_direction(*a_, now);
    if (b_)
        pump_direction(*b_, now);
    arm_timer();
}

void VirtualLink::cut(const QString& reason)
{
    for (VirtualSerialPort* end : {a_, b_})
        if (end)
            end->line_cut(reason);
}

// Held ends are skipped, so a line held by CTS arms no timer; its release comes through set_rts or
// settings_applied calling service().
qint64 VirtualLink::next_due() const
{
    qint64 due = -1;
    for (VirtualSerialPort* end : {a_, b_}) {
        if (end && !end->tx_.isEmpty() && !end->cts_hold())
            if (due < 0 || end->tx_busy_until_ < due)
                due = end->tx_busy_until_;
    }
    return due;
}

void VirtualLink::arm_timer()
{
    const qint64 due = next_due();
    if (due < 0) {
        timer_.stop();
        return;
    }
    // Re-arming a timer costs more than the bytes it moves: keep one that fires in time.
    if (timer_.isActive() && armed_due_ <= due)
        return;
    armed_due_ = due;
    const qint64 wait_ns = due - clock_();
    // The wait rounds up to whole milliseconds so the timer never fires before the byte is due:
    // 1.2 ms left waits 2 ms.
    timer_.start(static_cast<int>(std::max<qint64>(0, (wait_ns + 999'999) / 1'000'000)));
}
