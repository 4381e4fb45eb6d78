#include "script/lua_patterns.h"

#include "script/lua_pattern_matcher.h"
#include "script/script_engine.h"

#include <QObject>
#include <QTimer>
#include <cctype>
#include <cstddef>
#include <cstring>
#include <lua.hpp>
#include <memory>
#include <new>
#include <string>
#include <system_error>
#include <thread>

// The pattern functions. A match that uses up the script's slice where the script may
// step aside is handed to a worker thread, on copies of the subject and the pattern,
// and the script steps aside until the worker is done; Reset stops the worker. Where
// the script cannot step aside the match runs on in the script (see look_for_stop).
// A C function that yields leaves by Lua's error jump: no C++ object with a destructor
// may live in its frame then, and none may when an error is raised.
namespace lua_patterns {

namespace {

constexpr char kEsc = '%';
// How often the script looks whether its worker is done.
constexpr int kWorkerLookMs = 2;

unsigned char uchar(char c)
{
    return static_cast<unsigned char>(c);
}

enum class JobKind { Find, Match, GMatch, GSub };

// A match handed to a worker: its own copies of what it reads, and what it found as
// offsets into the subject.
struct MatchJob {
    JobKind kind = JobKind::Find;
    std::string subject;
    std::string pattern; // without a leading '^'
    std::string replacement; // gsub
    std::size_t start = 0;          // where the search goes on
    std::ptrdiff_t lastmatch = -1;  // gmatch: an empty match here does not count
    bool anchor = false;
    lua_Integer max_n = 0; // gsub
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};

    bool found = false;
    std::ptrdiff_t match_start = 0;
    std::ptrdiff_t match_end = 0;
    int level = 0;
    struct {
        std::ptrdiff_t init;
        std::ptrdiff_t len;
    } captures[kMaxCaptures];
    std::string text; // gsub's result
    lua_Integer n = 0;
    bool changed = false;
    std::string error;

