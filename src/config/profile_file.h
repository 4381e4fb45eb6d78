#pragma once
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <stdexcept>
#include <vector>

// A failed write of a settings file. The old file is left as it was.
class ProfileWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An INI file with the semantics machine shops' dnc.ini files were written for:
// section and key names compare without case, sections come back in file order,
// a missing key reads as its default, and every write goes to disk at once.
// Lines the program does not understand (comments, stray text) are kept.
// The file is read afresh for every call; nothing is cached between operations.
class ProfileFile {
public:
    explicit ProfileFile(QString path);

    const QString& path() const { return path_; }

    QString read_string(const QString& section, const QString& key, const QString& def) const;
    // A value that is not an integer reads as the default.
    int read_integer(const QString& section, const QString& key, int def) const;
    // Any non-zero integer is true; a value that is not an integer reads as the default.
    bool read_bool(const QString& section, const QString& key, bool def) const;

    // Section names in file order, each once (as first spelt).
    QStringList read_sections() const;
    // Keys of one section in file order.
    QStringList read_section_keys(const QString& section) const;
    bool section_exists(const QString& section) const;

    // Crash-safe: a temporary file in the same folder, flushed, then renamed over the old one.
    // Throws ProfileWriteError and keeps the old file when the write fails.
    void write_string(const QString& section, const QString& key, const QString& value);
    void write_integer(const QString& section, const QString& key, int value);
    void write_bool(const QString& section, const QString& key, bool value);
    void erase_section(const QString& section);

    // How many times this process has replaced a settings file on disk; lets a test
    // see how many writes an operation took.
    static unsigned long replacements();

private:
    QString path_;
};

// Writes gathered in memory and put on disk by one crash-safe replace, so that a
// failure part way through a record leaves none of it in the file. Each write acts
// exactly as ProfileFile's would on the file as the earlier writes left it.
class ProfileBatch {
public:
    // Reads the file once, now.
    explicit ProfileBatch(const ProfileFile& file);

    void write_string(const QString& section, const QString& key, const QString& value);
    void write_integer(const QString& section, const QString& key, int value);
    void write_bool(const QString& section, const QString& key, bool value);

    // Replaces the file with the result, as ProfileFile's writes do; throws
    // ProfileWriteError and keeps the old file when that fails.
    void commit() const;

private:
    QString path_;
    QByteArray data_;
};

// The integer reading rule on its own: decimal with an optional sign, or hexadecimal
// with a "$" or "0x" prefix. Returns false for anything else.
bool parse_profile_integer(const QString& text, int& out);
