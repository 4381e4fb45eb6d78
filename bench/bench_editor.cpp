// The window with a 100 MB program of 2 million lines: opening it to the first paint,
// a keystroke and a page scroll at line 1,000,000, Find over the whole program, and a
// click on Reset during a send at 115200 baud. Runs offscreen.
#include "app/app_context.h"
#include "base/program_document.h"
#include "gui/button_bar.h"
#include "gui/main_window.h"
#include "gui/program_view.h"
#include "sim/machine_simulator.h"
#include "transfer/virtual_serial_port.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <fstream>
#include <string>

namespace {

// Returns the VmRSS figure in kB from /proc/self/status, or 0 when the file or the key is not
// there.
long resident_kb()
{
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == "VmRSS:") {
            long kb = 0;
            status >> kb;
            return kb;
        }
        status.ignore(1 << 16, '\n');
    }
    return 0;
}

// 2 million NC lines, 100 MB with CR LF.
QString write_program(const QTemporaryDir& dir)
{
    const QString path = dir.filePath(QStringLiteral("big.nc"));
    // Binary mode writes "\r\n" as it stands: 48 characters plus CR LF is 50 bytes, and 2,000,000
    // lines make 100,000,000 bytes.
    std::ofstream out(path.toStdString(), std::ios::binary);
    std::string line;
    for (int i = 0; i < 2'000'000; ++i) {
        line = "N" + std::to_string(i) + " G01 X12.345 Y-6.789 Z-0.5 F1500";
        line.resize(48, ' ');
        out << line << "\r\n";
    }
    return path;
}

// One window for the editor figures, with the big program loaded once.
struct BigProgram {
    // dir and link are declared before window, so both exist when window is built from them; the
    // program is written to disk only after the shown window has taken its events.
    BigProgram() : window(link.take_a(), dir.path(), QString())
    {
        window.resize(1280, 800);
        window.show();
        QCoreApplication::processEvents();
        path = write_program(dir);
    }
    QTemporaryDir dir;
    VirtualLink link;
    MainWindow window;
    QString path;
};

void press(QWidget* target, int key, const QString& text = QString())
{
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QCoreApplication::sendEvent(target, &up);
}

void BM_OpenToFirstPaint(benchmark::State& state, BigProgram& p)
{
    ProgramView* editor = p.window.editor();
    for (auto _ : state) {
        state.PauseTiming();
        // The old text is cleared with the clock paused, so each timed load starts from an empty
        // document.
        p.window.context().document.clear();
        p.window.context().document.set_modified(false);
        const long before = resident_kb();
        state.ResumeTiming();
        // What a double click on the file does: load it, then the editor paints.
        p.window.context().files.load_program(p.path);
        editor->viewport()->repaint();
        state.PauseTiming();
        state.counters["rss_growth_over_file"] =
            static_cast<double>(resident_kb() - before) * 1024.0 / static_cast<double>(QFile(p.path).size());
        state.counters["rss_total_MB"] = static_cast<double>(resident_kb()) / 1024.0;
        state.ResumeTiming();
    }
}

void BM_KeystrokeAtLine1M(benchmark::State& state, BigProgram& p)
{
    // Loads the program only if the document is empty, so it reuses the load left by
    // BM_OpenToFirstPaint on the shared window.
    if (p.window.context().document.line_count() == 0)
        p.window.context().files.load_program(p.path);
    ProgramView* editor = p.window.editor();
    editor->editor().set_caret({1'000'000, 10});
    QCoreApplication::processEvents();
    for (auto _ : state) {
        press(editor, Qt::Key_X, QStringLiteral("x"));
        editor->viewport()->repaint();
    }
}

void BM_PageScrollAtLine1M(benchmark::State& state, BigProgram& p)
{
    if (p.window.context().document.line_count() == 0)
        p.window.context().files.load_program(p.path);
    ProgramView* editor = p.window.editor();
    editor->editor().set_caret({1'000'000, 0});
    int n = 0;
    for (auto _ : state) {
        press(editor, (n++ % 2) ? Qt::Key_PageUp : Qt::Key_PageDown);
        editor->viewport()->repaint();
    }
}

