#pragma once
#include "base/path_style.h"
#include "base/question.h"
#include "base/safe_file_writer.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <optional>

struct FilesContext;
class ProgramDocument;

// The name with the default extension appended when it has no extension of its
// own and the extension is a real one (not empty, no "*"). A default extension
// typed without its dot gets one, as the settings save would give it.
QString with_default_extension(const QString& name, const QString& default_ext, PathStyle style);

// Replaces a file's content without ever leaving it half written (see SafeFileWriter):
// the bytes go to a temporary file in the same folder, synced, and renamed over the
// old one only when complete. Throws FileError with the system's reason; the old file
// stays whole and no temporary file is left.
void write_file_atomically(const QString& path, const QByteArray& bytes, const WriteFault& fault = {});
// The document's text as a program file at path holds it (ProgramDocument::save_bytes);
// a character the file's encoding cannot hold throws FileError naming the line.
QByteArray program_file_bytes(const ProgramDocument& document, const QString& path);

// Save-panel kinds.
inline constexpr int kSaveText = 0;
inline constexpr int kSaveMazatrol = 1;

struct SavePanel {
    bool visible = false;
    int kind = kSaveText;
    QString caption;      // "Save As:" or "Save Mazatrol To:"
    QString folder_label; // the current folder, wrapped
    QString file_name;    // the name field (no folder)
};

struct DeletePanel {
    bool visible = false;
    QString path; // the file Delete removes; empty when the selected item is not a file
    QString label() const { return wrap_path(path, host_path_style); }
};

// The transfer's hold on the files: while a transfer runs, another program may not
// replace the editor's text, and a file it reads or writes may not be deleted.
struct TransferHold {
    bool running = false;
    QStringList files; // the files the transfer reads or writes
};

// Loading, saving and deleting programs: the file branch of opening a list item,
// the save panel and the delete panel. The view shows the panels' state and calls
// the handlers below.
class ProgramFiles : public QObject {
    Q_OBJECT
public:
    explicit ProgramFiles(FilesContext& ctx);

    SavePanel save_panel;
    DeletePanel delete_panel;

    // Opening a file item: the program replaces the editor's text (asking about
    // unsaved text first, and loading once it is answered No), or a Mazatrol file
    // shows its header listing.
    void load_program(const QString& path);

    void open_save_panel_for_editor();
    void show_save_panel(int kind);
    void set_save_panel_visible(bool show);
    // The save panel's Save. A file that would be replaced is asked about first, and
    // the save goes on once the answer is Yes. True when it went through before this
    // returned (the panel may close).
    bool save_from_panel();
    // The "File Exists. Overwrite?" question is waiting for its answer.
    bool overwrite_question_open() const { return overwrite_question_ && !overwrite_question_->is_answered(); }
    // Writes the editor's lines with CR LF, in the encoding the text was loaded in;
    // throws FileError when the file cannot be written or the text has a character
    // that encoding cannot hold. Then the old file is untouched, and the text stays in
    // the editor marked as unsaved.
    void save_editor_text(const QString& path);
    QString with_default_extension(const QString& name) const;
    // Save, then the panel closes once the program is saved.
    void confirm_save_panel();
    void cancel_save_panel();
    // The operator names a file in the open save panel and presses Save: a bare name
    // goes into the current folder; a path first makes its folder the current one.
    // True when the panel closed (the save or the receive file went ahead).
    bool answer_save_panel(const QString& path);

    void open_delete_panel(const QString& path);
    void set_delete_panel_visible(bool show);
    void delete_from_panel();
    void cancel_delete_panel();

    // The browser listed another folder, which the save panel shows as its own.
    void save_panel_folder_listed() { notify(); }

    // The Yes/No/Cancel question about unsaved text, without waiting: `then` gets the
    // answer when it comes, or No at once when the text is saved. While the question
    // is open a second one is not put: that caller gets Cancel at once and does nothing.
    // Yes is the caller's to act on (the save panel, with open_save_panel_for_editor).
    void ask_save_text(Questions::Then then);
    bool save_question_open() const { return save_question_ && !save_question_->is_answered(); }

    // A file item was clicked in the list: an open panel takes the file.
    void file_clicked(const QString& folder, const QString& name);

    // Closes the save, delete, new-format and shortcut panels and the settings panel.
    // False when the settings panel stayed open because its values could not be saved
    // (it has said why).
    bool hide_overlays();

    // Closes the settings panel, saving its changes; false when it stayed open
    // because its values could not be saved (it has said why).
    bool close_settings();

    // The refusals' texts.
    static QString open_refused_text();
    static QString delete_refused_text();
    // The status after deleting the file whose program the editor shows.
    static QString open_file_deleted_text();

signals:
    // A panel opened or closed, or its fields changed.
    void panels_changed();
    // The fields the operator typed in have closed: the on-screen keyboard may go.
    void typing_finished();
    // Asked before a program is opened or a file deleted: whoever runs transfers fills
    // in its hold, as it is at this moment.
    void transfer_hold_wanted(TransferHold& hold);
    // A status text for the window (a file deleted under the editor).
    void status_shown(const QString& text);
    // The save or delete panel holds the editor read-only while it is open.
    void panel_lock_changed(bool locked);
    // The editor's program was written to its file.
    void program_saved();
    // The save panel closed without saving (the operator's Cancel).
    void save_panel_cancelled();
    // Opening a file in a Mazatrol format: its header is listed instead of its text.
    void mazatrol_file_opened(const QString& path);
    // The Mazatrol save panel named the receive file. A listener that cannot open it
    // puts the reason into `failure`; the panel then says so and stays open.
    void mazatrol_receive_file_chosen(const QString& path, QString& failure);
    // The Mazatrol save panel closed without a file chosen: the receive need not wait.
    void mazatrol_receive_declined();
    // A request refused because of a running transfer. Told without a modal box, so a
    // send in progress never waits for the operator's answer.
    void refused(const QString& text);
    // Save was pressed for the editor: a pending start at the caret line is forgotten.
    void editor_save_requested();
    // The save panel opens: the quiet-time timer that would end a receive under it stops.
    void save_panel_opening();
    // Asked before a panel opens: the settings panel closes, saving its changes, and
    // sets stays_open when it could not.
    void settings_close_wanted(bool& stays_open);

private:
    TransferHold transfer_hold();
    // The save panel's save once any question is answered: writes the program (or
    // opens the Mazatrol receive file) and, with close_after, closes the panel.
    bool save_panel_target(const QString& path, bool close_after);
    bool start_panel_save(bool close_after);
    void close_save_panel();
    void read_program(const QString& path);
    void notify();
    void refuse(const QString& text);
    void open_file_deleted();
    // The save panel is hidden: a Mazatrol receive still waiting for its file is told.
    void save_panel_hidden();

    // The Mazatrol save panel is open and no receive file has been chosen from it yet.
    bool mazatrol_choice_pending_ = false;
    QPointer<Question> overwrite_question_;
    QPointer<Question> save_question_;

    FilesContext& ctx_;
};
