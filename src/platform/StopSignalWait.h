#pragma once

#include <chrono>
#include <csignal>

namespace mirava {

// The signals that ask a program to stop: Ctrl+C, a kill, and the terminal closing.
inline constexpr int STOP_SIGNAL_NUMBERS[] = {SIGINT, SIGTERM, SIGHUP};

// STOP_SIGNAL_NUMBERS, for a command-line program that blocks them in every thread first thing
// and takes them synchronously on its main thread, so a stop at any moment ends it cleanly.
sigset_t StopSignals();

// Waits up to `time` for one of the signals of `set` (blocked); true when one arrived.
bool WaitForSignal(const sigset_t& set, std::chrono::milliseconds time);

} // namespace mirava
