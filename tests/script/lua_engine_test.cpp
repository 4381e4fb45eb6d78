/*
 * Exercises the Lua script engine through the app's test context. Scripts are loaded from source
 * or precompiled files, or from buffers, then run with run_main or the run_script, script_error
 * and lua_value helpers. A failed load leaves the engine not ready, and a later run_main does
 * nothing. Runtime and library errors arrive as ScriptError carrying the script name and line, and
 * pcall can catch library errors. ScriptReset halts a run even through pcall, xpcall or a
 * coroutine. Each load starts with fresh globals, which then persist across runs of that load.
 */
#include "script/script_test_helpers.h"
#include "support/test_context.h"

#include <lua.hpp>

namespace {

struct LuaEngineTest : ::testing::Test {
    TestApp app;
    AppContext& ctx() { return *app.ctx; }
    ScriptEngine& engine() { return script_engine(ctx()); }
    QString path(const QString& name) const { return app.data_path(name); }
};

// What luac5.4 writes for the source: the engine's stored form.
QByteArray precompiled(const QByteArray& source)
{
    // A separate Lua state is used only for compiling. Its mode "t" accepts text only, and if the
    // source fails to load, the result is an empty array.
    lua_State* L = luaL_newstate();
    QByteArray out;
    if (luaL_loadbufferx(L, source.constData(), static_cast<size_t>(source.size()), "=compiled", "t") == LUA_OK) {
        lua_dump(
            L,
            [](lua_State*, const void* p, size_t n, void* ud) {
                // The writer appends each chunk that lua_dump hands over to the QByteArray passed
                // as ud. Returning 0 tells lua_dump to continue.
                static_cast<QByteArray*>(ud)->append(static_cast<const char*>(p), static_cast<qsizetype>(n));
                return 0;
            },
            &out, 1);
    }
    // The state is closed after dumping. The bytes are already copied into out.
    lua_close(L);
    return out;
}

TEST_F(LuaEngineTest, SourceAndPrecompiledFilesLoadTheSameWay)
{
    const QByteArray source = "SetIOLine(GetIOLine() .. '!')";
    write_file(path("text.lua"), source);
    write_file(path("compiled.luac"), precompiled(source));
    for (const QString name : {QStringLiteral("text.lua"), QStringLiteral("compiled.luac")}) {
        engine().load_from_file(path(name));
        EXPECT_TRUE(engine().ready()) << name.toStdString();
        ctx().script.io_line = QStringLiteral("G01");
        engine().run_main();
        EXPECT_EQ(ctx().script.io_line, QStringLiteral("G01!")) << name.toStdString();
    }
}

TEST_F(LuaEngineTest, AFailedLoadReportsTheEngineMessageAndLeavesNothingLoaded)
{
    QByteArray other_version = precompiled("x = 1");
    // Byte 4 follows the four-byte signature of the Lua bytecode header. Changing it makes the
    // loader reject the chunk as another version.
    other_version[4] = 0x53; // the version byte of Lua 5.3
    QByteArray truncated = precompiled("x = 1");
    // Chopping half of the bytes leaves a chunk that ends before its data does.
    truncated.chop(truncated.size() / 2);
    struct Case {
        const char* name;
        // A null array means no file is written, which is not the same as an empty file.
        QByteArray content; // null: no file at all
        const char* message;
    };
    const Case cases[] = {
        {"missing.lua", QByteArray(), "cannot open"},
        {"syntax.lua", "x = = 1", "syntax.lua:1:"},
        {"v53.luac", other_version, "version mismatch"},
        {"cut.luac", truncated, "truncated"},
    };
    for (const Case& c : cases) {
        // A good script is loaded before each case, so ready() turning false proves that the
        // failed load also dropped the earlier script.
        engine().load_from_buffer("x = 1", "good.lua");
        ASSERT_TRUE(engine().ready());
        if (!c.content.isNull())
            write_file(path(c.name), c.content);
        try {
            engine().load_from_file(path(c.name));
            ADD_FAILURE() << c.name << " loaded";
        } catch (const ScriptError& e) {
            EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QLatin1String(c.message))) << c.name << ": " << e.what();
        }
        EXPECT_FALSE(engine().ready()) << c.name;
        engine().run_main(); // nothing loaded: nothing runs, nothing fails
    }
}

TEST_F(LuaEngineTest, MainBodyRunsWithoutArgumentsAndItsResultsAreIgnored)
{
    // select('#', ...) counts the arguments the main chunk got. The expected 0 shows that none are
    // passed, and the returned 1, 2, 3 must not reach Global1.
    run_script(ctx(), "Global1 = select('#', ...)\nreturn 1, 2, 3");
    EXPECT_EQ(ctx().script.globals[1], ScriptValue(qint64(0)));
}

TEST_F(LuaEngineTest, RuntimeErrorsCarryTheScriptPosition)
{
    EXPECT_EQ(script_error(ctx(), "local x = 1\nerror('boom')"), QStringLiteral("test.lua:2: boom"));
    EXPECT_EQ(script_error(ctx(), "Foo()"), QStringLiteral("test.lua:1: attempt to call a nil value (global 'Foo')"));
    // An error object that is not a string carries no position. A fixed text describing its type
    // is reported instead.
    EXPECT_EQ(script_error(ctx(), "error({})"), QStringLiteral("(error object is a table value)"));
    // The engine stays usable.
    EXPECT_EQ(lua_value(ctx(), "1 + 1"), QStringLiteral("2"));
}

