#pragma once
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <functional>
#include <vector>

// The on-screen keyboard's rules, without a window: its two layouts and key codes,
// which field receives the keys, shift, and how it opens, closes and sizes itself.
// The keyboard view draws the keys and hands their codes here.

namespace key_code {
inline constexpr int backspace = 8;
inline constexpr int enter = 13;
inline constexpr int space = 32;
inline constexpr int done = 300;
inline constexpr int to_numbers = 400;
inline constexpr int to_letters = 500;
inline constexpr int left = 510;
inline constexpr int right = 515;
inline constexpr int shift = 520;
inline constexpr int to_symbols = 600;
} // namespace key_code

// Target numbers of the text fields; the editor is 256, 0 is none. A field not in this
// list may use any other number the window's parts agree on.
namespace keyboard_target {
inline constexpr int none = 0;
inline constexpr int filter = 1;
inline constexpr int after_string = 2;
inline constexpr int punch_wait = 3;
inline constexpr int default_extension = 4;
inline constexpr int default_folder = 5;
inline constexpr int shortcut_description = 6;
inline constexpr int port = 7;
inline constexpr int editor = 256;
inline constexpr int new_machine_name = 257;
inline constexpr int save_file_name = 258;
inline constexpr int find_text = 259;
inline constexpr int go_to_line = 260;
} // namespace keyboard_target

enum class KeyboardMode { Hidden = 0, Letters = 2, Numbers = 3, Symbols = 4 };

// One key of a layout, in the layout's design units.
struct KeyboardKey {
    QString caption;         // as shown; letters follow shift
    QString accessible_name; // the caption, or a word for a picture key
    int code = 0;
    QRectF rect;
};

struct KeyboardLayoutDesign {
    QSizeF size;
    std::vector<KeyboardKey> keys;
};

// Letters 815 x 213, numbers and symbols 765 x 213, keys 57 x 55 unless noted. The
// symbols page holds the rest of what NC programs are written with (# for macro
// variables, "," for corners, ";" ":" "_" and the like); "#+=" on the numbers opens it.
const KeyboardLayoutDesign& letter_layout();
const KeyboardLayoutDesign& number_layout();
const KeyboardLayoutDesign& symbol_layout();

// The keyboard's size inside a window of this width: its design size, or the window's
// width with the design's proportions when the design would not fit with 5 to spare.
QSize keyboard_size(int window_width);

// The frame the keyboard docks in, and what must stay clear of it.
struct KeyboardRoom {
    QSize frame;              // the main window's working area
    QSize keyboard;           // from keyboard_size
    int work_left = 0;        // where the editor and the button bar begin
    int buttons_left = 0;     // the leftmost transfer button's left edge, in the frame
    int normal_bar_height = 0;
    bool visible = false;
    bool editor_attached = false;
};

// Where the keyboard sits and how tall the button bar is while it is up. No transfer
// button lies under the keyboard: it stands centred on the bottom edge unless it would
// cover the buttons, then moves left (as far as the frame's edge); when even there it
// would cover them, the bar grows by the keyboard's height and its buttons stand above
// it. While it types into the editor the bar is at least as tall as the keyboard, so the
// editor ends above it. editor_cover is how much of the editor's bottom the keyboard
// still hides, for the editor to keep its caret above.
struct KeyboardPlace {
    int x = 0;
    int bar_height = 0;
    int editor_cover = 0;
};
KeyboardPlace place_keyboard(const KeyboardRoom& room);

// How far a scrolling panel moves so that a touched field stands above the keyboard with
// two field heights to spare: 0 when it already does, else a negative shift. The field's
// top is inside the panel's scrolled content; the panel starts under the top bar.
int field_reveal_shift(int keyboard_height, int field_top, int scroll_position, int top_bar_height, int field_height,
                       int window_height);

// A key's effect on a text field: the field's text and caret afterwards.
struct FieldEdit {
    QString text;
    int caret = 0;
};
// Backspace and the left arrow stop at the start of the text, the right arrow at its
// end; any other code is typed at the caret (a letter in lower case without shift).
FieldEdit edit_field(const QString& text, int caret, int code, bool shift_on);

// What a key press asks of the window.
struct KeyAction {
    enum class Kind { Nothing, TypeIntoEditor, EditField };
    Kind kind = Kind::Nothing;
    int code = 0;
};

class KeyboardModel {
public:
    // The setting "Auto Keyboard"; on when nobody says otherwise.
    std::function<bool()> auto_keyboard;

    int target() const { return target_; }
    bool shift_on() const { return shift_on_; }
    KeyboardMode mode() const { return mode_; }
    bool visible() const { return mode_ != KeyboardMode::Hidden; }
    // The keyboard is up and types into the editor: the button bar then makes room for it.
    bool editor_attached() const { return visible() && target_ == keyboard_target::editor; }

    // Letters (2), numbers (3), symbols (4) or hidden (0); other numbers change nothing. With
    // "Auto Keyboard" off the keyboard stays hidden whatever is asked.
    void show(int mode);
    void hide() { mode_ = KeyboardMode::Hidden; }
    void set_target(int target) { target_ = target; }

    // A text field was touched: it becomes the target and, when the keyboard is hidden,
    // the keyboard opens on numbers for a numeric field, else on letters. A keyboard
    // already up keeps its layout.
    void field_touched(int target, bool numeric);
    // The pencil: opens the letters for the editor, or closes the keyboard when it is up
    // (the editor then stops being the target).
    void edit_button();
    // A key: layout switches, "done", shift and Return in a field are handled here; the
    // rest is typed into the target.
    KeyAction press(int code);

    // The caption a key shows now (letters in lower case without shift).
    QString caption(const KeyboardKey& key) const;

private:
    bool auto_on() const { return !auto_keyboard || auto_keyboard(); }

    int target_ = keyboard_target::none;
    bool shift_on_ = true;
    KeyboardMode mode_ = KeyboardMode::Hidden;
};
