/*
 * Connects a KeyboardModel, its KeyboardView, the attached line edits and the program editor. The
 * view reports key codes to press, which asks the model what the key means. It then either sends
 * key events to the editor or rewrites the target field's text through edit_field. Attached fields
 * are watched by an event filter: a press and a release close together, inside the same field,
 * count as a tap. A tap makes that field the model's target and may open the keyboard. Every model
 * change goes through refresh, which redraws the view and emits changed.
 */
#include "gui/keyboard_dock.h"

#include "gui/keyboard_view.h"
#include "gui/program_view.h"

#include "base/touch_gesture.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLineF>
#include <QMouseEvent>
#include <QTouchEvent>
#include <optional>

KeyboardDock::KeyboardDock(QWidget* host, ProgramView* editor) : QObject(host), editor_(editor)
{
    // The view draws from model_ and sends each key's code to press.
    view_ = new KeyboardView(model_, host);
    connect(view_, &KeyboardView::key_pressed, this, &KeyboardDock::press);
    refresh();
}

void KeyboardDock::attach_field(QLineEdit* field, const KeyboardFieldOptions& options)
{
    // Fields are keyed by target number, so attaching a second field with the same target replaces
    // the first one in the map.
    fields_[options.target] = Field{field, options};
    field->installEventFilter(this);
    // Touch events are asked for, so a finger's press reaches the filter as touch begin and touch
    // end as well as mouse events.
    field->setAttribute(Qt::WA_AcceptTouchEvents);
}

void KeyboardDock::focus_field(QLineEdit* field)
{
    // A linear search over the attached fields. A field that was never attached only gets the
    // focus, without touching the model.
    for (const auto& [target, attached] : fields_)
        if (attached.edit == field) {
            field_touched(attached);
            return;
        }
    field->setFocus(Qt::OtherFocusReason);
}

const KeyboardDock::Field* KeyboardDock::attached(QObject* watched) const
{
    for (const auto& [target, field] : fields_)
        if (field.edit == watched)
            return &field;
    return nullptr;
}

namespace {

// The point of a press or release, on the screen; none for other events.
std::optional<QPointF> pointer_at(QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return std::nullopt;
        return mouse->globalPosition();
    }
    case QEvent::TouchBegin:
    case QEvent::TouchEnd: {
        auto* touch = static_cast<QTouchEvent*>(event);
        if (touch->points().isEmpty())
            return std::nullopt;
        return touch->points().front().globalPosition();
    }
    default: return std::nullopt;
    }
}

} // namespace

bool KeyboardDock::eventFilter(QObject* watched, QEvent* event)
{
    // Only presses and releases are looked up: the filter also sees the events of a
    // field being destroyed, which may no longer be taken for a line edit.
    const std::optional<QPointF> at = pointer_at(event);
    const Field* field = at ? attached(watched) : nullptr;
    if (!field)
        return QObject::eventFilter(watched, event);
    // The press only records the field and the screen point; the matching release decides whether
    // it was a tap.
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::TouchBegin) {
        pressed_field_ = field->edit;
        pressed_at_ = *at;
    } else if (pressed_field_ == field->edit) {
        // A touch arrives as touch or as mouse; whichever ends the press counts once.
        pressed_field_.clear();
        // The release must lie within TouchGesture::kSlop of the press point. Anything farther is
        // taken as a drag, for example over a scrolling panel.
        const bool stayed = QLineF(pressed_at_, *at).length() <= TouchGesture::kSlop;
        // It must also land inside the field's own rectangle, which is mapped from screen
        // coordinates.
        if (stayed && field->edit->rect().contains(field->edit->mapFromGlobal(*at).toPoint()))
            field_touched(*field);
    }
    return QObject::eventFilter(watched, event);
}

void KeyboardDock::field_touched(const Field& field)
{
    // The model picks the target and the layout first. refresh runs before reveal, so the view is
    // already visible and keyboard_height reports its real height.
    model_.field_touched(field.options.target, field.options.numeric);
    refresh();
    if (model_.visible() && field.options.reveal)
        field.options.reveal(keyboard_height());
    // The focus comes last, after any reveal has moved the field.
    field.edit->setFocus(Qt::MouseFocusReason);
}

