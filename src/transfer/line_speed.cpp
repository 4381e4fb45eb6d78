#include "transfer/line_speed.h"

// termios2 comes from the kernel's headers, which clash with the C library's
// <termios.h>; this file therefore uses only these.
#include <asm/termbits.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/ioctl.h>

namespace {

// A UART's divisor rarely hits a rate exactly; within this much the line still works
// (56000 on a PC's UART runs at 57600, as it always has).
constexpr double kRateTolerance = 0.03;

bool close_enough(int asked, int got)
{
    return got > 0 && std::abs(static_cast<double>(got) - asked) <= kRateTolerance * asked;
}

QString system_words(int error_number)
{
    return QString::fromLocal8Bit(std::strerror(error_number));
}

} // namespace

int line_speed(int fd)
{
    termios2 t{};
    if (::ioctl(fd, TCGETS2, &t) != 0)
        return -1;
    return static_cast<int>(t.c_ospeed);
}

QString set_line_speed(int fd, int baud)
{
    if (baud <= 0)
        return QStringLiteral("%1 is no baud rate").arg(baud);
    termios2 t{};
    if (::ioctl(fd, TCGETS2, &t) != 0)
        return QStringLiteral("the line's speed cannot be read: %1").arg(system_words(errno));
    if (static_cast<int>(t.c_ospeed) == baud && static_cast<int>(t.c_ispeed) == baud)
        return QString();
    t.c_cflag &= ~(CBAUD | (CBAUD << IBSHIFT));
    t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    t.c_ospeed = static_cast<speed_t>(baud);
    t.c_ispeed = static_cast<speed_t>(baud);
    if (::ioctl(fd, TCSETS2, &t) != 0)
        return QStringLiteral("the driver refuses %1 baud: %2").arg(baud).arg(system_words(errno));
    // The driver writes back the rate it really runs at.
    const int got = line_speed(fd);
    if (!close_enough(baud, got))
        return QStringLiteral("the driver cannot run at %1 baud (it offers %2)").arg(baud).arg(got);
    return QString();
}
