#pragma once
// Running small Lua scripts against an application context in tests.
#include "app/app_context.h"
#include "script/script_engine.h"
#include "script/script_hooks.h"

#include <QEventLoop>
#include <QFile>
#include <QString>
#include <QStringList>
#include <gtest/gtest.h>
#include <optional>

// Runs the event loop until the started run has ended; how it ended.
inline ScriptRunEnd await_run(ScriptEngine& engine, quint64 run)
{
    std::optional<ScriptRunEnd> end;
    QEventLoop loop;
    when_run_ends(engine, run, &loop, [&](const ScriptRunEnd& e) {
        end = e;
        loop.quit();
    });
    if (!end)
        loop.exec();
    return *end;
}

// Loads the source as the engine's script and runs its main body once, as a started
// script, from the event loop; a failure is thrown as ScriptError.
inline void run_script(AppContext& ctx, const QByteArray& source, const QString& name = QStringLiteral("test.lua"))
{
    ScriptEngine& engine = script_engine(ctx);
    engine.load_from_buffer(source, name);
    const ScriptRunEnd end = await_run(engine, engine.start_main());
    if (end.kind == ScriptRunEnd::Kind::Failed)
        throw ScriptError(end.error.toStdString());
}

// The error text a script run ends with; empty when it ran to its end.
inline QString script_error(AppContext& ctx, const QByteArray& source)
{
    try {
        run_script(ctx, source);
    } catch (const ScriptError& e) {
        return QString::fromUtf8(e.what());
    }
    return QString();
}

// What a Lua expression gives, as Lua's tostring writes it ("3", "3.0", "true", "nil").
inline QString lua_value(AppContext& ctx, const QByteArray& expression)
{
    const QString error = script_error(ctx, "Global9 = tostring(" + expression + ")");
    if (!error.isEmpty())
        return QStringLiteral("error: ") + error;
    const auto* text = std::get_if<QByteArray>(&ctx.script.globals[9]);
    return text ? QString::fromUtf8(*text) : QStringLiteral("(not a string)");
}

inline void set_lines(AppContext& ctx, const QStringList& lines)
{
    ctx.document.clear();
    for (const QString& l : lines)
        ctx.document.append_line(l);
}

inline QStringList document_lines(const AppContext& ctx)
{
    QStringList out;
    for (int n = 1; n <= ctx.document.line_count(); ++n)
        out << ctx.document.line_text(n);
    return out;
}

inline void write_file(const QString& path, const QByteArray& content)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(content);
}

inline QByteArray read_file(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(missing)");
}
