// The parts of Lua's library the engine replaces so that Reset stops a script wherever
// it loops (string patterns, xpcall, setmetatable, coroutine.wrap and close) give what
// the stock Lua library gives, errors included.
#include "script/script_test_helpers.h"
#include "support/test_context.h"

#include <lua.hpp>

namespace {

// Shows every result of the protected call, so errors and results compare alike.
// Positions in error texts name each side's own chunk and are left out.
const QByteArray show_results =
    "local function show(...) local t = table.pack(...) "
    "for i = 1, t.n do t[i] = (tostring(t[i]):gsub('[^\\n]-:%d+: ', '')) end "
    "return table.concat(t, '|') end "
    "local function all(it) local out = {} for a, b in it do out[#out + 1] = tostring(a) .. ',' .. tostring(b) end "
    "return table.concat(out, ';') end ";

// Runs the expression in a fresh Lua state with the standard libraries opened and returns show's
// text; if the chunk itself fails, the text is "chunk failed: " plus the message, and the state is
// closed on each call.
QString stock_lua(const QByteArray& expression)
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    // The expression sits after "return" inside the protected function, so every result and any
    // error reach show alike.
    const QByteArray chunk = show_results + "return show(pcall(function() return " + expression + " end))";
    QString out;
    if (luaL_dostring(L, chunk.constData()) == LUA_OK)
        out = QString::fromUtf8(lua_tostring(L, -1));
    else
        out = QStringLiteral("chunk failed: ") + QString::fromUtf8(lua_tostring(L, -1));
    lua_close(L);
    return out;
}

// Runs the same chunk through the engine; because the engine's chunk gives back no return value,
// show's text is stored in Global9 and read back as bytes.
QString engine_lua(AppContext& ctx, const QByteArray& expression)
{
    // An empty error means the chunk ran to its end.
    const QString error =
        script_error(ctx, show_results + "Global9 = show(pcall(function() return " + expression + " end))");
    if (!error.isEmpty())
        return QStringLiteral("chunk failed: ") + error;
    const auto* text = std::get_if<QByteArray>(&ctx.script.globals[9]);
    // A Global9 that does not hold bytes yields "(not a string)".
    return text ? QString::fromUtf8(*text) : QStringLiteral("(not a string)");
}

TEST(StoppableLuaLibraryTest, PatternsMatchAsTheStockLibraryDoes)
{
    TestApp app;
    // Each case's text, results and error messages alike with the chunk-and-line prefix stripped
    // by show, must match the stock library character for character.
    const QByteArray cases[] = {
        // find: plain and patterned, start positions
        "('hello world'):find('o w')", "('hello'):find('l', -2)", "('hello'):find('l', 100)",
        "('hello'):find('', 6)", "('hello'):find('', 7)", "('hello'):find('.', 0)", "('a.b'):find('.', 1, true)",
        "('a\\0b'):find('\\0')", "('hello world'):find('l+')", "('hello world'):find('%a+', -5)",
        "('THE (quick) fox'):find('%((%a+)%)')", "('THE (quick) fox'):find('%f[%a]%a+', 5)",
        "('aaa'):find('^a')", "('baaa'):find('^a')", "('a$b'):find('$b')", "('x'):find('x', 1, false)",
        // match: captures, anchors, classes, back references, balance
        "('hello'):match('(h)(e)(l+)')", "('hello'):match('()ll()')", "('  trim me  '):match('^%s*(.-)%s*$')",
        "('key = value'):match('(%w+)%s*=%s*(%w+)')", "('f(a(b)c)d'):match('%b()')", "('aaa'):match('a$')",
        "('x-y]z'):match('[%]%-]+')", "('abc123'):match('[^%d]+')", "('ABCdef'):match('[A-C]+')",
        "('a]b'):match('[]]')", "([[a \"b\" c]]):match('([\"\\'])(.-)%1')", "('abc'):match('.-b')",
        "('aXb'):match('%u?b')", "('ab'):match('a?b?c?')", "('THE END'):match('%f[%w]%w+$')",
        "('12ab'):match('^(%d+)(%a*)$')", "('1.5e3'):match('^[+-]?%d+%.?%d*[eE]?%d*$')",
        // gmatch
        "all(('one two three'):gmatch('%a+'))", "all(('k=v, a=b'):gmatch('(%w+)=(%w+)'))",
        "all(('abc'):gmatch('()'))", "all(('hello'):gmatch('l*'))", "all(('hello'):gmatch('l', 4))",
        // gsub: strings, captures, tables, functions, limits, empty matches
        "('hello'):gsub('l', 'L')", "('hello'):gsub('(h)(e)', '%2%1')", "('hello world'):gsub('%w+', '<%0>')",
        "('hello'):gsub('l', {l = '1'})", "('hello'):gsub('%w', function(c) return c:upper() end, 3)",
        "('hello'):gsub('', '-')", "('abc'):gsub('x*', '-')", "('abc'):gsub('%w', '%%')",
        "('abc'):gsub('()b', '%1')", "('abc'):gsub('b', false and 1 or 2)", "('abc'):gsub('^a', 'X')",
        "('abc'):gsub('%w', function() return false end)", "('abc'):gsub('%w', {})",
        // errors
        "('x'):find('%')", "('x'):find('[a')", "('x'):find('(x')", "('x'):find('x)')", "('x'):gsub('x', '%2')",
        "('x'):find('%1')", "('x'):find('%f')", "('x'):match('%b')", "('x'):gsub('x', true)",
        "('x'):match(('()'):rep(33))", "('a'):rep(300):match(('a?'):rep(250))",
        "('x'):gsub('x', function() return {} end)", "('abc'):gsub('%w', '%z')", "string.find(nil, 'x')",
        "('x'):gmatch()",
    };
    // The expression is printed on failure so the differing case is named.
    for (const QByteArray& expression : cases)
        EXPECT_EQ(engine_lua(*app.ctx, expression), stock_lua(expression)) << expression.constData();
}