void KeyboardDock::hide_keyboard()
{
    model_.hide();
    refresh();
}

int KeyboardDock::keyboard_height() const
{
    // Returns 0 while the keyboard is hidden, so callers can subtract the value without checking.
    return model_.visible() ? view_->height() : 0;
}

void KeyboardDock::edit_button()
{
    model_.edit_button();
    refresh();
    // The editor takes the focus only when, after the pencil button, the model types into it.
    if (model_.editor_attached())
        editor_->setFocus(Qt::OtherFocusReason);
}

void KeyboardDock::place(QSize host_size)
{
    view_->place(host_size);
}

void KeyboardDock::refresh()
{
    view_->refresh();
    emit changed();
}

QLineEdit* KeyboardDock::target_field() const
{
    // The editor is not a line edit; its keys go through type_into_editor instead.
    if (model_.target() == keyboard_target::editor)
        return nullptr;
    auto it = fields_.find(model_.target());
    // An unknown number types into the file filter, as the filter is target 1.
    if (it == fields_.end())
        it = fields_.find(keyboard_target::filter);
    // Returns none when not even the filter field was ever attached.
    return it == fields_.end() ? nullptr : it->second.edit.data();
}

void KeyboardDock::press(int code)
{
    // The model's state, such as shift or layout, is updated and redrawn before the key's effect
    // is applied.
    const KeyAction action = model_.press(code);
    refresh();
    switch (action.kind) {
    case KeyAction::Kind::TypeIntoEditor: type_into_editor(action.code); break;
    case KeyAction::Kind::EditField: type_into_field(action.code); break;
    case KeyAction::Kind::Nothing: break;
    }
}

void KeyboardDock::type_into_editor(int code)
{
    editor_->setFocus(Qt::OtherFocusReason);
    auto send = [this](QEvent::Type type, int key, const QString& text) {
        QKeyEvent event(type, key, Qt::NoModifier, text);
        // sendEvent delivers each event to the editor synchronously, before this call returns.
        QCoreApplication::sendEvent(editor_, &event);
    };
    switch (code) {
    // The arrows get a press with no release; backspace and enter get both. Enter carries a
    // carriage return as its text.
    case key_code::left: send(QEvent::KeyPress, Qt::Key_Left, QString()); return;
    case key_code::right: send(QEvent::KeyPress, Qt::Key_Right, QString()); return;
    case key_code::backspace:
        send(QEvent::KeyPress, Qt::Key_Backspace, QString());
        send(QEvent::KeyRelease, Qt::Key_Backspace, QString());
        return;
    case key_code::enter:
        send(QEvent::KeyPress, Qt::Key_Return, QStringLiteral("\r"));
        send(QEvent::KeyRelease, Qt::Key_Return, QStringLiteral("\r"));
        return;
    default: break;
    }
    // Printable ASCII: Qt's key numbers are the characters themselves (letters upper case).
    const QString text(QChar(static_cast<char16_t>(code)));
    // For example, code 65 is sent as Qt::Key_A with the text "A", as a press followed by a
    // release.
    send(QEvent::KeyPress, code, text);
    send(QEvent::KeyRelease, code, text);
}

void KeyboardDock::type_into_field(int code)
{
    QLineEdit* field = target_field();
    if (!field)
        return;
    // edit_field takes the text, the caret and shift, and returns the new text and caret. The
    // field itself is written only when the text changed.
    const FieldEdit edit = edit_field(field->text(), field->cursorPosition(), code, model_.shift_on());
    if (edit.text != field->text()) {
        field->setText(edit.text);
        // setText does not emit textEdited, so it is emitted here by hand for listeners that react
        // to typing.
        emit field->textEdited(edit.text);
    }
    // Any selection is dropped and the caret goes where edit_field put it, even when the text
    // stayed the same.
    field->deselect();
    field->setCursorPosition(edit.caret);
    field->setFocus(Qt::OtherFocusReason);
}
