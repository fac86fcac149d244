#pragma once

#include <chrono>
#include <csignal>

namespace mirava {

// SIGINT and SIGTERM, for a command-line program that blocks them in every thread first thing
// and takes them synchronously on its main thread, so a stop at any moment ends it cleanly.
sigset_t StopSignals();

// Waits up to `time` for one of `signals` (blocked); true when one arrived.
bool WaitForSignal(const sigset_t& signals, std::chrono::milliseconds time);

} // namespace mirava
