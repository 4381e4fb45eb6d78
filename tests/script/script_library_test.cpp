/*
 * Checks the Lua library as scripts see it: which functions and properties exist, how arguments
 * are converted and checked, and what each call returns. It also checks how the Global values and
 * settings properties map onto AppContext fields. Calls go through lua_value and script_error, and
 * results are compared as text, so Lua types are checked with type and math.type inside the
 * expression. Where a result comes from nc_words, the test calls the same C++ function directly to
 * build the expected text.
 */
#include "script/script_test_helpers.h"
#include "support/test_context.h"

#include "script/nc_word_strings.h"

namespace {

// Each test builds a fresh TestApp; value runs one Lua expression and returns its result as text.
struct ScriptLibraryTest : ::testing::Test {
    TestApp app;
    AppContext& ctx() { return *app.ctx; }
    QString value(const QByteArray& expression) { return lua_value(ctx(), expression); }
};

TEST_F(ScriptLibraryTest, EveryFunctionAndPropertyIsAGlobalInTheCaseShown)
{
    const char* const names[] = {
        "release_excel", "GetValue", "GetValue_S", "GetMachineName", "Stop", "ScriptReset", "GetLine",
        "StripComment", "StripComment_S", "StripSpaces", "StripSpaces_S", "CurrentLine", "SetCurrentLine", "Punch",
        "ExecuteFile", "CreateFile", "OpenFile", "WriteToFile", "CloseFile", "PunchManRead", "PunchLeader", "Wait",
        "Rotate_S", "Rotate", "GetComment_S", "GetComment", "FormatNumber", "ReplaceValue_S", "ReplaceValue",
        "SelectStart", "SelectEnd", "SetLine", "Output", "Cancel", "CurrentLineNum", "GotoLine", "LineCount",
        "SendXon", "SendXoff", "Print", "SavePrint", "ClearPrint", "IsFirstLine", "IsLastLine", "Scale", "Scale_S",
        "Offset", "Offset_S", "HasAddress_S", "HasAddress", "ChangeV_S", "ChangeV", "InsertLine", "AddSpaces_S",
        "AddSpaces", "Rear_S", "Rear", "Front_S", "Front", "Remove_S", "Remove", "ExcelAdd", "ExcelGet", "ExcelColor",
        "SelectLines", "FirstListFile", "NextListFile", "ListFileCount", "SetListFolder", "FileNameFromList",
        "IsLastListFile", "ListFileFilter", "LoadFile", "GetIOLine", "SetIOLine", "TriggerAutoSave", "Note",
        "AddLine", "SelectAll", "SendFile", "DNCSetting", "GetSelectedFileCount", "GetSelectedFilename", "AddFile",
        "ClearEditor", "PunchMulti", "AddMultiFile", "AddBatchFile", "FinishedSending", "DeleteLine",
    };
    QStringList missing;
    for (const char* name : names)
        if (value(QByteArray("type(") + name + ") == 'function' and ScriptDesignOps." + name + " == " + name) !=
            QLatin1String("true"))
            missing << name;
    EXPECT_TRUE(missing.isEmpty()) << missing.join(u' ').toStdString();
    // The properties and Global values are checked only after the globals are reset.
    reset_script_globals(ctx());
    for (const char* property : {"DefaultSaveDir", "DefaultReadDir", "DefaultExt"})
        EXPECT_EQ(value(QByteArray("type(") + property + ")"), QStringLiteral("string")) << property;
    for (int n = 1; n <= 8; ++n)
        EXPECT_EQ(value("math.type(Global" + QByteArray::number(n) + ")"), QStringLiteral("integer")) << n;
    // Names are case-sensitive, so the lower-case getline does not exist.
    EXPECT_EQ(value("getline"), QStringLiteral("nil"));
}

TEST_F(ScriptLibraryTest, ParametersAreReadByPosition)
{
    // Arguments bind by position: Front_S puts its first text before the second, and Rear_S puts
    // its first text after the second.
    EXPECT_EQ(value("GetValue_S('X', 'G01 X2')"), QStringLiteral("2.0"));
    EXPECT_EQ(value("Front_S('N1 ', 'G00')"), QStringLiteral("N1 G00"));
    EXPECT_EQ(value("Rear_S(' M8', 'G00')"), QStringLiteral("G00 M8"));
}

TEST_F(ScriptLibraryTest, IntegerParametersRoundHalvesToEvenAndReadTextsAsNumbers)
{
    set_lines(ctx(), {"L1", "L2", "L3", "L4", "L5"});
    struct Case {
        const char* argument;
        const char* line;
    };
    // Worked rounding: 2.5 gives 2 and 3.5 gives 4, since halves go to the even number; 1.4999
    // gives 1 and 4.6 gives 5. Texts are trimmed and read as numbers, including the hex '0x4'.
    for (const Case& c : {Case{"2.5", "L2"}, Case{"3.5", "L4"}, Case{"'2.5'", "L2"}, Case{"' 3 '", "L3"},
                          Case{"'0x4'", "L4"}, Case{"1.4999", "L1"}, Case{"4.6", "L5"}})
        EXPECT_EQ(value(QByteArray("GetLine(") + c.argument + ")"), QString::fromLatin1(c.line)) << c.argument;
    // ChangeV's number format 300.6 arrives as 301.
    EXPECT_EQ(value("ChangeV_S('X', 2, 5, 300.6, 'G01 X2')"),
              nc_words::ChangeV_S(QStringLiteral("X"), 2, 5, 301, QStringLiteral("G01 X2")));
    ctx().document.set_caret(1);
    run_script(ctx(), "SetLine(1, 'G01 X2') ChangeV('X', 2, 5, 300.6)");
    EXPECT_EQ(ctx().document.line_text(1), nc_words::ChangeV_S(QStringLiteral("X"), 2, 5, 301, QStringLiteral("G01 X2")));
}

TEST_F(ScriptLibraryTest, ValuesThatDoNotConvertEndTheRunNamingTheFunction)
{
    set_lines(ctx(), {"L1"});
    struct Case {
        const char* call;
        const char* message;
    };
    // Each failure names the function and, where there is one, the argument's position and name.
    // Wrong argument counts and unknown functions end the run as well.
    const Case cases[] = {
        {"GetLine('one')", "GetLine: argument 1 (Index) 'one' is not a valid integer value"},
        {"GetLine(1e10)", "GetLine: argument 1 (Index) 10000000000.0 is outside the Integer range"},
        {"GetLine(0/0)", "is outside the Integer range"},
        {"GetLine({})", "GetLine: argument 1 (Index) cannot be converted from a table to an integer"},
        {"GetLine(true)", "cannot be converted from a boolean to an integer"},
        {"Offset_S('X', 'abc', 'X1')", "Offset_S: argument 2 (Value) 'abc' is not a valid floating point value"},
        {"Front_S({}, 'X')", "Front_S: argument 1 (S) cannot be converted from a table to a string"},
        {"Offset_S('X', 1, 'X1.5*2')", "Offset_S: '1.5*2' is not a valid floating point value"},
        {"GetLine()", "GetLine expects 1 argument, got 0"},
        {"GetLine(1, 2)", "GetLine expects 1 argument, got 2"},
        {"Punch(0, 1)", "Punch expects 0 to 1 arguments, got 2"},
        {"Frobnicate()", "attempt to call a nil value (global 'Frobnicate')"},
    };
    for (const Case& c : cases) {
        const QString error = script_error(ctx(), c.call);
        // Every error carries the chunk name and line prefix.
        EXPECT_TRUE(error.startsWith(QLatin1String("test.lua:1: ")) && error.contains(QLatin1String(c.message)))
            << c.call << " gave " << error.toStdString();
    }
}

TEST_F(ScriptLibraryTest, TextParametersTakeNumbersBooleansAndNil)
{
    // An integer prints without a decimal point and the float 2.0 with one; nil counts as an empty
    // text.
    EXPECT_EQ(value("Front_S(2, 'X')"), QStringLiteral("2X"));
    EXPECT_EQ(value("Front_S(2.0, 'X')"), QStringLiteral("2.0X"));
    EXPECT_EQ(value("Front_S(true, 'X')"), QStringLiteral("trueX"));
    EXPECT_EQ(value("Front_S(nil, 'X')"), QStringLiteral("X"));
    // A numeric argument given as text is read as a number.
    EXPECT_EQ(value("Offset_S('X', '0.5', 'X1')"), QStringLiteral("X1.5"));
    // Texts in the Windows code page are taken as such.
    EXPECT_EQ(value("Front_S('\\176', '') == '\\194\\176'"), QStringLiteral("true"));
}

TEST_F(ScriptLibraryTest, ResultsHaveTheirDeclaredKinds)
{
    set_lines(ctx(), {"G01 X1"});
    // Each pair is an expression and the text lua_value gives for it. select('#', ...) counts the
    // values a call returns, so ClearEditor and AddMultiFile return one nil while SetIOLine and
    // Note return none.
    const char* const cases[][2] = {
        {"math.type(LineCount())", "integer"},
        {"math.type(CurrentLineNum())", "integer"},
        {"math.type(GetValue('X'))", "float"},
        {"math.type(GetSelectedFileCount())", "float"},
        {"type(HasAddress('X'))", "boolean"},
        {"ReplaceValue('X', 5)", ""},
        {"select('#', ClearEditor())", "1"},
        {"select('#', AddMultiFile('a'))", "1"},
        {"AddMultiFile('a') == nil", "true"},
        {"select('#', SetIOLine('x'))", "0"},
        {"select('#', Note('x'))", "0"},
        {"SetListFolder('/tmp')", "false"},
        {"IsLastListFile()", "true"},
        {"ListFileCount()", "0"},
        {"GetMachineName() .. GetSelectedFilename(1)", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(value(c[0]), QString::fromLatin1(c[1])) << c[0];
    const QString missing = app.data_path(QStringLiteral("none.nc"));
    // AddBatchFile on a file that does not exist still returns one value and does not end the run.
    EXPECT_EQ(value("select('#', AddBatchFile('" + missing.toUtf8() + "'))"), QStringLiteral("1"));
    write_file(app.data_path(QStringLiteral("more.nc")), "M30\r\n");
    EXPECT_EQ(value("AddFile('" + app.data_path(QStringLiteral("more.nc")).toUtf8() + "')"), QStringLiteral("nil"));
}

TEST_F(ScriptLibraryTest, GlobalsKeepAnyPlainValueBetweenRuns)
{
    reset_script_globals(ctx());
    EXPECT_EQ(value("math.type(Global1) .. Global1"), QStringLiteral("integer0"));
    ScriptEngine& engine = script_engine(ctx());
    // The same chunk runs twice in one engine. The first run sees 0 and stores 'G54'; the second
    // finds it and builds 'G54!'.
    engine.load_from_buffer("if Global1 == 0 then Global1 = 'G54' else Global2 = Global1 .. '!' end", "filter.lua");
    engine.run_main();
    engine.run_main();
    EXPECT_EQ(ctx().script.globals[1], ScriptValue(QByteArray("G54")));
    EXPECT_EQ(ctx().script.globals[2], ScriptValue(QByteArray("G54!")));
    // nil is kept as an empty ScriptValue, integers stay integers and floats stay floats.
    run_script(ctx(), "Global3 = 2.5 Global4 = true Global5 = nil Global6 = 7");
    EXPECT_EQ(ctx().script.globals[3], ScriptValue(2.5));
    EXPECT_EQ(ctx().script.globals[4], ScriptValue(true));
    EXPECT_EQ(ctx().script.globals[5], ScriptValue(std::monostate{}));
    EXPECT_EQ(ctx().script.globals[6], ScriptValue(qint64(7)));
    // Tables cannot be kept, and the error names the Global.
    EXPECT_TRUE(script_error(ctx(), "Global7 = {}").contains(QLatin1String("Global7: cannot hold a table")));
    // ScriptDesignOps reads the same stored values.
    EXPECT_EQ(value("ScriptDesignOps.Global6"), QStringLiteral("7"));
}

TEST_F(ScriptLibraryTest, SettingsPropertiesAreThePanelFields)
{
    ctx().panel.default_dir = QStringLiteral("/nc/");
    ctx().panel.default_ext = QStringLiteral(".nc");
    ctx().settings_changed = false;
    // DefaultSaveDir and DefaultReadDir both read panel.default_dir, which is why the folder
    // appears twice.
    EXPECT_EQ(value("DefaultSaveDir .. DefaultReadDir .. DefaultExt"), QStringLiteral("/nc//nc/.nc"));
    run_script(ctx(), "DefaultExt = '.nc'");
    // Writing the value a property already holds does not mark the settings changed.
    EXPECT_FALSE(ctx().settings_changed);
    run_script(ctx(), "DefaultReadDir = '/programs/'");
    EXPECT_EQ(ctx().panel.default_dir, QStringLiteral("/programs/"));
    EXPECT_TRUE(ctx().settings_changed);
    run_script(ctx(), "DefaultSaveDir = '/saved/' DefaultExt = 'tap'");
    // Writing DefaultSaveDir changes what DefaultReadDir reads, and DefaultExt keeps 'tap' with no
    // dot added.
    EXPECT_EQ(value("DefaultReadDir .. ' ' .. DefaultExt"), QStringLiteral("/saved/ tap"));
}

} // namespace
