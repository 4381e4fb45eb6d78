#pragma once
#include "base/question.h"

#include <QPointer>
#include <QString>
#include <functional>

class Host;
class ProgramDocument;

// The main window's own state and the small helpers the engines, the file and the
// script code call. The drawing is done by the host; the rules live here.
class MainFormState {
public:
    MainFormState(Host& host, ProgramDocument& document, Questions& questions)
        : host_(host), document_(document), questions_(questions)
    {
    }

    QString current_file;
    bool window_shown = false;

    // Status line: the text as given, or "Mazatrol- " + text in orange for the
    // Mazatrol file types.
    void show_status(const QString& text);
    // Counts the texts shown, so that one who showed a text can tell whether it is
    // still the one on show without reading it back.
    quint64 status_number() const { return status_number_; }
    void set_flow_indicator(bool on);
    // The editor is read-only while a transfer holds it or while the save or delete
    // panel is open. The two locks are kept apart, so that closing a panel gives back
    // exactly the lock a running transfer set, and a transfer's end leaves an open
    // panel's lock alone.
    void set_editor_editable(bool editable); // the transfer's lock
    void set_panel_lock(bool locked);
    bool editor_locked() const { return transfer_locked_ || panel_locked_; }
    bool transfer_locked() const { return transfer_locked_; }
    void set_text_modified(bool flag) { text_modified_ = flag; }
    bool text_modified() const { return text_modified_; }
    void clear_editor();
    // The Yes/No/Cancel question about unsaved text, without waiting: `then` gets the
    // answer when it comes, or No at once when the text is saved. While the question
    // is open a second one is not put: that caller gets Cancel at once and does nothing.
    void ask_save_text(Questions::Then then);
    bool save_question_open() const { return save_question_ && !save_question_->is_answered(); }
    // The same question answered before it returns, through the host's modal box; only
    // for callers that cannot wait. No without asking when saved.
    MessageAnswer ask_save_text();
    void show_receive_finished();
    void set_caret_line(int line);
    void set_current_file(const QString& path);
    // Ends the transfer look: stops the end-of-receive timer, unlocks the editor,
    // clears the send request, enables the buttons and puts the caret on line 1, or on
    // the line caret_line_after_transfer names (a send that stopped part-way).
    void enable_buttons();
    void disable_buttons();

    // Filled in by the layers above. The status line is orange with a prefix while this
    // says the format is a Mazatrol one; before_enable_buttons ends what a transfer
    // left running (its timer, a pending send request).
    std::function<bool()> mazatrol_status;
    std::function<void()> before_enable_buttons;
    std::function<int()> caret_line_after_transfer;
    // Told of every change the window shows, for whoever follows the transfer.
    std::function<void(const QString& text)> status_shown;
    std::function<void(bool on)> flow_shown;
    std::function<void(bool locked)> lock_shown;

    // The Save button's action; the program-files code puts it in place.
    std::function<void()> save_action;
    void run_save_action()
    {
        if (save_action)
            save_action();
    }

private:
    Host& host_;
    ProgramDocument& document_;
    Questions& questions_;
    QPointer<Question> save_question_;
    quint64 status_number_ = 0;
    bool text_modified_ = false;
    bool transfer_locked_ = false;
    bool panel_locked_ = false;

    void apply_editor_lock();
};
