/*
 * Exercises the Lua functions that read and change the editor's document: line access, inserts and
 * deletes, caret moves, selections, and loading files into the editor. Each test sets the
 * document's lines directly and then runs script text through run_script, lua_value or
 * script_error. It then checks the document, the caret, the selection or the host fields. The
 * caret and the selection are set through ctx().document before a script runs, so the expectations
 * show how script edits move them.
 */
#include "script/script_test_helpers.h"
#include "support/test_context.h"

namespace {

// Each test builds a fresh TestApp; value runs one Lua expression and returns its result as text.
struct ScriptEditorTest : ::testing::Test {
    TestApp app;
    AppContext& ctx() { return *app.ctx; }
    QString value(const QByteArray& expression) { return lua_value(ctx(), expression); }
};

TEST_F(ScriptEditorTest, LinesOutsideTheEditorEndTheRunWithAListIndexError)
{
    set_lines(ctx(), {"A", "B", "C"});
    EXPECT_EQ(value("GetLine(1)"), QStringLiteral("A"));
    // With three lines, 0 and 4 lie outside 1..3. SelectLines(4, 3) fails because its start is
    // past the last line.
    const char* const calls[] = {"GetLine(0)", "GetLine(4)", "SetLine(4, 'x')", "DeleteLine(0)", "SelectLines(1, 4)",
                                 "SelectLines(4, 3)"};
    for (const char* call : calls)
        EXPECT_TRUE(script_error(ctx(), call).contains(QLatin1String(": List index out of bounds")))
            << call << " gave " << script_error(ctx(), call).toStdString();
    // None of the failed calls changed the text.
    EXPECT_EQ(document_lines(ctx()), (QStringList{"A", "B", "C"}));
    set_lines(ctx(), {});
    // An empty editor has no current line: reading it gives an empty text, while writing it ends
    // the run.
    EXPECT_EQ(value("CurrentLine()"), QString());
    EXPECT_TRUE(script_error(ctx(), "SetCurrentLine('x')").contains(QLatin1String("SetCurrentLine: List index out of bounds")));
}

TEST_F(ScriptEditorTest, EditingLines)
{
    set_lines(ctx(), {"A", "B", "C"});
    ctx().document.set_caret(2);
    run_script(ctx(), "InsertLine('new')");
    EXPECT_EQ(document_lines(ctx()), (QStringList{"A", "new", "B", "C"}));
    EXPECT_EQ(value("CurrentLine() .. CurrentLineNum()"), QStringLiteral("B3"));
    run_script(ctx(), "SetCurrentLine('b') SetLine(1, 'a') DeleteLine(4) AddLine('end')");
    EXPECT_EQ(document_lines(ctx()), (QStringList{"a", "new", "b", "end"}));
    EXPECT_EQ(value("LineCount()"), QStringLiteral("4"));
    set_lines(ctx(), {});
    // In an empty editor the caret stays on the line it got.
    run_script(ctx(), "InsertLine('first') InsertLine('second')");
    EXPECT_EQ(document_lines(ctx()), (QStringList{"second", "first"}));
}

TEST_F(ScriptEditorTest, GotoLineClampsToTheEditorsLines)
{
    QStringList ten;
    for (int i = 1; i <= 10; ++i)
        ten << QString::number(i);
    set_lines(ctx(), ten);
    for (const auto& [index, line] : {std::pair{"99", 10}, {"0", 1}, {"-5", 1}, {"4", 4}}) {
        ctx().document.select_lines(2, 3);
        run_script(ctx(), QByteArray("GotoLine(") + index + ")");
        EXPECT_EQ(ctx().document.caret_line(), line) << index;
        EXPECT_EQ(ctx().document.caret_column(), 0);
        EXPECT_FALSE(ctx().document.has_selection());
    }
    set_lines(ctx(), {});
    run_script(ctx(), "GotoLine(3)");
    EXPECT_EQ(ctx().document.caret_line(), 1);
}

TEST_F(ScriptEditorTest, Selections)
{
    set_lines(ctx(), {"A", "B", "C", "D"});
    ctx().document.set_caret(3);
    // With no selection, start and end both give the caret's line.
    EXPECT_EQ(value("SelectStart() .. ',' .. SelectEnd()"), QStringLiteral("3,3"));
    run_script(ctx(), "SelectLines(2, 3)");
    EXPECT_EQ(value("SelectStart() .. ',' .. SelectEnd()"), QStringLiteral("2,3"));
    // The selected lines are what the editor forms of the word operations change.
    run_script(ctx(), "Front('N')");
    EXPECT_EQ(document_lines(ctx()), (QStringList{"A", "NB", "NC", "D"}));
    run_script(ctx(), "SelectAll()");
    EXPECT_EQ(value("SelectStart() .. ',' .. SelectEnd()"), QStringLiteral("1,4"));
}

// The word operations work on the selection's lines; line inserts and deletes move the
// selection with its text, so they change exactly the lines that were selected.
TEST_F(ScriptEditorTest, EditsAfterInsertsAndDeletesChangeTheSelectedText)
{
    struct Case {
        const char* script;
        QStringList lines;
    };
    const Case cases[] = {
        {"SelectAll() DeleteLine(4) Rear(';')", {"A;", "B;", "C;"}},
        {"SelectLines(2, 3) DeleteLine(1) Rear(';')", {"B;", "C;", "D"}},
        {"GotoLine(2) SelectLines(2, 3) InsertLine('new') Front('N')", {"A", "new", "NB", "NC", "D"}},
        {"GotoLine(3) SelectLines(2, 3) InsertLine('new') Front('N')", {"A", "NB", "Nnew", "NC", "D"}},
        {"SelectLines(2, 3) DeleteLine(2) DeleteLine(2) SelectAll() Rear(';')", {"A;", "D;"}},
    };
    for (const Case& c : cases) {
        set_lines(ctx(), {"A", "B", "C", "D"});
        EXPECT_EQ(script_error(ctx(), c.script), QString()) << c.script;
        EXPECT_EQ(document_lines(ctx()), c.lines) << c.script;
    }
}

TEST_F(ScriptEditorTest, FilesIntoTheEditor)
{
    const QString program = app.data_path(QStringLiteral("P1.nc"));
    // Lines end in CR LF, and the last one holds a byte that is not UTF-8; it is read through the
    // code page and comes back as one character.
    write_file(program, "%\r\nG01 X1\r\n\xB0\r\n");
    const QString utf8 = app.data_path(QStringLiteral("u.nc"));
    // A leading byte-order mark makes the file read as UTF-8, and the mark does not reach the
    // line.
    write_file(utf8, "\xEF\xBB\xBF\xC3\x98" "10\n");
    set_lines(ctx(), {"old"});
    ctx().document.set_modified(true);
    // LoadFile replaces the modified text and names the document after the file; AddFile appends
    // and leaves the name as it was.
    run_script(ctx(), "LoadFile('" + program.toUtf8() + "') AddFile('" + utf8.toUtf8() + "')");
    EXPECT_EQ(document_lines(ctx()), (QStringList{"%", "G01 X1", QString::fromUtf8("\xC2\xB0"),
                                                  QString::fromUtf8("\xC3\x98" "10")}));
    EXPECT_EQ(ctx().document.file_path(), program);
    EXPECT_EQ(app.host.file_name, program);

    // TriggerAutoSave renames the document and marks it modified, and Note sets the host's status
    // text.
    run_script(ctx(), "ClearEditor() TriggerAutoSave('/nc/next.nc') Note('done')");
    EXPECT_TRUE(ctx().document.empty());
    EXPECT_EQ(ctx().document.file_path(), QStringLiteral("/nc/next.nc"));
    EXPECT_TRUE(ctx().document.modified());
    EXPECT_EQ(app.host.status, QStringLiteral("done"));

    const QString missing = app.data_path(QStringLiteral("missing.nc"));
    for (const char* fn : {"LoadFile", "AddFile"}) {
        const QString error = script_error(ctx(), QByteArray(fn) + "('" + missing.toUtf8() + "')");
        EXPECT_EQ(error, QStringLiteral("test.lua:1: %1: Cannot open file \"%2\". No such file or directory")
                             .arg(QLatin1String(fn), missing));
    }
}

TEST_F(ScriptEditorTest, LoadingADeviceIsRefusedAndTheEditorKeepsItsText)
{
    const QString device = app.data_path(QStringLiteral("device.nc"));
    // The link gives a name with a program extension that points at a device.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), device));
    set_lines(ctx(), {"kept"});
    for (const char* fn : {"LoadFile", "AddFile"}) {
        const QString error = script_error(ctx(), QByteArray(fn) + "('" + device.toUtf8() + "')");
        EXPECT_EQ(error, QStringLiteral("test.lua:1: %1: Cannot open file \"%2\". It is a device, pipe or socket, not a "
                                        "program file.")
                             .arg(QLatin1String(fn), device));
    }
    EXPECT_EQ(document_lines(ctx()), QStringList{"kept"});
}

} // namespace
