// Gives the port interface's signals a home for the meta-object compiler.
#include "transfer/serial_port.h"
