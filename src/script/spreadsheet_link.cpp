/*
 * Links scripts to a running spreadsheet application through the automation object and forwards
 * cell writes, reads and colour changes to its active sheet. Each cell operation calls connect
 * first, which looks up and keeps the application, workbook and sheet. release_excel drops all
 * three handles.
 */
#include "script/spreadsheet_link.h"

SpreadsheetLink::SpreadsheetLink() : automation(std::make_unique<NoSpreadsheetAutomation>()) {}

// Each failed step reports its own status text and returns false. A null automation counts as no
// application being found.
bool SpreadsheetLink::connect(const std::function<void(const QString&)>& status)
{
    if (connected())
        return true;
    application_ = automation ? automation->running_application() : nullptr;
    if (!application_) {
        status(QStringLiteral("Cannot Find Excel"));
        return false;
    }
    workbook_ = application_->active_workbook();
    if (!workbook_) {
        status(QStringLiteral("Excel Workbook Not Found"));
        return false;
    }
    sheet_ = workbook_->active_sheet();
    if (!sheet_) {
        status(QStringLiteral("No Excel Sheet"));
        return false;
    }
    status(QStringLiteral("Excel Start"));
    return true;
}

void SpreadsheetLink::ExcelAdd(int Row, int Col, const QString& S, const std::function<void(const QString&)>& status)
{
    // Rows and columns start at 1, so a zero or negative position does nothing, although connect
    // still runs.
    if (connect(status) && Row > 0 && Col > 0)
        sheet_->set_cell_value(Row, Col, S);
}

QString SpreadsheetLink::ExcelGet(int Row, int Col, const std::function<void(const QString&)>& status)
{
    if (connect(status) && Row > 0 && Col > 0)
        return sheet_->cell_value(Row, Col);
    return QString();
}

void SpreadsheetLink::ExcelColor(int Row, int Col, int Color, const std::function<void(const QString&)>& status)
{
    if (connect(status) && Row > 0 && Col > 0)
        sheet_->set_cell_colour_index(Row, Col, Color);
}

void SpreadsheetLink::release_excel()
{
    if (!application_)
        return;
    sheet_.reset();
    workbook_.reset();
    application_.reset();
}
