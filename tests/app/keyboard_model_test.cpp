/*
 * Tests the on-screen keyboard's parts that need no widgets: the three key layouts, the keyboard's
 * size for a window width, its place against the transfer buttons' bar, editing a field by key
 * code, the KeyboardModel's target, mode, shift and visibility, how far a form scrolls to show a
 * field, and how the button bar wraps into rows. The layout and placement helpers are plain
 * functions checked with tables of cases. KeyboardModel is driven through field_touched, show,
 * edit_button and press, and each press returns a KeyAction telling the caller whether to type
 * into the editor, edit a field or do nothing.
 */
#include "app/button_bar_layout.h"
#include "app/keyboard_model.h"
#include "support/utf8_text.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <set>

namespace {

// 8 and 13 are the backspace and return codes; 510 and 515 move the caret left and right, as the
// edit_field cases below show.
TEST(KeyboardLayouts, EveryKeyHasItsCodeAndLiesInsideItsLayout)
{
    struct Case {
        const KeyboardLayoutDesign& layout;
        QSizeF size;
        std::set<int> codes;
    } const cases[] = {
        {letter_layout(), {815, 213}, {'Q', 'W', 'E', 'R', 'T', 'Y', 'U', 'I', 'O', 'P', 8,   'A', 'S', 'D',
                                       'F', 'G', 'H', 'J', 'K', 'L', '.', 13,  400, 'Z', 'X', 'C', 'V', 'B',
                                       'N', 'M', 510, 32,  515, 520}},
        {number_layout(), {765, 213}, {'+', '-', '*', '=', '/', '<', '1', '2', '3', 8,   '\\', '(', ')', '%',
                                       '$', '>', '4', '5', '6', '.', 13,  500, '[', ']', 510, 32,   515, '7',
                                       '8', '9', '0', 300, 600}},
        {symbol_layout(), {765, 213}, {'#', ',', ';', ':', '_', '=', '[', ']', '@', '!', 8,   '&', '^', '|',
                                       '~', '{', '}', '\'', '"', '?', 13,  500, 400, 510, 32,  515, '(', ')',
                                       '.', 300}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.layout.size, c.size);
        std::set<int> codes;
        for (const KeyboardKey& k : c.layout.keys) {
            codes.insert(k.code);
            EXPECT_TRUE(QRectF(QPointF(0, 0), c.size).contains(k.rect)) << k.caption.toStdString();
            // The minimum key size is 57 x 55 in every layout.
            EXPECT_GE(k.rect.width(), 57) << k.caption.toStdString(); // no key smaller than designed
            EXPECT_GE(k.rect.height(), 55) << k.caption.toStdString();
            EXPECT_FALSE(k.accessible_name.isEmpty());
        }
        EXPECT_EQ(codes, c.codes);
        // With the sets equal, equal counts mean no code appears on two keys.
        EXPECT_EQ(c.layout.keys.size(), c.codes.size());
    }
}

// From a 820 wide window up the design size 815 x 213 is kept; below that the keyboard takes the
// whole width and the height scales by 213/815, truncated: 819 gives 214.04, so 214; 800 gives
// 209.07, so 209; 400 gives 104.5, so 104.
TEST(KeyboardSize, DesignSizeOrShrunkToTheWindowKeepingItsProportions)
{
    struct Case {
        int window;
        QSize keyboard;
    } const cases[] = {
        {1920, {815, 213}}, {820, {815, 213}}, {819, {819, 214}}, {800, {800, 209}}, {400, {400, 104}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(keyboard_size(c.window), c.keyboard) << c.window;
}

TEST(KeyboardPlace, NoTransferButtonLiesUnderTheKeyboardAndTheEditorKnowsWhatItCovers)
{
    constexpr int column = 249; // the file column's width
    // At 1920 the 815 wide keyboard centres at (1920 - 815) / 2 = 552. At 1280 the buttons start
    // at 840, so it moves left to 840 - 815 = 25. Beside the buttons, a field keeps the 60 bar and
    // the editor loses 213 - 60 = 153; for the editor the bar grows to the keyboard's 213 and
    // nothing is covered. At 800 there is no room beside, so the bar stands on the keyboard: 209 +
    // 60 = 269.
    struct Case {
        QSize frame;
        bool editor;
        int x;
        int bar;
        int cover;
    } const cases[] = {
        {{1920, 1080}, false, 552, 60, 153}, // centred, well left of the buttons
        {{1920, 1080}, true, 552, 213, 0},
        {{1280, 800}, false, 25, 60, 153},   // moved left, just clear of the buttons
        {{1280, 800}, true, 25, 213, 0},
        {{800, 480}, false, 0, 269, 0},      // no room beside them: the buttons stand on it
        {{800, 480}, true, 0, 269, 0},
    };
    for (const Case& c : cases) {
        const QSize keyboard = keyboard_size(c.frame.width());
        // buttons_left is the leftmost button's x in window coordinates: the file column plus the
        // smallest x flow_buttons gives within the bar.
        int buttons_left = c.frame.width();
        for (const QPoint& p : flow_buttons(c.frame.width() - column, 5, {80, 40}).positions)
            buttons_left = std::min(buttons_left, column + p.x());
        const KeyboardPlace place =
            place_keyboard({c.frame, keyboard, column, buttons_left, 60, true, c.editor});
        SCOPED_TRACE(testing::Message() << c.frame.width() << (c.editor ? " editor" : " field"));
        EXPECT_EQ(place.x, c.x);
        EXPECT_EQ(place.bar_height, c.bar);
        EXPECT_EQ(place.editor_cover, c.cover);
        const bool beside = place.x + keyboard.width() <= buttons_left;
        // The buttons' row starts 10 below the bar's top and is 40 high; it must end above the
        // keyboard's top edge.
        const bool above = c.frame.height() - place.bar_height + 10 + 40 <= c.frame.height() - keyboard.height();
        EXPECT_TRUE(beside || above) << "the buttons' row lies beside or above the keyboard";
    }
    // With the sixth argument false, as here, the bar keeps its 60 and nothing of the editor is
    // covered.
    const KeyboardPlace hidden = place_keyboard({{800, 480}, keyboard_size(800), column, 360, 60, false, false});
    EXPECT_EQ(hidden.bar_height, 60);
    EXPECT_EQ(hidden.editor_cover, 0);
}

TEST(KeyboardFieldEdit, KeysEditAFieldAtItsCaret)
{
    struct Case {
        const char* what;
        const char* text;
        int caret;
        int code;
        bool shift;
        const char* after;
        int caret_after;
    } const cases[] = {
        {"letter with shift", "G0", 1, 'X', true, "GX0", 2},
        {"letter without shift", "ab", 2, 'C', false, "abc", 3},
        {"digits ignore shift", "", 0, '7', false, "7", 1},
        {"backspace", "ABC", 2, 8, true, "AC", 1},
        {"backspace at the start changes nothing", "ABC", 0, 8, true, "ABC", 0},
        {"left", "ABC", 2, 510, true, "ABC", 1},
        {"left stops at the start", "ABC", 0, 510, true, "ABC", 0},
        {"right stops at the end", "ABC", 3, 515, true, "ABC", 3},
        {"symbols", "", 0, '\\', true, "\\", 1},
    };
    for (const Case& c : cases) {
        // edit_field returns the new text and caret as a FieldEdit; the shift flag decides the
        // case of a letter and changes nothing for digits or symbols.
        const FieldEdit e = edit_field(str(c.text), c.caret, c.code, c.shift);
        EXPECT_EQ(e.text, str(c.after)) << c.what;
        EXPECT_EQ(e.caret, c.caret_after) << c.what;
    }
}

TEST(KeyboardModelTargets, FieldsPencilAndAutoKeyboard)
{
    // auto_keyboard is read on each touch, so setting auto_on later changes what the next touch
    // does.
    bool auto_on = true;
    KeyboardModel k;
    k.auto_keyboard = [&] { return auto_on; };

    // A numeric field opens the numbers; a field touched while the letters are up keeps them.
    k.field_touched(keyboard_target::punch_wait, true);
    EXPECT_EQ(k.mode(), KeyboardMode::Numbers);
    k.show(2);
    k.field_touched(keyboard_target::punch_wait, true);
    EXPECT_EQ(k.mode(), KeyboardMode::Letters);
    EXPECT_EQ(k.target(), keyboard_target::punch_wait);

    // Return in a field closes the keyboard and types nothing.
    EXPECT_EQ(k.press(key_code::enter).kind, KeyAction::Kind::Nothing);
    EXPECT_FALSE(k.visible());

    // The pencil: keyboard for the editor, then closed again with the target gone.
    k.edit_button();
    EXPECT_TRUE(k.editor_attached());
    EXPECT_EQ(k.mode(), KeyboardMode::Letters);
    const KeyAction typed = k.press(key_code::enter);
    EXPECT_EQ(typed.kind, KeyAction::Kind::TypeIntoEditor) << "Return is a line break in the editor";
    EXPECT_TRUE(k.visible());
    k.edit_button();
    EXPECT_FALSE(k.visible());
    EXPECT_EQ(k.target(), keyboard_target::none);

    // With "Auto Keyboard" off nothing opens, but the field still becomes the target.
    auto_on = false;
    k.field_touched(keyboard_target::filter, false);
    EXPECT_FALSE(k.visible());
    EXPECT_EQ(k.target(), keyboard_target::filter);
    k.edit_button();
    EXPECT_FALSE(k.visible());
}

TEST(KeyboardModelKeys, LayoutSwitchesDoneAndShift)
{
    KeyboardModel k;
    k.field_touched(keyboard_target::filter, false);
    k.press(key_code::to_numbers);
    EXPECT_EQ(k.mode(), KeyboardMode::Numbers);
    k.press(key_code::to_letters);
    EXPECT_EQ(k.mode(), KeyboardMode::Letters);
    // The symbols page lies behind the numbers and leads back to both other pages.
    for (int back : {key_code::to_numbers, key_code::to_letters}) {
        k.press(key_code::to_numbers);
        k.press(key_code::to_symbols);
        EXPECT_EQ(k.mode(), KeyboardMode::Symbols);
        EXPECT_EQ(k.press('#').kind, KeyAction::Kind::EditField);
        k.press(back);
        EXPECT_EQ(k.mode(), back == key_code::to_numbers ? KeyboardMode::Numbers : KeyboardMode::Letters);
    }
    k.press(key_code::to_letters);

    const KeyboardKey& q = letter_layout().keys.front();
    // Shift starts on, so the letter page shows capitals; once it is off the captions are lower
    // case, yet pressing the Q key still reports code 'Q', leaving the case to edit_field's shift
    // flag.
    EXPECT_TRUE(k.shift_on());
    EXPECT_EQ(k.caption(q), str("Q"));
    k.press(key_code::shift);
    EXPECT_FALSE(k.shift_on());
    EXPECT_EQ(k.caption(q), str("q"));
    const KeyAction a = k.press('Q');
    EXPECT_EQ(a.kind, KeyAction::Kind::EditField);
    EXPECT_EQ(a.code, 'Q');

    // Done hides the keyboard from any page.
    k.press(key_code::done);
    EXPECT_FALSE(k.visible());
}

// A negative result moves the form up. A field at 40 leaves 480 - 155 - 60 = 265 below it and its
// two spare rows, enough for the 213 keyboard, so no shift is needed.
TEST(FieldReveal, LiftsAFieldAboveTheKeyboardWithTwoFieldsToSpare)
{
    // 480-high window, 115 top bar, 30-high fields, a 213-high keyboard.
    EXPECT_EQ(field_reveal_shift(213, 40, 0, 115, 30, 480), 0);
    // A field at 200: room = 480 - 315 - 60 = 105; shift = -(60 + 213 - 105).
    EXPECT_EQ(field_reveal_shift(213, 200, 0, 115, 30, 480), -168);
    // Already scrolled by 100: the field stands higher.
    EXPECT_EQ(field_reveal_shift(213, 200, 100, 115, 30, 480), -68);
}

// One row fits when 5 x 80 buttons, 4 gaps of 10 and a 10 margin fit: 450 does and 449 wraps. One
// row makes a 60 high bar; two or three rows both make 104.
TEST(ButtonBarFlow, OneRowOrWrappedWithTheDesignedHeights)
{
    struct Case {
        int width;
        int rows;
        int height;
    } const cases[] = {{1031, 1, 60}, {450, 1, 60}, {449, 2, 104}, {200, 3, 104}};
    for (const Case& c : cases) {
        const ButtonBarLayout layout = flow_buttons(c.width, 5, QSize(80, 40));
        EXPECT_EQ(layout.rows, c.rows) << c.width;
        EXPECT_EQ(button_bar_height(40, layout.rows), c.height) << c.width;
        // Reset first and rightmost against the right edge; every button inside the bar.
        EXPECT_EQ(layout.positions.front(), QPoint(c.width - 80, 10)) << c.width;
        for (const QPoint& p : layout.positions) {
            // In a single row the leftmost button keeps a 10 margin; wrapped rows may start at 0.
            EXPECT_GE(p.x(), c.rows == 1 ? 10 : 0) << c.width;
            EXPECT_LE(p.x() + 80, c.width);
        }
    }
    // One row: right to left, 10 apart.
    const ButtonBarLayout one = flow_buttons(600, 5, QSize(80, 40));
    for (size_t i = 1; i < one.positions.size(); ++i)
        EXPECT_EQ(one.positions[i - 1].x() - one.positions[i].x(), 90);
}

} // namespace
