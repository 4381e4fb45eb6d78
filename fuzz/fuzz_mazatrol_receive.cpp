// The receive engine in both Mazatrol file types, in both directions of the block
// exchange, fed arbitrary bytes in arbitrary reads. The exchange's answer pauses go
// to an injected clock that the input itself runs out, so nothing sleeps.
// After every read: the message being framed stays within its limit, and while
// receiving the program writes nothing but the three answers.
#include "fuzz_support.h"

#include "mazatrol/mazatrol_protocol.h"
#include "transfer/receive_engine.h"
#include "transfer/send_engine.h"

#include <QDir>
#include <QFile>
#include <exception>
#include <utility>

namespace {

QString scratch_folder()
{
    const QString folder = fuzz_scratch_folder() + QStringLiteral("mazatrol/");
    QDir().mkpath(folder);
    return folder;
}

// What a receiving program may say: "p08", "q08" or "p0A", each ended by EOT.
bool only_answers(const QByteArray& written)
{
    for (qsizetype i = 0; i < written.size(); i += 4) {
        const QByteArray answer = written.mid(i, 4);
        if (answer != "p08\x04" && answer != "q08\x04" && answer != "p0A\x04")
            return false;
    }
    return true;
}

bool select_in_browser(AppContext& ctx, const QString& name)
{
    ctx.browser.list_folder(ctx.data_folder);
    const auto& items = ctx.browser.items();
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].text == name) {
            ctx.browser.item_click(static_cast<int>(i));
            return true;
        }
    return false;
}

// Runs one engine entry point as the port's event handler would: an error that reaches
// it is shown to the operator, the program goes on.
template <typename F>
void as_event(F&& handler)
{
    try {
        handler();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "handler error: %s\n", e.what());
        FUZZ_CHECK(!"an exception left the Mazatrol exchange");
    }
}

} // namespace

VELMORA_FUZZ_START_QT()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    FuzzedDataProvider data(bytes, size);
    FuzzLine line(0);
    AppContext& ctx = *line.ctx;
    ctx.data_folder = scratch_folder();
    ctx.current_folder = ctx.data_folder;
    ctx.browser.window_shown = true;
    const int file_type = data.ConsumeBool() ? 2 : 1;
    ctx.copy.file_type = file_type;
    ctx.panel.file_type = file_type;
    bool pausing = false;
    ctx.mazatrol_exchange.pause_clock = [&line, &pausing](int ms) {
        line.host.now_ns += static_cast<qint64>(ms) * 1'000'000;
        pausing = true;
    };

    const bool receiving = data.ConsumeBool();
    if (receiving) {
        // Receive asks for the file in the save panel; the operator names one at once.
        const QString target = ctx.data_folder + QStringLiteral("received.maz");
        QFile::remove(target);
        as_event([&] { begin_receive(ctx); });
        FUZZ_CHECK(ctx.files.save_panel.visible);
        as_event([&] { FUZZ_CHECK(ctx.files.answer_save_panel(target)); });
        FUZZ_CHECK(ctx.mazatrol_exchange.receive_file.is_open());
    } else {
        const std::string program = data.ConsumeRandomLengthString(2048);
        QFile f(ctx.data_folder + QStringLiteral("send.maz"));
        FUZZ_CHECK(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(program.data(), static_cast<qint64>(program.size()));
        f.close();
        FUZZ_CHECK(select_in_browser(ctx, QStringLiteral("send.maz")));
        as_event([&] { begin_send(ctx); });
        FUZZ_CHECK(ctx.transfer.sending);
    }
    line.machine().read_all();

    while (data.remaining_bytes() > 0) {
        switch (data.ConsumeIntegralInRange(0, 7)) {
        case 0: // the 1 ms hand-over to the send step
            if (ctx.link.mazatrol_handover_timer.isActive())
                as_event([&] { mazatrol_handover_timeout(ctx); });
            break;
        case 1:
            if (ctx.link.receive_end_timer.isActive())
                as_event([&] { receive_end_timeout(ctx); });
            // The pause before the program's next answer runs out.
            if (std::exchange(pausing, false))
                as_event([&] { mazatrol_pause_over(ctx); });
            break;
        case 2:
            if (data.ConsumeIntegralInRange(0, 7) == 0)
                as_event([&] { reset_transfer(ctx); });
            break;
        default: {
            const std::string piece = data.ConsumeRandomLengthString(512);
            const int repeats = data.ConsumeBool() ? data.ConsumeIntegralInRange(1, 40) : 1;
            QByteArray read;
            for (int i = 0; i < repeats; ++i)
                read.append(piece.data(), static_cast<qsizetype>(piece.size()));
            if (read.isEmpty())
                break;
            line.machine().write(read.constData(), read.size());
            as_event([&] { on_port_bytes(ctx, static_cast<int>(read.size())); });
            FUZZ_CHECK(ctx.transfer.rx_line.size() <= kMaxMazatrolMessage);
            if (receiving) {
                QByteArray written = line.machine().read_all();
                // A read of more than 4096 bytes is throttled with DC3 and DC1 around it.
                written.replace('\x13', QByteArray()).replace('\x11', QByteArray());
                FUZZ_CHECK(only_answers(written));
            }
            break;
        }
        }
    }
    as_event([&] { reset_transfer(ctx); });
    close_mazatrol_files(ctx);
    return 0;
}
