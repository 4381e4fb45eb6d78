#pragma once

// Where a transfer on one line stands.
enum class TransferPhase {
    Idle,      // nothing runs
    Armed,     // a send waits for the machine's start signal
    Sending,   // bytes are going out
    Held,      // a send is held by XOFF or CTS
    Receiving, // the port is taking a program in
    Finishing, // the end is near: an end mark came, or the last bytes are leaving the port
};
