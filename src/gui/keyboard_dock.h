#pragma once
#include "app/keyboard_model.h"
#include "gui/keyboard_attachment.h"

#include <QObject>
#include <QPointer>
#include <map>

class KeyboardView;
class ProgramView;
class QLineEdit;
class QWidget;

// The on-screen keyboard docked in the main window: its model, its view, the fields
// attached to it and the editor. Keys for a field edit the field's text directly; keys
// for the editor go through the editor's own key handling, so letters are upper-cased
// and the text is marked as changed as for a real keyboard.
class KeyboardDock : public QObject, public KeyboardAttachment {
    Q_OBJECT
public:
    KeyboardDock(QWidget* host, ProgramView* editor);

    KeyboardModel& model() { return model_; }
    KeyboardView* view() const { return view_; }

    void attach_field(QLineEdit* field, const KeyboardFieldOptions& options) override;
    void focus_field(QLineEdit* field) override;
    void hide_keyboard() override;
    int keyboard_height() const override;

    // The pencil button.
    void edit_button();
    // Puts the keyboard on the bottom edge of a host of this size.
    void place(QSize host_size);
    // A key, as its button reports it.
    void press(int code);
    // The field that keys now go to; none for the editor or no target.
    QLineEdit* target_field() const;

signals:
    // The keyboard opened, closed or changed its target: the frame resizes the bar.
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Field {
        QPointer<QLineEdit> edit;
        KeyboardFieldOptions options;
    };
    const Field* attached(QObject* watched) const;
    void field_touched(const Field& field);
    void type_into_editor(int code);
    void type_into_field(int code);
    void refresh();

    KeyboardModel model_;
    KeyboardView* view_ = nullptr;
    ProgramView* editor_ = nullptr;
    std::map<int, Field> fields_;
    // Where a press on a field came down: only a press that ends where it began is a
    // tap; a drag over a scrolling panel that started on a field opens nothing.
    QPointer<QLineEdit> pressed_field_;
    QPointF pressed_at_;
};
