#include "transfer/far_end_flow.h"

#include <algorithm>

void FarEndFlow::asked(unsigned char expected, qint64 now_ns)
{
    asks_.push_back({expected, sent_, now_ns});
}

bool FarEndFlow::answered(unsigned char value, qint64 now_ns)
{
    if (asks_.empty())
        return false; // not an answer to the program
    const Ask ask = asks_.front();
    asks_.pop_front();
    const qint64 took = std::max<qint64>(1, now_ns - ask.at_ns);
    round_trip_ns_ = round_trip_ns_ == 0 ? took : std::min(round_trip_ns_, took);
    late_ = false;
    const bool holds = value == ask.expected && value != comport::CONTROL_FLOW_NONE;
    if (holds)
        read_ = std::max(read_, ask.sent_before);
    // While a later request is open, that one decides.
    if (asks_.empty())
        confirmed_ = holds ? value : 0;
    return true;
}
