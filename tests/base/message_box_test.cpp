/*
 * Tests the message box helpers against a RecordingHost, which records each shown text and look
 * and answers from a queue. message_box_look maps a kind number to a dialog type and a set of
 * buttons. show_message joins text and detail with \r\n and returns the queued answer, and
 * show_error and show_notice are fixed shapes beside it. The last test reads the shared table of
 * status texts through pointers to members.
 */
#include "app/headless_host.h"
#include "base/message_box.h"
#include "base/ui_text.h"
#include "support/recording_host.h"
#include "support/utf8_text.h"

#include <gtest/gtest.h>

namespace {


// The four button flags of a look, grouped so each case row reads as one brace list.
struct Buttons {
    bool ok, yes, no, cancel;
};

TEST(MessageBox, KindsGiveTheirDialogTypeAndButtons)
{
    struct Case {
        int kind;
        DialogType type;
        Buttons buttons;
    };
    // Only kind 0 has OK alone and kind 1 drops Cancel; kinds 3 and 4 are errors and 2 and 5
    // confirmations, all with Yes, No and Cancel.
    const Case cases[] = {
        {0, DialogType::Warning, {true, false, false, false}},
        {1, DialogType::Confirmation, {false, true, true, false}},
        {2, DialogType::Confirmation, {false, true, true, true}},
        {3, DialogType::Error, {false, true, true, true}},
        {4, DialogType::Error, {false, true, true, true}},
        {5, DialogType::Confirmation, {false, true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const MessageBoxLook s = message_box_look(c.kind);
        EXPECT_EQ(s.type, c.type);
        EXPECT_EQ(s.ok, c.buttons.ok);
        EXPECT_EQ(s.yes, c.buttons.yes);
        EXPECT_EQ(s.no, c.buttons.no);
        EXPECT_EQ(s.cancel, c.buttons.cancel);
    }
}

TEST(MessageBox, QuestionsShowTextThenDetailAndReturnTheButtonPressed)
{
    struct Case {
        const char* text;
        const char* detail;
        int kind;
        MessageAnswer pressed;
        const char* shown;
    };
    // The detail follows the text after \r\n, and with an empty detail the \r\n is still written.
    const Case cases[] = {
        {"File Exists. Overwrite?", "/nc/mill/O1000.nc", 1, AnswerYes, "File Exists. Overwrite?\r\n/nc/mill/O1000.nc"},
        {"File Exists. Overwrite?", "/nc/mill/O1000.nc", 1, AnswerNo, "File Exists. Overwrite?\r\n/nc/mill/O1000.nc"},
        {"Delete Machine Format?", "Mill", 1, AnswerYes, "Delete Machine Format?\r\nMill"},
        {"Text Not Saved. Do You Want to Save it?", "", 2, AnswerCancel, "Text Not Saved. Do You Want to Save it?\r\n"},
        {"Script Error", "Cannot Load /s/in.vbs -no such file", 0, AnswerOk, "Script Error\r\nCannot Load /s/in.vbs -no such file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        // A fresh host per case keeps the message and look counts at exactly one.
        RecordingHost host;
        host.answers.push_back(c.pressed);
        EXPECT_EQ(show_message(host, str(c.text), str(c.detail), c.kind), c.pressed);
        ASSERT_EQ(host.messages.size(), 1);
        EXPECT_EQ(host.messages.front(), str(c.shown));
        ASSERT_EQ(host.looks.size(), 1u);
        // The recorded look must be the one message_box_look gives for the case's kind.
        EXPECT_EQ(host.looks.front().type, message_box_look(c.kind).type);
        EXPECT_EQ(host.looks.front().cancel, message_box_look(c.kind).cancel);
    }
}

TEST(MessageBox, ErrorIsAWarningWithOkAndAnEmptyDetail)
{
    for (const char* text : {"Not a Mazatrol File", "No File Selected", "Need Description and Path"}) {
        SCOPED_TRACE(text);
        RecordingHost host;
        // show_error matches kind 0: a warning with only OK, and the text plus \r\n because its
        // detail is empty.
        show_error(host, str(text));
        ASSERT_EQ(host.looks.size(), 1u);
        EXPECT_EQ(host.looks.front().type, DialogType::Warning);
        EXPECT_TRUE(host.looks.front().ok);
        EXPECT_FALSE(host.looks.front().yes || host.looks.front().no || host.looks.front().cancel);
        EXPECT_EQ(host.messages, QStringList{str(text) + str("\r\n")});
    }
}

TEST(MessageBox, PlainNoticeShowsTheTextAsItIs)
{
    RecordingHost host;
    // Unlike show_message, show_notice adds no \r\n and records no look.
    show_notice(host, str("No File Selected"));
    EXPECT_EQ(host.messages, QStringList{str("No File Selected")});
    EXPECT_TRUE(host.looks.empty()); // not one of the kinds
}

TEST(UiTexts, EveryTextExactlyAsTheOperatorSeesIt)
{
    const UiText& t = ui_text(); // there before any window
    // Each pair holds a pointer to a UiText member and its exact text, so one loop checks them all
    // through t.*member.
    const std::pair<QString UiText::*, const char*> texts[] = {
        {&UiText::waiting_for_remote_start, "Waiting For Remote Start"},
        {&UiText::sending_data, "Sending Data"},
        {&UiText::finished_sending, "Finished Sending"},
        {&UiText::send_cancelled, "Send Cancelled"},
        {&UiText::waiting_for_data, "Waiting For Data"},
        {&UiText::waiting_to_receive, "Waiting to Receive"},
        {&UiText::receiving_data, "Receiving Data"},
        {&UiText::finished_receiving, "Finished Receiving"},
        {&UiText::ready, "Ready"},
        {&UiText::cannot_initialize, "Cannot Initialize"},
        {&UiText::serial_port_not_found, "Serial Port Not Found"},
        {&UiText::line_closed, "The machine's line closed"},
        {&UiText::file_saved, "File Saved"},
        {&UiText::no_file_selected, "No File Selected"},
        {&UiText::wrong_machine_type, "Wrong Machine Type"},
    };
    for (const auto& [member, text] : texts)
        EXPECT_EQ(t.*member, str(text));
    EXPECT_EQ(&ui_text(), &t); // one table for the whole run
}

} // namespace
