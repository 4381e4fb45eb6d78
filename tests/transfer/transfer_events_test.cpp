#include "transfer/transfer_events.h"

#include <gtest/gtest.h>

#include <stdexcept>

// The engines' news reaches any number of listeners, and their answers come back in
// whatever order and time they come.

TEST(TransferEvents, AStartGoesOnOnlyOnceEveryListenerHoldingItHasLetGo)
{
    TransferEvents events;
    std::vector<quint64> held;
    QObject::connect(&events, &TransferEvents::send_starting, [&] { held.push_back(events.hold_start()); });
    QObject::connect(&events, &TransferEvents::send_starting, [&] { held.push_back(events.hold_start()); });
    int went_on = 0;
    events.announce_send_start([&] { ++went_on; });
    ASSERT_EQ(held.size(), 2u);
    events.release_start(held[0]);
    EXPECT_EQ(went_on, 0) << "one listener still holds the start";
    events.release_start(held[1]);
    EXPECT_EQ(went_on, 1);

    // A start that was never let go (its script failed) is forgotten by the next one:
    // a late release of it must not start the new transfer.
    held.clear();
    events.announce_receive_start([&] { ++went_on; }); // nobody listens: goes on at once
    EXPECT_EQ(went_on, 2);
    events.announce_send_start([&] { went_on += 10; });
    const auto stale = held;
    events.announce_send_start([&] { went_on += 100; });
    events.release_start(stale[0]);
    events.release_start(stale[1]);
    EXPECT_EQ(went_on, 2) << "a release of an earlier start went on with the new one";
}

TEST(TransferEvents, AFilterAnswersAtOnceOrLaterAndAnErrorIsThrownWhereTheLineWasGiven)
{
    TransferEvents events;
    std::optional<QByteArray> got;
    const auto take = [&](std::optional<QByteArray> out) { got = std::move(out); };

    events.filter_output("N1 G0", take); // no filter listens: the line goes on as it is
    EXPECT_EQ(got, QByteArray("N1 G0"));

    quint64 later_job = 0;
    bool fail = false;
    QObject::connect(&events, &TransferEvents::output_line, [&](quint64 job, const QByteArray& line) {
        if (fail)
            events.pass_error(std::make_exception_ptr(std::runtime_error("filter failed")));
        else if (line.startsWith("N2"))
            events.give_output_line(job, line.toLower());
        else
            later_job = job;
    });
    got.reset();
    events.filter_output("N2 G1", take);
    EXPECT_EQ(got, QByteArray("n2 g1"));

    got.reset();
    events.filter_output("N3 G1", take);
    EXPECT_FALSE(got.has_value());
    events.give_output_line(later_job, std::nullopt);
    events.give_output_line(later_job, QByteArray("twice")); // a second answer is no answer
    EXPECT_EQ(got, std::optional<QByteArray>());

    fail = true;
    EXPECT_THROW(events.filter_output("N4", take), std::runtime_error);
}
