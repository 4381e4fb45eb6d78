/*
 * Checks TransferProgress's arithmetic: the line speed taken from the serial format, the mean
 * bytes a line, a time-left estimate that moves from that line speed to the measured rate, and the
 * texts for sending, stopped and receiving. Times passed in are milliseconds from the start, and
 * estimates come back in seconds.
 */
#include "app/transfer_progress.h"
#include "base/program_document.h"
#include "config/machine_format.h"
#include "support/utf8_text.h"

#include <gtest/gtest.h>

namespace {

TEST(TransferProgressRate, LineSpeedFromThePortValues)
{
    FormatCopy copy;
    copy.baud = 9600;
    copy.data_bits = 7;
    copy.parity = u'E';
    copy.stop_bits = 2;
    copy.punch_wait = 0;
    EXPECT_DOUBLE_EQ(TransferProgress::seconds_per_char(copy), 11.0 / 9600); // start, 7 data, parity, 2 stop
    copy.parity = u'N';
    copy.data_bits = 8;
    copy.stop_bits = 1;
    copy.punch_wait = 5;
    // A punch_wait of 5 adds 5 ms to each character, on top of 10 bits at 9600 baud.
    EXPECT_DOUBLE_EQ(TransferProgress::seconds_per_char(copy), 10.0 / 9600 + 0.005);

    ProgramDocument doc;
    doc.set_text(str("N10\r\nN20 X1"));
    // Each line counts two bytes for its line end, the last one too: 3+2 and 6+2.
    EXPECT_DOUBLE_EQ(TransferProgress::mean_line_bytes(doc), (5.0 + 8.0) / 2);
}

TEST(TransferProgressEstimate, FromTheLineSpeedThenFromTheMeasuredRate)
{
    TransferProgress p;
    // 10 bytes a line at 1 ms a character: 10 ms a line.
    p.start_send(0.001, 10, 0);
    p.sent(1, 1001, 100);
    // 1001 lines remain, counting the current one; 1001 × 10 ms is 10.01 s, which the text rounds
    // up to 0:11.
    EXPECT_EQ(p.text(100), str("Line 1 of 1001   0%   0:11 left"));
    // Before the rate is trusted the line speed still decides.
    p.sent(501, 1001, 1000);
    EXPECT_NEAR(*p.seconds_left(1000), 501 * 0.010, 1e-9);
    // After that: 500 lines in 2.9 s, so 501 lines to go take about 2.9 s.
    p.sent(501, 1001, 3000);
    // The 2.9 s runs from the first report at 100 ms to 3000 ms.
    EXPECT_NEAR(*p.seconds_left(3000), 501 * 2.9 / 500, 1e-9);
    EXPECT_EQ(p.percent(), 50);
    EXPECT_EQ(p.text(3000), str("Line 501 of 1001   50%   0:03 left"));
    p.stop();
    EXPECT_FALSE(p.active());
    EXPECT_EQ(p.text(3000), QString());
}

TEST(TransferProgressEstimate, AStoppedSendSaysWhereItStopped)
{
    TransferProgress p;
    p.start_send(0.001, 10, 0);
    p.sent(37, 120, 500);
    p.stopped_at(37, 120);
    EXPECT_TRUE(p.active());
    EXPECT_FALSE(p.sending());
    EXPECT_EQ(p.text(900), str("Stopped at line 37 of 120"));
    EXPECT_FALSE(p.seconds_left(900));
}

TEST(TransferProgressEstimate, ReceiveCountsLinesAndBytes)
{
    TransferProgress p;
    p.start_receive(0);
    p.received(312, 9412);
    EXPECT_EQ(p.text(10), str("312 lines, 9412 bytes received"));
    EXPECT_FALSE(p.seconds_left(10));
}

TEST(TransferProgressEstimate, DurationsReadAsClockTimes)
{
    struct Case {
        double seconds;
        const char* text;
    } const cases[] = {{0, "0:00"}, {9.2, "0:10"}, {247, "4:07"}, {3600 + 5 * 60 + 9, "1:05:09"}};
    for (const Case& c : cases)
        EXPECT_EQ(TransferProgress::duration_text(c.seconds), str(c.text)) << c.seconds;
}

} // namespace
