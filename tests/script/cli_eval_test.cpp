/*
 * Runs the command-line program as a child process, starting it at the path from VELMORA_CLI_PATH,
 * and checks its output. The eval command takes one or more texts and prints one line per text, in
 * order: a value and then a status number. Without any texts it exits with code 2. With --help it
 * exits with 0 and prints the usage.
 */
#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>

using namespace Qt::Literals::StringLiterals;

namespace {

struct CliRun {
    int exit_code = -1;
    QString out;
};

CliRun run_cli(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral(VELMORA_CLI_PATH), args);
    CliRun r;
    // Waits up to 30 seconds. On a timeout, exit_code stays -1 and out stays empty, so the
    // assertions that follow fail.
    if (!p.waitForFinished(30000))
        return r;
    r.exit_code = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    return r;
}

TEST(CliEval, PrintsValueAndStatusPerText)
{
    const QStringList texts = {
        u"1+2*3"_s, u"2^-1"_s, u"10/0"_s, u"SIN(30)"_s, u"COS(60)"_s, u"ATAN(1)"_s,
        u"1 2"_s, u""_s, u"-2^2"_s, u"1e3"_s, u"1.5E3"_s, u"TRUNC(-2.7)"_s, u"-0.5/2"_s,
    };
    const CliRun r = run_cli(QStringList{u"eval"_s} + texts);
    ASSERT_EQ(r.exit_code, 0);
    // "1+2*3" gives "7 2", and the empty text gives "0 9". The trigonometric results keep their
    // full printed precision, so any change in rounding or in degree handling shows up here.
    EXPECT_EQ(r.out.toStdString(),
              "7 2\n"
              "0.5 1\n"
              "0 6\n"
              "0.49999999999986006 1\n"
              "0.5000000000002799 1\n"
              "45.000000000013884 1\n"
              "12 1\n"
              "0 9\n"
              "0 5\n"
              "0 0\n"
              "1500 1\n"
              "-2 1\n"
              "-0.25 2\n");
}

TEST(CliEval, WithoutTextsItShowsUsage)
{
    // An empty texts list is a usage error with exit code 2, unlike --help, which succeeds.
    EXPECT_EQ(run_cli({u"eval"_s}).exit_code, 2);
    const CliRun help = run_cli({u"eval"_s, u"--help"_s});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_TRUE(help.out.contains(u"velmora-cli eval TEXT"_s));
}

} // namespace