    void run();
    void search(MatchState& ms);
    void substitute(MatchState& ms);
    void add_replacement(MatchState& ms, const char* s, const char* e);
};

void MatchJob::run()
{
    MatchState ms;
    prepare(&ms, nullptr, subject.data(), subject.size(), pattern.data(), pattern.size());
    ms.stop = &stop;
    try {
        if (kind == JobKind::GSub)
            substitute(ms);
        else
            search(ms);
    } catch (const PatternFailure& failure) {
        error = failure.text;
    } catch (const MatchStopped&) {
    }
    done.store(true, std::memory_order_release);
}

void MatchJob::search(MatchState& ms)
{
    const char* s = ms.src_init;
    const char* p = pattern.data();
    const char* last = lastmatch >= 0 ? s + lastmatch : nullptr;
    for (const char* s1 = s + start; s1 <= ms.src_end; ++s1) {
        restart(&ms);
        const char* e = match(&ms, s1, p);
        if (e && e != last) {
            found = true;
            match_start = s1 - s;
            match_end = e - s;
            level = ms.level;
            for (int i = 0; i < ms.level; ++i)
                captures[i] = {ms.capture[i].init - s, ms.capture[i].len};
            return;
        }
        if (anchor)
            return;
    }
}

void MatchJob::substitute(MatchState& ms)
{
    const char* src = ms.src_init;
    const char* p = pattern.data();
    const char* last = nullptr;
    while (n < max_n) {
        restart(&ms);
        const char* e = match(&ms, src, p);
        if (e && e != last) {
            n++;
            add_replacement(ms, src, e);
            changed = true;
            src = last = e;
        } else if (src < ms.src_end) {
            text += *src++;
        } else {
            break;
        }
        if (anchor)
            break;
    }
    if (changed)
        text.append(src, static_cast<size_t>(ms.src_end - src));
}

void MatchJob::add_replacement(MatchState& ms, const char* s, const char* e)
{
    // The string's closing '\0' stands after its last character, as in Lua.
    for (std::size_t i = 0; i < replacement.size(); ++i) {
        if (replacement[i] != kEsc) {
            text += replacement[i];
            continue;
        }
        const char c = replacement.c_str()[++i];
        if (c == kEsc) {
            text += kEsc;
        } else if (c == '0') {
            text.append(s, static_cast<size_t>(e - s));
        } else if (std::isdigit(uchar(c))) {
            const int l = c - '1';
            if (l >= ms.level) {
                if (l != 0)
                    fail(&ms, "invalid capture index %%%d", l + 1);
                text.append(s, static_cast<size_t>(e - s));
            } else if (ms.capture[l].len == kCapUnfinished) {
                fail(&ms, "unfinished capture");
            } else if (ms.capture[l].len == kCapPosition) {
                text += std::to_string(ms.capture[l].init - ms.src_init + 1);
            } else {
                text.append(ms.capture[l].init, static_cast<size_t>(ms.capture[l].len));
            }
        } else {
            fail(&ms, "invalid use of '%c' in replacement string", kEsc);
        }
    }
}

using JobHolder = std::shared_ptr<MatchJob>;
const char* const kJobMetatable = "velmora.match_job";

int drop_job(lua_State* L)
{
    static_cast<JobHolder*>(lua_touserdata(L, 1))->~JobHolder();
    return 0;
}

// A new job, held by a userdata pushed on L's stack, which keeps it while the script
// waits for the worker.
MatchJob& push_job(lua_State* L)
{
    if (luaL_newmetatable(L, kJobMetatable)) {
        lua_pushcfunction(L, drop_job);
        lua_setfield(L, -2, "__gc");
    }
    void* block = lua_newuserdatauv(L, sizeof(JobHolder), 0);
    auto* holder = new (block) JobHolder(std::make_shared<MatchJob>());
    lua_rotate(L, -2, 1);
    lua_setmetatable(L, -2);
    return **holder;
}

MatchJob& job_on_top(lua_State* L)
{
    return **static_cast<JobHolder*>(lua_touserdata(L, -1));
}

// Starts the worker and has the engine resume the script once it is done. A stop of
// the script (Reset, the engine closing) stops the worker.
void launch(ScriptEngine& engine, const JobHolder& job)
{
    QObject* watch = engine.pause_until([job] { return job->done.load(std::memory_order_acquire); });
    QObject::connect(watch, &QObject::destroyed, [job] { job->stop.store(true, std::memory_order_relaxed); });
    auto* look = new QTimer(watch);
    QObject::connect(look, &QTimer::timeout, watch, [&engine] { engine.look_again(); });
    look->start(kWorkerLookMs);
    try {
        std::thread([job] { job->run(); }).detach();
    } catch (const std::system_error&) {
        job->run(); // no thread to be had: the match ends here
    }
}

int finish_job(lua_State* L, int status, lua_KContext context);

// Hands the job on top of L's stack to a worker and steps aside; finish_job goes on.
int step_aside(lua_State* L)
{
    ScriptEngine& engine = ScriptEngine::of(L);
    launch(engine, *static_cast<JobHolder*>(lua_touserdata(L, -1)));
    return lua_yieldk(L, 0, 0, finish_job);
}

// A match found inside a script that may step aside: may it hand the rest over?
bool script_may_step_aside(lua_State* L)
{
    return ScriptEngine::of(L).can_step_aside(L);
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
        ms.may_step_aside = script_may_step_aside(L);
        bool handed_over = false;
        try {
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
        } catch (const SliceOver&) {
            handed_over = true;
        }
        if (handed_over) {
            MatchJob& job = push_job(L);
            job.kind = find ? JobKind::Find : JobKind::Match;
            job.subject.assign(s, ls);
            job.pattern.assign(p, lp);
            job.start = static_cast<std::size_t>(s1 - s);
            job.anchor = anchor;
            return step_aside(L);
        }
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
    gm->ms.may_step_aside = script_may_step_aside(L);
    const char* src = gm->src;
    bool handed_over = false;
    try {
        for (; src <= gm->ms.src_end; src++) {
            restart(&gm->ms);
            const char* e = match(&gm->ms, src, gm->p);
            if (e && e != gm->lastmatch) {
                gm->src = gm->lastmatch = e;
                return push_captures(&gm->ms, src, e);
            }
        }
    } catch (const SliceOver&) {
        handed_over = true;
    }
    if (!handed_over)
        return 0;
    const char* s = gm->ms.src_init;
    MatchJob& job = push_job(L);
    job.kind = JobKind::GMatch;
    job.subject.assign(s, static_cast<size_t>(gm->ms.src_end - s));
    job.pattern.assign(gm->p, static_cast<size_t>(gm->ms.p_end - gm->p));
    job.start = static_cast<std::size_t>(src - s);
    job.lastmatch = gm->lastmatch ? gm->lastmatch - s : -1;
    return step_aside(L);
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
        ScriptEngine::of(L).start_new_stretch();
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
    const int base = lua_gettop(L);
    luaL_buffinit(L, &b);
    if (anchor) {
        p++;
        lp--;
    }
    prepare(&ms, L, src, srcl, p, lp);
    // A replacement function or table runs script code from inside the loop, which
    // cannot step aside; a replacement text can be made on a worker.
    ms.may_step_aside = (tr == LUA_TSTRING || tr == LUA_TNUMBER) && script_may_step_aside(L);
    bool handed_over = false;
    try {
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
    } catch (const SliceOver&) {
        handed_over = true;
    }
    if (handed_over) {
        // The worker starts over from the beginning; what was made so far goes.
        lua_settop(L, base);
        size_t rl = 0;
        const char* replacement = lua_tolstring(L, 3, &rl);
        MatchJob& job = push_job(L);
        job.kind = JobKind::GSub;
        job.subject.assign(ms.src_init, srcl);
        job.pattern.assign(p, lp);
        job.replacement.assign(replacement, rl);
        job.anchor = anchor;
        job.max_n = max_s;
        return step_aside(L);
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

// The worker is done: the results, as the function that stepped aside would have
// given them.
int finish_job(lua_State* L, int, lua_KContext)
{
    const MatchJob& job = job_on_top(L);
    if (!job.error.empty())
        return luaL_error(L, "%s", job.error.c_str());
    if (job.kind == JobKind::GSub) {
        if (job.changed)
            lua_pushlstring(L, job.text.data(), job.text.size());
        else
            lua_pushvalue(L, 1);
        lua_pushinteger(L, job.n);
        return 2;
    }
    GMatchState* gm = nullptr;
    MatchState ms;
    if (job.kind == JobKind::GMatch) {
        gm = static_cast<GMatchState*>(lua_touserdata(L, lua_upvalueindex(3)));
        ms = gm->ms;
    } else {
        size_t ls = 0;
        const char* s = lua_tolstring(L, 1, &ls);
        prepare(&ms, L, s, ls, s, 0);
    }
    ms.L = L;
    if (!job.found) {
        if (gm) {
            gm->src = ms.src_end + 1;
            return 0;
        }
        luaL_pushfail(L);
        return 1;
    }
    // The subject on the stack is the string the worker copied: the offsets hold.
    const char* s = ms.src_init;
    ms.level = job.level;
    for (int i = 0; i < job.level; ++i) {
        ms.capture[i].init = s + job.captures[i].init;
        ms.capture[i].len = job.captures[i].len;
    }
    const char* start = s + job.match_start;
    const char* end = s + job.match_end;
    switch (job.kind) {
    case JobKind::Find:
        lua_pushinteger(L, job.match_start + 1);
        lua_pushinteger(L, job.match_end);
        return push_captures(&ms, nullptr, nullptr) + 2;
    case JobKind::GMatch:
        gm->src = gm->lastmatch = end;
        gm->ms.level = 0;
        return push_captures(&ms, start, end);
    default: return push_captures(&ms, start, end);
    }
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