TEST(StoppableLuaLibraryTest, XpcallSetmetatableAndCoroutinesActAsTheStockLibraryDoes)
{
    TestApp app;
    // Covers xpcall handlers with extra arguments and non-function handlers, metatable protection
    // and bad arguments to setmetatable, results and errors through coroutine.wrap,
    // coroutine.close, and a to-be-closed variable whose close handler runs when the wrapped
    // coroutine fails.
    const QByteArray cases[] = {
        "xpcall(function() error('e1') end, function(m) return 'handled ' .. m end)",
        "xpcall(function(a, b) return a + b end, print, 2, 3)", "xpcall(error)", "xpcall(error, 5)",
        "xpcall(function() error(42) end, function(m) return m + 1 end)",
        "setmetatable({}, 5)", "getmetatable(setmetatable({}, {__metatable = 'locked'}))",
        "setmetatable(setmetatable({}, {__metatable = 'x'}), {})", "setmetatable(5, {})",
        "(function() local mt = {__gc = true} local t = setmetatable({}, mt) return getmetatable(t) == mt, mt.__gc end)()",
        "(function() local t = {} return setmetatable(t, nil) == t, getmetatable(t) end)()",
        "coroutine.wrap(function(a, b) local c = coroutine.yield(a + b) return c * 2 end)(1, 2)",
        "(function() local f = coroutine.wrap(function(x) local y = coroutine.yield(x) return y end) return f(1), f(2) end)()",
        "(function() local f = coroutine.wrap(function() end) f() return f() end)()",
        "coroutine.wrap(function() error('boom') end)()", "coroutine.wrap(function() error(42) end)()",
        "coroutine.wrap(42)",
        "(function() local co = coroutine.create(function() coroutine.yield() end) coroutine.resume(co) "
        "return coroutine.close(co), coroutine.status(co) end)()",
        "coroutine.close(coroutine.running())",
        "(function() local log = {} local f = coroutine.wrap(function() "
        "local x <close> = setmetatable({}, {__close = function() log[#log + 1] = 'closed' end}) error('e') end) "
        "pcall(f) return table.concat(log) end)()",
    };
    // Each case compares the engine's text with the stock library's text, as in the pattern test.
    for (const QByteArray& expression : cases)
        EXPECT_EQ(engine_lua(*app.ctx, expression), stock_lua(expression)) << expression.constData();
}

} // namespace
