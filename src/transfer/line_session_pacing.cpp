// How a line's send paces itself: its clock, how many bytes a wake-up writes, and how
// many the line has room for now.
#include "transfer/line_session.h"

#include "transfer/character_output.h"
#include "transfer/far_end_pacing.h"
#include "transfer/serial_port.h"
#include "transfer/transfer_context.h"
#include "transfer/wire_clock.h"

#include <algorithm>

namespace {

// A line may stand idle for so many thousandths of its time while a wake-up comes late
// (the pacing's own margin is 15).
constexpr qint64 idle_share_per_mille = 5;

} // namespace

void LineSession::use_wire_clock(std::shared_ptr<WireClock> clock)
{
    alarm_->use_clock(std::move(clock));
}

const std::shared_ptr<WireClock>& LineSession::wire_clock() const
{
    return alarm_->clock();
}

void LineSession::machine_holds()
{
    far_end_->machine_holds(ctx().transfer.pacer, WireClock::now_ns(), format_.byte_ns);
}

LineSession::WakePlan LineSession::wake_plan() const
{
    // As many bytes a wake-up as the pacer's bound allows, keeping enough of them in
    // hand to feed the line while the next wake-up comes, as late as the clock's
    // wake-ups come these days. On a slow line a late wake-up idles it for a share of
    // its time too small to matter, and all four go.
    const qint64 wake_up_latency_ns = alarm_->clock()->usual_lateness_ns();
    const qint64 paced = WirePacer::paced_byte_ns(std::max<qint64>(format_.byte_ns, 1));
    const qint64 whole_burst_ns = WirePacer::kMaxAheadBytes * paced;
    const bool late_costs_little = wake_up_latency_ns * 1000 <= whole_burst_ns * idle_share_per_mille;
    const qint64 keep = late_costs_little ? 0 : (wake_up_latency_ns + paced - 1) / paced;
    WakePlan plan;
    // Never fewer than two a wake-up: on a machine so loaded that its wake-ups come
    // later than that, more of them would only load it further.
    plan.burst = static_cast<int>(std::clamp<qint64>(WirePacer::kMaxAheadBytes - keep, 2, WirePacer::kMaxAheadBytes));
    // Half of what is left of the bytes in hand may go to waiting for other lines'
    // wake-ups; the rest covers this one's and the lines served before it.
    plan.slack_ns = std::max<qint64>(0, keep * paced / 2 - wake_up_latency_ns);
    return plan;
}

qsizetype LineSession::wire_room()
{
    SerialPort& port = ctx().link.port();
    const WirePacer& pacer = ctx().transfer.pacer;
    const qint64 now = WireClock::now_ns();
    const qint64 byte_ns = format_.byte_ns;
    if (const auto far = far_end_->room(port, ctx().transfer.pacer, now, byte_ns)) {
        if (far->bytes == 0)
            wait(Wait::Clock, far->wait_ns);
        return far->bytes;
    }
    const qsizetype room = pacer.room(now, byte_ns);
    const WakePlan plan = wake_plan();
    // Once this wake-up has written, what the line frees meanwhile (writing takes time
    // on a busy machine) waits for the next burst rather than going a byte at a time.
    if (room == 0 || (wrote_this_step_ && room < plan.burst)) {
        wait(Wait::Clock, pacer.wait_ns(now, byte_ns, plan.burst), plan.slack_ns);
        return 0;
    }
    const qsizetype queued = port.output_queue();
    if (queued < kMaxQueuedBytes)
        return std::min(room, kMaxQueuedBytes - queued);
    if (port.cts_hold()) {
        // On the program's last line the driver holds the bytes until CTS comes back.
        if (ctx().transfer.last_line)
            return 1;
        wait(Wait::Cts);
        return 0;
    }
    // Until about one byte is left, so the line never runs dry while it is topped up.
    wait(Wait::Clock, (queued - 1) * byte_ns);
    return 0;
}
