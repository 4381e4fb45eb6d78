#include "script/script_state.h"

#include "script/script_engine.h"
#include "script/shell_open.h"

#include <QFile>

ScriptState::ScriptState() : shell_open(open_with_host) {}

ScriptState::~ScriptState() = default;
