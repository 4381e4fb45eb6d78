#pragma once
#include <QString>

// How a transfer ended. The front-ends decide from this, never from a status text.
struct TransferOutcome {
    enum class Kind {
        Finished,  // the whole program went out or came in
        Cancelled, // Reset, or the operator declined to go on
        Failed,    // the port or the exchange failed; `reason` says why
    };
    Kind kind = Kind::Finished;
    QString reason; // the status text that explains a failure

    static TransferOutcome finished() { return {Kind::Finished, QString()}; }
    static TransferOutcome cancelled() { return {Kind::Cancelled, QString()}; }
    static TransferOutcome failed(const QString& why) { return {Kind::Failed, why}; }
};
