// The exchange as a step machine: a message of the control starts a step, whose
// answers go out one after another, each after its pause on a timer. Nothing here
// waits or runs the event loop; a message that comes while a step is answered waits
// for it, so the answers keep the order of the messages.
#include "mazatrol/mazatrol_protocol.h"

#include "mazatrol/mazatrol_context.h"

#include <utility>

namespace {

// Marks a part of the answer as running: a message that comes meanwhile (through an
// event loop a message box runs, say) waits for the step instead of overtaking it.
struct PartRunning {
    bool& flag;
    explicit PartRunning(bool& f) : flag(f) { flag = true; }
    ~PartRunning() { flag = false; }
    PartRunning(const PartRunning&) = delete;
    PartRunning& operator=(const PartRunning&) = delete;
};

void start_pause(MazatrolContext& ctx)
{
    MazatrolExchange& x = ctx.mazatrol_exchange;
    const int ms = x.answers.front().pause_ms;
    if (x.pause_clock)
        x.pause_clock(ms);
    else
        x.pause_timer.start(ms);
}

// The step is done: what came in meanwhile is taken up, one step at a time.
void step_done(MazatrolContext& ctx)
{
    MazatrolExchange& x = ctx.mazatrol_exchange;
    while (!mazatrol_step_running(ctx) && !x.waiting_messages.empty()) {
        const QByteArray message = std::move(x.waiting_messages.front());
        x.waiting_messages.pop_front();
        mazatrol_receive_step(ctx, message);
    }
    if (!mazatrol_step_running(ctx) && std::exchange(x.send_message_waiting, false))
        ctx.link.mazatrol_handover_timer.start();
}

} // namespace

MazatrolAnswer after_pause(std::function<void()> then)
{
    return MazatrolAnswer{kMazatrolAnswerPauseMs, std::move(then)};
}

MazatrolAnswer reply_after_pause(MazatrolContext& ctx, const QByteArray& reply)
{
    return after_pause([&ctx, reply] { send_mazatrol_message(ctx, reply); });
}

MazatrolAnswer after_closing_pause(std::function<void()> then)
{
    return MazatrolAnswer{kMazatrolClosingPauseMs, std::move(then)};
}

bool mazatrol_step_running(const MazatrolContext& ctx)
{
    const MazatrolExchange& x = ctx.mazatrol_exchange;
    return !x.answers.empty() || x.part_running;
}

void answer_step(MazatrolContext& ctx, std::deque<MazatrolAnswer> parts)
{
    MazatrolExchange& x = ctx.mazatrol_exchange;
    if (parts.empty())
        return;
    x.answers = std::move(parts);
    start_pause(ctx);
}

void mazatrol_pause_over(MazatrolContext& ctx)
{
    MazatrolExchange& x = ctx.mazatrol_exchange;
    x.pause_timer.stop();
    if (x.answers.empty() || x.part_running)
        return; // a pause that was dropped meanwhile
    if (ctx.transfer.cancel_requested) {
        // Stopped during the pause: the rest of the step is not answered.
        abandon_mazatrol_steps(ctx);
        return;
    }
    // Taken out before it runs: ending the exchange inside it drops the other parts.
    const MazatrolAnswer part = std::move(x.answers.front());
    x.answers.pop_front();
    {
        const PartRunning running(x.part_running);
        part.then();
    }
    if (!x.answers.empty())
        start_pause(ctx);
    else
        step_done(ctx);
}

void abandon_mazatrol_steps(MazatrolContext& ctx)
{
    MazatrolExchange& x = ctx.mazatrol_exchange;
    x.pause_timer.stop();
    x.answers.clear();
    x.waiting_messages.clear();
    x.send_message_waiting = false;
}
