#include "script/lua_pattern_matcher.h"

#include "script/script_engine.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <lua.hpp>

// The matcher follows Lua 5.4's pattern rules and error texts exactly, so scripts see
// no difference but the stop. Its frames hold no C++ objects with destructors: a
// pattern error or a stop leaves them by Lua's error jump, or by an exception on a
// worker and when the match is handed to one.
namespace lua_patterns {

namespace {

constexpr int kMaxMatchDepth = 200; // nested items before "pattern too complex"
constexpr int kStepsBetweenChecks = 1 << 15;
constexpr char kEsc = '%';

unsigned char uchar(char c)
{
    return static_cast<unsigned char>(c);
}

// Every few ten thousand steps: on a worker, a stop ends the match; in a script that may
// step aside, a used-up slice hands the match to a worker; elsewhere a match that runs
// past the engine's stretch limit ends the script, and a stop under way ends the match.
void look_for_stop(MatchState* ms)
{
    ms->steps = kStepsBetweenChecks;
    if (!ms->L) {
        if (ms->stop && ms->stop->load(std::memory_order_relaxed))
            throw MatchStopped{};
        return;
    }
    ScriptEngine& engine = ScriptEngine::of(ms->L);
    if (ms->may_step_aside && engine.slice_over(ms->L))
        throw SliceOver{};
    engine.check_stretch(ms->L);
    if (engine.halt_pending())
        engine.raise_halt(ms->L);
}

inline void step(MatchState* ms)
{
    if (--ms->steps <= 0)
        look_for_stop(ms);
}

int check_capture(MatchState* ms, int l)
{
    l -= '1';
    if (l < 0 || l >= ms->level || ms->capture[l].len == kCapUnfinished)
        fail(ms, "invalid capture index %%%d", l + 1);
    return l;
}

int capture_to_close(MatchState* ms)
{
    for (int level = ms->level - 1; level >= 0; --level)
        if (ms->capture[level].len == kCapUnfinished)
            return level;
    fail(ms, "invalid pattern capture");
}

const char* class_end(MatchState* ms, const char* p)
{
    switch (*p++) {
    case kEsc:
        if (p == ms->p_end)
            fail(ms, "malformed pattern (ends with '%%')");
        return p + 1;
    case '[':
        if (*p == '^')
            p++;
        do { // look for the closing ']'
            if (p == ms->p_end)
                fail(ms, "malformed pattern (missing ']')");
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
        fail(ms, "malformed pattern (missing arguments to '%%b')");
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
        fail(ms, "too many captures");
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

} // namespace

const char* match(MatchState* ms, const char* s, const char* p)
{
    if (ms->matchdepth-- == 0)
        fail(ms, "pattern too complex");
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
                    fail(ms, "missing '[' after '%%f' in pattern");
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

void fail(MatchState* ms, const char* format, int value)
{
    char text[128];
    std::snprintf(text, sizeof text, format, value);
    if (ms->L)
        luaL_error(ms->L, "%s", text);
    throw PatternFailure{text};
}

void prepare(MatchState* ms, lua_State* L, const char* s, size_t ls, const char* p, size_t lp)
{
    ms->L = L;
    ms->src_init = s;
    ms->src_end = s + ls;
    ms->p_end = p + lp;
    ms->steps = kStepsBetweenChecks;
    ms->stop = nullptr;
    ms->may_step_aside = false;
}

bool no_specials(const char* p, size_t l)
{
    static constexpr const char* kSpecials = "^$*+?.([%-";
    size_t upto = 0;
    do {
        if (std::strpbrk(p + upto, kSpecials))
            return false;
        upto += std::strlen(p + upto) + 1; // there may be more after a '\0'
    } while (upto <= l);
    return true;
}

void restart(MatchState* ms)
{
    ms->level = 0;
    // A stop may have left a match half way; every match starts at full depth.
    ms->matchdepth = kMaxMatchDepth;
}

} // namespace lua_patterns
