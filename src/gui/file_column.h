#pragma once
#include <QWidget>

class AppContext;
class FileListDelegate;
class FileListModel;
class FileListView;
class KeyboardAttachment;
class QLabel;
class QLineEdit;
class QTimer;
class QToolButton;

// The file column on the left, 249 wide: a header of 115 over the list of the current
// folder. The header holds, from the top: the slot for the shortcut drop-down (the
// shortcut part puts its chooser into shortcut_slot(), which has a layout), the
// clear-filter button, the filter field (typed on the on-screen keyboard) and the
// filter button, hidden because the list follows every keystroke.
//
// The list is a view over the browser's items; bind() connects the column to the
// browser: the list's clicks, taps and gestures go to the browser, and its listings
// come back to the list.
class FileColumn : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 249;
    static constexpr int kTopRowHeight = 120;
    // How long a note such as a refused request stays under the list.
    static constexpr int kHintMs = 4000;

    explicit FileColumn(QWidget* parent);

    void bind(AppContext& ctx, KeyboardAttachment& keyboard);
    // The rows at the window's display size.
    void set_scale(double factor);

    QWidget* top_row() const { return top_row_; }
    QWidget* shortcut_slot() const { return shortcut_slot_; }
    QToolButton* clear_filter_button() const { return clear_filter_; }
    QLineEdit* filter_edit() const { return filter_edit_; }
    QToolButton* filter_button() const { return filter_button_; }
    FileListView* list() const { return list_; }
    FileListModel* model() const { return model_; }
    QLabel* hint() const { return hint_; }

    // A short note at the top of the list, gone after a few seconds; it never waits
    // for an answer, so a running send goes on.
    void show_hint(const QString& text);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void list_rebuilt();
    void show_selection();
    void filter_text_changed(const QString& text);
    void place_hint();

    AppContext* ctx_ = nullptr;
    QWidget* top_row_ = nullptr;
    QWidget* shortcut_slot_ = nullptr;
    QToolButton* clear_filter_ = nullptr;
    QLineEdit* filter_edit_ = nullptr;
    QToolButton* filter_button_ = nullptr;
    FileListView* list_ = nullptr;
    FileListModel* model_ = nullptr;
    FileListDelegate* delegate_ = nullptr;
    QLabel* hint_ = nullptr;
    QTimer* hint_timer_ = nullptr;
};
