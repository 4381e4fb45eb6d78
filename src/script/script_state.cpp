#include "script/script_state.h"

#include "script/script_engine.h"
#include "script/shell_open.h"

#include <QFile>

ScriptState::ScriptState() : shell_open(open_with_host) {}

ScriptState::~ScriptState()
{
    // The engine goes first: finalisers of script objects that run while it closes
    // must not find the rest of this state gone.
    engine.reset();
}