void BM_FindOverTheWholeProgram(benchmark::State& state, BigProgram& p)
{
    if (p.window.context().document.line_count() == 0)
        p.window.context().files.load_program(p.path);
    ProgramView* editor = p.window.editor();
    for (auto _ : state) {
        editor->editor().set_caret({1, 0});
        // Not in the program: every line is looked at, round to the start again.
        benchmark::DoNotOptimize(editor->editor().find(QStringLiteral("t99 m6"), true));
    }
}

// Time from a click on Reset reaching the window to its handler running, during a send
// at 115200 baud to a simulated control.
void BM_ResetClickDuringSend115200(benchmark::State& state)
{
    for (auto _ : state) {
        // Each iteration builds its own window, 115200-baud link and simulated control on the
        // link's B side.
        QTemporaryDir dir;
        VirtualLink link(115200);
        MainWindow window(link.take_a(), dir.path(), QString());
        window.show();
        AppContext& ctx = window.context();
        ctx.panel.wait_for_signal = false;
        ctx.copy.baud = 115200;
        link.b().open();
        MachineSimulator machine(link.b(), MachineConfig{});
        QString text;
        // About 30 bytes a line over 20,000 lines is some 600 KB; at 10 bits a character, 115200
        // baud carries 11,520 a second, so the send is far from done when the click comes at 500
        // ms.
        for (int i = 0; i < 20000; ++i)
            text += QStringLiteral("N%1 G01 X12.345 Y-6.789 F1500\n").arg(i);
        ctx.document.set_text(text);

        QElapsedTimer clock;
        qint64 posted_ns = 0;
        qint64 handled_ns = 0;
        QPushButton* reset = window.button_bar()->reset();
        // The pressed handler stamps when the click was handled; handled_ns minus posted_ns is the
        // wait in the event queue while the send runs.
        QObject::connect(reset, &QPushButton::pressed, [&] { handled_ns = clock.nsecsElapsed(); });
        QTimer::singleShot(500, [&] {
            const QPointF at(reset->width() / 2.0, reset->height() / 2.0);
            posted_ns = clock.nsecsElapsed();
            // The press and release are posted, not sent, so they wait in the queue behind the
            // send's work as a real click would.
            QCoreApplication::postEvent(reset, new QMouseEvent(QEvent::MouseButtonPress, at, reset->mapToGlobal(at),
                                                               Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
            QCoreApplication::postEvent(reset, new QMouseEvent(QEvent::MouseButtonRelease, at, reset->mapToGlobal(at),
                                                               Qt::LeftButton, Qt::NoButton, Qt::NoModifier));
        });
        clock.start();
        window.button_bar()->send()->click(); // returns when Reset has ended the send
        // With UseManualTime, this latency is the reported time, not the whole iteration.
        state.SetIterationTime(static_cast<double>(handled_ns - posted_ns) / 1e9);
        state.counters["reset_ms"] = static_cast<double>(handled_ns - posted_ns) / 1e6;
    }
}

} // namespace

int main(int argc, char** argv)
{
    // An already set QT_QPA_PLATFORM is kept, so the benchmarks can also run on a real display.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    {
        BigProgram program; // lives while the benchmarks run, gone before the application
        // Wraps a two-argument benchmark into the one-argument callable RegisterBenchmark takes,
        // capturing the one BigProgram by reference.
        auto with = [&program](void (*f)(benchmark::State&, BigProgram&)) {
            return [f, &program](benchmark::State& state) { f(state, program); };
        };
        benchmark::RegisterBenchmark("BM_OpenToFirstPaint", with(BM_OpenToFirstPaint))
            ->Iterations(3)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_KeystrokeAtLine1M", with(BM_KeystrokeAtLine1M))
            ->Iterations(200)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_PageScrollAtLine1M", with(BM_PageScrollAtLine1M))
            ->Iterations(200)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_FindOverTheWholeProgram", with(BM_FindOverTheWholeProgram))
            ->Iterations(5)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_ResetClickDuringSend115200", BM_ResetClickDuringSend115200)
            ->Iterations(5)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    return 0;
}
