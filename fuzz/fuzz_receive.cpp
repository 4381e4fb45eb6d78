// The receive engine of plain programs fed arbitrary bytes in arbitrary reads, with each
// handshake. After every read: nothing received as text is lost (the editor's lines and
// the line being assembled hold every text byte in order), no line grows past the cap,
// and a throttled read always lets the machine go on again.
#include "fuzz_support.h"

#include "base/message_box.h"
#include "transfer/character_output.h"
#include "transfer/receive_engine.h"

namespace {

constexpr int kHandshakes[] = {0, 1, 2, 4, 5};

bool is_receive_control(char c)
{
    switch (c) {
    case 0x00: case 0x03: case 0x04: case 0x0A: case 0x0D: case 0x11: case 0x12: case 0x13: case 0x14: case 0x1B:
        return true;
    default:
        return false;
    }
}

// Blank-stripping may drop bytes up to 0x20 at the ends of lines, never anything else.
QByteArray without_blanks(const QByteArray& bytes)
{
    QByteArray out;
    out.reserve(bytes.size());
    for (const char c : bytes)
        if (static_cast<unsigned char>(c) > 0x20)
            out.append(c);
    return out;
}

void check_nothing_lost(AppContext& ctx, const QByteArray& expected)
{
    QByteArray held;
    for (int n = 1; n <= ctx.document.line_count(); ++n) {
        const QByteArray line = ctx.document.line_bytes(n);
        FUZZ_CHECK(line.size() <= kMaxReceivedLine);
        held += line;
    }
    FUZZ_CHECK(ctx.transfer.rx_line.size() < kMaxReceivedLine);
    held += ctx.transfer.rx_line;
    if (ctx.panel.strip_blank_lines ? without_blanks(held) != without_blanks(expected) : held != expected)
        std::fprintf(stderr, "handshake %d: held %s\nexpected %s\n", static_cast<int>(ctx.copy.handshake),
                     held.left(200).toPercentEncoding().constData(), expected.left(200).toPercentEncoding().constData());
    if (ctx.panel.strip_blank_lines)
        FUZZ_CHECK(without_blanks(held) == without_blanks(expected));
    else
        FUZZ_CHECK(held == expected);
}

void start_receive(FuzzLine& line, QByteArray& expected)
{
    line.host.answers.assign(1, AnswerNo); // throw away what an earlier receive left
    begin_receive(*line.ctx);
    line.host.answers.clear();
    expected.clear();
}

} // namespace

VELMORA_FUZZ_START_QT()

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size)
{
    FuzzedDataProvider data(bytes, size);
    FuzzLine line(data.PickValueInArray(kHandshakes));
    AppContext& ctx = *line.ctx;
    ctx.panel.strip_blank_lines = data.ConsumeBool();
    ctx.panel.after_receive_timer = data.ConsumeBool();
    QByteArray expected;
    start_receive(line, expected);

    while (data.remaining_bytes() > 0) {
        switch (data.ConsumeIntegralInRange(0, 7)) {
        case 0: // the quiet time passes
            if (ctx.link.end_of_file_timer.isActive())
                end_of_file_timeout(ctx);
            break;
        case 1: // the finish timer of an end mark fires
            if (ctx.link.receive_end_timer.isActive())
                receive_end_timeout(ctx);
            break;
        case 2: // the operator presses Receive again
            start_receive(line, expected);
            break;
        default: { // one read: a piece of the input, repeated so that big reads happen too
            const std::string piece = data.ConsumeRandomLengthString(512);
            const int repeats = data.ConsumeBool() ? data.ConsumeIntegralInRange(1, 40) : 1;
            QByteArray read;
            for (int i = 0; i < repeats; ++i)
                read.append(piece.data(), static_cast<qsizetype>(piece.size()));
            if (read.isEmpty())
                break;
            const bool listening = !ctx.transfer.cancel_requested;
            if (listening)
                for (const char c : std::as_const(read))
                    if (!is_receive_control(c))
                        expected.append(c);
            line.machine().read_all();
            line.machine().write(read.constData(), read.size());
            on_port_bytes(ctx, static_cast<int>(read.size()));
            if (listening && read.size() > kXoffReadSize && !ctx.transfer.sending) {
                // The machine was stopped with DC3 before the read was handled: the
                // last flow byte it got must let it go on.
                const QByteArray back = line.machine().read_all();
                FUZZ_CHECK(back.startsWith(kDC3));
                FUZZ_CHECK(back.endsWith(kDC1));
            }
            check_nothing_lost(ctx, expected);
            break;
        }
        }
    }
    return 0;
}
