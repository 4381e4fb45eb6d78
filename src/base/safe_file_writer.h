#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <functional>

// A failure planted by a test: called before each step of a write with the step's
// name ("create", "write", "sync", "close", "rename"); a non-zero result makes that
// step fail with that errno value, as if the system had refused it. Empty: none.
using WriteFault = std::function<int(const char* step)>;

// The one way the program replaces a file it writes: received programs, the save
// panel, Mazatrol receive files, shortcuts and the settings file.
//
// The bytes go to a new temporary file beside the target (same folder, so the same
// file system), named ".NAME.velmora-XXXXXX". Every write(2) is checked and repeated
// until all bytes are down; then the file is put on disk (fsync), closed (its result
// checked too), and only then renamed over the target (rename(2), atomic). The folder
// is synced afterwards so the new name survives a power cut. Any failing step removes
// the temporary file and leaves the old target byte for byte as it was; the error
// carries the system's reason ("No space left on device", "File too large").
//
// The new file keeps the old one's permission bits (and, for root, its owner); a new
// file gets 0666 less the umask, as any other file the program creates. A symbolic link
// as the target is followed: the file it names is replaced, the link stays. A target
// that exists and is not a regular file (a terminal, a pipe, /dev/null) cannot be
// replaced; it is written in place, and the temporary-file guarantees do not apply.
// A folder as the target fails with "Is a directory".
class SafeFileWriter {
public:
    SafeFileWriter() = default;
    ~SafeFileWriter(); // an uncommitted file is discarded
    SafeFileWriter(const SafeFileWriter&) = delete;
    SafeFileWriter& operator=(const SafeFileWriter&) = delete;

    // Starts a new file for `target`; nothing at the target changes yet. A writer that
    // was open is discarded first. False (with error_string()) when the temporary file
    // cannot be made.
    bool open(const QString& target);
    // Appends bytes; false when not all of them could be written. The file stays
    // open, so the caller can discard() it or keep what came before with commit_as().
    bool write(QByteArrayView bytes);
    // Syncs, closes and renames the file over the target. Refused after a failed write:
    // a file missing bytes never takes the target's place. Either way the writer is
    // closed afterwards and no temporary file is left.
    bool commit();
    // As commit(), but into `other` (in the same folder, e.g. "OUT.nc.partial"), and
    // allowed after a failed write: the file is cut back to the bytes that were fully
    // written. The target itself is not touched.
    bool commit_as(const QString& other);
    // Closes and removes the temporary file; the target stays as it was.
    void discard();
    // The failure a test plants in this writer's steps.
    void set_fault(WriteFault fault) { fault_ = std::move(fault); }

    bool is_open() const { return fd_ >= 0; }
    // The path given to open().
    const QString& target() const { return target_; }
    // The file commit() replaces: the target, a symbolic link followed.
    const QString& resolved_target() const { return final_; }
    // The file being written: the temporary file, or the target when written in place.
    const QString& file_name() const { return temp_; }
    bool writes_in_place() const { return in_place_; }
    // Bytes fully written so far.
    qint64 size() const { return size_; }
    // The system's reason for the last failure, e.g. "No space left on device".
    const QString& error_string() const { return error_; }
    int error_code() const { return error_code_; }

private:
    bool fail(int code);
    bool finish(const QString& destination, bool allow_after_write_error);

    int fd_ = -1;
    QString target_;
    QString final_; // the target with a symbolic link followed
    QString temp_;
    bool in_place_ = false;
    bool write_failed_ = false;
    qint64 size_ = 0;
    QString error_;
    int error_code_ = 0;
    WriteFault fault_;
};

// The whole file at `path` replaced by `bytes`, or left as it was. Returns an empty
// string on success, otherwise the system's reason.
QString write_file_safely(const QString& path, QByteArrayView bytes, const WriteFault& fault = {});

// Text that could not be saved where it was meant to go, written to a new file in the
// temporary folder (QDir::tempPath(): $TMPDIR or /tmp) named
// "velmora-rescue-XXXXXX-NAME", NAME being the last part of `meant_for`. Never
// overwrites a file. Returns the new file's path, or an empty string with the reason
// in *reason.
QString write_rescue_file(const QString& meant_for, QByteArrayView bytes, QString* reason = nullptr,
                          const WriteFault& fault = {});

// The system's text for an errno value.
QString system_reason(int code);

// write(2) repeated until every byte of `bytes` is down (a short write is followed by
// another, EINTR is retried). 0 on success, otherwise the errno value of the write that
// failed. *written, when given, counts the bytes that did go down.
int write_all(int fd, QByteArrayView bytes, qint64* written = nullptr, const WriteFault& fault = {});

// fsync(2) of an open file; 0 on success, otherwise the errno value. A descriptor that
// cannot be synced (a terminal, a pipe: EINVAL, ENOTSUP, EROFS) counts as success.
int sync_file(int fd, const WriteFault& fault = {});

