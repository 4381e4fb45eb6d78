#pragma once

class AppContext;

// The send side: Send, Reset and the line-by-line output of the editor's program.
void SendButtonClick(AppContext& ctx);
void ResetButtonClick(AppContext& ctx);
void punch(AppContext& ctx);
// CTS changed on the port.
void Comm1CTS(AppContext& ctx);
