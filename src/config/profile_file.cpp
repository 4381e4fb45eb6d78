#include "config/profile_file.h"
#include "config/profile_document.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The system's reason for an error number, in English whatever the locale, as the
// messages around it are.
QString system_reason(int error)
{
    if (const char* text = ::strerrordesc_np(error))
        return QString::fromUtf8(text);
    return QStringLiteral("system error %1").arg(error);
}

[[noreturn]] void write_failed(const QString& path, int error)
{
    throw ProfileWriteError(QStringLiteral("Cannot write %1: %2").arg(path, system_reason(error)).toStdString());
}

// The temporary file of a replace: closed and removed unless it was put in place.
class TemporaryFile {
public:
    TemporaryFile(const QString& path, const QByteArray& target) : path_(path)
    {
        for (int attempt = 0; fd_ < 0; ++attempt) {
            name_ = target + ".new-" + QByteArray::number(QRandomGenerator::global()->generate(), 36);
            // Mode 0666 leaves the permissions of a new file to the umask, as any other file gets them.
            fd_ = ::open(name_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd_ < 0 && (errno != EEXIST || attempt == 20))
                write_failed(path_, errno);
        }
    }
    ~TemporaryFile()
    {
        if (fd_ >= 0)
            ::close(fd_);
        if (!name_.isEmpty())
            ::unlink(name_.constData());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    void check(bool ok) const
    {
        if (!ok)
            write_failed(path_, errno);
    }
    void write_all(const QByteArray& data) const
    {
        const char* p = data.constData();
        qsizetype left = data.size();
        while (left > 0) {
            const ssize_t n = ::write(fd_, p, static_cast<size_t>(left));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                write_failed(path_, n < 0 ? errno : EIO);
            p += n;
            left -= n;
        }
    }
    int fd() const { return fd_; }
    // Closing reports errors of a network file system's deferred write.
    void close()
    {
        const int fd = fd_;
        fd_ = -1;
        check(::close(fd) == 0);
    }
    void rename_to(const QByteArray& target)
    {
        check(::rename(name_.constData(), target.constData()) == 0);
        name_.clear();
    }

private:
    QString path_;
    QByteArray name_;
    int fd_ = -1;
};

// The one way a settings file changes on disk: everything written and synced to disk
// before the rename, each step checked, so that a full disk or a size limit leaves
// the old file whole and no temporary file behind.
void replace_file(const QString& path, const QByteArray& data)
{
    // A settings file that is a link stays one: its target is replaced.
    QString target = path;
    const QFileInfo info(path);
    if (info.isSymLink() && !info.canonicalFilePath().isEmpty())
        target = info.canonicalFilePath();
    const QByteArray target_name = QFile::encodeName(target);
    struct stat old {};
    const bool replaces = ::stat(target_name.constData(), &old) == 0;

    TemporaryFile temp(path, target_name);
    if (replaces)
        temp.check(::fchmod(temp.fd(), old.st_mode & 07777) == 0);
    temp.write_all(data);
    temp.check(::fsync(temp.fd()) == 0);
    temp.close();
    temp.rename_to(target_name);

    // The rename itself reaches the disk with the folder. The new file is in place by
    // now, so a failure here is no failed write.
    const int folder = ::open(QFile::encodeName(QFileInfo(target).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
}

qint64 ns_of(const timespec& t)
{
    return static_cast<qint64>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

ProfileCache::FileStamp stamp_of(const QString& path)
{
    ProfileCache::FileStamp s;
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return s;
    s.exists = true;
    s.device = static_cast<qint64>(st.st_dev);
    s.inode = static_cast<qint64>(st.st_ino);
    s.size = static_cast<qint64>(st.st_size);
    s.modified_ns = ns_of(st.st_mtim);
    s.changed_ns = ns_of(st.st_ctim);
    return s;
}

qint64 now_ns()
{
    timespec t{};
    ::clock_gettime(CLOCK_REALTIME, &t);
    return ns_of(t);
}

// File times come from a coarse clock, and some file systems keep them in steps of
// two seconds; a change this long after the last one always gets a later time.
constexpr qint64 time_step_ns = 3'000'000'000;

QByteArray read_file(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

ProfileCache::ProfileCache() = default;
ProfileCache::~ProfileCache() = default;

std::shared_ptr<const ProfileDocument> ProfileCache::load(const QString& path)
{
    const qint64 now = now_ns();
    const FileStamp stamp = stamp_of(path);
    const auto it = entries_.constFind(path);
    if (it != entries_.constEnd() && it->settled && it->stamp == stamp)
        return it->document;
    QByteArray bytes = stamp.exists ? read_file(path) : QByteArray();
    if (it != entries_.constEnd() && it->bytes == bytes) {
        std::shared_ptr<const ProfileDocument> same = it->document;
        keep(path, stamp, now, std::move(bytes), same);
        return same;
    }
    auto parsed = std::make_shared<const ProfileDocument>(ProfileDocument::parse(bytes));
    keep(path, stamp, now, std::move(bytes), parsed);
    return parsed;
}

void ProfileCache::stored(const QString& path, std::shared_ptr<const ProfileDocument> document, const QByteArray& bytes)
{
    ++replacements_;
    keep(path, stamp_of(path), now_ns(), bytes, std::move(document));
}

void ProfileCache::keep(const QString& path, const FileStamp& stamp, qint64 now, QByteArray bytes,
                        std::shared_ptr<const ProfileDocument> document)
{
    Entry& e = entries_[path];
    e.stamp = stamp;
    e.settled = !stamp.exists || std::max(stamp.modified_ns, stamp.changed_ns) < now - time_step_ns;
    e.bytes = std::move(bytes);
    e.document = std::move(document);
}

bool parse_profile_integer(const QString& text, int& out)
{
    QString t = text;
    bool ok = false;
    qlonglong v = 0;
    bool negative = false;
    if (t.startsWith(u'-') || t.startsWith(u'+')) {
        negative = t.startsWith(u'-');
        t = t.mid(1);
    }
    if (t.startsWith(u'$'))
        v = t.mid(1).toLongLong(&ok, 16);
    else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        v = t.mid(2).toLongLong(&ok, 16);
    else if (!t.isEmpty() && t.front().isDigit())
        v = t.toLongLong(&ok, 10);
    if (!ok)
        return false;
    if (negative)
        v = -v;
    if (v < INT_MIN || v > INT_MAX)
        return false;
    out = static_cast<int>(v);
    return true;
}

ProfileFile::ProfileFile(QString path)
    : path_(std::move(path)), own_cache_(std::make_shared<ProfileCache>()), cache_(own_cache_.get())
{
}

ProfileFile::ProfileFile(QString path, ProfileCache& cache) : path_(std::move(path)), cache_(&cache) {}

std::shared_ptr<const ProfileDocument> ProfileFile::document() const
{
    return cache_->load(path_);
}

void ProfileFile::store(std::shared_ptr<const ProfileDocument> document) const
{
    const QByteArray bytes = document->bytes();
    replace_file(path_, bytes);
    cache_->stored(path_, std::move(document), bytes);
}

QString ProfileFile::read_string(const QString& section, const QString& key, const QString& def) const
{
    return document()->value(section, key).value_or(def);
}

int ProfileFile::read_integer(const QString& section, const QString& key, int def) const
{
    int v = 0;
    return parse_profile_integer(read_string(section, key, QString()), v) ? v : def;
}

bool ProfileFile::read_bool(const QString& section, const QString& key, bool def) const
{
    return read_integer(section, key, def ? 1 : 0) != 0;
}

QStringList ProfileFile::read_sections() const
{
    return document()->section_names();
}

QStringList ProfileFile::read_section_keys(const QString& section) const
{
    return document()->section_keys(section);
}

bool ProfileFile::section_exists(const QString& section) const
{
    return document()->has_section(section);
}

bool ProfileFile::has_text_but_no_section() const
{
    return document()->has_text_but_no_section();
}

void ProfileFile::write_string(const QString& section, const QString& key, const QString& value)
{
    ProfileBatch batch(*this);
    batch.write_string(section, key, value);
    batch.commit();
}

void ProfileFile::write_integer(const QString& section, const QString& key, int value)
{
    write_string(section, key, QString::number(value));
}

void ProfileFile::write_bool(const QString& section, const QString& key, bool value)
{
    write_string(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void ProfileFile::erase_section(const QString& section)
{
    auto edited = std::make_shared<ProfileDocument>(*document());
    if (edited->erase(section))
        store(std::move(edited));
}

ProfileBatch::ProfileBatch(const ProfileFile& file)
    : file_(file), document_(std::make_shared<ProfileDocument>(*file.document()))
{
}

void ProfileBatch::write_string(const QString& section, const QString& key, const QString& value)
{
    // A committed document is the cache's from then on; later writes go to a copy.
    if (document_.use_count() > 1)
        document_ = std::make_shared<ProfileDocument>(*document_);
    document_->set(section, key, value);
}

void ProfileBatch::erase_section(const QString& section)
{
    if (document_.use_count() > 1)
        document_ = std::make_shared<ProfileDocument>(*document_);
    document_->erase(section);
}

void ProfileBatch::write_integer(const QString& section, const QString& key, int value)
{
    write_string(section, key, QString::number(value));
}

void ProfileBatch::write_bool(const QString& section, const QString& key, bool value)
{
    write_string(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

void ProfileBatch::commit() const
{
    file_.store(document_);
}
