/*
 * Serves a simulated machine through a pseudo-terminal master, which open() creates, unlocks and
 * watches with a read notifier. It keeps its own raw-mode handle on the slave. Reads gather in
 * pending_ until read_all takes them, and write loops until every byte is in. When the master
 * reads EIO the notifier pauses, and the retry timer later restores it as set_reading last asked.
 */
#include "sim/pty_port.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

// How soon a master nobody reads through is looked at again.
constexpr int kSlaveRetryMs = 5;

PtyPort::PtyPort()
{
    slave_retry_.setSingleShot(true);
    slave_retry_.setInterval(kSlaveRetryMs);
    connect(&slave_retry_, &QTimer::timeout, this, [this] {
        // set_reading during the pause only records reading_, so the wish takes effect here.
        if (notifier_)
            notifier_->setEnabled(reading_);
    });
}

PtyPort::~PtyPort()
{
    close();
}

OpenResult PtyPort::open()
{
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
        last_error_ = QString::fromLocal8Bit(std::strerror(errno));
        // A partial open leaves descriptors at -1, which close() skips.
        close();
        return OpenResult::failed(OpenProblem::Other, last_error_);
    }
    slave_path_ = QString::fromLocal8Bit(::ptsname(master_));
    // Holding the slave open keeps the master readable while the program reopens its side.
    slave_keepalive_ = ::open(::ptsname(master_), O_RDWR | O_NOCTTY);
    if (slave_keepalive_ >= 0) {
        termios t{};
        ::tcgetattr(slave_keepalive_, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(slave_keepalive_, TCSANOW, &t);
    }
    notifier_ = std::make_unique<QSocketNotifier>(master_, QSocketNotifier::Read);
    notifier_->setEnabled(reading_);
    connect(notifier_.get(), &QSocketNotifier::activated, this, &PtyPort::on_readable);
    return {};
}

void PtyPort::set_reading(bool on)
{
    reading_ = on;
    if (notifier_ && !slave_retry_.isActive())
        notifier_->setEnabled(on);
}

void PtyPort::close()
{
    slave_retry_.stop();
    notifier_.reset();
    if (slave_keepalive_ >= 0)
        ::close(slave_keepalive_);
    if (master_ >= 0)
        ::close(master_);
    slave_keepalive_ = master_ = -1;
}

void PtyPort::write(const char* data, qsizetype size)
{
    while (master_ >= 0 && size > 0) {
        // EINTR retries; EAGAIN waits up to 100 ms for room, then tries again; any other error
        // drops the rest.
        const ssize_t n = ::write(master_, data, static_cast<size_t>(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            if (errno == EAGAIN) {
                pollfd p{master_, POLLOUT, 0};
                ::poll(&p, 1, 100);
                continue;
            }
            return;
        }
        data += n;
        size -= n;
    }
}

void PtyPort::on_readable()
{
    // At most 64 KiB is taken per wake-up; the notifier fires again for more.
    char buf[65536];
    const ssize_t n = ::read(master_, buf, sizeof buf);
    if (n <= 0) {
        // Nobody has the slave open: nothing to read until somebody does.
        if (n < 0 && errno == EIO) {
            notifier_->setEnabled(false);
            slave_retry_.start();
        }
        return;
    }
    pending_.append(buf, n);
    gate_.deliver([this] {
        if (!pending_.isEmpty())
            emit rx_chars(pending_.size());
    });
}

QByteArray PtyPort::read_all()
{
    QByteArray out;
    out.swap(pending_);
    return out;
}

qsizetype PtyPort::bytes_available() const
{
    return pending_.size();
}
