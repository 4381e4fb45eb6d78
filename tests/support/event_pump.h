#pragma once

// Handle the events that are waiting, once, and return.
void pump_events_once();
// Sleep in the event loop until an event arrives or timeout_ms passes, then handle
// what came. Waiting this way keeps the window live without holding a core.
void pump_events_wait(int timeout_ms);
