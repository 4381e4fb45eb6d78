#pragma once
#include <QString>
#include <QStringList>
#include <functional>

class AppContext;

// The window's own rules that need no window: what a click, a key, Receive and closing
// do to the program's state. The window calls these and draws the result.

// The commands of the window's menu, by their numbers.
inline constexpr int kCommandAbout = 1025;
inline constexpr int kCommandHelp = 1032;

// A click in the editor, after the view has put the caret where it landed: ignored
// while the editor is locked; otherwise the send's current line becomes the caret's
// line and, with "Select Start", the caret goes to the start of that line.
void editor_clicked(AppContext& ctx);
// Find or Go to Line put the caret on a line: the send's current line follows, unless
// the editor is locked. With "Select Start" the next send begins on that line.
void caret_chosen(AppContext& ctx);
// Any key released in the editor marks the text as changed, unless it is locked.
void editor_key_released(AppContext& ctx);
// The text changed by other means than keys (the touch menu's Cut and Paste, undo):
// marked as changed too, so the question on closing still protects it.
void editor_changed_by_touch(AppContext& ctx);

// The Receive button. The question about unsaved text comes before anything changes,
// so that Cancel leaves the file name and the editor as they were and Yes opens the
// save panel under the file's own name; No starts the receive once it is given.
// False when no receive started before this returned.
bool receive_checked(AppContext& ctx);

// The Clear button: an open settings panel closes first, saving its changes. When they
// cannot be saved the panel stays open, having said why once, and nothing is cleared.
void clear_clicked(AppContext& ctx);

// Closing the window.
enum class CloseStep {
    Close,       // go on closing
    Stay,        // the operator kept the window
    StayForSave, // the save panel is open; close again once it has saved
    Asking,      // the question about unsaved text waits for its answer
};
// A running transfer is stopped only when the operator agrees (Reset), then the
// unsaved text is asked about: Yes opens the save panel, Cancel keeps the window.
// While that question waits this returns Asking, and `decided` gets the step later.
CloseStep close_requested(AppContext& ctx, std::function<void(CloseStep)> decided = {});
// The question asked when the window closes during a transfer.
QString stop_transfer_question();
// Whether a transfer runs now: a send, an armed send, a receive or its end.
bool transfer_running(AppContext& ctx);
// The files a running transfer reads or writes: the program file whose text is being
// sent, and the Mazatrol send or receive file. Empty when nothing runs.
QStringList files_in_transfer(AppContext& ctx);

// The help page under the data folder, and the message shown when it is missing.
QString help_page_path(const AppContext& ctx);
QString missing_help_message();
