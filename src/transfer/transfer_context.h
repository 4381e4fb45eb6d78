#pragma once
#include "files/files_context.h"
#include "transfer/line_session.h"
#include "transfer/transfer_events.h"
#include "transfer/transfer_link.h"
#include "transfer/transfer_outcome.h"
#include "transfer/transfer_state.h"


// The transfer slice: the port with its timers and the state of the transfer, both
// owned by the transfer controller and lent to the engines through this slice.
struct TransferContext : FilesContext {
    TransferContext(Host& host_, TransferState& state, TransferLink& port_link)
        : FilesContext(host_), transfer(state), link(port_link)
    {
    }

    TransferState& transfer; // flags and counters of the running transfer
    TransferLink& link;      // the port, its set-up and the transfer timers
    TransferEvents transfer_events; // what the layers above hear, and how they answer

    LineSession& session() { return link.session(); }
    const LineSession& session() const { return link.session(); }

    void report_end(const TransferOutcome& outcome)
    {
        if (link.session().hold_end(outcome))
            return;
        link.session().report_end(outcome);
        transfer_events.report_ended(outcome);
    }
};
