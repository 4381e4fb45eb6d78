// Many lines from one process: 16 and 64 pseudo-terminal lines sending at 19200 at
// once, each to its own simulated control, and 64 lines open and idle. The controls
// run in a child process (this program started again with --controls), so the CPU
// counted here is the sender's alone.
//
// Figures: the slowest line's wall time against its wire time (controls that take
// everything), the most bytes any control got after its XOFF had reached the PC
// (controls that drain slower than the line, so they stop the sender often), and
// the sender's CPU as a share of one core.
#include "bench_support.h"

#include "app/transfer_controller.h"
#include "sim/pty_port.h"
#include "transfer/port_by_name.h"
#include "transfer/wire_clock.h"

#include <QEventLoop>
#include <QProcess>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kBaud = 19200;

// ---- The child: N controls on pseudo-terminals ----------------------------------

// Prints one slave path a line, then "ready"; on end of input prints, per control,
// "received max_after_xoff overrun xoffs" and exits.
int run_controls(int count, double drain_cps)
{
    std::vector<std::unique_ptr<PtyPort>> ptys;
    std::vector<std::unique_ptr<MachineSimulator>> machines;
    for (int i = 0; i < count; ++i) {
        auto pty = std::make_unique<PtyPort>();
        if (!pty->open())
            return 2;
        MachineConfig m;
        m.baud = kBaud;
        m.drain_cps = drain_cps;
        if (drain_cps > 0) {
            m.buffer_size = 256;
            m.high_water = 128;
            m.low_water = 32;
        }
        machines.push_back(std::make_unique<MachineSimulator>(*pty, m));
        std::printf("%s\n", qPrintable(pty->slave_path()));
        ptys.push_back(std::move(pty));
    }
    std::printf("ready\n");
    std::fflush(stdout);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0)
            QCoreApplication::exit(0);
    });
    QCoreApplication::exec();
    for (const auto& m : machines)
        std::printf("%lld %lld %lld %d\n", static_cast<long long>(m->received().size()),
                    static_cast<long long>(m->max_bytes_after_xoff()), static_cast<long long>(m->overrun_bytes()),
                    m->xoff_count());
    std::fflush(stdout);
    return 0;
}

// ---- The sender ------------------------------------------------------------------

// Runs the event loop until `done` or the time is up, without spinning: the CPU this
// process spends is what the lines cost.
bool run_until(const std::function<bool()>& done, int ms)
{
    if (done())
        return true;
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    check.start(20);
    loop.exec();
    return done();
}

// Lets the event loop run for `ms` with no wake-ups of its own.
void run_for(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

struct ControlStats {
    qint64 received = 0;
    qint64 max_after_xoff = 0;
    qint64 overrun = 0;
    int xoffs = 0;
};

struct Controls {
    Controls(int count, double drain_cps)
    {
        process.setProgram(QCoreApplication::applicationFilePath());
        process.setArguments({QStringLiteral("--controls"), QString::number(count), QString::number(drain_cps)});
        process.start();
        if (!process.waitForStarted(5000))
            return;
        while (paths.size() < count) {
            if (!process.canReadLine() && !process.waitForReadyRead(5000))
                return;
            while (process.canReadLine()) {
                const QString line = QString::fromLocal8Bit(process.readLine()).trimmed();
                if (line == QStringLiteral("ready"))
                    break;
                paths << line;
            }
        }
        ok = true;
    }
    // Ends the controls and reads what each got.
    std::vector<ControlStats> finish()
    {
        process.closeWriteChannel();
        process.waitForFinished(10000);
        std::vector<ControlStats> out;
        for (const QByteArray& line : process.readAllStandardOutput().split('\n')) {
            ControlStats s;
            if (std::sscanf(line.constData(), "%lld %lld %lld %d", reinterpret_cast<long long*>(&s.received),
                            reinterpret_cast<long long*>(&s.max_after_xoff), reinterpret_cast<long long*>(&s.overrun),
                            &s.xoffs) == 4)
                out.push_back(s);
        }
        return out;
    }
    ~Controls()
    {
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(2000);
        }
    }
    QProcess process;
    QStringList paths;
    bool ok = false;
};

struct SenderLine {
    SenderLine(const QString& path, const std::shared_ptr<WireClock>& clock)
    {
        ctx = std::make_unique<AppContext>(host, std::make_unique<PortByName>());
        host.watch(*ctx);
        ctx->link.session().use_wire_clock(clock);
        use_software_handshake_line(*ctx, path, kBaud);
        QObject::connect(&ctx->controller(), &TransferController::finished, &ctx->controller(),
                         [this](const TransferOutcome&) { ended_at = wall_seconds(); });
        ok = ctx->link.open_port_and_start_request();
    }
    void fill_program(qint64 bytes) { wire_bytes += fill_nc_program(ctx->document, bytes); }
    HeadlessHost host;
    std::unique_ptr<AppContext> ctx;
    qint64 wire_bytes = 0;
    double ended_at = 0;
    bool ok = false;
};

