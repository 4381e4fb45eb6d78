/*
 * Shows a file's Mazatrol header listing in the editor and keeps the control index that the header
 * names, for later sends.
 */
#include "mazatrol/mazatrol_files.h"

#include "mazatrol/mazatrol_context.h"
#include "base/message_box.h"
#include "mazatrol/header_listing.h"

#include <QFileInfo>

QString mazatrol_file_info(MazatrolContext& ctx, const QString& path)
{
    // The current index goes in as the fallback, so a file with no header block leaves it
    // unchanged.
    const MazatrolListing listing =
        read_mazatrol_listing(path, ctx.copy.file_type, ctx.mazatrol.current_control_index);
    ctx.mazatrol.current_control_index = listing.control_index;
    return listing.text;
}

void show_mazatrol_file_info(MazatrolContext& ctx, const QString& path)
{
    // Cleared first, so a file that fails to read leaves the editor empty.
    ctx.document.clear();
    const QString text = mazatrol_file_info(ctx, path);
    if (text.isEmpty()) {
        show_error(ctx.host, QStringLiteral("Not a Mazatrol File"));
        return;
    }
    ctx.document.set_text(text);
    ctx.document.set_file_path(QFileInfo(path).fileName());
}
