#pragma once
#include <deque>
#include <functional>

// Hands port events to their handlers one at a time. A port event that comes in
// while a handler runs (because the handler pumps the event loop) waits until
// that handler has returned, as a watching thread that blocks on its handler would.
class PortEventGate {
public:
    void deliver(std::function<void()> event)
    {
        if (busy_) {
            queued_.push_back(std::move(event));
            return;
        }
        busy_ = true;
        struct Release {
            PortEventGate* gate;
            ~Release() { gate->busy_ = false; }
        } release{this};
        event();
        while (!queued_.empty()) {
            auto next = std::move(queued_.front());
            queued_.pop_front();
            next();
        }
    }
    bool busy() const { return busy_; }
    void clear() { queued_.clear(); }

private:
    bool busy_ = false;
    std::deque<std::function<void()>> queued_;
};
