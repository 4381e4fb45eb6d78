#pragma once

// What the status line's text means, so that it can be told apart from across the
// shop: a failure must not look like "Ready". Decided from the transfer's phase and
// outcome, never from the text.
enum class StatusKind {
    Idle,         // nothing runs; the port is ready
    Transferring, // a send or receive is under way
    Held,         // the machine holds the send (XOFF, CTS low) or has not started it yet
    Finished,     // the last transfer went through
    Failed,       // the last transfer failed or was cancelled, or the port cannot open
};
