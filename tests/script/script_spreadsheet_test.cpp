/*
 * Tests the script's spreadsheet link against fakes chained one level to the next: FakeAutomation
 * hands out an application, the application a workbook, the workbook a sheet, and any level may be
 * absent. The fixture moves a FakeAutomation into the context's link and keeps a raw pointer so
 * each test can build or cut that chain afterwards. FakeSheet counts every call in `touches` and
 * FakeAutomation counts its lookups, so tests can check whether a Lua call reached the sheet and
 * how often the link connected. Scripts drive the link through ExcelGet, ExcelAdd, ExcelColor and
 * release_excel.
 */
#include "script/script_test_helpers.h"
#include "support/test_context.h"

#include "script/spreadsheet_link.h"

#include <map>

namespace {

// A spreadsheet program that records what the link does to it.
struct FakeSheet : SpreadsheetSheet {
    // Keyed by (row, column); cell_value on an unset cell inserts it through operator[] and
    // returns an empty QString.
    std::map<std::pair<int, int>, QString> cells;
    std::map<std::pair<int, int>, int> colours;
    // Counts reads as well as writes, so an unchanged count proves a call never reached the sheet.
    int touches = 0;
    void set_cell_value(int row, int col, const QString& text) override
    {
        ++touches;
        cells[{row, col}] = text;
    }
    QString cell_value(int row, int col) override
    {
        ++touches;
        return cells[{row, col}];
    }
    void set_cell_colour_index(int row, int col, int colour) override
    {
        ++touches;
        colours[{row, col}] = colour;
    }
};

struct FakeWorkbook : SpreadsheetWorkbook {
    std::shared_ptr<FakeSheet> sheet;
    std::shared_ptr<SpreadsheetSheet> active_sheet() override { return sheet; }
};

struct FakeApplication : SpreadsheetApplication {
    std::shared_ptr<FakeWorkbook> workbook;
    std::shared_ptr<SpreadsheetWorkbook> active_workbook() override { return workbook; }
};

struct FakeAutomation : SpreadsheetAutomation {
    std::shared_ptr<FakeApplication> application;
    int lookups = 0;
    // Each call is one lookup; a count that stays put means the link kept its earlier connection
    // instead of looking again.
    std::shared_ptr<SpreadsheetApplication> running_application() override
    {
        ++lookups;
        return application;
    }
};

struct SpreadsheetTest : ::testing::Test {
    SpreadsheetTest()
    {
        auto fake = std::make_unique<FakeAutomation>();
        // The pointer is taken before the move; the link owns the object, and tests reach it
        // through this pointer to change what it returns.
        automation = fake.get();
        ctx().script.spreadsheet_link.automation = std::move(fake);
    }
    AppContext& ctx() { return *app.ctx; }
    // Everything running: a program with a workbook and a sheet.
    std::shared_ptr<FakeSheet> run_spreadsheet()
    {
        // Fills every level of the chain and returns the sheet so the test can read what the link
        // wrote.
        automation->application = std::make_shared<FakeApplication>();
        automation->application->workbook = std::make_shared<FakeWorkbook>();
        automation->application->workbook->sheet = std::make_shared<FakeSheet>();
        return automation->application->workbook->sheet;
    }

