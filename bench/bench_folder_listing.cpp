// Listing a folder of 20,000 programs, and re-listing it on every keystroke in the filter.
#include "app/app_context.h"
#include "app/headless_host.h"
#include "transfer/virtual_serial_port.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

constexpr int kFiles = 20000;

// One folder of kFiles NC programs (O00000.nc ... with a few other extensions) and
// some sub-folders, made once for all benchmarks.
const QString& big_folder()
{
    // The static directory lives until the program exits; the lambda runs only on the first call,
    // so the 20,000 files are written once for every benchmark, and the path returned ends with a
    // slash.
    static QTemporaryDir dir;
    static const QString path = [] {
        const QString root = dir.path() + QStringLiteral("/");
        for (int i = 0; i < kFiles; ++i) {
            const QString ext = i % 10 == 0 ? QStringLiteral(".txt") : QStringLiteral(".nc");
            QFile f(root + QStringLiteral("O%1").arg(i, 5, 10, QChar(u'0')) + ext);
            if (f.open(QIODevice::WriteOnly))
                f.write("%\r\nG0 X0\r\n%\r\n");
        }
        for (int i = 0; i < 50; ++i)
            QDir().mkdir(root + QStringLiteral("JOB%1").arg(i));
        return root;
    }();
    return path;
}

struct Browser {
    // ctx is declared last, so it is built after host and link exist and is destroyed before them.
    Browser() : link(0)
    {
        ctx = std::make_unique<AppContext>(host, link.take_a());
        host.watch(*ctx);
        ctx->browser.window_shown = true;
        ctx->panel.default_ext = QStringLiteral(".nc");
    }
    HeadlessHost host;
    VirtualLink link;
    std::unique_ptr<AppContext> ctx;
};

void BM_ListFolder20000(benchmark::State& state)
{
    const QString folder = big_folder();
    Browser b;
    // Arg 0 and 1 run each benchmark once with filter_files off and once with it on.
    b.ctx->panel.filter_files = state.range(0) != 0;
    for (auto _ : state) {
        b.ctx->browser.list_folder(folder);
        benchmark::DoNotOptimize(b.ctx->browser.items().data());
    }
    state.counters["items"] = static_cast<double>(b.ctx->browser.items().size());
}
BENCHMARK(BM_ListFolder20000)->ArgName("filter_files")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Typing "1", "12", "123", "1234" and deleting back: each keystroke re-lists.
void BM_FilterKeystroke20000(benchmark::State& state)
{
    const QString folder = big_folder();
    Browser b;
    b.ctx->panel.filter_files = state.range(0) != 0;
    // The first listing is done before the loop, so only the re-listing on each keystroke is
    // timed.
    b.ctx->browser.list_folder(folder);
    const QStringList typed = {QStringLiteral("1"), QStringLiteral("12"), QStringLiteral("123"), QStringLiteral("1234"),
                               QStringLiteral("123"), QStringLiteral("12"), QStringLiteral("1"), QString()};
    qsizetype k = 0;
    for (auto _ : state) {
        b.ctx->browser.filter_changed(typed[k++ % typed.size()]);
        benchmark::DoNotOptimize(b.ctx->browser.items().data());
    }
}
BENCHMARK(BM_FilterKeystroke20000)->ArgName("filter_files")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
