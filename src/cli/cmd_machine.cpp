/*
 * Implements the machine command, a simulated CNC control for testing transfers. The control sits
 * on a new pseudo-terminal or behind a listening network port, and its path or address is printed
 * first. With --mazatrol a MazakControl runs the block exchange. Otherwise a MachineSimulator
 * receives with the buffer and flow control set by the options, and can punch a file or send the
 * start signal on timers. SIGINT and SIGTERM set a stop flag and SIGUSR1 sets a start flag. The
 * event loop polls both flags, and when it ends, the received data can be saved and the exit code
 * reports the result.
 */
#include "cli/cli_session.h"
#include "cli/commands.h"

#include "sim/machine_simulator.h"
#include "sim/mazak_control.h"
#include "sim/network_machine_port.h"
#include "sim/pty_port.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSaveFile>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <map>

namespace {

// Set by SIGINT and SIGTERM; the polling loops read it and end.
volatile std::sig_atomic_t stop_requested = 0;
void on_stop(int)
{
    stop_requested = 1;
}

// Set by SIGUSR1; it starts the --mazatrol exchange or turns the pseudo-terminal's reading back
// on.
volatile std::sig_atomic_t start_requested = 0;
void on_start(int)
{
    start_requested = 1;
}

void print_usage()
{
    std::printf(
        "Usage: velmora-cli machine [OPTIONS]\n"
        "Plays a CNC control on a new pseudo-terminal; its path is the first line of output.\n"
        "  --listen ADDRESS    play it behind a network port instead, as a serial device\n"
        "                      server would: tcp://:PORT (raw bytes) or rfc2217://:PORT\n"
        "                      (RFC 2217), optionally with a host to listen on\n"
        "                      (tcp://127.0.0.1:PORT, rfc2217://[::1]:PORT); port 0 takes\n"
        "                      a free one. The first line of output is the address to use\n"
        "  --baud N            the line speed the control reports (default 9600)\n"
        "  --handshake xon|cts XOFF/XON flow control, or RTS/CTS (only behind rfc2217://:\n"
        "                      a pseudo-terminal and raw TCP carry no modem lines)\n"
        "  --flow-answer hold|refuse|ignore|once|swallow\n"
        "                      behind rfc2217://: how the server answers the PC's request\n"
        "                      for XON/XOFF or hardware flow control. hold (default): it\n"
        "                      stops its line on the control's XOFF (or RTS) itself and\n"
        "                      confirms; refuse: it answers that it has none; ignore: no\n"
        "                      answer; once: it holds but answers only the first request;\n"
        "                      swallow: it holds and confirms but keeps the control's XON\n"
        "                      and XOFF to itself\n"
        "  --buffer N          characters the control buffers (default 256)\n"
        "  --rate CPS          characters per second it consumes (default 0: at once)\n"
        "  --save FILE         write what it received to FILE when stopped\n"
        "  --punch FILE        punch FILE's lines to the PC\n"
        "  --punch-delay MS    wait before punching (default 2000)\n"
        "  --raw               punch FILE's bytes exactly as they are\n"
        "  --lf                punch LF line ends instead of CR LF\n"
        "  --dc2 / --dc4       punch DC2 first / DC4 last\n"
        "  --start-after MS    send the start signal (DC1) after MS\n"
        "  --exit-after-punch  stop once the punch is done\n"
        "  --read-on-signal    read nothing from the line until SIGUSR1 comes\n"
        "  --mazatrol 1|2      play a Mazak control in the Mazatrol block exchange (2: the T1\n"
        "                      family). With --punch FILE it punches the blocks of the\n"
        "                      Mazatrol program file FILE; otherwise it takes a program in\n"
        "                      and writes it to --save FILE. The exchange starts after\n"
        "                      --punch-delay, or with --start-on-signal when SIGUSR1 comes.\n"
        "  --blocks N          Mazatrol take-in: close with \"pA\" after N blocks\n"
        "                      (default: ask until the PC has no block left)\n");
}

// Where the control sits: a new pseudo-terminal, or a network port given by --listen.
// Prints the path or address the PC is to use as the first line of output.
std::unique_ptr<SerialPort> open_machine_port(const QString& listen)
{
    if (listen.isEmpty()) {
        auto pty = std::make_unique<PtyPort>();
        if (!pty->open()) {
            std::fprintf(stderr, "velmora-cli machine: cannot create a pseudo-terminal: %s\n",
                         qPrintable(pty->last_error()));
            return nullptr;
        }
        // Flushed at once, because stdout to a pipe is buffered and a script waits for this first
        // line before it connects.
        std::printf("%s\n", qPrintable(pty->slave_path()));
        std::fflush(stdout);
        return pty;
    }
    const ParsedNetworkAddress parsed = parse_network_address(listen, true);
    if (!parsed.address) {
        std::fprintf(stderr, "velmora-cli machine: %s\n", qPrintable(parsed.error));
        return nullptr;
    }
    const NetworkAddress& a = *parsed.address;
    // An empty host listens on every address.
    const QHostAddress host = a.host.isEmpty() ? QHostAddress(QHostAddress::Any) : QHostAddress(a.host);
    // A host name does not parse as a QHostAddress and comes out null, so only literal addresses
    // are accepted.
    if (host.isNull()) {
        std::fprintf(stderr, "velmora-cli machine: --listen takes an address to listen on, not a host name\n");
        return nullptr;
    }
    auto port = std::make_unique<NetworkMachinePort>(a.scheme, host, a.port);
    if (!port->open()) {
        std::fprintf(stderr, "velmora-cli machine: cannot listen on %s: %s\n", qPrintable(listen),
                     qPrintable(port->last_error()));
        return nullptr;
    }
    std::printf("%s\n", qPrintable(port->address_text()));
    std::fflush(stdout);
    return port;
}

// Settings for the --mazatrol run. blocks is -1 unless --blocks gives a count.
struct MazakRun {
    int file_type = 1;
    QString punch_file;
    QString save_file;
    int delay_ms = 2000;
    bool start_on_signal = false;
    bool exit_after = false;
    int blocks = -1;
    QString listen;
};

// The Mazatrol side: a MazakControl on the pseudo-terminal.
int run_mazak_control(const MazakRun& run)
{
    // Memory stays empty when nothing is to be punched.
    QByteArray memory;
    if (!run.punch_file.isEmpty()) {
        QFile f(run.punch_file);
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "velmora-cli machine: cannot open %s\n", qPrintable(run.punch_file));
            return 2;
        }
        memory = f.readAll();
    }
    // The punch file is read before the port opens, so a missing file fails before any path is
    // printed.
    const std::unique_ptr<SerialPort> opened = open_machine_port(run.listen);
    if (!opened)
        return 3;
    SerialPort& port = *opened;

    MazakControl::Options options;
    options.t1 = run.file_type == 2;
    MazakControl control(port, options);
    control.set_memory(memory);
    QObject::connect(&control, &MazakControl::progress,
                     [](const QString& text) { std::fprintf(stderr, "%s\n", qPrintable(text)); });
    bool started = false;
    // An empty punch file means the control takes a program in; otherwise it punches the memory.
    auto start = [&] {
        started = true;
        MazakControl::TakeInPlan plan;
        plan.expected_blocks = run.blocks;
        if (!(run.punch_file.isEmpty() ? control.take_in(plan) : control.punch()))
            std::fprintf(stderr, "velmora-cli machine: %s\n", qPrintable(control.failure()));
    };
    // The flag is cleared before the handler is installed, so only a SIGUSR1 from now on counts.
    start_requested = 0;
    std::signal(SIGUSR1, on_start);
    // Without --start-on-signal a timer starts the exchange after the delay. The SIGUSR1 handler
    // is installed either way.
    if (!run.start_on_signal)
        QTimer::singleShot(run.delay_ms, &control, start);

    std::signal(SIGINT, on_stop);
    std::signal(SIGTERM, on_stop);
    run_event_loop_until(20, [&] {
        if (stop_requested)
            return true;
        if (start_requested && !started)
            start();
        // The loop ends early only with --exit-after-punch, and only once the exchange has started
        // and the control is no longer busy.
        return run.exit_after && started && !control.busy();
    });
    // A further 100 ms lets bytes still on their way arrive before the results are read.
    run_event_loop_for(100);

    // Only a take-in run has received a program to save.
    if (!run.save_file.isEmpty() && run.punch_file.isEmpty()) {
        QSaveFile out(run.save_file);
        const QByteArray& memory_now = control.memory();
        // QSaveFile replaces the target only on commit, so a short write or a failed commit leaves
        // the old file intact.
        if (!out.open(QIODevice::WriteOnly) || out.write(memory_now) != memory_now.size() || !out.commit()) {
            std::fprintf(stderr, "velmora-cli machine: cannot write %s\n", qPrintable(run.save_file));
            return 4;
        }
    }
    // Exit code 1 marks a failed exchange; 2, 3 and 4 mark bad options, a port that cannot open,
    // or a save that failed.
    return control.phase() == MazakControl::Phase::Failed ? 1 : 0;
}

