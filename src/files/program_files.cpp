/*
 * Loads, saves and deletes program files for the editor, and runs the save and delete panels that
 * sit over the file browser. A load is refused while a transfer runs, and it asks first when the
 * editor's text is unsaved. A save goes through the panel, asks before overwriting, and writes
 * through write_file_safely; a failed write leaves the text marked unsaved. A panel opens only
 * after the settings panel agrees to close, and opening one hides the others. Transfer state and
 * settings closing are asked for by emitting signals whose receivers fill in a value.
 */
#include "files/program_files.h"

#include "files/files_context.h"
#include "base/host.h"
#include "base/message_box.h"
#include "base/ui_text.h"
#include "config/machine_format.h"
#include "files/file_error.h"
#include "files/regular_file.h"

#include "base/program_document.h"
#include "base/safe_file_writer.h"

#include <QFile>
#include <QFileInfo>
#include <memory>
#include <string_view>
#include <utility>

// A name that already has an extension stays as it is. So does any name when the default is empty
// or its normalised form holds a wildcard; otherwise the normalised default is appended.
QString with_default_extension(const QString& name, const QString& default_ext, PathStyle style)
{
    if (has_extension(name, style))
        return name;
    if (default_ext.isEmpty())
        return name;
    const QString ext = normalize_extension(default_ext);
    if (ext.contains(u'*'))
        return name;
    return name + ext;
}

void write_file_atomically(const QString& path, const QByteArray& bytes, const WriteFault& fault)
{
    // write_file_safely reports a failure as a non-empty reason text instead of throwing; that
    // text becomes a FileError here.
    const QString reason = write_file_safely(path, bytes, fault);
    if (!reason.isEmpty())
        throw FileError(QStringLiteral("Cannot create file \"%1\". %2").arg(path, reason));
}

QByteArray program_file_bytes(const ProgramDocument& document, const QString& path)
{
    // An UnencodableText is rewrapped as a FileError naming the path. The bytes are built before
    // any write, so nothing reaches the disk.
    try {
        return document.save_bytes();
    } catch (const UnencodableText& e) {
        throw FileError(QStringLiteral("Cannot save file \"%1\". %2; nothing was written.")
                            .arg(path, QString::fromStdString(e.what())));
    }
}

ProgramFiles::ProgramFiles(FilesContext& ctx) : ctx_(ctx) {}

void ProgramFiles::ask_save_text(Questions::Then then)
{
    // Unmodified text needs no question: the callback gets AnswerNo at once.
    if (!ctx_.document.modified()) {
        then(AnswerNo);
        return;
    }
    // A second request while the question is open is answered with Cancel, so only one save
    // question waits at a time.
    if (save_question_open()) {
        then(AnswerCancel);
        return;
    }
    save_question_ = ctx_.questions.ask(QStringLiteral("Text Not Saved. Do You Want to Save it?"), QString(),
                                        KindConfirmYesNoCancel, std::move(then));
}

bool ProgramFiles::close_settings()
{
    // A receiver sets stays_open when the settings panel refuses to close; with no receiver
    // connected, the panel counts as closed.
    bool stays_open = false;
    emit settings_close_wanted(stays_open);
    return !stays_open;
}

void ProgramFiles::notify()
{
    emit panels_changed();
}

TransferHold ProgramFiles::transfer_hold()
{
    // The hold comes back as the receivers left it; with none connected, it keeps its default
    // value.
    TransferHold hold;
    emit transfer_hold_wanted(hold);
    return hold;
}

void ProgramFiles::read_program(const QString& path)
{
    QFile file(path);
    // open_regular_file returns an empty text on success and the refusal reason otherwise.
    const QString refused = open_regular_file(file);
    if (!refused.isEmpty())
        throw FileError(QStringLiteral("Cannot open file \"%1\". %2").arg(path, refused));
    const qint64 size = file.size();
    if (size > 0) {
        // A non-empty file is mapped and parsed in place. The mapping ends with the QFile when
        // this method returns, so load_bytes must not keep the view.
        if (const uchar* mapped = file.map(0, size)) {
            ctx_.document.load_bytes(std::string_view(reinterpret_cast<const char*>(mapped), static_cast<size_t>(size)));
            return;
        }
    }
    // Empty files, and files that cannot be mapped, are read whole instead.
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw FileError(QStringLiteral("Cannot read file \"%1\". %2").arg(path, file.errorString()));
    ctx_.document.load_bytes(std::string_view(data.constData(), static_cast<size_t>(data.size())));
}

