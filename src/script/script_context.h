#pragma once
#include "mazatrol/mazatrol_context.h"
#include "script/script_state.h"

// The scripting slice: the script engine, the hooks' flags and the scripts' shared
// state. Being the most derived layer slice, it is torn down first, so finalisers of
// script objects can still reach everything below.
struct ScriptContext : MazatrolContext {
    using MazatrolContext::MazatrolContext;

    ScriptState script;
};
