#pragma once
#include <atomic>
#include <cstddef>
#include <string>

struct lua_State;

// The matcher behind string.find, match, gmatch and gsub (lua_patterns.h): Lua 5.4's
// pattern rules, run either inside a script, where it looks for a stop and for the end
// of the script's slice, or on a worker thread with no Lua state at all.
namespace lua_patterns {

constexpr int kMaxCaptures = 32; // as Lua's LUA_MAXCAPTURES
constexpr std::ptrdiff_t kCapUnfinished = -1;
constexpr std::ptrdiff_t kCapPosition = -2;

struct MatchState {
    const char* src_init;
    const char* src_end;
    const char* p_end;
    lua_State* L; // null on a worker
    int matchdepth;
    int level;
    int steps; // until the next look for a stop
    const std::atomic<bool>* stop; // a worker's stop
    bool may_step_aside; // in a script: the match may be handed to a worker
    struct {
        const char* init;
        std::ptrdiff_t len;
    } capture[kMaxCaptures];
};

// Thrown from inside the match: the script's slice is used up (only where it may step
// aside), a worker's match was stopped, a worker's match found an error in the pattern.
struct SliceOver {};
struct MatchStopped {};
struct PatternFailure {
    std::string text;
};

void prepare(MatchState* ms, lua_State* L, const char* s, size_t ls, const char* p, size_t lp);
// Before each match: no captures, full depth.
void restart(MatchState* ms);
// True when the pattern has no magic characters, so a plain search finds it.
bool no_specials(const char* p, size_t l);
// The end of the match of pattern p at s, or null.
const char* match(MatchState* ms, const char* s, const char* p);
// A pattern error: raised in the script (with L), thrown as PatternFailure on a worker.
// The format takes at most one int.
[[noreturn]] void fail(MatchState* ms, const char* format, int value = 0);

} // namespace lua_patterns