// Splits on LF and strips one trailing CR from each line. Only the one empty element left by a
// final newline is dropped: "A\r\nB\n" gives A and B, while "A\n\n" gives A and an empty line.
QList<QByteArray> file_lines(const QByteArray& data)
{
    QList<QByteArray> lines = data.split('\n');
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    for (QByteArray& l : lines)
        if (l.endsWith('\r'))
            l.chop(1);
    return lines;
}

} // namespace

int run_machine(const QStringList& arguments)
{
    QStringList args = arguments;
    // --help anywhere in the arguments prints the usage and nothing else runs.
    if (take_flag(args, QStringLiteral("--help"))) {
        print_usage();
        return 0;
    }
    const std::optional<QString> mazatrol = take_option(args, QStringLiteral("--mazatrol"));
    const bool start_on_signal = take_flag(args, QStringLiteral("--start-on-signal"));
    // toInt gives 0 for text that is not a number, so a bad --blocks value becomes 0, not -1.
    const int blocks = take_option(args, QStringLiteral("--blocks")).value_or(QStringLiteral("-1")).toInt();
    MachineConfig config;
    config.baud = take_option(args, QStringLiteral("--baud")).value_or(QStringLiteral("9600")).toInt();
    const QString listen = take_option(args, QStringLiteral("--listen")).value_or(QString());
    const QString handshake = take_option(args, QStringLiteral("--handshake")).value_or(QStringLiteral("xon"));
    const QString flow_answer = take_option(args, QStringLiteral("--flow-answer")).value_or(QStringLiteral("hold"));
    const std::map<QString, NetworkMachinePort::FlowAnswer> flow_answers{
        {QStringLiteral("hold"), NetworkMachinePort::FlowAnswer::Hold},
        {QStringLiteral("refuse"), NetworkMachinePort::FlowAnswer::Refuse},
        {QStringLiteral("ignore"), NetworkMachinePort::FlowAnswer::Ignore},
        {QStringLiteral("once"), NetworkMachinePort::FlowAnswer::Once},
        {QStringLiteral("swallow"), NetworkMachinePort::FlowAnswer::Swallow}};
    if (!flow_answers.count(flow_answer)) {
        std::fprintf(stderr, "velmora-cli machine: --flow-answer takes hold, refuse, ignore, once or swallow\n");
        return 2;
    }
    // --handshake cts is accepted only when --listen parses as an rfc2217 address. Any other value
    // but xon, or cts elsewhere, ends with exit code 2.
    if (handshake == QLatin1String("cts") && parse_network_address(listen, true).address &&
        parse_network_address(listen, true).address->scheme == NetworkScheme::Rfc2217) {
        config.hardware = true;
    } else if (handshake != QLatin1String("xon")) {
        std::fprintf(stderr, "velmora-cli machine: a pseudo-terminal and raw TCP carry no CTS; use --handshake xon, "
                             "or --listen rfc2217://:PORT for --handshake cts\n");
        return 2;
    }
    config.buffer_size = take_option(args, QStringLiteral("--buffer")).value_or(QStringLiteral("256")).toInt();
    // Integer thresholds at three quarters and one quarter of the buffer; the default 256 gives
    // 192 and 64.
    config.high_water = config.buffer_size * 3 / 4;
    config.low_water = config.buffer_size / 4;
    config.drain_cps = take_option(args, QStringLiteral("--rate")).value_or(QStringLiteral("0")).toDouble();
    const QString save = take_option(args, QStringLiteral("--save")).value_or(QString());
    const QString punch_file = take_option(args, QStringLiteral("--punch")).value_or(QString());
    const int punch_delay = take_option(args, QStringLiteral("--punch-delay")).value_or(QStringLiteral("2000")).toInt();
    const int start_after = take_option(args, QStringLiteral("--start-after")).value_or(QStringLiteral("-1")).toInt();
    PunchOptions punch_options;
    // Lines end in CR LF unless --lf is given.
    punch_options.crlf = !take_flag(args, QStringLiteral("--lf"));
    punch_options.dc2_first = take_flag(args, QStringLiteral("--dc2"));
    punch_options.dc4_last = take_flag(args, QStringLiteral("--dc4"));
    const bool exit_after_punch = take_flag(args, QStringLiteral("--exit-after-punch"));
    const bool raw = take_flag(args, QStringLiteral("--raw"));
    const bool read_on_signal = take_flag(args, QStringLiteral("--read-on-signal"));
    // Every known option has been taken by now, so whatever remains is unknown, whatever its
    // position.
    if (!args.isEmpty()) {
        std::fprintf(stderr, "velmora-cli machine: unknown argument %s\n", qPrintable(args.front()));
        return 2;
    }
    // The --mazatrol run uses only its own subset of the options. Baud, buffer, rate, handshake
    // and the punch flags do not reach it.
    if (mazatrol) {
        MazakRun run;
        run.file_type = mazatrol->toInt();
        if (run.file_type != 1 && run.file_type != 2) {
            std::fprintf(stderr, "velmora-cli machine: --mazatrol takes 1 or 2\n");
            return 2;
        }
        run.punch_file = punch_file;
        run.save_file = save;
        run.delay_ms = punch_delay;
        run.start_on_signal = start_on_signal;
        run.exit_after = exit_after_punch;
        run.blocks = blocks;
        run.listen = listen;
        return run_mazak_control(run);
    }

    // Checked before the port opens, because only a pseudo-terminal can stop reading.
    if (read_on_signal && !listen.isEmpty()) {
        std::fprintf(stderr, "velmora-cli machine: --read-on-signal works on a pseudo-terminal only\n");
        return 2;
    }
    const std::unique_ptr<SerialPort> opened = open_machine_port(listen);
    if (!opened)
        return 3;
    // Only a pseudo-terminal can be told to stop reading (--read-on-signal).
    auto* pty = dynamic_cast<PtyPort*>(opened.get());
    // The flow answer applies only behind a network port; for a pseudo-terminal this cast yields
    // null.
    if (auto* server = dynamic_cast<NetworkMachinePort*>(opened.get()))
        server->set_flow_answer(flow_answers.at(flow_answer));
    MachineSimulator machine(*opened, config);
    if (!punch_file.isEmpty()) {
        QFile f(punch_file);
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "velmora-cli machine: cannot open %s\n", qPrintable(punch_file));
            return 2;
        }
        // --raw sends the file's bytes unchanged. Otherwise the lines are rebuilt with the chosen
        // line ends and DC2 or DC4.
        const QByteArray stream =
            raw ? f.readAll() : MachineSimulator::punch_stream(file_lines(f.readAll()), punch_options);
        // stream is captured by value because the timer fires after this block has ended. The
        // machine is the timer's context, so the timer cannot fire after the machine is gone.
        QTimer::singleShot(punch_delay, &machine, [&machine, stream, punch_options] {
            machine.punch_bytes(stream, punch_options.chunk);
        });
    }
    // The default of -1 means no start signal is sent.
    if (start_after >= 0)
        QTimer::singleShot(start_after, &machine, [&machine] { machine.send_start_signal(); });

    if (read_on_signal) {
        // pty is not null here, because --read-on-signal together with --listen was rejected
        // above.
        pty->set_reading(false);
        start_requested = 0;
        std::signal(SIGUSR1, on_start);
    }
    std::signal(SIGINT, on_stop);
    std::signal(SIGTERM, on_stop);
    QElapsedTimer since_start;
    since_start.start();
    run_event_loop_until(100, [&] {
        if (stop_requested)
            return true;
        if (read_on_signal && start_requested) {
            start_requested = 0;
            pty->set_reading(true);
        }
        // Exit is considered only after punch_delay has passed, so the check is not made before
        // the timed punch has begun.
        return exit_after_punch && !punch_file.isEmpty() && since_start.elapsed() > punch_delay && machine.punch_done();
    });
    // What is still on its way in.
    run_event_loop_for(100);

    // Flow-control statistics go to stderr, leaving stdout for the path or address line.
    std::fprintf(stderr, "received %lld bytes, %d XOFF, %lld overrun, at most %lld after an XOFF\n",
                 static_cast<long long>(machine.received().size()), machine.xoff_count(),
                 static_cast<long long>(machine.overrun_bytes()),
                 static_cast<long long>(machine.max_bytes_after_xoff()));
    if (!save.isEmpty()) {
        QSaveFile out(save);
        if (!out.open(QIODevice::WriteOnly) || out.write(machine.received()) != machine.received().size() ||
            !out.commit()) {
            std::fprintf(stderr, "velmora-cli machine: cannot write %s\n", qPrintable(save));
            return 4;
        }
    }
    return 0;
}
