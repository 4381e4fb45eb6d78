/*
 * Builds each of the three on-screen keyboard layouts once, and holds the keyboard's window-free
 * rules: sizing it for a window width, placing it against the button bar, shifting a scrolled
 * panel so a touched field clears it, and applying a key to a text field. KeyboardModel keeps the
 * shared state of mode, target and shift. It turns each key code either into a page change handled
 * here or into a KeyAction, which the window carries out on the editor or, through edit_field, on
 * a field. Shift starts on, so letter keys type capitals until it is toggled.
 */
#include "app/keyboard_model.h"

#include <QSize>
#include <cmath>

namespace {

constexpr double kKeyWidth = 57;
constexpr double kKeyHeight = 55;
constexpr double kRowGap = 12;

struct KeyDesign {
    const char* caption;
    int code;
    double width = kKeyWidth;
    double height = kKeyHeight;
    const char* accessible_name = nullptr;
};

// Lays out one row centred in the layout's width, keys `gap` apart.
void add_row(KeyboardLayoutDesign& layout, int row, double gap, std::initializer_list<KeyDesign> keys)
{
    // The row's width is every key's width plus one gap between each pair. For letter row 0 that
    // is ten keys of 57 plus a backspace of 107, giving 677, plus ten gaps of 8, giving 757. So x
    // starts at (815 - 757) / 2 = 29.
    double width = gap * (static_cast<double>(keys.size()) - 1);
    for (const KeyDesign& k : keys)
        width += k.width;
    double x = (layout.size.width() - width) / 2;
    // Rows stack downward with kRowGap above each. Row 2 starts at 12 + 2 * 67 = 146, and its keys
    // of default height end at 201, which leaves 12 below them within the height of 213.
    const double y = kRowGap + row * (kKeyHeight + kRowGap);
    for (const KeyDesign& k : keys) {
        const QString caption = QString::fromUtf8(k.caption);
        // A key without an accessible name is announced by its caption.
        layout.keys.push_back(KeyboardKey{caption, k.accessible_name ? QString::fromUtf8(k.accessible_name) : caption,
                                          k.code, QRectF(x, y, k.width, k.height)});
        x += k.width + gap;
    }
}

// c must lie in 'A'..'Z', since it indexes the table directly. The key code is the upper-case
// character code, which is_letter_code and edit_field rely on to lower it when shift is off.
KeyDesign letter(char c)
{
    static const char* const captions[] = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M",
                                           "N", "O", "P", "Q", "R", "S", "T", "U", "V", "W", "X", "Y", "Z"};
    return KeyDesign{captions[c - 'A'], c};
}

// c must lie in '0'..'9'. The code is the digit's character code, so it is typed as that digit.
KeyDesign digit(char c)
{
    static const char* const captions[] = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
    return KeyDesign{captions[c - '0'], c};
}

// The same two arrow keys appear on all three pages. Their accessible names give words for
// captions that are pictures.
const KeyDesign left_key{"\u25C0", key_code::left, kKeyWidth, kKeyHeight, "Left"};
const KeyDesign right_key{"\u25B6", key_code::right, kKeyWidth, kKeyHeight, "Right"};

KeyboardLayoutDesign make_letters()
{
    KeyboardLayoutDesign l;
    l.size = QSizeF(815, 213);
    add_row(l, 0, 8,
            {letter('Q'), letter('W'), letter('E'), letter('R'), letter('T'), letter('Y'), letter('U'), letter('I'),
             letter('O'), letter('P'), KeyDesign{"<bs", key_code::backspace, 107}});
    add_row(l, 1, 8,
            {letter('A'), letter('S'), letter('D'), letter('F'), letter('G'), letter('H'), letter('J'), letter('K'),
             letter('L'), KeyDesign{".", '.'}, KeyDesign{"Return", key_code::enter, 107}});
    add_row(l, 2, 8,
            {KeyDesign{"&123", key_code::to_numbers}, letter('Z'), letter('X'), letter('C'), letter('V'), letter('B'),
             letter('N'), letter('M'), left_key, KeyDesign{"space", key_code::space, 80}, right_key,
             KeyDesign{"\u21E7", key_code::shift, kKeyWidth, kKeyHeight, "Shift"}});
    return l;
}

