#pragma once
// Shared pieces of the fuzz targets: the Qt application object every target needs, a
// host that never sleeps, and an application on a virtual null-modem.
#include "app/app_context.h"
#include "base/code_page.h"
#include "app/headless_host.h"
#include "transfer/virtual_serial_port.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QString>
#include <cstdlib>
#include <cstdio>
#include <fuzzer/FuzzedDataProvider.h>
#include <memory>

// libFuzzer calls LLVMFuzzerInitialize once; Qt wants one application object for the
// whole process. It is never destroyed: at exit Qt's own globals may already be gone,
// and the fuzzer's exit path must not crash in Qt's teardown.
inline void start_qt_application(int* argc, char*** argv)
{
    if (!QCoreApplication::instance())
        new QCoreApplication(*argc, *argv);
}

// The libFuzzer start-up of a target that needs no more than the Qt application.
#define VELMORA_FUZZ_START_QT()                                                                                        \
    extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)                                                       \
    {                                                                                                                  \
        start_qt_application(argc, argv);                                                                              \
        return 0;                                                                                                      \
    }

// A scratch folder for the whole run, in memory where the system offers it: the
// settings file is written crash-safely, and a flush to disk per write would make
// the fuzzer crawl.
inline QString fuzz_scratch_folder()
{
    static const QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists()
                                       ? QStringLiteral("/dev/shm/velmora-fuzz-XXXXXX")
                                       : QDir::tempPath() + QStringLiteral("/velmora-fuzz-XXXXXX"));
    return dir.path() + QStringLiteral("/");
}

// A failed check: libFuzzer records the input that led here.
#define FUZZ_CHECK(cond)                                                                                               \
    do {                                                                                                               \
        if (!(cond)) {                                                                                                 \
            std::fprintf(stderr, "fuzz check failed: %s (%s:%d)\n", #cond, __FILE__, __LINE__);                      \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (0)

// Two texts that must be equal; both are printed when they are not.
#define FUZZ_CHECK_TEXT(a, b)                                                                                          \
    do {                                                                                                               \
        const QString fuzz_a_ = (a);                                                                                   \
        const QString fuzz_b_ = (b);                                                                                   \
        if (fuzz_a_ != fuzz_b_) {                                                                                      \
            std::fprintf(stderr, "%s: \"%s\"\n%s: \"%s\"\n", #a, fuzz_a_.toUtf8().toPercentEncoding(" /").constData(), \
                         #b, fuzz_b_.toUtf8().toPercentEncoding(" /").constData());                                      \
            FUZZ_CHECK(fuzz_a_ == fuzz_b_);                                                                            \
        }                                                                                                              \
    } while (0)

// A host with a simulated clock for the line: a target moves it on instead of
// waiting, so an input that holds a transfer back costs no wall time.
class FuzzHost : public HeadlessHost {
public:
    qint64 now_ns = 0;
};

// The program on end A, the fuzzer playing the machine on end B; bytes arrive at once.
struct FuzzLine {
    explicit FuzzLine(int handshake) : link(0)
    {
        link.set_clock([this] { return host.now_ns; });
        auto a = link.take_a();
        port = a.get();
        ctx = std::make_unique<AppContext>(host, std::move(a));
        host.watch(*ctx);
        port->set_keep_wire_log(false);
        machine().set_keep_wire_log(false);
        ctx->copy.handshake = static_cast<Handshake>(handshake);
        ctx->panel.handshake_cts = handshake == 4;
        ctx->copy.baud = 115200;
        ctx->copy.data_bits = 8;
        ctx->copy.parity = u'N';
        ctx->copy.stop_bits = 1;
        ctx->panel.wait_for_signal = false;
        machine().open();
        machine().set_rts(true);
        machine().set_dtr(true);
        ctx->link.open_port_and_start_request();
    }
    ~FuzzLine() { ctx.reset(); }

    VirtualSerialPort& machine() { return link.b(); }

    FuzzHost host;
    VirtualLink link;
    VirtualSerialPort* port = nullptr;
    std::unique_ptr<AppContext> ctx;
};

// Text the fuzzer chose, read as the settings file and the wire read it: one byte per
// character in the program's code page.
inline QString fuzz_text(FuzzedDataProvider& data, size_t max_length)
{
    return code_page::decode(data.ConsumeRandomLengthString(max_length));
}
