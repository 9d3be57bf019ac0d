// The terminal that a person may be watching the run on.
#pragma once

#include <csignal>
#include <cstddef>

namespace vorl {

// True when standard error is a terminal (isatty on descriptor 2).
[[nodiscard]] bool ErrorIsTerminal();

// True when standard output is a terminal (isatty on descriptor 1).
[[nodiscard]] bool OutputIsTerminal();

// True when standard output is a pipe or a socket (fstat: S_ISFIFO or
// S_ISSOCK), which some shells use for pipes.
[[nodiscard]] bool OutputIsPipe();

// Columns of the terminal on standard error (ioctl TIOCGWINSZ), or 80 when it
// does not tell.
[[nodiscard]] int ErrorTerminalColumns();

// From now on, a signal that ends the process (SIGINT, SIGTERM, SIGHUP where
// they take their default action; on Windows a console control event) first
// writes CR, `*columns` blanks and CR to standard error, so that a line drawn
// there is erased, and the process then ends as the signal says. `*columns`
// is read in the signal handler: the caller keeps it up to date.
void EraseLineOnInterrupt(const volatile std::sig_atomic_t* columns);

// Writes `length` bytes to standard error at once, like write(2) retried until
// all are written; a failure is ignored, since nothing depends on the terminal.
// Async-signal-safe on POSIX.
void WriteToErrorTerminal(const char* bytes, std::size_t length);

// Erases a line `columns` wide on standard error: CR, blanks, CR, written
// with WriteToErrorTerminal alone, so that a signal handler may call it.
void EraseErrorLine(std::size_t columns);

}  // namespace vorl
