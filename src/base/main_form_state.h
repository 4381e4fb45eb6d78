#pragma once
#include <QString>
#include <functional>

class AppContext;

// The main window's own state and the small helpers the engines, the file and the
// script code call. The drawing is done by the host; the rules live here.
class MainFormState {
public:
    explicit MainFormState(AppContext& ctx) : ctx_(ctx) {}

    QString current_file;
    bool window_shown = false;

    // Status line: the text as given, or "Mazatrol- " + text in orange for the
    // Mazatrol file types.
    void show_status(const QString& text);
    void set_flow_indicator(bool on);
    void set_editor_editable(bool editable);
    bool editor_locked() const { return editor_locked_; }
    void set_text_modified(bool flag) { text_modified_ = flag; }
    bool text_modified() const { return text_modified_; }
    void clear_editor();
    // The Yes/No/Cancel question about unsaved text; 7 (No) without asking when saved.
    int ask_save_text();
    void show_receive_finished();
    void set_caret_line(int line);
    void set_current_file(const QString& path);
    // Ends the transfer look: stops the end-of-receive timer, unlocks the editor,
    // clears the send request, enables the buttons and puts the caret on line 1.
    void enable_buttons();
    void disable_buttons();
    void process_messages();

    // The Save button's action; the program-files code puts it in place.
    std::function<void()> save_action;
    void run_save_action()
    {
        if (save_action)
            save_action();
    }

private:
    AppContext& ctx_;
    bool text_modified_ = false;
    bool editor_locked_ = false;
};
