/*
 * Runs the command-line program's plot subcommand as a child process on a small G-code pocket,
 * then loads the PNG it writes and checks the picture's size, colours and proportions. SetUp
 * writes the program into a temporary folder. Each run call starts the executable with "plot
 * --data-folder <temp dir>" ahead of the test's own arguments, and keeps stderr and stdout in err
 * and out. Pixels are compared against a default-constructed BackplotPainter::Colours, so the
 * checks hold only while the CLI draws with those default colours.
 */
#include "app/backplot_painter.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// velmora-cli plot --out: the backplot drawn offscreen into a PNG.
struct CliPlot : ::testing::Test {
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QFile f(dir.filePath(QStringLiteral("pocket.nc")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The pocket is cut at Z-1 around a 40 by 20 rectangle from the origin; the aspect-ratio
        // check at the end of the first test depends on these two sizes.
        f.write("G90 G21\r\nG0 X0 Y0 Z5\r\nG1 Z-1 F100\r\nX40\r\nY20\r\nX0\r\nY0\r\nG0 Z5\r\nM30\r\n");
    }
    int run(QStringList args)
    {
        QProcess cli;
        cli.setWorkingDirectory(dir.path());
        // The three prepends run in reverse order, so the command line reads plot --data-folder
        // <dir> followed by the caller's arguments.
        args.prepend(dir.path());
        args.prepend(QStringLiteral("--data-folder"));
        args.prepend(QStringLiteral("plot"));
        cli.start(QStringLiteral(VELMORA_CLI_PATH), args);
        // A run still going after 30 seconds is killed and returns -1, as does a crash through the
        // exitStatus check below. A hang or crash therefore shows as -1 and not as one of the exit
        // codes 0, 1 and 2 the tests expect.
        if (!cli.waitForFinished(30000)) {
            cli.kill();
            cli.waitForFinished();
            return -1;
        }
        err = QString::fromUtf8(cli.readAllStandardError());
        out = QString::fromUtf8(cli.readAllStandardOutput());
        return cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
    }
    QString path(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }

    QTemporaryDir dir;
    QString err;
    QString out;
};

// Counts pixels whose QRgb equals colour.rgb() exactly. rgb() carries full alpha, so blended edge
// pixels in any other shade are not counted.
int count_colour(const QImage& image, const QColor& colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixel(x, y) == colour.rgb();
    return n;
}

TEST_F(CliPlot, DrawsThePathIntoAPictureOfTheAskedSizeAndView)
{
    const BackplotPainter::Colours colours;
    struct Case {
        const char* view;
        QSize size;
    } const cases[] = {{"top", {400, 300}}, {"front", {320, 240}}, {"iso", {500, 500}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.view);
        // Every case writes to the same file name, so each run replaces the previous case's
        // picture.
        const QString png = path("pocket.png");
        ASSERT_EQ(run({QStringLiteral("pocket.nc"), QStringLiteral("--view"), QString::fromUtf8(c.view),
                       QStringLiteral("--size"),
                       QStringLiteral("%1x%2").arg(c.size.width()).arg(c.size.height()), QStringLiteral("--out"),
                       png}),
                  0)
            << err.toStdString();
        QImage image;
        ASSERT_TRUE(image.load(png, "PNG"));
        EXPECT_EQ(image.size(), c.size);
        // At 400x300 the background must fill more than 60000 of the 120000 pixels, and the feed
        // colour more than 100.
        EXPECT_GT(count_colour(image, colours.feed), 100) << "the feed moves";
        EXPECT_GT(count_colour(image, colours.background), c.size.width() * c.size.height() / 2);
    }
    // The top view of a pocket 40 wide and 20 deep is twice as wide as it is high.
    ASSERT_EQ(run({QStringLiteral("pocket.nc"), QStringLiteral("--view"), QStringLiteral("top"),
                   QStringLiteral("--out"), path("top.png")}),
              0);
    QImage top;
    ASSERT_TRUE(top.load(path("top.png")));
    // No --size was passed on this run, so 1200x900 is the CLI's default picture size.
    EXPECT_EQ(top.size(), QSize(1200, 900)) << "the size when none is asked for";
    // Uniting single-pixel rectangles into an initially null QRect gives the bounding box of every
    // feed-coloured pixel.
    QRect drawn;
    for (int y = 0; y < top.height(); ++y)
        for (int x = 0; x < top.width(); ++x)
            if (top.pixel(x, y) == colours.feed.rgb())
                drawn |= QRect(x, y, 1, 1);
    // The path is 40 by 20, so the box should be twice as wide as it is high. For example, a
    // 400-pixel-wide box passes only at heights of about 196 to 205.
    EXPECT_NEAR(static_cast<double>(drawn.width()) / drawn.height(), 2.0, 0.05);
}

TEST_F(CliPlot, BadValuesAndUnwritablePlacesAreRefusedWithTheReason)
{
    struct Case {
        QStringList args;
        int exit;
        const char* says;
    } const cases[] = {
        {{QStringLiteral("pocket.nc"), QStringLiteral("--view"), QStringLiteral("below"), QStringLiteral("--out"),
          QStringLiteral("x.png")},
         2,
         "--view must be top, front, side or iso"},
        {{QStringLiteral("pocket.nc"), QStringLiteral("--size"), QStringLiteral("12x"), QStringLiteral("--out"),
          QStringLiteral("x.png")},
         2,
         "--size must be WIDTHxHEIGHT"},
        {{QStringLiteral("pocket.nc"), QStringLiteral("--out")}, 2, "--out needs a value"},
        {{QStringLiteral("pocket.nc"), QStringLiteral("--out"), QStringLiteral("no/such/folder/x.png")},
         1,
         "cannot write no/such/folder/x.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        EXPECT_EQ(run(c.args), c.exit);
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.says))) << err.toStdString();
    }
    // Relative paths resolve against the working directory, which is the temporary folder, so this
    // confirms that no refused run left a picture behind.
    EXPECT_FALSE(QFile::exists(path("x.png")));
}

} // namespace
