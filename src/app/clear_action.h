#pragma once

class AppContext;

// The Clear button: stops what runs, asks about unsaved text, empties the editor once
// the answer is No.
void clear_editor_checked(AppContext& ctx);
// Empties the editor; a short text goes to the clipboard so it can be pasted back.
// An empty editor leaves the clipboard as it is.
void clear_editor_to_clipboard(AppContext& ctx);

// From this many lines on, Clear leaves the clipboard alone.
inline constexpr int kClipboardLineLimit = 2000;
