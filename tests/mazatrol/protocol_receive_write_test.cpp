// The Mazatrol receive file through the safe writer: the blocks go to a temporary file
// beside the chosen one, which takes the chosen name only when the control closes the
// exchange. A write that fails midway leaves an old file of that name whole, keeps the
// whole blocks before it as NAME.partial, and says why.
#include "mazatrol/protocol_fixture.h"

#include "base/message_box.h"
#include "base/safe_file_writer.h"
#include "support/file_faults.h"

#include <cerrno>
#include <cstring>

namespace mazp {
namespace {

struct ProtocolReceiveWriteTest : ProtocolTest {
    QStringList files_like(const QString& pattern) const
    {
        return QDir(app->ctx->data_folder).entryList({pattern}, QDir::Files | QDir::Hidden, QDir::Name);
    }
};

const QByteArray kOld = "OLD MAZATROL PROGRAM";

TEST_F(ProtocolReceiveWriteTest, AWriteThatFailsMidwayKeepsTheOldFileAndTheBlocksBefore)
{
    start(1);
    write_file("GOT.MAZ", kOld);
    const QByteArray b1 = program_block("1000", 1), b2 = program_block("1001", 2), b3 = program_block("1002", 3);
    int writes = 0;
    app->ctx->write_fault = [&](const char* step) {
        return std::strcmp(step, "write") == 0 && ++writes == 2 ? ENOSPC : 0;
    };
    start_receive("GOT.MAZ", b1 + b2 + b3);
    run_to_end();
    app->ctx->write_fault = nullptr;

    EXPECT_EQ(read_file("GOT.MAZ"), kOld);
    EXPECT_EQ(read_file("GOT.MAZ.partial"), b1);
    EXPECT_EQ(files_like("*GOT*"), (QStringList{"GOT.MAZ", "GOT.MAZ.partial"}));
    ASSERT_FALSE(app->host.messages.isEmpty());
    const QString& message = app->host.messages.back();
    EXPECT_TRUE(message.startsWith("Cannot write file \"" + app->data_path("GOT.MAZ") + "\". " +
                                   QString::fromLocal8Bit(std::strerror(ENOSPC)) +
                                   " The blocks received before are kept in \"" + app->data_path("GOT.MAZ.partial") +
                                   "\"."))
        << message.toStdString();
    EXPECT_FALSE(exchange().receive_file.is_open());
    EXPECT_TRUE(transfer().cancel_requested);
    EXPECT_TRUE(app->host.buttons_enabled);
    EXPECT_EQ(control->phase(), MazakControl::Phase::Failed) << "the block is not acknowledged";
}

TEST_F(ProtocolReceiveWriteTest, ASizeLimitStopsTheReceiveAndKeepsTheWholeBlocks)
{
    start(1);
    write_file("GOT.MAZ", kOld);
    const QByteArray b1 = program_block("1000", 1), b2 = program_block("1001", 2), b3 = program_block("1002", 3);
    {
        // The third block crosses the limit: part of it goes down, then the write fails.
        FileSizeLimit limit(300);
        start_receive("GOT.MAZ", b1 + b2 + b3);
        run_to_end();
    }
    EXPECT_EQ(read_file("GOT.MAZ"), kOld);
    EXPECT_EQ(read_file("GOT.MAZ.partial"), b1 + b2) << "cut back to the whole blocks";
    EXPECT_EQ(files_like("*GOT*"), (QStringList{"GOT.MAZ", "GOT.MAZ.partial"}));
    ASSERT_FALSE(app->host.messages.isEmpty());
    EXPECT_TRUE(app->host.messages.back().contains(QString::fromLocal8Bit(std::strerror(EFBIG))))
        << app->host.messages.back().toStdString();
}

// The steps of the end: sync, close and rename. The old file stays whole, the reason is
// shown, and no temporary file is left.
TEST_F(ProtocolReceiveWriteTest, AnEndThatFailsKeepsTheOldFile)
{
    for (const char* step : {"sync", "close", "rename"}) {
        SCOPED_TRACE(step);
        start(1);
        write_file("GOT.MAZ", kOld);
        app->ctx->write_fault = [step](const char* s) { return std::strcmp(s, step) == 0 ? EIO : 0; };
        start_receive("GOT.MAZ", program_block("1000", 1));
        run_to_end();
        app->ctx->write_fault = nullptr;
        EXPECT_EQ(read_file("GOT.MAZ"), kOld);
        EXPECT_EQ(files_like("*GOT*"), QStringList{"GOT.MAZ"});
        ASSERT_FALSE(app->host.messages.isEmpty());
        EXPECT_EQ(app->host.messages.back(),
                  compose_message("Cannot write file \"" + app->data_path("GOT.MAZ") + "\". " +
                                      QString::fromLocal8Bit(std::strerror(EIO)),
                                  QString()));
        EXPECT_NE(status(), "Mazatrol- Finished Receiving");
        EXPECT_TRUE(app->host.buttons_enabled);
        EXPECT_FALSE(exchange().receive_file.is_open());
    }
}

TEST_F(ProtocolReceiveWriteTest, AFileThatCannotBeStartedIsReportedAndNothingChanges)
{
    start(1);
    write_file("GOT.MAZ", kOld);
    app->ctx->write_fault = [](const char* s) { return std::strcmp(s, "create") == 0 ? EACCES : 0; };
    begin_receive(ctx());
    EXPECT_FALSE(ctx().files.answer_save_panel(app->data_path("GOT.MAZ"))) << "the panel stays open";
    ctx().files.cancel_save_panel(); // the operator gives up
    app->ctx->write_fault = nullptr;
    EXPECT_FALSE(exchange().receive_file.is_open());
    const QString expected = "Cannot create file \"" + app->data_path("GOT.MAZ") + "\". " +
                             QString::fromLocal8Bit(std::strerror(EACCES));
    EXPECT_EQ(app->host.messages.filter(expected).size(), 1) << app->host.messages.join(" | ").toStdString();
    EXPECT_EQ(read_file("GOT.MAZ"), kOld);
    EXPECT_EQ(files_like("*GOT*"), QStringList{"GOT.MAZ"});
}

} // namespace
} // namespace mazp
