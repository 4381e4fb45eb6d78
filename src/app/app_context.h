#pragma once
#include "app/settings_panel_model.h"
#include "app/transfer_controller.h"
#include "app/window_state.h"
#include "script/script_context.h"
#include "transfer/serial_port.h"

#include <memory>

class Host;

namespace detail {
// Holds the transfer controller ahead of the layer slices, so the transfer slice can
// be given the controller's state and port when it is built.
struct ControllerHolder {
    explicit ControllerHolder(std::unique_ptr<SerialPort> port) : controller(std::move(port)) {}
    TransferController controller;
};
} // namespace detail

// Everything the program keeps for its whole run, in one object: a test builds a
// fresh one, so no state leaks between cases and nothing lives in globals. Each layer
// owns one slice (BaseContext up to ScriptContext) and sees only the slices below it;
// this top is where the layers are wired to each other.
class AppContext : private detail::ControllerHolder, public ScriptContext {
public:
    AppContext(Host& host, std::unique_ptr<SerialPort> port);
    ~AppContext();

    TransferController& controller() { return ControllerHolder::controller; }

    // The settings panel and the machine-format operations, without the window.
    SettingsPanelModel settings_panel{*this};
    // What the window shows: the status line, the flow light, the buttons, the editor lock.
    WindowState window_state{*this};
};
