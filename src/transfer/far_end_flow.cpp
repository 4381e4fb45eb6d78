#include "transfer/far_end_flow.h"

#include <algorithm>

void FarEndFlow::asked(unsigned char expected)
{
    asks_.push_back({expected, sent_});
}

bool FarEndFlow::answered(unsigned char value)
{
    if (asks_.empty())
        return false; // not an answer to the program
    const Ask ask = asks_.front();
    asks_.pop_front();
    late_ = false;
    const bool holds = value == ask.expected && value != comport::CONTROL_FLOW_NONE;
    if (holds)
        read_ = std::max(read_, ask.sent_before);
    // While a later request is open, that one decides.
    if (asks_.empty())
        confirmed_ = holds ? value : 0;
    return true;
}