QString ProgramFiles::open_refused_text()
{
    return QStringLiteral("Transfer Running. File Not Opened");
}

QString ProgramFiles::delete_refused_text()
{
    return QStringLiteral("File In Use by the Transfer. Not Deleted");
}

void ProgramFiles::refuse(const QString& text)
{
    // The hint must not stand behind a list the operator left open.
    ctx_.machine_formats.close_machine_list();
    ctx_.shortcuts.close_shortcut_list();
    emit refused(text);
}

void ProgramFiles::load_program(const QString& path)
{
    // A send takes its lines from the editor as it goes, and a receive fills it: a
    // program opened now would go out in part or mix with what comes in.
    if (transfer_hold().running) {
        refuse(open_refused_text());
        return;
    }
    // A Mazatrol file type is not loaded into the editor; the path goes to the receivers of
    // mazatrol_file_opened.
    if (is_mazatrol_file_type(ctx_.copy.file_type)) {
        emit mazatrol_file_opened(path);
        return;
    }
    // The callback may run later, so it captures the path by value. Yes only opens the save panel,
    // and the clicked file is not loaded afterwards.
    ask_save_text([this, path](MessageAnswer answer) {
        switch (answer) {
        case AnswerYes:
            open_save_panel_for_editor();
            return;
        case AnswerNo:
            // A transfer may have started while the question waited: its text wins.
            if (transfer_hold().running) {
                refuse(open_refused_text());
                return;
            }
            read_program(path);
            // If read_program throws, this line and the next are skipped, so the old path and
            // modified flag stay.
            ctx_.document.set_modified(false);
            ctx_.document.set_file_path(path);
            return;
        default:
            return;
        }
    });
}

void ProgramFiles::open_save_panel_for_editor()
{
    emit editor_save_requested();
    // editor_save_requested goes out even when no panel follows, which happens for an empty editor
    // or a Mazatrol file type.
    if (ctx_.document.empty() || is_mazatrol_file_type(ctx_.copy.file_type))
        return;
    show_save_panel(kSaveText);
}

void ProgramFiles::show_save_panel(int kind)
{
    emit save_panel_opening();
    // Settings that cannot be saved keep their panel open; it has said why, and the
    // save panel waits until they can.
    if (!close_settings())
        return;
    save_panel.kind = kind;
    // The name field starts from the loaded file's name, and the label from the browser's folder.
    save_panel.file_name = name_part(ctx_.document.file_path(), host_path_style);
    save_panel.caption = kind == kSaveMazatrol ? QStringLiteral("Save Mazatrol To:") : QStringLiteral("Save As:");
    save_panel.folder_label = wrap_path(ctx_.current_folder, host_path_style);
    set_save_panel_visible(true);
}

bool ProgramFiles::hide_overlays()
{
    // Read before clearing, so save_panel_hidden runs only when the save panel was really open.
    const bool save_was_open = save_panel.visible;
    save_panel.visible = false;
    delete_panel.visible = false;
    ctx_.machine_formats.new_panel_visible = false;
    ctx_.shortcuts.editor_visible = false;
    // This sends false even when a panel opens next; set_save_panel_visible and
    // set_delete_panel_visible send the final state afterwards.
    emit panel_lock_changed(false);
    const bool settings_closed = close_settings();
    if (save_was_open)
        save_panel_hidden();
    return settings_closed;
}

void ProgramFiles::save_panel_hidden()
{
    // std::exchange clears the flag and returns its old value, so a declined Mazatrol choice is
    // reported only once.
    if (!std::exchange(mazatrol_choice_pending_, false))
        return;
    emit mazatrol_receive_declined();
}

