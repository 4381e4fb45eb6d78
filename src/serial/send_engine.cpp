/*
 * Send-side button and port handlers; Reset raises the transfer's cancel flag, ends sending and
 * gives back the form's buttons.
 */
#include "serial/send_engine.h"
#include "app/app_context.h"

void SendButtonClick(AppContext&) {}

void ResetButtonClick(AppContext& ctx)
{
    ctx.transfer.cancel_requested = true;
    ctx.transfer.sending = false;
    ctx.form.enable_buttons();
    ctx.data.comm_ready();
}

void punch(AppContext&) {}

void Comm1CTS(AppContext&) {}
