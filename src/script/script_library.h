#pragma once
#include "script/script_value.h"

#include <QString>

struct lua_State;
struct ScriptContext;

// ScriptDesignOps, the application's function library for scripts: 90 functions and
// 12 properties, every one a global of each script. The wrappers read the declared
// parameters, call the operation and hand its result back; they check nothing else.
namespace script_library {

// What the script receives: nothing (a procedure), nil (a result with no value), or
// a value of the given kind.
enum class Result { none, nil, integer, number, boolean, text };

class Call;
using Handler = ScriptResult (*)(Call&);

struct Function {
    const char* name;
    const char* params; // as declared: "Address: string; Value: Double"
    Result result;
    Handler handler;
    int optional = 0; // trailing arguments that may be left out beyond the declared ones
};

// The functions in registration order.
struct FunctionTable {
    const Function* begin;
    const Function* end;
};
FunctionTable functions();

// One call of a library function: its arguments, converted as declared.
class Call {
public:
    Call(lua_State* L, ScriptContext& ctx, const Function& fn) : ctx(ctx), L_(L), fn_(fn) {}

    ScriptContext& ctx;
    // Arguments by 0-based position.
    QString text(int position) const;
    double number(int position) const;
    int integer(int position) const;
    int count() const;

private:
    lua_State* L_;
    const Function& fn_;
};

// The number of parameters a declaration text lists.
int parameter_count(const char* params);

// Puts the functions and the ScriptDesignOps table into the globals of a fresh state
// and keeps the property metatable. Raises Lua errors: call it protected.
void install(lua_State* L);
// Pushes a new global table for one loaded script: a copy of the shared globals with
// the properties attached. Raises Lua errors: call it protected.
void push_environment(lua_State* L);

} // namespace script_library
