// The system's part in setting standard output and standard error up.
#pragma once

namespace vorl {

// How standard output keeps what is printed until it goes out.
enum class OutputBuffering {
  kFull,              // a file: the C library's full buffering, as it is
  kLine,              // a terminal or a pipe: line buffering (setvbuf, _IOLBF)
  kFlushEachMessage,  // a terminal or a pipe, where the C library buffers fully
                      // whatever it is asked: a flush after each message
};

// Prepares the standard streams for the run, before anything is printed, as
// the system needs (a reader that goes away must not end the process; every
// "\r\n" stays two bytes), and says how standard output must be buffered: a
// reader of a terminal or a pipe sees each message as it is printed.
[[nodiscard]] OutputBuffering PrepareOutputStreams();

}  // namespace vorl