KeyboardLayoutDesign make_numbers()
{
    KeyboardLayoutDesign l;
    l.size = QSizeF(765, 213);
    add_row(l, 0, 8,
            {KeyDesign{"#+=", key_code::to_symbols, kKeyWidth, kKeyHeight, "Symbols"}, KeyDesign{"+", '+'},
             KeyDesign{"-", '-'}, KeyDesign{"*", '*'}, KeyDesign{"=", '='}, KeyDesign{"/", '/'}, KeyDesign{"<", '<'},
             digit('1'), digit('2'), digit('3'), KeyDesign{"<bs", key_code::backspace, 107}});
    add_row(l, 1, 8,
            {KeyDesign{"\\", '\\'}, KeyDesign{"(", '('}, KeyDesign{")", ')'}, KeyDesign{"%", '%'}, KeyDesign{"$", '$'},
             KeyDesign{">", '>'}, digit('4'), digit('5'), digit('6'), KeyDesign{".", '.'},
             KeyDesign{"Ret", key_code::enter, 59, 65}});
    add_row(l, 2, 8,
            {KeyDesign{"&abc", key_code::to_letters}, KeyDesign{"[", '['}, KeyDesign{"]", ']'}, left_key,
             KeyDesign{"space", key_code::space, 95}, right_key, digit('7'), digit('8'), digit('9'), digit('0'),
             KeyDesign{"done", key_code::done}});
    return l;
}

KeyDesign symbol(const char* caption)
{
    // The code is the caption's first byte. Converting through unsigned char keeps a byte above
    // 127 from becoming a negative code, which edit_field would refuse.
    return KeyDesign{caption, static_cast<unsigned char>(caption[0])};
}

KeyboardLayoutDesign make_symbols()
{
    KeyboardLayoutDesign l;
    l.size = QSizeF(765, 213);
    add_row(l, 0, 8,
            {symbol("#"), symbol(","), symbol(";"), symbol(":"), symbol("_"), symbol("="), symbol("["), symbol("]"),
             symbol("@"), symbol("!"), KeyDesign{"<bs", key_code::backspace, 107}});
    add_row(l, 1, 8,
            {symbol("&"), symbol("^"), symbol("|"), symbol("~"), symbol("{"), symbol("}"), symbol("'"), symbol("\""),
             symbol("?"), KeyDesign{"Ret", key_code::enter, 59, 65}});
    add_row(l, 2, 8,
            {KeyDesign{"&abc", key_code::to_letters}, KeyDesign{"&123", key_code::to_numbers}, left_key,
             KeyDesign{"space", key_code::space, 95}, right_key, symbol("("), symbol(")"), symbol("."),
             KeyDesign{"done", key_code::done}});
    return l;
}

// Only upper-case ASCII letter codes count, so '.', digits and symbols are shown and typed
// unchanged whatever shift is.
bool is_letter_code(int code)
{
    return code >= 'A' && code <= 'Z';
}

} // namespace

const KeyboardLayoutDesign& letter_layout()
{
    // The layout is built on the first call and kept, so the returned reference stays valid for
    // the whole run.
    static const KeyboardLayoutDesign layout = make_letters();
    return layout;
}

const KeyboardLayoutDesign& number_layout()
{
    static const KeyboardLayoutDesign layout = make_numbers();
    return layout;
}

const KeyboardLayoutDesign& symbol_layout()
{
    static const KeyboardLayoutDesign layout = make_symbols();
    return layout;
}

QSize keyboard_size(int window_width)
{
    const QSizeF design = letter_layout().size;
    const int base = static_cast<int>(design.width());
    // The design width is kept only when it leaves more than 5 to spare. For example, with a
    // window width of 800, 815 > 795, so the width becomes 800 and the height becomes trunc(800 *
    // 213 / 815) = 209. A negative window width gives 0.
    const int width = base > window_width - 5 ? std::max(0, window_width) : base;
    return QSize(width, static_cast<int>(std::trunc(width * design.height() / design.width())));
}

FieldEdit edit_field(const QString& text, int caret, int code, bool shift_on)
{
    // The caret is clamped into 0..length first, so a stale caret cannot address outside the text.
    FieldEdit out{text, std::clamp(caret, 0, static_cast<int>(text.size()))};
    switch (code) {
    case key_code::backspace:
        if (out.caret > 0) {
            out.text.remove(out.caret - 1, 1);
            --out.caret;
        }
        return out;
    case key_code::left:
        out.caret = std::max(0, out.caret - 1);
        return out;
    case key_code::right:
        out.caret = std::min(static_cast<int>(out.text.size()), out.caret + 1);
        return out;
    default:
        break;
    }
    // A zero, negative or over-0xFFFF code does not fit one UTF-16 unit, and the text and caret
    // are returned unchanged.
    if (code <= 0 || code > 0xFFFF)
        return out;
    QChar c(static_cast<char16_t>(code));
    if (is_letter_code(code) && !shift_on)
        c = c.toLower();
    out.text.insert(out.caret, c);
    ++out.caret;
    return out;
}

