/*
 * Entry points of the receive side, each taking the application context.
 */
#include "serial/receive_engine.h"
#include "app/app_context.h"

void ReceiveButtonClick(AppContext&) {}

void Comm1RxChar(AppContext&, int) {}
