#include "script/script_file_ops.h"

#include "script/script_context.h"
#include "base/code_page.h"
#include "base/safe_file_writer.h"
#include "files/file_error.h"

#include <QFile>
#include <stdexcept>
#include <utility>

namespace script_ops {

namespace {

QFile& open_file_or_throw(ScriptContext& ctx, const QString& Filename, QIODevice::OpenMode mode)
{
    CloseFile(ctx);
    auto file = std::make_unique<QFile>(Filename);
    if (!file->open(mode))
        throw FileError(QStringLiteral("Cannot open file \"%1\". %2").arg(Filename, file->errorString()));
    ctx.script.script_output_file = std::move(file);
    ctx.script.output_file_writable = (mode & QIODevice::WriteOnly) != 0;
    return *ctx.script.script_output_file;
}

void set_field(ScriptContext& ctx, QString& field, const QString& text)
{
    if (field == text)
        return;
    ctx.settings_changed = true;
    field = text;
    // An open settings panel shows the script's value, and a close saves it.
    ctx.panel_changed();
}

} // namespace

// The output file is written in place, not through a temporary file renamed at the
// end: a script writes it line by line across a whole transfer (a log of what went
// out), there is no moment that says "complete", and what was written before a fault
// or a crash must be there to read. So every line is handed to the system at once and
// checked, and CloseFile puts the file on disk and checks that too.
void CreateFile(ScriptContext& ctx, const QString& Filename)
{
    open_file_or_throw(ctx, Filename, QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered);
}

void OpenFile(ScriptContext& ctx, const QString& Filename)
{
    open_file_or_throw(ctx, Filename, QIODevice::ReadOnly);
}

void WriteToFile(ScriptContext& ctx, const QString& S)
{
    QFile* file = ctx.script.script_output_file.get();
    if (!file || !ctx.script.output_file_writable)
        throw FileError(file ? QStringLiteral("File \"%1\" is open for reading, not for writing").arg(file->fileName())
                             : QStringLiteral("No file is open for writing"));
    // The file is Windows-1252 text: a character it has no byte for is refused, not
    // written as "?", and nothing of the line is written.
    for (qsizetype i = 0; i < S.size(); ++i)
        if (!code_page::can_encode(S[i]))
            throw std::runtime_error(QStringLiteral("\"%1\" has no character in Windows-1252, the code page of file \"%2\"; "
                                                    "the line was not written")
                                         .arg(S.mid(i, S[i].isHighSurrogate() ? 2 : 1), file->fileName())
                                         .toStdString());
    const QByteArray bytes = code_page::encode(S) + "\r\n";
    // write(2) until all is down; a write cut short (disk full, size limit) gives the
    // system's reason, where QFile would report a short count with "Unknown error".
    if (const int code = write_all(file->handle(), bytes, nullptr, ctx.write_fault))
        throw FileError(QStringLiteral("Cannot write file \"%1\". %2").arg(file->fileName(), system_reason(code)));
}

void CloseFile(ScriptContext& ctx)
{
    std::unique_ptr<QFile> file = std::move(ctx.script.script_output_file);
    const bool writable = std::exchange(ctx.script.output_file_writable, false);
    if (!file || !writable)
        return;
    // On disk before the script goes on; a failure the system reports only at the sync
    // or the close (a network share, a quota) ends the script with its reason.
    QString reason;
    if (const int code = sync_file(file->handle(), ctx.write_fault))
        reason = system_reason(code);
    file->close();
    if (reason.isEmpty() && file->error() != QFileDevice::NoError)
        reason = file->errorString();
    if (!reason.isEmpty())
        throw FileError(QStringLiteral("Cannot write file \"%1\". %2").arg(file->fileName(), reason));
}

void ExecuteFile(ScriptContext& ctx, const QString& Filename, const QString& Param)
{
    if (ctx.script.shell_open)
        ctx.script.shell_open(Filename, Param);
}

QString FileNameFromList(ScriptContext& ctx)
{
    if (ctx.browser.selected_index() < 0)
        return QString();
    const ListItem* item = ctx.browser.last_clicked_item();
    // A selection made without a click names no item.
    if (!item)
        return QString();
    return ctx.current_folder + item->text;
}

QString DefaultDir(ScriptContext& ctx)
{
    return ctx.panel.default_dir;
}

void SetDefaultDir(ScriptContext& ctx, const QString& text)
{
    set_field(ctx, ctx.panel.default_dir, text);
}

QString DefaultExt(ScriptContext& ctx)
{
    return ctx.panel.default_ext;
}

void SetDefaultExt(ScriptContext& ctx, const QString& text)
{
    set_field(ctx, ctx.panel.default_ext, text);
}

} // namespace script_ops
