// The file column of the real window, drawn offscreen, with a folder of 20,000
// programs: listing it to the list's first paint, a keystroke in the filter to the
// repainted list, and a page of scrolling to the repainted list.
#include "app/app_context.h"
#include "gui/file_column.h"
#include "gui/file_list_view.h"
#include "gui/main_window.h"
#include "transfer/virtual_serial_port.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int kFiles = 20000;

// kFiles programs (one in ten a .txt) and some sub-folders, made once.
struct BigFolder {
    // Names are O plus five zero-padded digits, so i = 42 gives O00042; every tenth file, i % 10
    // == 0, is .txt, giving 2,000 .txt and 18,000 .nc, next to 50 folders JOB0 to JOB49.
    BigFolder()
    {
        root = dir.path() + QStringLiteral("/");
        for (int i = 0; i < kFiles; ++i) {
            const QString ext = i % 10 == 0 ? QStringLiteral(".txt") : QStringLiteral(".nc");
            QFile f(root + QStringLiteral("O%1").arg(i, 5, 10, QChar(u'0')) + ext);
            if (f.open(QIODevice::WriteOnly))
                f.write("%\r\nG0 X0\r\n%\r\n");
        }
        for (int i = 0; i < 50; ++i)
            QDir().mkdir(root + QStringLiteral("JOB%1").arg(i));
        QDir().mkdir(empty.path());
    }
    QTemporaryDir dir;
    QTemporaryDir empty;
    QString root;
};

struct Window {
    // The window starts in the big folder, and ".nc" is set as the default extension after the
    // window has been shown.
    explicit Window(BigFolder& folder) : window(link.take_a(), folder.dir.path(), QString())
    {
        window.resize(1280, 800);
        window.show();
        QCoreApplication::processEvents();
        window.context().panel.default_ext = QStringLiteral(".nc");
    }
    FileListView& list() { return *window.file_column()->list(); }
    QTemporaryDir data;
    VirtualLink link;
    MainWindow window;
};

void BM_Folder20000ToFirstPaint(benchmark::State& state, BigFolder& folder, Window& w)
{
    AppContext& ctx = w.window.context();
    for (auto _ : state) {
        state.PauseTiming();
        // Listing the empty folder first, with the clock paused, makes each timed listing start
        // from an empty list rather than relisting the folder already shown.
        ctx.browser.list_folder(folder.empty.path());
        w.list().viewport()->repaint();
        state.ResumeTiming();
        // What a tap on the folder does, up to the list drawn.
        ctx.browser.list_folder(folder.root);
        w.list().viewport()->repaint();
    }
    // Item count from the last listing of the big folder.
    state.counters["items"] = static_cast<double>(ctx.browser.items().size());
}

void BM_FilterKeystroke(benchmark::State& state, BigFolder& folder, Window& w)
{
    AppContext& ctx = w.window.context();
    // The folder is listed before the loop, so only the filter change and the repaint are timed.
    ctx.browser.list_folder(folder.root);
    QLineEdit* filter = w.window.file_column()->filter_edit();
    // Typing and taking back: from the whole folder to a few files and back.
    const QStringList texts = {QStringLiteral("O"), QStringLiteral("O1"), QStringLiteral("O12"),
                               QStringLiteral("O1"), QStringLiteral("O"), QString()};
    qsizetype n = 0;
    for (auto _ : state) {
        filter->setText(texts[n++ % texts.size()]);
        w.list().viewport()->repaint();
    }
    // Clears the filter so later benchmarks on the same window see the folder unfiltered.
    filter->clear();
}

void BM_PageScroll(benchmark::State& state, BigFolder& folder, Window& w)
{
    AppContext& ctx = w.window.context();
    ctx.browser.list_folder(folder.root);
    QScrollBar* bar = w.list().verticalScrollBar();
    // Starting at mid-list and stepping down then up one page keeps the bar away from both ends,
    // where setValue would clamp and the list would not move.
    bar->setValue(bar->maximum() / 2);
    w.list().viewport()->repaint();
    int n = 0;
    for (auto _ : state) {
        bar->setValue(bar->value() + ((n++ % 2) ? -bar->pageStep() : bar->pageStep()));
        w.list().viewport()->repaint();
    }
}

} // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    {
        // The folder and the window are shared by all three benchmarks and are destroyed at the
        // end of the block, before the application.
        BigFolder folder;
        Window window(folder);
        auto with = [&](void (*f)(benchmark::State&, BigFolder&, Window&)) {
            return [f, &folder, &window](benchmark::State& state) { f(state, folder, window); };
        };
        benchmark::RegisterBenchmark("BM_Folder20000ToFirstPaint", with(BM_Folder20000ToFirstPaint))
            ->Iterations(20)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_FilterKeystroke", with(BM_FilterKeystroke))
            ->Iterations(60)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_PageScroll", with(BM_PageScroll))
            ->Iterations(500)
            ->Unit(benchmark::kMillisecond);
        benchmark::RunSpecifiedBenchmarks();
    }
    benchmark::Shutdown();
    return 0;
}
