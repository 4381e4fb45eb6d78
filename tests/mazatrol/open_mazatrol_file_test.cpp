#include "support/test_context.h"

#include <QFile>
#include <gtest/gtest.h>

namespace {

// Opening a file from the browser in a Mazatrol format goes to the header listing.
TEST(OpenProgramFile, MazatrolFormatListsTheHeaderInsteadOfTheText)
{
    TestApp app;
    app.ctx->copy.file_type = 1;
    const QString path = app.data_path("plain.nc");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("%\r\nO1000\r\nM30\r\n%\r\n");
    f.close();
    app.ctx->files.load_program(path);
    ASSERT_FALSE(app.host.messages.isEmpty());
    EXPECT_TRUE(app.host.messages.back().startsWith("Not a Mazatrol File"));
    EXPECT_EQ(app.ctx->document.line_count(), 0);
}

} // namespace
