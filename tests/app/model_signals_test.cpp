/*
 * Checks that signals from the file, machine-format and shortcut models reach every connected
 * listener, not just the first one connected. Each table row pairs a function that connects a
 * callback to one signal with the steps that should raise it. For each row the test builds a fresh
 * TestApp, marks the browser window shown, and connects two counting lambdas through that same
 * function. It then runs the steps and requires at least one emission, with both counters equal.
 */
#include "support/test_context.h"

#include <QObject>
#include <functional>
#include <gtest/gtest.h>

namespace {

// The settings and file models tell the window through signals, which any number of
// listeners may follow: each of two hears every report.
TEST(ModelSignals, EachReportReachesTwoListeners)
{
    using Connect = std::function<void(AppContext&, const std::function<void()>&)>;
    // One row: the text that labels a failure through SCOPED_TRACE, how to follow the signal, and
    // the steps that should raise it.
    struct Case {
        const char* what;
        // Called twice per row, so two separate connections share the one signal under test.
        Connect listen;
        std::function<void(AppContext&)> act;
    };
    const Case cases[] = {
        {"the save panel's Cancel lets the keyboard go",
         [](AppContext& c, const std::function<void()>& f) { QObject::connect(&c.files, &ProgramFiles::typing_finished, f); },
         [](AppContext& c) {
             // The editor gets text before the save panel is opened for it and then cancelled.
             c.document.set_text("G0");
             c.files.open_save_panel_for_editor();
             c.files.cancel_save_panel();
         }},
        {"the delete panel opening lets the keyboard go",
         [](AppContext& c, const std::function<void()>& f) { QObject::connect(&c.files, &ProgramFiles::typing_finished, f); },
         [](AppContext& c) { c.files.open_delete_panel(c.data_folder + "dnc.ini"); }},
        {"the new-format panel's Cancel lets the keyboard go",
         [](AppContext& c, const std::function<void()>& f) {
             QObject::connect(&c.machine_formats, &MachineFormatList::typing_finished, f);
         },
         [](AppContext& c) {
             c.machine_formats.open_new_format_panel();
             c.machine_formats.cancel_new_format_panel();
         }},
        {"the shortcut editor closing lets the keyboard go",
         [](AppContext& c, const std::function<void()>& f) { QObject::connect(&c.shortcuts, &DirectoryShortcuts::typing_finished, f); },
         [](AppContext& c) {
             c.shortcuts.open_shortcut_editor();
             c.shortcuts.close_shortcut_editor();
         }},
        {"a panel opens",
         [](AppContext& c, const std::function<void()>& f) { QObject::connect(&c.files, &ProgramFiles::panels_changed, f); },
         [](AppContext& c) { c.files.open_delete_panel(c.data_folder + "dnc.ini"); }},
        {"the format list opens",
         [](AppContext& c, const std::function<void()>& f) { QObject::connect(&c.machine_formats, &MachineFormatList::changed, f); },
         [](AppContext& c) { c.machine_formats.open_machine_list(); }},
        {"the shortcut list opens",
         [](AppContext& c, const std::function<void()>& f) { QObject::connect(&c.shortcuts, &DirectoryShortcuts::changed, f); },
         [](AppContext& c) { c.shortcuts.open_shortcut_list(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh app per row keeps connections and panel state from one row out of the next.
        TestApp app;
        AppContext& ctx = *app.ctx;
        ctx.browser.window_shown = true;
        int first = 0;
        int second = 0;
        // Both lambdas capture their counters by reference, so the counts are read after act
        // returns.
        c.listen(ctx, [&] { ++first; });
        c.listen(ctx, [&] { ++second; });
        c.act(ctx);
        EXPECT_GE(first, 1);
        // Equal counts, not merely nonzero ones, catch a signal delivered more often to one
        // listener than to the other.
        EXPECT_EQ(second, first);
    }
}

} // namespace