struct Lines {
    Lines(int count, double drain_cps) : controls(count, drain_cps)
    {
        if (!controls.ok)
            return;
        for (const QString& path : controls.paths) {
            lines.push_back(std::make_unique<SenderLine>(path, clock));
            if (!lines.back()->ok)
                return;
        }
        ok = true;
    }
    Controls controls;
    // Every line of the process paces itself by one clock, as a server's lines would.
    std::shared_ptr<WireClock> clock = std::make_shared<WireClock>();
    std::vector<std::unique_ptr<SenderLine>> lines;
    bool ok = false;
};

// Every line sends about four seconds of program at once.
void many_lines_sending(benchmark::State& state, double drain_cps)
{
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Lines set(count, drain_cps);
        if (!set.ok) {
            state.SkipWithError("the lines did not open");
            return;
        }
        for (auto& l : set.lines)
            l->fill_program(kBaud / 10 * 4);
        const double c0 = process_cpu_seconds();
        const double t0 = wall_seconds();
        for (auto& l : set.lines)
            l->ctx->controller().start_send();
        const bool ended = run_until(
            [&] {
                for (auto& l : set.lines)
                    if (l->ended_at == 0)
                        return false;
                return true;
            },
            600000);
        // The last bytes are still crossing the pseudo-terminals when a send ends.
        run_for(300);
        const double cpu = process_cpu_seconds() - c0;
        const double wall = wall_seconds() - t0;
        state.SetIterationTime(wall);
        const std::vector<ControlStats> stats = set.controls.finish();
        if (!ended || stats.size() != set.lines.size()) {
            state.SkipWithError("not every line finished");
            return;
        }
        double worst_pace = 0;
        qint64 worst_after_xoff = 0, overrun = 0, lost = 0;
        int xoffs = 0;
        for (size_t i = 0; i < stats.size(); ++i) {
            const SenderLine& l = *set.lines[i];
            const double wire = static_cast<double>(l.wire_bytes) * 10.0 / kBaud;
            worst_pace = std::max(worst_pace, (l.ended_at - t0) / wire);
            worst_after_xoff = std::max(worst_after_xoff, stats[i].max_after_xoff);
            overrun += stats[i].overrun;
            xoffs += stats[i].xoffs;
            lost += l.wire_bytes - stats[i].received;
        }
        if (drain_cps == 0)
            state.counters["worst_wall_over_wire"] = worst_pace;
        else
            state.counters["xoffs"] = xoffs;
        state.counters["max_bytes_after_xoff"] = static_cast<double>(worst_after_xoff);
        state.counters["overrun"] = static_cast<double>(overrun);
        state.counters["cpu_pct_of_one_core"] = 100.0 * cpu / wall;
        if (lost != 0)
            state.SkipWithError("bytes lost");
    }
}

void BM_ManyLinesPace(benchmark::State& s) { many_lines_sending(s, 0); }
// A control that takes 1200 characters a second from a 1920-a-second line.
void BM_ManyLinesHeldByXoff(benchmark::State& s) { many_lines_sending(s, 1200); }

// Lines open with nothing to send: what they cost while they wait.
void BM_ManyLinesIdle(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Lines set(count, 0);
        if (!set.ok) {
            state.SkipWithError("the lines did not open");
            return;
        }
        run_for(500);
        const double c0 = process_cpu_seconds();
        const double t0 = wall_seconds();
        run_for(5000);
        const double cpu = process_cpu_seconds() - c0;
        const double wall = wall_seconds() - t0;
        state.SetIterationTime(wall);
        state.counters["cpu_pct_of_one_core"] = 100.0 * cpu / wall;
    }
}

BENCHMARK(BM_ManyLinesPace)->Arg(16)->Arg(64)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_ManyLinesHeldByXoff)->Arg(16)->Arg(64)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_ManyLinesIdle)->Arg(64)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    // This process stands for a server with many lines, which runs on Qt's own event
    // dispatcher as the command line does: each wake-up through GLib's costs more.
    qputenv("QT_NO_GLIB", "1");
    QCoreApplication app(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--controls") == 0)
        return run_controls(std::atoi(argv[2]), std::atof(argv[3]));
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
