#pragma once
#include "config/port_name.h"
#include <vector>

struct TransferContext;

// The serial ports present on this machine.
std::vector<ListedPort> present_serial_ports();
// Fills the port field's drop-down with what the present ports are called there.
void list_serial_ports(TransferContext& ctx);
