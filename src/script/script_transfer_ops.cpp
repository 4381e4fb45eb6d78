#include "script/script_transfer_ops.h"

#include "script/script_context.h"
#include "base/code_page.h"
#include "base/host.h"
#include "base/message_box.h"
#include "files/file_error.h"
#include "script/script_editor_ops.h"
#include "script/script_engine.h"
#include "script/script_file_ops.h"
#include "transfer/character_output.h"
#include "transfer/line_session.h"
#include "transfer/send_engine.h"

#include <QFileInfo>
#include <algorithm>
#include <functional>

namespace script_ops {

namespace {

// Calls f(line) for every line of data, split at CR LF, LF or a lone CR.
template <typename F>
void for_each_line(const QByteArray& data, F&& f)
{
    qsizetype start = 0;
    const qsizetype n = data.size();
    while (start < n) {
        qsizetype i = start;
        while (i < n && data[i] != '\n' && data[i] != '\r')
            ++i;
        f(data.mid(start, i - start));
        if (i < n && data[i] == '\r' && i + 1 < n && data[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
}

// Marks the lines of SendFile for the output filter, also when a line's send throws.
class ScriptPunchScope {
public:
    explicit ScriptPunchScope(TransferState& t) : t_(t) { t_.script_punch = true; }
    ~ScriptPunchScope() { t_.script_punch = false; }
    ScriptPunchScope(const ScriptPunchScope&) = delete;
    ScriptPunchScope& operator=(const ScriptPunchScope&) = delete;

private:
    TransferState& t_;
};

// A file with a byte-order mark holds Unicode text: its lines go out in the wire's code
// page. A character the code page cannot hold ends the script before anything is
// sent, rather than going out as "?". Any other file goes out byte for byte.
QByteArray as_code_page_lines(const QByteArray& data, const QString& path)
{
    if (!data.startsWith("\xEF\xBB\xBF") && !data.startsWith("\xFF\xFE") && !data.startsWith("\xFE\xFF"))
        return data;
    ProgramDocument text;
    text.load_bytes(std::string_view(data.constData(), static_cast<size_t>(data.size())));
    QString character;
    if (const int line = text.first_unencodable_line(&character))
        throw std::runtime_error(QStringLiteral("line %1 of \"%2\" holds \"%3\", which Windows-1252, the code page of "
                                                "the machine's line, has no character for; nothing was sent")
                                     .arg(line)
                                     .arg(path, character)
                                     .toStdString());
    QByteArray out;
    for (int n = 1; n <= text.line_count(); ++n)
        out += text.line_bytes(n) + "\r\n";
    return out;
}

// The line's session sends on its own. A started script (a filter too) steps aside
// until the session has taken what the call gave it, so the event loop (the window,
// every other line) goes on meanwhile. A script run nested in another's call cannot
// wait: there the call returns at once and the session sends the lines after.
void wait_for_line(ScriptContext& ctx, std::function<bool()> done)
{
    if (done())
        return;
    ScriptEngine* engine = ctx.script.engine.get();
    if (!engine || !engine->call_can_pause())
        return;
    QObject* watch = engine->pause_until(std::move(done));
    LineSession& session = ctx.session();
    const auto look = [engine] { engine->look_again(); };
    QObject::connect(&session, &LineSession::phase_changed, watch, look);
    QObject::connect(&session, &LineSession::line_done, watch, look);
    QObject::connect(&session, &LineSession::finished, watch, look);
}

void set_panel_box(ScriptContext& ctx, bool& box, bool on)
{
    // A box ticked by a script counts as the operator's edit of the format.
    if (box == on)
        return;
    ctx.settings_changed = true;
    box = on;
    ctx.panel_changed();
}

} // namespace

void Punch(ScriptContext& ctx, int flag)
{
    ctx.link.open_if_deferred();
    TransferState& t = ctx.transfer;
    t.cancel_requested = false;
    t.send_requested = false;
    t.clear_to_send = true;
    t.wait_for_xon = flag == 1;
    // Armed for the machine's XON, the send starts when it comes: starting it here as
    // well would put the program out twice, the second run nested in the first.
    if (t.wait_for_xon)
        return;
    punch(ctx);
    wait_for_line(ctx, [&t] { return !t.sending; });
}

void FinishedSending(ScriptContext& ctx)
{
    finished_sending(ctx);
    ctx.transfer.cancel_requested = true;
}

void Cancel(ScriptContext& ctx)
{
    reset_transfer(ctx);
}

void Stop(ScriptContext& ctx, const QString& S)
{
    MessageBoxLook look{DialogType::Warning};
    look.abort = true;
    look.ignore = true;
    const MessageAnswer answer = ctx.host.message_box(S, look);
    if (answer == AnswerAbort && ctx.script.engine)
        ctx.script.engine->request_halt();
    ctx.transfer.cancel_requested = true;
}

void ScriptReset(ScriptContext& ctx)
{
    if (ctx.script.engine)
        ctx.script.engine->request_halt();
    CloseFile(ctx);
}

void Output(ScriptContext& ctx, const QString& S)
{
    ctx.link.open_if_deferred();
    ctx.link.write_string(code_page::encode(S));
}

void SendXon(ScriptContext& ctx)
{
    ctx.link.open_if_deferred();
    ctx.link.write_char(kDC1);
}

void SendXoff(ScriptContext& ctx)
{
    ctx.link.open_if_deferred();
    ctx.link.write_char(kDC3);
}

void Wait(ScriptContext& ctx, int Milliseconds)
{
    if (Milliseconds <= 0)
        return;
    // The script steps aside for the time and the event loop goes on; Reset ends it
    // meanwhile. A script run nested in another's call cannot.
    ScriptEngine* engine = ctx.script.engine.get();
    if (!engine || !engine->call_can_pause())
        throw std::runtime_error("cannot wait here: a filter of a line another script sends, or a function run from "
                                 "inside another call (table.sort, gsub, a finaliser, a coroutine of the script's "
                                 "own), cannot pause");
    engine->pause_for(Milliseconds);
}

bool SendFile(ScriptContext& ctx, const QString& Filename)
{
    if (Filename.isEmpty())
        return false;
    QByteArray data;
    try {
        data = read_whole_file(ctx, Filename);
    } catch (const FileError&) {
        show_notice(ctx.host, QStringLiteral("Cant Open file:\r\n") + Filename);
        ctx.transfer.cancel_requested = true;
        return false;
    }
    // A device, a pipe or a file past the memory limit (FileRefused) ends the script
    // with the reason instead.
    data = as_code_page_lines(data, Filename);
    ctx.link.open_if_deferred();
    for_each_line(data, [&](const QByteArray& line) {
        ScriptPunchScope scope(ctx.transfer);
        queue_line_to_send(ctx, line);
    });
    LineSession& session = ctx.session();
    wait_for_line(ctx, [&session] { return session.queued_lines() == 0; });
    return true;
}

void AddMultiFile(ScriptContext& ctx, const QString& Filename)
{
    if (!ctx.script.pending_file_queue)
        ctx.script.pending_file_queue.emplace();
    ctx.script.pending_file_queue->append(Filename);
}

void AddBatchFile(ScriptContext& ctx, const QString& Filename)
{
    if (!QFileInfo(Filename).isFile())
        return;
    const QByteArray data = read_whole_file(ctx, Filename);
    if (!ctx.script.pending_file_queue)
        ctx.script.pending_file_queue.emplace();
    ProgramDocument names;
    names.load_bytes(std::string_view(data.constData(), static_cast<size_t>(data.size())));
    for (int n = 1; n <= names.line_count(); ++n)
        ctx.script.pending_file_queue->append(names.line_text(n));
}

void PunchMulti(ScriptContext& ctx)
{
    std::optional<QStringList>& queue = ctx.script.pending_file_queue;
    if (!queue)
        return;
    if (queue->isEmpty()) {
        queue.reset();
        return;
    }
    set_panel_box(ctx, ctx.panel.wait_for_signal, true);
    LoadFile(ctx, queue->last());
    begin_send(ctx);
}

bool IsFirstLine(ScriptContext& ctx)
{
    return ctx.transfer.first_line;
}

bool IsLastLine(ScriptContext& ctx)
{
    return ctx.transfer.last_line;
}

void DNCSetting(ScriptContext& ctx, int Item, int Value)
{
    if (Value != 0 && Value != 1)
        return;
    if (Item == 1)
        set_panel_box(ctx, ctx.panel.strip_blank_lines, Value == 1);
    else if (Item == 2)
        ctx.transfer.select_start_request = Value == 1;
}

} // namespace script_ops