    TestApp app;
    FakeAutomation* automation = nullptr;
};

TEST_F(SpreadsheetTest, ConnectShowsWhatItFound)
{
    struct Case {
        bool application, workbook, sheet;
        const char* status;
    };
    // Each case adds one more level; the status is the host text expected when the chain stops
    // there.
    for (const Case& c : {Case{false, false, false, "Cannot Find Excel"}, Case{true, false, false, "Excel Workbook Not Found"},
                          Case{true, true, false, "No Excel Sheet"}, Case{true, true, true, "Excel Start"}}) {
        // Dropping the link first makes each case connect afresh instead of reusing the previous
        // case's connection.
        ctx().script.spreadsheet_link.release_excel();
        automation->application = c.application ? std::make_shared<FakeApplication>() : nullptr;
        if (c.workbook)
            automation->application->workbook = std::make_shared<FakeWorkbook>();
        if (c.sheet)
            automation->application->workbook->sheet = std::make_shared<FakeSheet>();
        // With the full chain, cell (1, 1) is unset, so ExcelGet gives an empty value in every
        // case.
        EXPECT_EQ(lua_value(ctx(), "ExcelGet(1, 1)"), QString()) << c.status;
        EXPECT_EQ(app.host.status, QLatin1String(c.status));
        EXPECT_EQ(ctx().script.spreadsheet_link.connected(), c.sheet) << c.status;
    }
}

TEST_F(SpreadsheetTest, CellsAreTouchedOnlyForRowsAndColumnsFromOne)
{
    const auto sheet = run_spreadsheet();
    // Row 2 and column 3 are both at least 1, so all three calls reach the sheet; ExcelGet's text
    // lands in Global1 as bytes.
    run_script(ctx(), "ExcelAdd(2, 3, 'X1.5') ExcelColor(2, 3, 6) Global1 = ExcelGet(2, 3)");
    EXPECT_EQ(ctx().script.globals[1], ScriptValue(QByteArray("X1.5")));
    EXPECT_EQ(sheet->colours[std::pair(2, 3)], 6);
    const int touched = sheet->touches;
    // A row or column of 0 or below: none of these four calls touches the sheet, and ExcelGet(0,
    // 1) gives an empty value.
    run_script(ctx(), "ExcelAdd(0, 1, 'a') ExcelAdd(1, 0, 'a') ExcelColor(-1, 1, 3) Global1 = ExcelGet(0, 1)");
    EXPECT_EQ(sheet->touches, touched);
    EXPECT_EQ(ctx().script.globals[1], ScriptValue(QByteArray()));
    // Connected once; the link stays for later calls and runs.
    EXPECT_EQ(automation->lookups, 1);
}

TEST_F(SpreadsheetTest, AFailedConnectTriesAgainNextTime)
{
    // No application yet, so the connect fails and the script still runs to its end.
    run_script(ctx(), "ExcelAdd(1, 1, 'a')");
    EXPECT_EQ(app.host.status, QStringLiteral("Cannot Find Excel"));
    const auto sheet = run_spreadsheet();
    run_script(ctx(), "ExcelAdd(1, 1, 'a')");
    EXPECT_EQ(sheet->cells[std::pair(1, 1)], QStringLiteral("a"));
    // One failed lookup and one that succeeded.
    EXPECT_EQ(automation->lookups, 2);
}

TEST_F(SpreadsheetTest, ReleaseDropsTheLinkButLeavesTheProgramRunning)
{
    // run_script throws on a failed run, so releasing while unconnected raises no error.
    run_script(ctx(), "release_excel()"); // nothing to release
    const auto sheet = run_spreadsheet();
    run_script(ctx(), "ExcelAdd(1, 1, 'a') release_excel()");
    EXPECT_FALSE(ctx().script.spreadsheet_link.connected());
    EXPECT_FALSE(ctx().script.spreadsheet_link.has_application());
    run_script(ctx(), "ExcelAdd(1, 2, 'b')");
    // The second ExcelAdd looked up again after the release and reached the same fake sheet, which
    // the release left in place.
    EXPECT_EQ(automation->lookups, 2);
    EXPECT_EQ(sheet->cells[std::pair(1, 2)], QStringLiteral("b"));
}

TEST_F(SpreadsheetTest, AutomationErrorsEndTheRun)
{
    struct BrokenSheet : FakeSheet {
        // The exception from the sheet ends the run as a script error carrying the script name,
        // the line and the function name.
        QString cell_value(int, int) override { throw std::runtime_error("the sheet was closed"); }
    };
    run_spreadsheet();
    automation->application->workbook->sheet = std::make_shared<BrokenSheet>();
    EXPECT_EQ(script_error(*app.ctx, "ExcelGet(1, 1)"), QStringLiteral("test.lua:1: ExcelGet: the sheet was closed"));
}

// Without the fixture's fake, the link uses what TestApp sets up, and ExcelGet finds no
// application.
TEST(SpreadsheetOnThisPlatform, NothingIsFound)
{
    TestApp app;
    EXPECT_EQ(lua_value(*app.ctx, "ExcelGet(1, 1)"), QString());
    EXPECT_EQ(app.host.status, QStringLiteral("Cannot Find Excel"));
}

} // namespace
