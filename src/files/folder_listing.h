#pragma once
#include <QDate>
#include <QLocale>
#include <QString>
#include <vector>

// Kind tags of the file list's items.
enum class ListItemKind { File = 1, Folder = 2, UpLevel = 3 };

struct ListItem {
    ListItemKind kind;
    QString text;
    QString detail; // files: "(" size ")" blank date; empty otherwise
};

// "(" size in bytes ")" blank the date in the locale's short date format.
QString file_detail(qint64 size, const QDate& date, const QLocale& locale);

// The items of one folder: the up-level entry first, then the sub-folders whose
// names match the folder mask, then the files whose names match the file mask,
// folders and files each sorted by name the way Windows presents them (letter
// case ignored, ties in exact order). A folder that is missing or unreadable
// gives the up-level entry alone. Only matching files are looked at closely, so
// a narrow filter lists a large folder quickly.
std::vector<ListItem> list_folder_items(const QString& folder, const QString& folder_mask, const QString& file_mask,
                                        const QLocale& locale = QLocale::system());

// The ordering used for the list: upper-cased names first, exact names on ties.
bool list_name_less(const QString& a, const QString& b);
