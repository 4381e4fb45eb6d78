#pragma once
#include "mazatrol/mazatrol_files.h"
#include "mazatrol/mazatrol_protocol.h"
#include "transfer/transfer_context.h"

// The Mazatrol slice: the block exchange and the file side's control index.
struct MazatrolContext : TransferContext {
    using TransferContext::TransferContext;

    MazatrolFiles mazatrol;             // the control named by the last header shown
    MazatrolExchange mazatrol_exchange; // the running block exchange
};