void ProgramFiles::set_save_panel_visible(bool show)
{
    // A panel opens only beside a closed settings panel.
    if (!hide_overlays())
        show = false;
    save_panel.visible = show;
    // A Mazatrol save panel leaves a choice pending until a file is accepted or the panel closes.
    if (show)
        mazatrol_choice_pending_ = save_panel.kind == kSaveMazatrol;
    emit panel_lock_changed(show);
    notify();
}

QString ProgramFiles::with_default_extension(const QString& name) const
{
    return ::with_default_extension(name, ctx_.panel.default_ext, host_path_style);
}

bool ProgramFiles::save_from_panel()
{
    return start_panel_save(false);
}

bool ProgramFiles::start_panel_save(bool close_after)
{
    // The panel waits for the answer about the file it names.
    if (overwrite_question_open())
        return false;
    // An empty field falls back to the loaded file's name; with neither, there is nothing to save
    // and false comes back.
    if (save_panel.file_name.isEmpty())
        save_panel.file_name = name_part(ctx_.document.file_path(), host_path_style);
    if (save_panel.file_name.isEmpty())
        return false;
    // The panel saves into the folder it shows; a name with a folder part would not.
    if (save_panel.file_name.contains(u'/') || save_panel.file_name.contains(path_delimiter(host_path_style))) {
        show_message(ctx_.host, QStringLiteral("File Name Cannot Contain a Folder"), save_panel.file_name,
                     KindWarningOk);
        return false;
    }
    // The field shows the extended name before any question, so the name asked about is the one
    // written.
    save_panel.file_name = with_default_extension(save_panel.file_name);
    notify();
    const QString path = ctx_.current_folder + save_panel.file_name;
    if (!QFileInfo::exists(path))
        return save_panel_target(path, close_after);
    // The result is *saved as it stands when ask returns: true only if the callback has already
    // run and saved by then.
    const auto saved = std::make_shared<bool>(false);
    overwrite_question_ = ctx_.questions.ask(QStringLiteral("File Exists. Overwrite?"), path, KindConfirmYesNo,
                                             [this, path, close_after, saved](MessageAnswer answer) {
                                                 // A panel closed meanwhile saves nothing.
                                                 if (answer == AnswerYes && save_panel.visible)
                                                     *saved = save_panel_target(path, close_after);
                                             });
    return *saved;
}

bool ProgramFiles::save_panel_target(const QString& path, bool close_after)
{
    try {
        // Receivers of mazatrol_receive_file_chosen take the path and fill failure with a reason
        // when they cannot use it.
        if (is_mazatrol_file_type(ctx_.copy.file_type)) {
            QString failure;
            emit mazatrol_receive_file_chosen(path, failure);
            if (!failure.isEmpty())
                throw FileError(failure);
            mazatrol_choice_pending_ = false;
        } else {
            save_editor_text(path);
        }
    } catch (const std::exception& e) {
        // The system's reason; the panel stays open with nothing else changed.
        show_error(ctx_.host, QString::fromUtf8(e.what()));
        return false;
    }
    // save_from_panel keeps the panel open after success, while confirm_save_panel closes it.
    if (close_after)
        close_save_panel();
    return true;
}

void ProgramFiles::save_editor_text(const QString& path)
{
    try {
        // The bytes are built before the write, so an unencodable text throws before the file is
        // touched.
        write_file_atomically(path, program_file_bytes(ctx_.document, path), ctx_.write_fault);
    } catch (const FileError&) {
        // The text stays in the editor and counts as unsaved, so nothing lets it go
        // without asking.
        ctx_.document.set_modified(true);
        throw;
    }
    ctx_.document.set_modified(false);
    ctx_.document.set_file_path(path);
    emit program_saved();
    // The browser is relisted only when the file landed in the folder it shows, so the new file
    // appears there.
    const QString folder = folder_part(path, host_path_style);
    if (same_path(folder, ctx_.current_folder, host_path_style))
        ctx_.browser.list_folder(held_folder_case(folder, host_path_style));
}

void ProgramFiles::confirm_save_panel()
{
    start_panel_save(true);
}

void ProgramFiles::close_save_panel()
{
    set_save_panel_visible(false);
    // typing_finished follows every close, whether after a save or a cancel.
    emit typing_finished();
}

