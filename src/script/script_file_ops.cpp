#include "script/script_file_ops.h"

#include "script/script_context.h"
#include "base/code_page.h"
#include "files/file_error.h"

#include <QFile>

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
    if (field != text)
        ctx.settings_changed = true;
    field = text;
}

} // namespace

void CreateFile(ScriptContext& ctx, const QString& Filename)
{
    open_file_or_throw(ctx, Filename, QIODevice::WriteOnly | QIODevice::Truncate);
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
    const QByteArray bytes = code_page::encode(S) + "\r\n";
    if (file->write(bytes) != bytes.size() || !file->flush())
        throw FileError(QStringLiteral("Cannot write file \"%1\". %2").arg(file->fileName(), file->errorString()));
}

void CloseFile(ScriptContext& ctx)
{
    ctx.script.script_output_file.reset();
    ctx.script.output_file_writable = false;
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