void KeyboardModel::show(int mode)
{
    // With "Auto Keyboard" off, every request, including a page switch from press, hides the
    // keyboard.
    if (!auto_on()) {
        mode_ = KeyboardMode::Hidden;
        return;
    }
    switch (mode) {
    case 0: mode_ = KeyboardMode::Hidden; break;
    case 2: mode_ = KeyboardMode::Letters; break;
    case 3: mode_ = KeyboardMode::Numbers; break;
    case 4: mode_ = KeyboardMode::Symbols; break;
    // Any other number, such as 1, leaves the current mode as it was.
    default: break;
    }
}

void KeyboardModel::field_touched(int target, bool numeric)
{
    target_ = target;
    // Only the target changes while the keyboard is up. The page shown stays the same even if the
    // new field is numeric.
    if (!visible())
        show(numeric ? 3 : 2);
}

void KeyboardModel::edit_button()
{
    if (!auto_on()) {
        hide();
        return;
    }
    if (visible()) {
        // Closing with the pencil clears the target, so a later key press no longer reaches the
        // editor.
        target_ = keyboard_target::none;
        hide();
        return;
    }
    target_ = keyboard_target::editor;
    show(2);
}

KeyAction KeyboardModel::press(int code)
{
    switch (code) {
    case key_code::to_numbers: show(3); return {};
    case key_code::to_letters: show(2); return {};
    case key_code::to_symbols: show(4); return {};
    case key_code::done: hide(); return {};
    // Shift only flips state here. Both caption() and the window's call to edit_field read it, so
    // captions and typed letters agree.
    case key_code::shift: shift_on_ = !shift_on_; return {};
    case key_code::enter:
        // In the editor, Return falls through and is typed like any other key.
        if (target_ != keyboard_target::editor) {
            hide(); // Return ends the entry of a field; nothing is typed
            return {};
        }
        break;
    default: break;
    }
    // Every remaining code, including backspace and the arrows, goes to the target. Any target
    // other than the editor, even none, yields EditField.
    if (target_ == keyboard_target::editor)
        return KeyAction{KeyAction::Kind::TypeIntoEditor, code};
    return KeyAction{KeyAction::Kind::EditField, code};
}

QString KeyboardModel::caption(const KeyboardKey& key) const
{
    // The caption is lowered under the same rule edit_field uses, so the key shows what it will
    // type.
    if (is_letter_code(key.code) && !shift_on_)
        return key.caption.toLower();
    return key.caption;
}

int field_reveal_shift(int keyboard_height, int field_top, int scroll_position, int top_bar_height, int field_height,
                       int window_height)
{
    // room is the height below the field's on-screen top, less two field heights. For example, a
    // window of 600 with the field at 400, scroll 0, a top bar of 50 and a field height of 30
    // gives room = 600 - 450 - 60 = 90. A keyboard of 209 then needs a shift of -(60 + 209 - 90) =
    // -179.
    const int room = window_height - (field_top - scroll_position + top_bar_height) - 2 * field_height;
    if (keyboard_height <= room)
        return 0;
    return -(2 * field_height + keyboard_height - room);
}

KeyboardPlace place_keyboard(const KeyboardRoom& room)
{
    const int width = room.keyboard.width();
    const int height = room.keyboard.height();
    KeyboardPlace place;
    // The centred x is set even when the keyboard is hidden. The bar then keeps its normal height.
    place.x = (room.frame.width() - width) / 2;
    place.bar_height = room.normal_bar_height;
    if (!room.visible)
        return place;
    // Suppose the frame is 1000 wide, the keyboard 815 and buttons_left 700. The centred x of 92
    // reaches 907, so x becomes max(0, 700 - 815) = 0.
    if (place.x + width > room.buttons_left)
        place.x = std::max(0, room.buttons_left - width);
    // In that example 0 + 815 is still past 700, so the bar grows by the keyboard's 213.
    if (place.x + width > room.buttons_left)
        place.bar_height = room.normal_bar_height + height; // the buttons stand on the keyboard
    else if (room.editor_attached)
        place.bar_height = std::max(height, room.normal_bar_height);
    // editor_cover is the part of the keyboard's height that the bar does not already take. When
    // the bar grew by the whole keyboard, it comes out as 0.
    if (place.x + width > room.work_left)
        place.editor_cover = std::max(0, height - place.bar_height);
    return place;
}
