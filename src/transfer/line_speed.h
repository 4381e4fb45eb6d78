#pragma once
#include <QString>

// Sets a terminal's input and output speed to `baud` bits per second exactly, also a
// rate that has no B-constant (31250, 250000): Linux takes any rate through termios2.
// Empty when the driver runs at that rate; otherwise why not, for the operator.
QString set_line_speed(int fd, int baud);

// The output speed the driver reports for the terminal; -1 when it cannot be read.
int line_speed(int fd);
