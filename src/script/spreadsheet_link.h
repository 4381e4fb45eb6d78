#pragma once
#include <QString>
#include <functional>
#include <memory>

// A running spreadsheet program reached through its automation interface. Each level
// hands out the next: the application its active workbook, the workbook its active
// sheet. Automation failures are thrown as exceptions and end the script run.
class SpreadsheetSheet {
public:
    virtual ~SpreadsheetSheet() = default;
    virtual void set_cell_value(int row, int col, const QString& text) = 0;
    virtual QString cell_value(int row, int col) = 0;
    // The colour index of the cell's interior: a palette index, not an RGB colour.
    virtual void set_cell_colour_index(int row, int col, int colour) = 0;
};

class SpreadsheetWorkbook {
public:
    virtual ~SpreadsheetWorkbook() = default;
    // Null when the workbook has no active sheet.
    virtual std::shared_ptr<SpreadsheetSheet> active_sheet() = 0;
};

class SpreadsheetApplication {
public:
    virtual ~SpreadsheetApplication() = default;
    // Null when no workbook is open.
    virtual std::shared_ptr<SpreadsheetWorkbook> active_workbook() = 0;
};

// Finds the spreadsheet program that is already running ("Excel.Application");
// never starts one. Null when none runs.
class SpreadsheetAutomation {
public:
    virtual ~SpreadsheetAutomation() = default;
    virtual std::shared_ptr<SpreadsheetApplication> running_application() = 0;
};

// This platform has no spreadsheet automation: nothing is ever found.
class NoSpreadsheetAutomation : public SpreadsheetAutomation {
public:
    std::shared_ptr<SpreadsheetApplication> running_application() override { return nullptr; }
};

// The cached link of the script functions ExcelAdd, ExcelGet and ExcelColor. It stays
// connected across script runs until release_excel.
class SpreadsheetLink {
public:
    SpreadsheetLink();

    // Where the running spreadsheet program is looked for; replaceable for tests and
    // for a platform that has one.
    std::unique_ptr<SpreadsheetAutomation> automation;

    bool connected() const { return sheet_ != nullptr; }
    bool has_application() const { return application_ != nullptr; }

    // `status` shows the connect step's texts on the status line.
    void ExcelAdd(int Row, int Col, const QString& S, const std::function<void(const QString&)>& status);
    QString ExcelGet(int Row, int Col, const std::function<void(const QString&)>& status);
    void ExcelColor(int Row, int Col, int Color, const std::function<void(const QString&)>& status);
    void release_excel();

private:
    // Attaches when not attached; true when a sheet is at hand afterwards.
    bool connect(const std::function<void(const QString&)>& status);

    std::shared_ptr<SpreadsheetApplication> application_;
    std::shared_ptr<SpreadsheetWorkbook> workbook_;
    std::shared_ptr<SpreadsheetSheet> sheet_;
};
