#pragma once
#include <functional>

class QLineEdit;

// How a text field of any panel takes keys from the on-screen keyboard. The panels of
// the settings, format-list, shortcut, save and delete parts attach their fields once,
// after building them:
//
//   window.keyboard().attach_field(punch_wait_edit, {keyboard_target::punch_wait, true,
//                                                    [this](int k) { scroll_above(k); }});
//
// Touching an attached field makes its target number the keyboard's target, opens the
// keyboard when "Auto Keyboard" is on (numbers for a numeric field, else letters;
// an open keyboard keeps its layout), lets the field show itself above the keyboard,
// and gives the field the focus. Keys then edit the field's text directly.
struct KeyboardFieldOptions {
    int target = 1;       // the field's target number (keyboard_target in app/keyboard_model.h)
    bool numeric = false; // opens the numbers layout
    // Where to show the field: called with the keyboard's height once the keyboard is
    // up, so a scrolling panel can lift the field above it (field_reveal_shift gives
    // the distance). Empty for a field that never lies under the keyboard.
    std::function<void(int keyboard_height)> reveal;
};

class KeyboardAttachment {
public:
    virtual ~KeyboardAttachment() = default;
    virtual void attach_field(QLineEdit* field, const KeyboardFieldOptions& options) = 0;
    // A panel that opens with a field ready for typing: the field is treated as
    // touched (it becomes the target, the keyboard opens when "Auto Keyboard" is on,
    // and it takes the focus). A field that was never attached only takes the focus.
    virtual void focus_field(QLineEdit* field) = 0;
    // Closing panels hide the keyboard.
    virtual void hide_keyboard() = 0;
    // The keyboard's height while it is up, else 0.
    virtual int keyboard_height() const = 0;
};
