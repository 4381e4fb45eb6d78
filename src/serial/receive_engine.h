#pragma once

class AppContext;

// The receive side: Receive and the intake of what the machine sends.
void ReceiveButtonClick(AppContext& ctx);
// Characters arrived on the port.
void Comm1RxChar(AppContext& ctx, int count);