void ProgramFiles::cancel_save_panel()
{
    // save_panel_cancelled goes out before the panel closes. A pending Mazatrol choice is then
    // reported as declined through save_panel_hidden.
    emit save_panel_cancelled();
    close_save_panel();
}

bool ProgramFiles::answer_save_panel(const QString& path)
{
    // Fills the visible panel from a whole path and confirms it; the result is true only if the
    // panel is closed afterwards.
    if (!save_panel.visible)
        return false;
    const QString folder = folder_part(path, host_path_style);
    // A relative folder part is joined to the browser's folder, so "sub/a.nc" lists current_folder
    // + "sub" and saves there.
    if (!folder.isEmpty())
        ctx_.browser.list_folder(QFileInfo(folder).isAbsolute() ? folder : ctx_.current_folder + folder);
    save_panel.file_name = name_part(path, host_path_style);
    confirm_save_panel();
    return !save_panel.visible;
}

void ProgramFiles::open_delete_panel(const QString& path)
{
    // The path may be empty; delete_from_panel then shows a notice.
    delete_panel.path = path;
    emit typing_finished();
    set_delete_panel_visible(true);
}

void ProgramFiles::set_delete_panel_visible(bool show)
{
    if (!hide_overlays())
        show = false;
    delete_panel.visible = show;
    emit panel_lock_changed(show);
    notify();
}

namespace {

// Equal absolute paths match even for files that no longer exist. Otherwise both must resolve to
// the same real path, and a first path that cannot be resolved never matches.
bool same_file(const QString& a, const QString& b)
{
    const QFileInfo x(a);
    const QFileInfo y(b);
    if (x.absoluteFilePath() == y.absoluteFilePath())
        return true;
    const QString cx = x.canonicalFilePath();
    return !cx.isEmpty() && cx == y.canonicalFilePath();
}

} // namespace

void ProgramFiles::delete_from_panel()
{
    if (delete_panel.path.isEmpty()) {
        show_notice(ctx_.host, ui_text().no_file_selected);
        return;
    }
    // The file a transfer reads or writes stays; the panel stays open for another choice.
    for (const QString& busy : transfer_hold().files) {
        if (same_file(busy, delete_panel.path)) {
            refuse(delete_refused_text());
            return;
        }
    }
    // Compared before the file goes: a deleted file has no real path to compare.
    const QString& shown = ctx_.document.file_path();
    // Only an absolute document path is compared, so a relative one never counts as the deleted
    // file.
    const bool deletes_open_file = !shown.isEmpty() && QFileInfo(shown).isAbsolute() && same_file(shown, delete_panel.path);
    QFile file(delete_panel.path);
    // On failure the panel stays open and the document is untouched.
    if (!file.remove()) {
        show_error(ctx_.host, QStringLiteral("Cannot delete file \"%1\". %2").arg(delete_panel.path, file.errorString()));
        return;
    }
    // The panel closes first, and the list is rebuilt last so that the deleted file disappears
    // from it.
    set_delete_panel_visible(false);
    if (deletes_open_file)
        open_file_deleted();
    ctx_.browser.list_folder(ctx_.current_folder);
}

void ProgramFiles::open_file_deleted()
{
    // The editor's text is now the only copy of the program: it names no file, and
    // counts as unsaved so that nothing lets it go without asking.
    ctx_.document.set_file_path(QString());
    // An empty editor is not marked modified, since it has nothing to keep.
    if (!ctx_.document.empty())
        ctx_.document.set_modified(true);
    emit status_shown(open_file_deleted_text());
}

QString ProgramFiles::open_file_deleted_text()
{
    return QStringLiteral("File Deleted. Its Program Stays in the Editor, Not Saved");
}

void ProgramFiles::cancel_delete_panel()
{
    set_delete_panel_visible(false);
}

void ProgramFiles::file_clicked(const QString& folder, const QString& name)
{
    // A click while the delete panel is open retargets the panel to the clicked file.
    if (delete_panel.visible)
        delete_panel.path = folder + name;
    if (save_panel.visible) {
        save_panel.folder_label = wrap_path(folder, host_path_style);
        save_panel.file_name = name;
        // The loaded file's name stays on show; only the save target changes.
        ctx_.document.set_file_path_quietly(folder + name);
    }
    notify();
}
