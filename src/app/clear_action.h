#pragma once

class AppContext;

// The Clear button: stops what runs, asks about unsaved text, empties the editor.
void ClearButtonClick(AppContext& ctx);
// Empties the editor; a short text goes to the clipboard so it can be pasted back.
void clear_button(AppContext& ctx);

// From this many lines on, Clear leaves the clipboard alone.
inline constexpr int kClipboardLineLimit = 2000;
