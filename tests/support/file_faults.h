#pragma once
// Ways to make a file write fail midway, as a full disk would, for the tests of the
// safe writer and its users.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <csignal>
#include <sys/mount.h>
#include <sys/resource.h>

// Limits this process's file size (RLIMIT_FSIZE) while it lives, with SIGXFSZ ignored,
// so that a write past the limit fails with EFBIG ("File too large") instead of
// killing the process. A write that crosses the limit is cut short: the bytes before
// the limit go down, then the next write fails.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &old_);
        rlimit lowered = old_;
        lowered.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, old_handler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*old_handler_)(int) = nullptr;
};

// A small tmpfs mounted on `folder` (an empty folder) while it lives: a disk that
// really fills up, with ENOSPC ("No space left on device"). Mounting needs root (or
// CAP_SYS_ADMIN); mounted() says whether it worked.
class SmallDisk {
public:
    SmallDisk(const QString& folder, int kilobytes) : folder_(folder)
    {
        QDir().mkpath(folder);
        const QByteArray options = "size=" + QByteArray::number(kilobytes) + "k,mode=0755";
        mounted_ = ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                           options.constData()) == 0;
    }
    ~SmallDisk()
    {
        if (mounted_)
            ::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return mounted_; }
    // Fills what is left of the disk with a file of that name; true when the disk is
    // then full.
    bool fill(const QString& name = QStringLiteral("filler")) const
    {
        QFile f(folder_ + u'/' + name);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        const QByteArray block(4096, 'F');
        while (f.write(block) == block.size()) {
        }
        // The last page may have taken part of a block; take any bytes still free.
        while (f.write("F", 1) == 1) {
        }
        return true;
    }

private:
    QString folder_;
    bool mounted_ = false;
};
