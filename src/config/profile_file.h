#pragma once
#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <stdexcept>

// A failed write of a settings file; the message names the file and the system's
// reason. The old file is left as it was.
class ProfileWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class ProfileDocument;

// Parsed settings files kept between operations, each until the file changes: by a
// write of ours, or on disk, where its identity, size or times differ. A file changed
// within the last seconds, when its times may not yet tell one change from the next,
// is read again and compared. The application keeps one; a new one starts empty.
class ProfileCache {
public:
    ProfileCache();
    ~ProfileCache();
    ProfileCache(const ProfileCache&) = delete;
    ProfileCache& operator=(const ProfileCache&) = delete;

    // The file as it is now on disk; a missing or unreadable file is an empty one.
    std::shared_ptr<const ProfileDocument> load(const QString& path);
    // Records what a write of ours has just put on disk.
    void stored(const QString& path, std::shared_ptr<const ProfileDocument> document, const QByteArray& bytes);
    // How many times a write through this cache replaced a file (tests count them).
    unsigned long replacements() const { return replacements_; }

    // What tells one state of a file on disk from another.
    struct FileStamp {
        bool exists = false;
        qint64 device = 0, inode = 0, size = 0, modified_ns = 0, changed_ns = 0;
        bool operator==(const FileStamp&) const = default;
    };

private:
    struct Entry {
        FileStamp stamp;
        bool settled = false; // any later change will show in the stamp
        QByteArray bytes;
        std::shared_ptr<const ProfileDocument> document;
    };
    void keep(const QString& path, const FileStamp& stamp, qint64 now_ns, QByteArray bytes,
              std::shared_ptr<const ProfileDocument> document);

    QHash<QString, Entry> entries_;
    unsigned long replacements_ = 0;
};

// An INI file as Windows' profile API reads and writes one: section and key names
// compare without case, sections come back in file order, a missing key reads as its
// default, and every write goes to disk at once. Lines end at CR, LF or CR LF; a
// UTF-8 or UTF-16 byte-order mark selects that encoding, otherwise the file is
// Windows-1252, and a write keeps the file's encoding. Lines the program does not
// understand (comments, stray text) are kept.
// The file is parsed once into the cache and read from there while it is unchanged;
// without a cache of the caller's, each ProfileFile keeps its own.
class ProfileFile {
public:
    explicit ProfileFile(QString path);
    ProfileFile(QString path, ProfileCache& cache);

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
    // The file holds text, yet no line of it opens a section, so no setting can be
    // read from it (a file of another encoding, say).
    bool has_text_but_no_section() const;

    // Crash-safe: a temporary file in the same folder, written, synced to disk, then
    // renamed over the old one. Throws ProfileWriteError, naming the file and the
    // system's reason, and keeps the old file when the write fails.
    void write_string(const QString& section, const QString& key, const QString& value);
    void write_integer(const QString& section, const QString& key, int value);
    void write_bool(const QString& section, const QString& key, bool value);
    void erase_section(const QString& section);

    // How many times this process has replaced a settings file on disk; lets a test
    // see how many writes an operation took.

private:
    friend class ProfileBatch;
    std::shared_ptr<const ProfileDocument> document() const;
    void store(std::shared_ptr<const ProfileDocument> document) const;

    QString path_;
    std::shared_ptr<ProfileCache> own_cache_; // when the caller has none
    ProfileCache* cache_;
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
    void erase_section(const QString& section);

    // Replaces the file with the result, as ProfileFile's writes do; throws
    // ProfileWriteError and keeps the old file when that fails.
    void commit() const;

private:
    ProfileFile file_;
    std::shared_ptr<ProfileDocument> document_;
};

// The integer reading rule on its own: decimal with an optional sign, or hexadecimal
// with a "$" or "0x" prefix. Returns false for anything else.
bool parse_profile_integer(const QString& text, int& out);
