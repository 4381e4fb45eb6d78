// Loading a large dnc.ini the way start-up does: the global section and the list of
// formats, the directory shortcuts, and the last format's keys. Every iteration starts
// with a fresh settings context, so nothing parsed by an earlier one is reused. The
// figure should stay within 100 ms at 5 MB and grow in step with the size.
#include "app/headless_host.h"
#include "config/config_context.h"
#include "config/settings_store.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <thread>

namespace {

// One machine format as the settings panel writes it, about 400 bytes.
QByteArray format_section(int n)
{
    return QStringLiteral("[Machine %1]\r\n"
                          "DefaultDir=/srv/nc/cell%2/machine%1/\r\n"
                          "CommPort=%3\r\n"
                          "CommBaudRate=9600\r\n"
                          "CommHandshake=0\r\n"
                          "PunchWait=0\r\n"
                          "CommParity=EVEN\r\n"
                          "CommDataBits=7\r\n"
                          "CommStopBits=2\r\n"
                          "WaitForSignal=1\r\n"
                          "SelectStart=0\r\n"
                          "DefaultExt=.nc\r\n"
                          "FilterFiles=0\r\n"
                          "UseSubprograms=0\r\n"
                          "UseLOOP=0\r\n"
                          "AfterReceiveTimer=0\r\n"
                          "AutoReceiveSeconds=2\r\n"
                          "StripBlankLines=0\r\n"
                          "AfterString=%<13><10>\r\n"
                          "FileType=0\r\n"
                          "\r\n")
        .arg(n)
        .arg(n % 40)
        .arg(n % 16 + 1)
        .toLatin1();
}

// A dnc.ini of about `bytes` bytes: the global section naming the last format, a
// shortcut section, then formats up to the size.
QByteArray big_ini(qint64 bytes, int& formats)
{
    QByteArray dirs = "[Dirs]\r\n";
    for (int i = 0; i < 20; ++i)
        dirs += QStringLiteral("Dir%1=Cell %1,/srv/nc/cell%1/\r\n").arg(i).toLatin1();
    QByteArray body;
    formats = 0;
    while (body.size() + dirs.size() < bytes)
        body += format_section(formats++);
    return QStringLiteral("[Harbeck]\r\nLastMachine=Machine %1\r\nAutoKeyboard=1\r\n").arg(formats - 1).toLatin1() + dirs +
           body;
}

bool write_file(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// Start-up's reads: the global section and the format list, the shortcuts, the last format.
bool load_at_start_up(HeadlessHost& host, const QString& folder, int formats)
{
    ConfigContext ctx(host);
    ctx.data_folder = folder;
    load_global_settings(ctx);
    ctx.shortcuts.LoadDirectories();
    load_machine_format(ctx, current_machine_name(ctx));
    return ctx.machine_list.size() == formats && ctx.shortcuts.grid.size() == 20 &&
           ctx.panel.default_dir.endsWith(QStringLiteral("machine%1/").arg(formats - 1));
}

// The file as start-up finds it: last changed a while ago.
void BM_LoadSettingsAtStartUp(benchmark::State& state)
{
    QTemporaryDir dir;
    int formats = 0;
    const qint64 bytes = state.range(0) << 20;
    if (!write_file(dir.filePath(QStringLiteral("dnc.ini")), big_ini(bytes, formats))) {
        state.SkipWithError("cannot write the settings file");
        return;
    }
    // A file changed within the last seconds is compared on every read, as its times
    // may not yet tell one change from the next; start-up meets an older one.
    std::this_thread::sleep_for(std::chrono::milliseconds(3500));
    HeadlessHost host;
    for (auto _ : state) {
        if (!load_at_start_up(host, dir.path() + QStringLiteral("/"), formats)) {
            state.SkipWithError("the settings did not load");
            return;
        }
    }
    state.counters["sections"] = formats + 2;
    state.SetBytesProcessed(state.iterations() * bytes);
    state.SetComplexityN(bytes);
}
BENCHMARK(BM_LoadSettingsAtStartUp)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// The same reads right after the file was written, when every read compares the file.
void BM_LoadSettingsJustWritten(benchmark::State& state)
{
    QTemporaryDir dir;
    int formats = 0;
    const qint64 bytes = state.range(0) << 20;
    const QByteArray ini = big_ini(bytes, formats);
    const QString path = dir.filePath(QStringLiteral("dnc.ini"));
    HeadlessHost host;
    for (auto _ : state) {
        state.PauseTiming();
        const bool written = write_file(path, ini);
        state.ResumeTiming();
        if (!written || !load_at_start_up(host, dir.path() + QStringLiteral("/"), formats)) {
            state.SkipWithError("the settings did not load");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * bytes);
    state.SetComplexityN(bytes);
}
BENCHMARK(BM_LoadSettingsJustWritten)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}
