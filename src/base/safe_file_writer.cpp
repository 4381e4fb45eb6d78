#include "base/safe_file_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// The injected fault for a step, or 0.
int injected(const WriteFault& fault, const char* step)
{
    return fault ? fault(step) : 0;
}

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

// The mode bits a new file gets: 0666 less the umask. The umask can only be read by
// setting it, so it is read once, before any thread of ours writes files.
mode_t new_file_mode()
{
    static const mode_t mask = [] {
        const mode_t m = ::umask(022);
        ::umask(m);
        return m;
    }();
    return 0666 & ~mask;
}

// Makes the new name of a renamed file durable. Best effort: some file systems cannot
// sync a folder, and the rename itself has already happened.
void sync_folder(const QString& file)
{
    const int dir = ::open(native(QFileInfo(file).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return;
    ::fsync(dir);
    ::close(dir);
}

// fsync on something that is not a file (a terminal, a pipe) has nothing to sync.
bool sync_not_supported(int code)
{
    return code == EINVAL || code == ENOTSUP || code == EROFS;
}

} // namespace

QString system_reason(int code)
{
    return qt_error_string(code);
}

int write_all(int fd, QByteArrayView bytes, qint64* written, const WriteFault& fault)
{
    const char* data = bytes.data();
    qint64 left = bytes.size();
    qint64 done = 0;
    int code = 0;
    while (left > 0) {
        if (const int planted = injected(fault, "write")) {
            code = planted;
            break;
        }
        const ssize_t n = ::write(fd, data + done, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            code = errno;
            break;
        }
        if (n == 0) {
            // A regular file never takes nothing without a reason; do not spin.
            code = EIO;
            break;
        }
        done += n;
        left -= n;
    }
    if (written)
        *written = done;
    return code;
}

int sync_file(int fd, const WriteFault& fault)
{
    if (const int planted = injected(fault, "sync"))
        return planted;
    if (::fsync(fd) == 0 || sync_not_supported(errno))
        return 0;
    return errno;
}

SafeFileWriter::~SafeFileWriter()
{
    discard();
}

bool SafeFileWriter::fail(int code)
{
    error_code_ = code;
    error_ = system_reason(code);
    return false;
}

bool SafeFileWriter::open(const QString& target)
{
    discard();
    target_ = target;
    final_ = target;
    temp_.clear();
    in_place_ = false;
    write_failed_ = false;
    size_ = 0;
    error_.clear();
    error_code_ = 0;

    // A symbolic link stays a link: the file it names is the one replaced.
    const QFileInfo link(target);
    if (link.isSymLink()) {
        const QString resolved = link.canonicalFilePath();
        final_ = resolved.isEmpty() ? link.symLinkTarget() : resolved;
    }
    struct stat old {};
    const bool exists = ::stat(native(final_).constData(), &old) == 0;
    if (exists && S_ISDIR(old.st_mode))
        return fail(EISDIR);
    if (const int fault = injected(fault_, "create"))
        return fail(fault);

    if (exists && !S_ISREG(old.st_mode)) {
        // A device or a pipe: no file can take its place, so it is written as it is.
        fd_ = ::open(native(final_).constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
        if (fd_ < 0)
            return fail(errno);
        in_place_ = true;
        temp_ = final_;
        return true;
    }

    const QFileInfo info(final_);
    QByteArray pattern = native(info.absolutePath() + QStringLiteral("/.") + info.fileName() +
                                QStringLiteral(".velmora-XXXXXX"));
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0)
        return fail(errno);
    temp_ = QFile::decodeName(pattern);
    // mkostemp makes the file 0600; it gets the old file's bits, or a new file's.
    if (exists) {
        if (::geteuid() == 0)
            (void)::fchown(fd_, old.st_uid, old.st_gid);
    }
    if (::fchmod(fd_, exists ? (old.st_mode & 07777) : new_file_mode()) != 0) {
        const int code = errno;
        discard();
        return fail(code);
    }
    return true;
}

bool SafeFileWriter::write(QByteArrayView bytes)
{
    if (fd_ < 0)
        return fail(EBADF);
    if (write_failed_)
        return false; // the first failure's reason stands
    qint64 written = 0;
    const int code = write_all(fd_, bytes, &written, fault_);
    if (code == 0) {
        size_ += written;
        return true;
    }
    // The bytes of a write cut short are not counted: commit_as() cuts them off.
    write_failed_ = true;
    return fail(code);
}

bool SafeFileWriter::commit()
{
    return finish(final_, false);
}

bool SafeFileWriter::commit_as(const QString& other)
{
    return finish(other, true);
}

bool SafeFileWriter::finish(const QString& destination, bool allow_after_write_error)
{
    if (fd_ < 0)
        return fail(EBADF);
    if (write_failed_ && !allow_after_write_error) {
        const int code = error_code_;
        discard();
        return fail(code);
    }
    auto give_up = [this](int code) {
        discard();
        return fail(code);
    };
    if (write_failed_ && !in_place_ && ::ftruncate(fd_, size_) != 0)
        return give_up(errno);

    if (const int code = sync_file(fd_, fault_))
        return give_up(code);

    const int fd = std::exchange(fd_, -1);
    if (const int fault = injected(fault_, "close")) {
        ::close(fd);
        return give_up(fault);
    }
    // close() can still report a write the file system could not complete (NFS, quotas).
    // It is not retried on EINTR: the descriptor is gone either way.
    if (::close(fd) != 0 && errno != EINTR)
        return give_up(errno);

    if (in_place_) {
        temp_.clear();
        return true;
    }
    if (const int fault = injected(fault_, "rename"))
        return give_up(fault);
    if (::rename(native(temp_).constData(), native(destination).constData()) != 0)
        return give_up(errno);
    temp_.clear();
    sync_folder(destination);
    return true;
}

void SafeFileWriter::discard()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!in_place_ && !temp_.isEmpty())
        ::unlink(native(temp_).constData());
    temp_.clear();
}

QString write_file_safely(const QString& path, QByteArrayView bytes, const WriteFault& fault)
{
    SafeFileWriter writer;
    writer.set_fault(fault);
    if (!writer.open(path) || !writer.write(bytes) || !writer.commit())
        return writer.error_string();
    return QString();
}

QString write_rescue_file(const QString& meant_for, QByteArrayView bytes, QString* reason, const WriteFault& fault)
{
    QString name = QFileInfo(meant_for).fileName();
    if (name.isEmpty())
        name = QStringLiteral("program");
    const QByteArray suffix = native(QStringLiteral("-") + name);
    QByteArray pattern = native(QDir::tempPath() + QStringLiteral("/velmora-rescue-XXXXXX")) + suffix;
    auto failed = [&](int code, int fd, bool created) {
        if (fd >= 0)
            ::close(fd);
        if (created)
            ::unlink(pattern.constData());
        if (reason)
            *reason = system_reason(code);
        return QString();
    };
    if (const int planted = injected(fault, "create"))
        return failed(planted, -1, false);
    const int fd = ::mkostemps(pattern.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
    if (fd < 0)
        return failed(errno, -1, false);
    if (::fchmod(fd, new_file_mode()) != 0)
        return failed(errno, fd, true);
    if (const int code = write_all(fd, bytes, nullptr, fault))
        return failed(code, fd, true);
    if (const int code = sync_file(fd, fault))
        return failed(code, fd, true);
    if (::close(fd) != 0 && errno != EINTR)
        return failed(errno, -1, true);
    return QFile::decodeName(pattern);
}