TEST_F(LuaEngineTest, LibraryErrorsAreScriptErrorsThatPcallCanCatch)
{
    set_lines(ctx(), {"A"});
    run_script(ctx(), "local ok, message = pcall(GetLine, 5)\n"
                      "SetIOLine(tostring(ok) .. ' ' .. message)");
    // The index in the message is one less than the argument: GetLine(5) reports 4, and GetLine(0)
    // below reports -1.
    EXPECT_EQ(ctx().script.io_line, QStringLiteral("false GetLine: List index out of bounds (4)"));
    EXPECT_EQ(script_error(ctx(), "\n\nGetLine(0)"), QStringLiteral("test.lua:3: GetLine: List index out of bounds (-1)"));
}

TEST_F(LuaEngineTest, HaltUnwindsAtOnceEvenThroughPcallAndCountsAsANormalEnd)
{
    // Each script sets Global1 to 1 before halting, so Global1 staying 1 proves nothing after the
    // halt ran. The endless loops would hang the test if pcall or a coroutine caught the halt.
    const QByteArray scripts[] = {
        "Global1 = 1 ScriptReset() Global1 = 2",
        // The script's own pcall does not keep it alive.
        "Global1 = 1 pcall(ScriptReset) Global1 = 2 while true do end",
        "Global1 = 1 for i = 1, 10 do pcall(function() ScriptReset() end) Global1 = Global1 + 1 end",
        // Nor does a coroutine.
        "Global1 = 1 local co = coroutine.create(function() ScriptReset() end)\n"
        "coroutine.resume(co) Global1 = 2 while true do end",
        "Global1 = 1 xpcall(ScriptReset, function(e) return e end) Global1 = 2",
    };
    for (const QByteArray& source : scripts) {
        ctx().script.globals[1] = qint64(0);
        // An empty error string means the halt counts as a normal end, not a failure.
        EXPECT_EQ(script_error(ctx(), source), QString()) << source.constData();
        EXPECT_EQ(ctx().script.globals[1], ScriptValue(qint64(1))) << source.constData();
        // The next run is not halted.
        EXPECT_EQ(lua_value(ctx(), "(function() local n = 0 for i = 1, 1000 do n = n + i end return n end)()"),
                  QStringLiteral("500500"));
    }
}

TEST_F(LuaEngineTest, EachLoadStartsWithFreshGlobalsThatLastBetweenRuns)
{
    // count keeps its value between the two run_main calls of one load, which gives 2.
    engine().load_from_buffer("count = (count or 0) + 1 Global1 = count", "a.lua");
    engine().run_main();
    engine().run_main();
    EXPECT_EQ(ctx().script.globals[1], ScriptValue(qint64(2)));
    // A script that replaces a library function does it for itself only.
    run_script(ctx(), "GetLine = nil Left = nil string = nil");
    EXPECT_EQ(lua_value(ctx(), "count"), QStringLiteral("nil"));
    EXPECT_EQ(lua_value(ctx(), "type(GetLine) .. type(Left) .. type(string)"),
              QStringLiteral("functionfunctiontable"));
    EXPECT_EQ(lua_value(ctx(), "_G == _ENV"), QStringLiteral("true"));
}

TEST_F(LuaEngineTest, StandardLibrariesAreOpen)
{
    // '%05.1f' pads pi to five characters, giving "003.1". utf8.char(216) yields a two-byte UTF-8
    // sequence, C3 98.
    EXPECT_EQ(lua_value(ctx(), "string.format('%05.1f', math.pi) .. table.concat({1, 2}, ',') .. utf8.char(216)"),
              QString::fromUtf8("003.11,2\xC3\x98"));
    EXPECT_EQ(lua_value(ctx(), "type(io.open) .. type(os.time) .. type(require) .. type(coroutine.wrap)"),
              QStringLiteral("functionfunctionfunctionfunction"));
}

TEST_F(LuaEngineTest, PropertiesCannotBeTakenAwayByTheMetatable)
{
    // _G has a protected metatable, so setmetatable fails with that message. getmetatable returns
    // the protecting field's value, false, instead of the metatable.
    EXPECT_TRUE(script_error(ctx(), "setmetatable(_G, nil)").contains(QLatin1String("protected metatable")));
    EXPECT_EQ(lua_value(ctx(), "getmetatable(_G)"), QStringLiteral("false"));
}

TEST_F(LuaEngineTest, ScriptsLoadedFromFilesNameTheirFileInErrors)
{
    write_file(path("bad.lua"), "\nerror('stop here')");
    engine().load_from_file(path("bad.lua"));
    try {
        engine().run_main();
        ADD_FAILURE() << "no error";
    } catch (const ScriptError& e) {
        // The position is prefixed with the full file path, not just the file name.
        EXPECT_EQ(QString::fromUtf8(e.what()), path("bad.lua") + QStringLiteral(":2: stop here"));
    }
}

TEST(LuaEngineShutdown, FinalisersThatReachTheLibraryDoNoHarm)
{
    auto app = std::make_unique<TestApp>();
    set_lines(*app->ctx, {"A"});
    // The global keep holds a table whose finaliser calls library functions. Destroying the app
    // while that table is still live must not crash; the test passes if the reset returns.
    run_script(*app->ctx, "keep = setmetatable({}, {__gc = function() AddLine(tostring(Global1)) GetLine(1) end})");
    app.reset();
    SUCCEED();
}

} // namespace
