#include "script/lua_patterns.h"

#include "script/script_engine.h"

#include <cctype>
#include <cstddef>
#include <cstring>
#include <lua.hpp>

// The matcher follows Lua 5.4's pattern rules and error texts exactly, so scripts see
// no difference but the stop. Its frames hold no C++ objects with destructors: a
// pattern error or a stop leaves them by Lua's error jump.
namespace lua_patterns {

namespace {

constexpr int kMaxCaptures = 32; // as Lua's LUA_MAXCAPTURES
constexpr int kMaxMatchDepth = 200; // nested items before "pattern too complex"
constexpr int kStepsBetweenChecks = 1 << 15;
constexpr std::ptrdiff_t kCapUnfinished = -1;
constexpr std::ptrdiff_t kCapPosition = -2;
constexpr char kEsc = '%';
constexpr const char* kSpecials = "^$*+?.([%-";

struct MatchState {
    const char* src_init;
    const char* src_end;
    const char* p_end;
    lua_State* L;
    int matchdepth;
    int level;
    int steps; // until the next look for a stop
    struct {
        const char* init;
        std::ptrdiff_t len;
    } capture[kMaxCaptures];
};

unsigned char uchar(char c)
{
    return static_cast<unsigned char>(c);
}

// Lets the engine handle events now and then; a stop ends the match and the script.
void look_for_stop(MatchState* ms)
{
    ms->steps = kStepsBetweenChecks;
    ScriptEngine& engine = ScriptEngine::of(ms->L);
    engine.poll_events();
    if (engine.halt_pending())
        engine.raise_halt(ms->L);
}

inline void step(MatchState* ms)
{
    if (--ms->steps <= 0)
        look_for_stop(ms);
}

const char* match(MatchState* ms, const char* s, const char* p);

int check_capture(MatchState* ms, int l)
{
    l -= '1';
    if (l < 0 || l >= ms->level || ms->capture[l].len == kCapUnfinished)
        return luaL_error(ms->L, "invalid capture index %%%d", l + 1);
    return l;
}

int capture_to_close(MatchState* ms)
{
    for (int level = ms->level - 1; level >= 0; --level)
        if (ms->capture[level].len == kCapUnfinished)
            return level;
    return luaL_error(ms->L, "invalid pattern capture");
}

const char* class_end(MatchState* ms, const char* p)
{
    switch (*p++) {
    case kEsc:
        if (p == ms->p_end)
            luaL_error(ms->L, "malformed pattern (ends with '%%')");
        return p + 1;
    case '[':
        if (*p == '^')
            p++;
        do { // look for the closing ']'
            if (p == ms->p_end)
                luaL_error(ms->L, "malformed pattern (missing ']')");
            if (*(p++) == kEsc && p < ms->p_end)
                p++; // an escape such as '%]'
        } while (*p != ']');
        return p + 1;
    default: return p;
    }
}

bool match_class(int c, int cl)
{
    bool res;
    switch (std::tolower(cl)) {
    case 'a': res = std::isalpha(c); break;
    case 'c': res = std::iscntrl(c); break;
    case 'd': res = std::isdigit(c); break;
    case 'g': res = std::isgraph(c); break;
    case 'l': res = std::islower(c); break;
    case 'p': res = std::ispunct(c); break;
    case 's': res = std::isspace(c); break;
    case 'u': res = std::isupper(c); break;
    case 'w': res = std::isalnum(c); break;
    case 'x': res = std::isxdigit(c); break;
    default: return cl == c;
    }
    return std::isupper(cl) ? !res : res;
}

// p points at '[' and ec at the class's closing ']'.
bool match_bracket_class(int c, const char* p, const char* ec)
{
    bool sig = true;
    if (*(p + 1) == '^') {
        sig = false;
        p++;
    }
    while (++p < ec) {
        if (*p == kEsc) {
            p++;
            if (match_class(c, uchar(*p)))
                return sig;
        } else if (*(p + 1) == '-' && p + 2 < ec) {
            p += 2;
            if (uchar(*(p - 2)) <= c && c <= uchar(*p))
                return sig;
        } else if (uchar(*p) == c) {
            return sig;
        }
    }
    return !sig;
}

bool single_match(MatchState* ms, const char* s, const char* p, const char* ep)
{
    if (s >= ms->src_end)
        return false;
    const int c = uchar(*s);
    switch (*p) {
    case '.': return true;
    case kEsc: return match_class(c, uchar(*(p + 1)));
    case '[': return match_bracket_class(c, p, ep - 1);
    default: return uchar(*p) == c;
    }
}

const char* match_balance(MatchState* ms, const char* s, const char* p)
{
    if (p >= ms->p_end - 1)
        luaL_error(ms->L, "malformed pattern (missing arguments to '%%b')");
    if (s >= ms->src_end || *s != *p)
        return nullptr;
    const char b = *p;
    const char e = *(p + 1);
    int cont = 1;
    while (++s < ms->src_end) {
        step(ms);
        if (*s == e) {
            if (--cont == 0)
                return s + 1;
        } else if (*s == b) {
            cont++;
        }
    }
    return nullptr;
}

const char* max_expand(MatchState* ms, const char* s, const char* p, const char* ep)
{
    std::ptrdiff_t i = 0;
    while (single_match(ms, s + i, p, ep)) {
        step(ms);
        i++;
    }
    // The most repetitions first, one fewer at each failure.
    while (i >= 0) {
        if (const char* res = match(ms, s + i, ep + 1))
            return res;
        i--;
    }
    return nullptr;
}

const char* min_expand(MatchState* ms, const char* s, const char* p, const char* ep)
{
    for (;;) {
        if (const char* res = match(ms, s, ep + 1))
            return res;
        if (!single_match(ms, s, p, ep))
            return nullptr;
        s++;
    }
}

const char* start_capture(MatchState* ms, const char* s, const char* p, std::ptrdiff_t what)
{
    const int level = ms->level;
    if (level >= kMaxCaptures)
        luaL_error(ms->L, "too many captures");
    ms->capture[level].init = s;
    ms->capture[level].len = what;
    ms->level = level + 1;
    const char* res = match(ms, s, p);
    if (!res)
        ms->level--;
    return res;
}

const char* end_capture(MatchState* ms, const char* s, const char* p)
{
    const int l = capture_to_close(ms);
    ms->capture[l].len = s - ms->capture[l].init;
    const char* res = match(ms, s, p);
    if (!res)
        ms->capture[l].len = kCapUnfinished;
    return res;
}

const char* match_capture(MatchState* ms, const char* s, int l)
{
    l = check_capture(ms, l);
    const auto len = static_cast<size_t>(ms->capture[l].len);
    if (static_cast<size_t>(ms->src_end - s) >= len && std::memcmp(ms->capture[l].init, s, len) == 0)
        return s + len;
    return nullptr;
}

const char* match(MatchState* ms, const char* s, const char* p)
{
    if (ms->matchdepth-- == 0)
        luaL_error(ms->L, "pattern too complex");
    for (;;) { // each `continue` is a tail call: match(ms, s, p)
        step(ms);
        if (p == ms->p_end)
            break;
        switch (*p) {
        case '(':
            if (*(p + 1) == ')')
                s = start_capture(ms, s, p + 2, kCapPosition);
            else
                s = start_capture(ms, s, p + 1, kCapUnfinished);
            break;
        case ')': s = end_capture(ms, s, p + 1); break;
        case '$':
            if (p + 1 != ms->p_end)
                goto plain_item;
            s = s == ms->src_end ? s : nullptr;
            break;
        case kEsc:
            switch (*(p + 1)) {
            case 'b':
                s = match_balance(ms, s, p + 2);
                if (s) {
                    p += 4;
                    continue;
                }
                break;
            case 'f': {
                p += 2;
                if (*p != '[')
                    luaL_error(ms->L, "missing '[' after '%%f' in pattern");
                const char* ep = class_end(ms, p);
                const char previous = s == ms->src_init ? '\0' : *(s - 1);
                // At the subject's end *s is the string's closing '\0'.
                if (!match_bracket_class(uchar(previous), p, ep - 1) && match_bracket_class(uchar(*s), p, ep - 1)) {
                    p = ep;
                    continue;
                }
                s = nullptr;
                break;
            }
            case '0': case '1': case '2': case '3': case '4':
            case '5': case '6': case '7': case '8': case '9':
                s = match_capture(ms, s, uchar(*(p + 1)));
                if (s) {
                    p += 2;
                    continue;
                }
                break;
            default: goto plain_item;
            }
            break;
        default:
        plain_item: {
            const char* ep = class_end(ms, p); // at the item's optional suffix
            if (!single_match(ms, s, p, ep)) {
                if (*ep == '*' || *ep == '?' || *ep == '-') { // may match nothing
                    p = ep + 1;
                    continue;
                }
                s = nullptr;
                break;
            }
            switch (*ep) {
            case '?': {
                if (const char* res = match(ms, s + 1, ep + 1)) {
                    s = res;
                    break;
                }
                p = ep + 1;
                continue;
            }
            case '+': s = max_expand(ms, s + 1, p, ep); break;
            case '*': s = max_expand(ms, s, p, ep); break;
            case '-': s = min_expand(ms, s, p, ep); break;
            default:
                s++;
                p = ep;
                continue;
            }
            break;
        }
        }
        break;
    }
    ms->matchdepth++;
    return s;
}

// The length of capture i (or kCapPosition, with the position pushed); the whole
// match stands for capture 1 when the pattern has none.
std::ptrdiff_t get_one_capture(MatchState* ms, int i, const char* s, const char* e, const char** cap)
{
    if (i >= ms->level) {
        if (i != 0)
            luaL_error(ms->L, "invalid capture index %%%d", i + 1);
        *cap = s;
        return e - s;
    }
    const std::ptrdiff_t capl = ms->capture[i].len;
    *cap = ms->capture[i].init;
    if (capl == kCapUnfinished)
        luaL_error(ms->L, "unfinished capture");
    else if (capl == kCapPosition)
        lua_pushinteger(ms->L, (ms->capture[i].init - ms->src_init) + 1);
    return capl;
}

void push_one_capture(MatchState* ms, int i, const char* s, const char* e)
{
    const char* cap;
    const std::ptrdiff_t l = get_one_capture(ms, i, s, e, &cap);
    if (l != kCapPosition)
        lua_pushlstring(ms->L, cap, static_cast<size_t>(l));
}

int push_captures(MatchState* ms, const char* s, const char* e)
{
    const int levels = (ms->level == 0 && s) ? 1 : ms->level;
    luaL_checkstack(ms->L, levels, "too many captures");
    for (int i = 0; i < levels; i++)
        push_one_capture(ms, i, s, e);
    return levels;
}

bool no_specials(const char* p, size_t l)
{
    size_t upto = 0;
    do {
        if (std::strpbrk(p + upto, kSpecials))
            return false;
        upto += std::strlen(p + upto) + 1; // there may be more after a '\0'
    } while (upto <= l);
    return true;
}

void prepare(MatchState* ms, lua_State* L, const char* s, size_t ls, const char* p, size_t lp)
{
    ms->L = L;
    ms->src_init = s;
    ms->src_end = s + ls;
    ms->p_end = p + lp;
    ms->steps = kStepsBetweenChecks;
}

void restart(MatchState* ms)
{
    ms->level = 0;
    // A stop may have left a match half way; every match starts at full depth.
    ms->matchdepth = kMaxMatchDepth;
}

size_t relative_position(lua_Integer pos, size_t len)
{
    if (pos > 0)
        return static_cast<size_t>(pos);
    if (pos == 0 || pos < -static_cast<lua_Integer>(len))
        return 1;
    return len + static_cast<size_t>(pos) + 1;
}

int find_or_match(lua_State* L, bool find)
{
    size_t ls, lp;
    const char* s = luaL_checklstring(L, 1, &ls);
    const char* p = luaL_checklstring(L, 2, &lp);
    const size_t init = relative_position(luaL_optinteger(L, 3, 1), ls) - 1;
    if (init > ls) {
        luaL_pushfail(L);
        return 1;
    }
    if (find && (lua_toboolean(L, 4) || no_specials(p, lp))) {
        // memmem is linear however the text repeats itself.
        const void* found = lp == 0 ? s + init : memmem(s + init, ls - init, p, lp);
        if (found) {
            const auto at = static_cast<const char*>(found) - s;
            lua_pushinteger(L, at + 1);
            lua_pushinteger(L, static_cast<lua_Integer>(at + lp));
            return 2;
        }
    } else {
        MatchState ms;
        const char* s1 = s + init;
        const bool anchor = *p == '^';
        if (anchor) {
            p++;
            lp--;
        }
        prepare(&ms, L, s, ls, p, lp);
        do {
            restart(&ms);
            if (const char* res = match(&ms, s1, p)) {
                if (find) {
                    lua_pushinteger(L, (s1 - s) + 1);
                    lua_pushinteger(L, res - s);
                    return push_captures(&ms, nullptr, nullptr) + 2;
                }
                return push_captures(&ms, s1, res);
            }
        } while (s1++ < ms.src_end && !anchor);
    }
    luaL_pushfail(L);
    return 1;
}

int str_find(lua_State* L)
{
    return find_or_match(L, true);
}

int str_match(lua_State* L)
{
    return find_or_match(L, false);
}

struct GMatchState {
    const char* src;
    const char* p;
    const char* lastmatch;
    MatchState ms;
};

int gmatch_step(lua_State* L)
{
    auto* gm = static_cast<GMatchState*>(lua_touserdata(L, lua_upvalueindex(3)));
    gm->ms.L = L;
    for (const char* src = gm->src; src <= gm->ms.src_end; src++) {
        restart(&gm->ms);
        const char* e = match(&gm->ms, src, gm->p);
        if (e && e != gm->lastmatch) {
            gm->src = gm->lastmatch = e;
            return push_captures(&gm->ms, src, e);
        }
    }
    return 0;
}

int str_gmatch(lua_State* L)
{
    size_t ls, lp;
    const char* s = luaL_checklstring(L, 1, &ls);
    const char* p = luaL_checklstring(L, 2, &lp);
    size_t init = relative_position(luaL_optinteger(L, 3, 1), ls) - 1;
    lua_settop(L, 2); // the closure keeps both strings alive
    auto* gm = static_cast<GMatchState*>(lua_newuserdatauv(L, sizeof(GMatchState), 0));
    if (init > ls)
        init = ls + 1;
    prepare(&gm->ms, L, s, ls, p, lp);
    gm->src = s + init;
    gm->p = p;
    gm->lastmatch = nullptr;
    lua_pushcclosure(L, gmatch_step, 3);
    return 1;
}

void add_replacement_text(MatchState* ms, luaL_Buffer* b, const char* s, const char* e)
{
    lua_State* L = ms->L;
    size_t l;
    const char* news = lua_tolstring(L, 3, &l);
    const char* p;
    while ((p = static_cast<const char*>(std::memchr(news, kEsc, l))) != nullptr) {
        luaL_addlstring(b, news, static_cast<size_t>(p - news));
        p++;
        if (*p == kEsc) {
            luaL_addchar(b, *p);
        } else if (*p == '0') {
            luaL_addlstring(b, s, static_cast<size_t>(e - s));
        } else if (std::isdigit(uchar(*p))) {
            const char* cap;
            const std::ptrdiff_t resl = get_one_capture(ms, *p - '1', s, e, &cap);
            if (resl == kCapPosition)
                luaL_addvalue(b);
            else
                luaL_addlstring(b, cap, static_cast<size_t>(resl));
        } else {
            luaL_error(L, "invalid use of '%c' in replacement string", kEsc);
        }
        l -= static_cast<size_t>(p + 1 - news);
        news = p + 1;
    }
    luaL_addlstring(b, news, l);
}

// Adds the replacement of one match; false when the match is kept as it was.
bool add_value(MatchState* ms, luaL_Buffer* b, const char* s, const char* e, int tr)
{
    lua_State* L = ms->L;
    switch (tr) {
    case LUA_TFUNCTION: {
        lua_pushvalue(L, 3);
        const int n = push_captures(ms, s, e);
        lua_call(L, n, 1);
        break;
    }
    case LUA_TTABLE:
        push_one_capture(ms, 0, s, e);
        lua_gettable(L, 3);
        break;
    default: // a string or a number
        add_replacement_text(ms, b, s, e);
        return true;
    }
    if (!lua_toboolean(L, -1)) {
        lua_pop(L, 1);
        luaL_addlstring(b, s, static_cast<size_t>(e - s));
        return false;
    }
    if (!lua_isstring(L, -1))
        luaL_error(L, "invalid replacement value (a %s)", luaL_typename(L, -1));
    luaL_addvalue(b);
    return true;
}

int str_gsub(lua_State* L)
{
    size_t srcl, lp;
    const char* src = luaL_checklstring(L, 1, &srcl);
    const char* p = luaL_checklstring(L, 2, &lp);
    const char* lastmatch = nullptr;
    const int tr = lua_type(L, 3);
    const lua_Integer max_s = luaL_optinteger(L, 4, static_cast<lua_Integer>(srcl) + 1);
    const bool anchor = *p == '^';
    lua_Integer n = 0;
    bool changed = false;
    MatchState ms;
    luaL_Buffer b;
    luaL_argexpected(L, tr == LUA_TNUMBER || tr == LUA_TSTRING || tr == LUA_TFUNCTION || tr == LUA_TTABLE, 3,
                     "string/function/table");
    luaL_buffinit(L, &b);
    if (anchor) {
        p++;
        lp--;
    }
    prepare(&ms, L, src, srcl, p, lp);
    while (n < max_s) {
        restart(&ms);
        const char* e = match(&ms, src, p);
        if (e && e != lastmatch) {
            n++;
            changed = add_value(&ms, &b, src, e, tr) || changed;
            src = lastmatch = e;
        } else if (src < ms.src_end) {
            luaL_addchar(&b, *src++);
        } else {
            break;
        }
        if (anchor)
            break;
    }
    if (!changed) {
        lua_pushvalue(L, 1);
    } else {
        luaL_addlstring(&b, src, static_cast<size_t>(ms.src_end - src));
        luaL_pushresult(&b);
    }
    lua_pushinteger(L, n);
    return 2;
}

} // namespace

void install(lua_State* L, int index)
{
    index = lua_absindex(L, index);
    const luaL_Reg functions[] = {
        {"find", str_find}, {"match", str_match}, {"gmatch", str_gmatch}, {"gsub", str_gsub}, {nullptr, nullptr},
    };
    for (const luaL_Reg* f = functions; f->name; ++f) {
        lua_pushcfunction(L, f->func);
        lua_setfield(L, index, f->name);
    }
}

} // namespace lua_patterns
