#include "cli/cli_session.h"
#include "cli/commands.h"

#include "base/ui_text.h"
#include "base/path_style.h"
#include "transfer/send_engine.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <cstdio>

namespace {

// A Mazatrol send: FILE is the program file whose blocks the control asks for.
int run_mazatrol_send(CliSession& session, const QString& path)
{
    AppContext& ctx = session.ctx();
    const QFileInfo info(path);
    // Send takes the file picked in the browser: its folder is listed in full and the
    // file clicked, as the operator would.
    ctx.form.window_shown = true;
    ctx.browser.filter_text.clear();
    ctx.panel.filter_files = false;
    ctx.browser.list_folder(with_trailing_delimiter(info.absolutePath()));
    const auto& items = ctx.browser.items();
    int index = -1;
    for (int i = 0; i < static_cast<int>(items.size()); ++i) {
        const ListItem& item = items[static_cast<size_t>(i)];
        if (item.kind == ListItemKind::File && item.text == info.fileName())
            index = i;
    }
    if (index < 0) {
        std::fprintf(stderr, "velmora-cli send: %s is not listed in its folder\n", qPrintable(path));
        return 2;
    }
    ctx.browser.item_click(index);
    session.reset_on_interrupt();

    begin_send(ctx);
    if (!ctx.transfer.sending) {
        std::fprintf(stderr, "velmora-cli send: %s\n", qPrintable(session.host().status));
        return 3;
    }
    // The control drives from here; the exchange ends finished, stopped or reset.
    session.run_until([&] { return ctx.transfer.cancel_requested && session.host().buttons_enabled; });
    if (session.host().status == QStringLiteral("Mazatrol- ") + ui_text().finished_sending)
        return 0;
    std::fprintf(stderr, "velmora-cli send: %s\n", qPrintable(session.host().status));
    return 1;
}

// Lines and bytes sent so far, from the line the engine is at.
class SendProgress {
public:
    explicit SendProgress(const AppContext& ctx) : ctx_(ctx) { clock_.start(); }

    void report(bool force = false)
    {
        if (!force && clock_.elapsed() < 1000)
            return;
        clock_.restart();
        const int total = ctx_.document.line_count();
        const int done = std::clamp(ctx_.transfer.current_line - 1, 0, total);
        while (counted_ < done)
            bytes_ += static_cast<qint64>(ctx_.document.line_utf8(++counted_).size()) + 2;
        const double percent = total > 0 ? 100.0 * done / total : 100.0;
        std::fprintf(stderr, "%d of %d lines, %lld bytes, %.1f%%\n", done, total, static_cast<long long>(bytes_),
                     percent);
    }

private:
    const AppContext& ctx_;
    QElapsedTimer clock_;
    int counted_ = 0;
    qint64 bytes_ = 0;
};

} // namespace

int run_send(const QStringList& arguments)
{
    QStringList args = arguments;
    if (take_flag(args, QStringLiteral("--help"))) {
        std::printf("Usage: velmora-cli send [--data-folder DIR] [--format NAME] FILE\n"
                    "With a Mazatrol file type FILE is the Mazatrol program file; the control asks for its blocks.\n");
        return 0;
    }
    const SessionOptions options = take_session_options(args);
    if (args.size() != 1) {
        std::fprintf(stderr, "velmora-cli send: give one program file\n");
        return 2;
    }
    QFile file(args.front());
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "velmora-cli send: cannot open %s: %s\n", qPrintable(args.front()),
                     qPrintable(file.errorString()));
        return 2;
    }
    const QByteArray data = file.readAll();

    CliSession session(options);
    AppContext& ctx = session.ctx();
    if (!ctx.link.comm_active())
        return 3;
    if (is_mazatrol_file_type(ctx.copy.file_type))
        return run_mazatrol_send(session, args.front());
    ctx.document.load_bytes(std::string_view(data.constData(), static_cast<size_t>(data.size())));
    session.reset_on_interrupt();
    SendProgress progress(ctx);
    auto interrupt_check = session.host().on_pump;
    session.host().on_pump = [&] {
        interrupt_check();
        progress.report();
    };

    const QString finished = ui_text().finished_sending;
    const QString cancelled = ui_text().send_cancelled;
    auto ended = [&] {
        const QString& s = session.host().status;
        return !ctx.transfer.sending && !ctx.transfer.wait_for_xon && !ctx.transfer.wait_for_cts &&
               (s == finished || s == cancelled || session.host().buttons_enabled);
    };
    begin_send(ctx);
    if (!ctx.link.comm_active()) {
        std::fprintf(stderr, "velmora-cli send: %s\n", qPrintable(session.host().status));
        return 3;
    }
    session.run_until(ended);
    progress.report(true);
    if (session.host().status == finished)
        return 0;
    std::fprintf(stderr, "velmora-cli send: %s\n", qPrintable(session.host().status));
    return 1;
}
