// How a line's transfer reports its end and the flow light.
#include "transfer/line_session.h"

#include "transfer/transfer_context.h"

#include <utility>

bool LineSession::hold_end(const TransferOutcome& outcome)
{
    // Bytes handed over while the port still opens have not left: the send has finished
    // only once the port is ready; a failure to open reports itself instead.
    if (!transfer_open_ || outcome.kind != TransferOutcome::Kind::Finished || !ctx().link.port_opening())
        return false;
    held_end_ = true;
    return true;
}

void LineSession::port_ready()
{
    if (std::exchange(held_end_, false))
        ctx().report_end(TransferOutcome::finished());
}

void LineSession::report_end(const TransferOutcome& outcome)
{
    held_end_ = false;
    if (!std::exchange(transfer_open_, false))
        return;
    refresh_phase();
    emit finished(outcome);
}

void LineSession::set_flow(bool clear_to_send)
{
    emit flow_changed(clear_to_send);
}
