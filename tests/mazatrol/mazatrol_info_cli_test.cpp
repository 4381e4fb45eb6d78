/*
 * Runs the command-line program built at VELMORA_CLI_PATH with its mazatrol-info command, and
 * checks its exit code, standard output and standard error. The inputs are an M32 file, the same
 * file under file type 2, a plain NC text file, a missing file and an unsupported file type.
 */
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

struct CliRun {
    int exit_code;
    QString out;
    QString err;
};

CliRun run_cli(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(VELMORA_CLI_PATH), args);
    // After 30 seconds the run counts as failed, with exit code -1 and no output, so the checks
    // fail instead of hanging.
    if (!p.waitForFinished(30000))
        return {-1, {}, {}};
    return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

// An M32 header block and one program header block, 133 bytes each.
QByteArray m32_file()
{
    auto block = [](const QByteArray& code) {
        QByteArray b(133, '0');
        b[0] = '\x02';
        b.replace(1, 4, code);
        b[132] = '\x04';
        return b;
    };
    // The count "000C" gives 12 blocks, the work number "03E8" gives 1000, and "SHAFT" takes 10
    // hex digits from offset 23.
    QByteArray program = block("1100");
    program.replace(15, 4, "03E8");
    program.replace(7, 4, "000C");
    program.replace(23, 10, QByteArray("SHAFT").toHex().toUpper());
    return block("3121") + block("3000") + program;
}

TEST(MazatrolInfoCli, PrintsTheListingOrRefusesTheFile)
{
    QTemporaryDir dir;
    const QString maz = dir.filePath("prog.maz");
    const QString text = dir.filePath("prog.nc");
    {
        QFile f(maz);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(m32_file());
        QFile g(text);
        ASSERT_TRUE(g.open(QIODevice::WriteOnly));
        g.write("%\r\nO1000\r\n%\r\n");
    }

    const CliRun listed = run_cli({"mazatrol-info", maz});
    EXPECT_EQ(listed.exit_code, 0) << listed.err.toStdString();
    // The command prints LF-separated lines, where the in-app listing uses CRLF.
    EXPECT_EQ(listed.out, "---------------\nControl: M32\n---------------\nWork No: 1000\nBlocks: 12\n"
                          "Description: SHAFT\n");

    const CliRun t1 = run_cli({"mazatrol-info", "--file-type", "2", maz});
    EXPECT_EQ(t1.exit_code, 0);
    EXPECT_TRUE(t1.out.startsWith("---------------\nControl: M32. Wrong Machine Type\n")) << t1.out.toStdString();

    const CliRun refused = run_cli({"mazatrol-info", text});
    EXPECT_NE(refused.exit_code, 0);
    EXPECT_TRUE(refused.out.isEmpty());
    EXPECT_EQ(refused.err, "Not a Mazatrol File\n");

    EXPECT_NE(run_cli({"mazatrol-info", dir.filePath("missing.maz")}).exit_code, 0);
    // Only file types 1 and 2 are accepted.
    EXPECT_NE(run_cli({"mazatrol-info", "--file-type", "3", maz}).exit_code, 0);
}

} // namespace
