/*
 * Tests ProgramFiles, which saves editor text through the save panel, loads files, and deletes
 * files through the delete panel. The fixture uses a TestApp whose host queues message-box answers
 * and records messages, status, file name and editability. SetUp lists a progs folder under
 * data_folder with default_ext ".nc", so saves land there. Files with file_type 1 or 2 are handed
 * to listeners through signals instead of the editor. The save and delete panels close each other
 * and other settings panels. FileSizeLimit uses a POSIX file-size limit to make a save fail
 * partway through.
 */
#include "files/program_files.h"

#include "base/message_box.h"
#include "files/file_error.h"
#include "support/test_context.h"

#include <QDir>
#include <QFile>
#include <functional>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

namespace {

TEST(WithDefaultExtension, AddsTheDefaultOnlyToNamesWithoutOne)
{
    struct Case {
        QString name;
        QString ext;
        QString out;
    } const cases[] = {
        {"O1234", ".nc", "O1234.nc"},
        {"PART.TXT", ".nc", "PART.TXT"},
        {"O1234", ".*", "O1234"},
        {"O1234", "", "O1234"},
        {"O1234", "nc", "O1234.nc"},
        {"O1234.", ".nc", "O1234."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(with_default_extension(c.name, c.ext, PathStyle::Posix), c.out) << c.name.toStdString();
    EXPECT_EQ(with_default_extension("O1234", ".nc", PathStyle::Windows), "O1234.nc");
}

// Returns "<missing>" when the file cannot be opened, so a missing file shows up plainly in a
// failed comparison.
QByteArray read_file(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

class ProgramFilesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app.ctx->browser.window_shown = true;
        folder = app.ctx->data_folder + "progs/";
        ASSERT_TRUE(QDir().mkpath(folder));
        app.ctx->panel.default_ext = ".nc";
        // Listing makes this folder current, and saves go into the current folder.
        app.ctx->browser.list_folder(folder);
    }

    void write(const QString& name, const QByteArray& content)
    {
        QFile f(folder + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    // The test takes the listener's place of the Mazatrol code for one of the panels' signals.
    template <typename Signal, typename Listener>
    void listen_instead(Signal signal, Listener listener)
    {
        // Dropping every receiver of the signal leaves the test's listener as the only one. Using
        // files as the context object keeps the connection alive as long as files exists.
        QObject::disconnect(&app.ctx->files, signal, nullptr, nullptr);
        QObject::connect(&app.ctx->files, signal, &app.ctx->files, listener);
    }
    void type_program(const QString& text)
    {
        app.ctx->document.set_text(text);
        // Marking the text modified is what makes load_program ask about unsaved text.
        app.ctx->document.set_modified(true);
    }
    int index_of(const QString& text) const
    {
        const auto& items = app.ctx->browser.items();
        for (size_t i = 0; i < items.size(); ++i)
            if (items[i].text == text)
                return static_cast<int>(i);
        return -1;
    }

    AppContext& ctx() { return *app.ctx; }
    ProgramFiles& files() { return app.ctx->files; }

    TestApp app;
    QString folder;
};

TEST_F(ProgramFilesTest, SaveWritesCrLfLinesWithTheDefaultExtensionAndRelistsTheFolder)
{
    // Four LF-separated lines with no final newline are typed. They are written below with CRLF
    // after every line, including the last.
    type_program("%\nO1234\nG0 X1\n%");
    files().open_save_panel_for_editor();
    ASSERT_TRUE(files().save_panel.visible);
    EXPECT_EQ(files().save_panel.caption, "Save As:");
    EXPECT_EQ(files().save_panel.file_name, "");
    EXPECT_FALSE(app.host.editor_editable);

    files().save_panel.file_name = "O1234";
    // The empty extension of "O1234" is completed to "O1234.nc". The document then becomes
    // unmodified and takes the new path.
    files().confirm_save_panel();

    EXPECT_FALSE(files().save_panel.visible);
    EXPECT_TRUE(app.host.editor_editable);
    EXPECT_EQ(read_file(folder + "O1234.nc"), "%\r\nO1234\r\nG0 X1\r\n%\r\n");
    EXPECT_FALSE(ctx().document.modified());
    EXPECT_EQ(ctx().document.file_path(), folder + "O1234.nc");
    EXPECT_EQ(app.host.status, "File Saved");
    EXPECT_GE(index_of("O1234.nc"), 0);
    EXPECT_EQ(ctx().current_folder, folder); // case kept on this host
    EXPECT_TRUE(app.host.messages.isEmpty());
}

TEST_F(ProgramFilesTest, SaveButtonDoesNothingForAnEmptyEditorOrAMazatrolFormat)
{
    // With no text, no panel opens.
    files().open_save_panel_for_editor();
    EXPECT_FALSE(files().save_panel.visible);

    type_program("G0 X1");
    // For file_type 1 or 2 the panel stays shut, and the pending select_start_request is cleared.
    ctx().transfer.select_start_request = true;
    for (int type : {1, 2}) {
        ctx().copy.file_type = type;
        files().open_save_panel_for_editor();
        EXPECT_FALSE(files().save_panel.visible);
    }
    EXPECT_FALSE(ctx().transfer.select_start_request);
}

TEST_F(ProgramFilesTest, EmptyNameKeepsThePanelOpenWithoutAMessage)
{
    type_program("G0 X1");
    files().open_save_panel_for_editor();
    files().confirm_save_panel();
    EXPECT_TRUE(files().save_panel.visible);
    EXPECT_TRUE(app.host.messages.isEmpty());

    // The loaded file's name fills an emptied field.
    ctx().document.set_file_path_quietly(folder + "O77.nc");
    files().save_panel.file_name.clear();
    // Emptying the field and saving fills it from the loaded file's name, and save_from_panel
    // reports true.
    EXPECT_TRUE(files().save_from_panel());
    EXPECT_EQ(files().save_panel.file_name, "O77.nc");
}

TEST_F(ProgramFilesTest, OverwriteQuestionGuardsAnExistingFile)
{
    write("O1.nc", "OLD\r\n");
    type_program("NEW");
    files().open_save_panel_for_editor();
    files().save_panel.file_name = "O1";

    // Each answer is used by one message box, in order. "No" keeps the old file, the open panel
    // and the modified flag.
    app.host.answers = {AnswerNo};
    files().confirm_save_panel();
    EXPECT_EQ(app.host.messages, QStringList({compose_message("File Exists. Overwrite?", folder + "O1.nc")}));
    EXPECT_TRUE(files().save_panel.visible);
    EXPECT_EQ(read_file(folder + "O1.nc"), "OLD\r\n");
    EXPECT_TRUE(ctx().document.modified());

    app.host.answers = {AnswerYes};
    files().confirm_save_panel();
    EXPECT_FALSE(files().save_panel.visible);
    EXPECT_EQ(read_file(folder + "O1.nc"), "NEW\r\n");
}

TEST_F(ProgramFilesTest, ANameWithAFolderIsRefused)
{
    type_program("G0");
    files().open_save_panel_for_editor();
    // A name that reaches into another folder produces one message and writes nothing.
    files().save_panel.file_name = "../O1";
    files().confirm_save_panel();
    EXPECT_TRUE(files().save_panel.visible);
    EXPECT_EQ(app.host.messages.size(), 1);
    EXPECT_FALSE(QFile::exists(ctx().data_folder + "O1.nc"));
}

// Limits this process's file size so that the next large write stops midway, as a
// full disk would stop it.
class FileSizeLimit {
public:
    // Ignoring SIGXFSZ makes an oversized write fail with an error instead of ending the process.
    // The old limit and handler are saved for the destructor.
    explicit FileSizeLimit(rlim_t bytes)
    {
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old_);
        rlimit lowered = old_;
        lowered.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    // Restores the limit and then the handler, in the reverse order of the constructor.
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_handler_);
    }

private:
    rlimit old_{};
    void (*old_handler_)(int) = nullptr;
};

TEST_F(ProgramFilesTest, SaveThatFailsMidwayKeepsTheOldFileWhole)
{
    const QByteArray old_content = QByteArray("%\r\nO1\r\nOLD PROGRAM\r\n%\r\n");
    write("O1.nc", old_content);
    QString big;
    // 20000 lines come to far more than the 64 KiB limit set below.
    for (int i = 0; i < 20000; ++i)
        big += QStringLiteral("N%1 G1 X%2 Y%3\n").arg(i).arg(i * 0.5).arg(i * 0.25);
    type_program(big);
    ctx().document.set_file_path(folder + "O0.nc");
    files().open_save_panel_for_editor();
    files().save_panel.file_name = "O1.nc";
    app.host.answers = {AnswerYes};
    {
        // The limit applies only while confirming, and the block's end lifts it before any checks
        // read files.
        FileSizeLimit limit(64 * 1024);
        files().confirm_save_panel();
    }

    // The failed write leaves the existing O1.nc byte for byte unchanged.
    EXPECT_EQ(read_file(folder + "O1.nc"), old_content);
    EXPECT_TRUE(files().save_panel.visible);
    EXPECT_TRUE(ctx().document.modified());
    // The document keeps its old path and stays modified.
    EXPECT_EQ(ctx().document.file_path(), folder + "O0.nc");
    EXPECT_NE(app.host.status, "File Saved");
    // messages[0] is the overwrite question and messages[1] is the error.
    ASSERT_EQ(app.host.messages.size(), 2);
    EXPECT_TRUE(app.host.messages[1].startsWith("Cannot create file \"" + folder + "O1.nc\". ")) << app.host.messages[1].toStdString();
    // The system's reason follows, not a placeholder.
    EXPECT_GT(app.host.messages[1].size(), QString("Cannot create file \"" + folder + "O1.nc\". \r\n").size());
    EXPECT_FALSE(app.host.messages[1].contains("Unknown error"));
    // No temporary file is left behind.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), QStringList({"O1.nc"}));
}

TEST_F(ProgramFilesTest, SaveIntoAMissingFolderReportsAndChangesNothing)
{
    type_program("G0");
    ctx().browser.list_folder(folder + "missing/");
    files().open_save_panel_for_editor();
    files().save_panel.file_name = "O1";
    files().confirm_save_panel();
    EXPECT_TRUE(files().save_panel.visible);
    EXPECT_TRUE(ctx().document.modified());
    // The file does not exist, so no overwrite question comes first, and the single message is the
    // error.
    ASSERT_EQ(app.host.messages.size(), 1);
    EXPECT_TRUE(app.host.messages[0].startsWith("Cannot create file"));
}

TEST_F(ProgramFilesTest, CancelClearsOnlyASavedStatus)
{
    type_program("G0");
    files().open_save_panel_for_editor();
    ctx().window_state.show_status("Ready");
    // Cancel clears the status only when it is the save's "File Saved", so "Ready" stays.
    files().cancel_save_panel();
    EXPECT_EQ(app.host.status, "Ready");
    EXPECT_FALSE(files().save_panel.visible);

    files().open_save_panel_for_editor();
    files().save_panel.file_name = "O5";
    files().confirm_save_panel();
    EXPECT_EQ(app.host.status, "File Saved");
    files().open_save_panel_for_editor();
    // Reopening after a save fills the field with the saved name, "O5.nc".
    EXPECT_EQ(files().save_panel.file_name, "O5.nc");
    files().cancel_save_panel();
    EXPECT_EQ(app.host.status, "");
}

// The save's own status goes, known from the save itself: other texts that happen to
// hold the word stay, as does any status shown after the save.
TEST_F(ProgramFilesTest, CancelClearsTheSavesStatusNotAnotherTextWithTheWord)
{
    // Each case either saves first or not, may show a later status, and gives the status expected
    // after Cancel. Only the case with no later status clears.
    struct Case {
        const char* what;
        bool save_first;
        QString later_status; // shown after the save, or instead of one; empty for none
        QString after_cancel;
    } const cases[] = {
        {"the save's status", true, "", ""},
        {"a folder named Saved", false, "Cannot open file \"/nc/Saved/O1.nc\"", "Cannot open file \"/nc/Saved/O1.nc\""},
        {"a file name after a save", true, "Sending Saved_O1.nc", "Sending Saved_O1.nc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        type_program("G0");
        if (c.save_first) {
            files().open_save_panel_for_editor();
            files().save_panel.file_name = "O5";
            files().confirm_save_panel();
            ASSERT_EQ(app.host.status, "File Saved");
        }
        if (!c.later_status.isEmpty())
            ctx().window_state.show_status(c.later_status);
        files().open_save_panel_for_editor();
        files().cancel_save_panel();
        EXPECT_EQ(app.host.status, c.after_cancel);
    }
}

TEST_F(ProgramFilesTest, ClickOnAFileWithTheSavePanelOpenTakesItsName)
{
    write("O9.nc", "G0\r\n");
    ctx().browser.list_folder(folder);
    ctx().document.set_file_path(folder + "LOADED.nc");
    type_program("G1");
    files().open_save_panel_for_editor();
    // With the save panel open, a click copies the file's name into the field and sets the
    // document's path. The host's file name still shows the loaded file.
    ctx().browser.item_click(index_of("O9.nc"));
    EXPECT_EQ(files().save_panel.file_name, "O9.nc");
    EXPECT_EQ(ctx().document.file_path(), folder + "O9.nc");
    EXPECT_EQ(app.host.file_name, folder + "LOADED.nc");
    // The double click loads nothing, so the typed text stays.
    ctx().browser.double_click();
    EXPECT_EQ(ctx().document.text(), "G1");
}

// Each case holds the answer given to the unsaved-text question and the expected result: whether
// the file loaded and whether the save panel is open.
struct LoadCase {
    const char* name;
    MessageAnswer answer;
    bool loaded;
    bool panel_open;
};

TEST_F(ProgramFilesTest, LoadingAsksAboutUnsavedText)
{
    write("O2.nc", "G2 X2\r\n");
    const LoadCase cases[] = {
        {"yes opens the save panel", AnswerYes, false, true},
        {"no loads the file", AnswerNo, true, false},
        {"cancel does nothing", AnswerCancel, false, false},
    };
    for (const LoadCase& c : cases) {
        // The panel is closed and fresh text typed before each case, so the cases do not depend on
        // one another.
        files().set_save_panel_visible(false);
        type_program("TYPED");
        app.host.messages.clear();
        app.host.answers = {c.answer};
        // "Yes" opens the save panel without loading, "No" loads and clears the modified flag, and
        // "Cancel" leaves everything as it was.
        files().load_program(folder + "O2.nc");
        EXPECT_EQ(app.host.messages, QStringList({compose_message("Text Not Saved. Do You Want to Save it?", "")})) << c.name;
        EXPECT_EQ(ctx().document.text(), c.loaded ? "G2 X2" : "TYPED") << c.name;
        EXPECT_EQ(ctx().document.modified(), !c.loaded) << c.name;
        EXPECT_EQ(files().save_panel.visible, c.panel_open) << c.name;
    }
}

TEST_F(ProgramFilesTest, MazatrolFormatShowsTheHeaderInsteadOfLoading)
{
    write("M1.maz", QByteArray(300, '\x01'));
    QStringList shown;
    listen_instead(&ProgramFiles::mazatrol_file_opened, [&](const QString& path) { shown << path; });
    // With file_type 1 the path goes to mazatrol_file_opened. The unsaved-text question is
    // skipped, and the document is untouched.
    ctx().copy.file_type = 1;
    type_program("TYPED");
    files().load_program(folder + "M1.maz");
    EXPECT_EQ(shown, QStringList({folder + "M1.maz"}));
    EXPECT_TRUE(app.host.messages.isEmpty());
    EXPECT_EQ(ctx().document.text(), "TYPED");
}

TEST_F(ProgramFilesTest, MazatrolSavePanelOpensTheReceiveFile)
{
    QStringList opened;
    listen_instead(&ProgramFiles::mazatrol_receive_file_chosen, [&](const QString& path, QString&) { opened << path; });
    ctx().copy.file_type = 2;
    files().show_save_panel(kSaveMazatrol);
    EXPECT_EQ(files().save_panel.caption, "Save Mazatrol To:");
    files().save_panel.file_name = "PART1";
    // Confirming emits mazatrol_receive_file_chosen with the default extension added, "PART1.nc",
    // and closes the panel.
    files().confirm_save_panel();
    EXPECT_EQ(opened, QStringList({folder + "PART1.nc"}));
    EXPECT_FALSE(files().save_panel.visible);
}

// A Mazatrol receive waiting for its file is told when the panel closes without one,
// however it closes, and only then.
TEST_F(ProgramFilesTest, TheMazatrolReceiveLearnsWhenItsPanelClosesWithoutAFile)
{
    struct Case {
        const char* how;
        std::function<void(ProgramFiles&)> close;
        int declined;
    };
    // Cancel, opening the delete panel and hide_overlays each emit mazatrol_receive_declined once.
    // Naming a file emits nothing.
    const Case cases[] = {
        {"Cancel", [](ProgramFiles& f) { f.cancel_save_panel(); }, 1},
        {"the delete panel opens", [](ProgramFiles& f) { f.open_delete_panel(QString()); }, 1},
        {"all panels close", [](ProgramFiles& f) { f.hide_overlays(); }, 1},
        {"a file is named", [this](ProgramFiles& f) { EXPECT_TRUE(f.answer_save_panel(folder + "PART.MAZ")); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        int declined = 0;
        listen_instead(&ProgramFiles::mazatrol_receive_declined, [&] { ++declined; });
        listen_instead(&ProgramFiles::mazatrol_receive_file_chosen, [](const QString&, QString&) {});
        ctx().copy.file_type = 1;
        files().show_save_panel(kSaveMazatrol);
        c.close(files());
        EXPECT_FALSE(files().save_panel.visible);
        // A second close after the first adds no further signal.
        files().hide_overlays(); // a later close tells nothing more
        EXPECT_EQ(declined, c.declined);
    }
    // The text's save panel never tells it.
    int declined = 0;
    listen_instead(&ProgramFiles::mazatrol_receive_declined, [&] { ++declined; });
    // A panel opened with kSaveText never emits the declined signal.
    ctx().copy.file_type = 0;
    files().show_save_panel(kSaveText);
    files().cancel_save_panel();
    EXPECT_EQ(declined, 0);
}

TEST_F(ProgramFilesTest, AnsweringThePanelWithAPathSavesIntoItsFolder)
{
    ASSERT_TRUE(QDir().mkpath(folder + "sub"));
    type_program("N1");
    files().show_save_panel(kSaveText);
    // A full path moves current_folder to that path's folder and saves there with ".nc" added.
    EXPECT_TRUE(files().answer_save_panel(folder + "sub/O5"));
    EXPECT_EQ(ctx().current_folder, folder + "sub/");
    EXPECT_EQ(read_file(folder + "sub/O5.nc"), "N1\r\n");
    // With no panel open, answer_save_panel returns false and writes nothing.
    EXPECT_FALSE(files().answer_save_panel(folder + "O6")) << "no panel open: nothing is saved";
    EXPECT_FALSE(QFile::exists(folder + "O6.nc"));
}

TEST_F(ProgramFilesTest, DeleteRemovesTheFileAndRelists)
{
    write("O3.nc", "G3\r\n");
    ctx().browser.list_folder(folder);
    files().open_delete_panel(folder + "O3.nc");
    // The panel label is the path wrapped in POSIX style.
    EXPECT_EQ(files().delete_panel.label(), wrap_path(folder + "O3.nc", PathStyle::Posix));
    files().delete_from_panel();
    EXPECT_FALSE(QFile::exists(folder + "O3.nc"));
    EXPECT_FALSE(files().delete_panel.visible);
    // A successful delete closes the panel, relists the folder and makes the editor editable
    // again.
    EXPECT_EQ(index_of("O3.nc"), -1);
    EXPECT_TRUE(app.host.editor_editable);
}

TEST_F(ProgramFilesTest, DeleteFailureReportsTheReasonAndKeepsThePanel)
{
    write("O4.nc", "G4\r\n");
    ctx().browser.list_folder(folder);
    files().open_delete_panel(folder + "O4.nc");
    // Removing the file first makes the delete fail.
    QFile::remove(folder + "O4.nc"); // gone behind our back
    files().delete_from_panel();
    EXPECT_TRUE(files().delete_panel.visible);
    ASSERT_EQ(app.host.messages.size(), 1);
    // The message gives the path and then the system's reason. The panel stays open, and the list
    // keeps the stale entry.
    EXPECT_TRUE(app.host.messages[0].startsWith("Cannot delete file \"" + folder + "O4.nc\". ")) << app.host.messages[0].toStdString();
    EXPECT_GE(index_of("O4.nc"), 0); // the list was not refreshed
}

TEST_F(ProgramFilesTest, DeletingTheOpenFileKeepsItsProgramAsUnsavedText)
{
    struct Case {
        const char* deleted;
        bool open_file_gone;
    } const cases[] = {{"O1006.nc", true}, {"O7.nc", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.deleted);
        write("O1006.nc", "O1006\r\nG0 X1\r\n");
        write("O7.nc", "O7\r\n");
        ctx().document.set_modified(false);
        ctx().browser.list_folder(folder);
        files().load_program(folder + "O1006.nc");
        ASSERT_EQ(app.host.file_name, folder + "O1006.nc");
        files().open_delete_panel(folder + c.deleted);
        files().delete_from_panel();
        ASSERT_FALSE(QFile::exists(folder + c.deleted));
        // The loaded text stays in the editor, joined with CRLF, whichever file is deleted.
        EXPECT_EQ(ctx().document.text(), "O1006\r\nG0 X1");
        // Only deleting the loaded file clears its path and the host's file name, marks the text
        // modified and shows open_file_deleted_text.
        EXPECT_EQ(ctx().document.file_path().isEmpty(), c.open_file_gone);
        EXPECT_EQ(app.host.file_name.isEmpty(), c.open_file_gone);
        EXPECT_EQ(ctx().document.modified(), c.open_file_gone);
        EXPECT_EQ(app.host.status == ProgramFiles::open_file_deleted_text(), c.open_file_gone);
        app.host.status.clear();
    }
}

TEST_F(ProgramFilesTest, PanelsCloseEachOther)
{
    type_program("G0");
    files().open_save_panel_for_editor();
    // Opening the delete panel closes the save panel.
    files().open_delete_panel(QString());
    EXPECT_FALSE(files().save_panel.visible);
    EXPECT_TRUE(files().delete_panel.visible);
    ctx().shortcuts.editor_visible = true;
    ctx().machine_formats.new_panel_visible = true;
    int settings_closed = 0;
    QObject::connect(&files(), &ProgramFiles::settings_close_wanted, &files(), [&](bool&) { ++settings_closed; });
    // Opening the save panel closes the delete panel, the shortcut editor and the new-format
    // panel, and emits settings_close_wanted at least once.
    files().open_save_panel_for_editor();
    EXPECT_TRUE(files().save_panel.visible);
    EXPECT_FALSE(files().delete_panel.visible);
    EXPECT_FALSE(ctx().shortcuts.editor_visible);
    EXPECT_FALSE(ctx().machine_formats.new_panel_visible);
    EXPECT_GE(settings_closed, 1);
}

} // namespace
