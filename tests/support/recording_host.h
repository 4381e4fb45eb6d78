#pragma once
#include "app/headless_host.h"
#include "base/message_box.h"

#include <vector>

// A headless host that also keeps what kind of box each question used.
class RecordingHost : public HeadlessHost {
public:
    MessageAnswer message_box(const QString& message, const MessageBoxLook& look) override
    {
        looks.push_back(look);
        return HeadlessHost::message_box(message, look);
    }
    std::vector<MessageBoxLook> looks;
};
