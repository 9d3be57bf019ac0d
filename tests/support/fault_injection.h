// Runs of the vorl binary in which one chosen file operation fails, through the
// library in tests/fault/ that the run preloads (LD_PRELOAD).
#pragma once

#include <string>
#include <vector>

#include "tests/support/run_vorl.h"

namespace vorl::test {

// One file operation of a run, in the order the program made it: the log line
// "NUMBER OPERATION [w:]TARGET[ -> SECOND][ FAILED][ OFF-THREAD]" that the
// preloaded library writes for each one it counts.
struct FileOperation {
  long number = 0;
  std::string name;        // "open-create", "write", "close", "rename-noreplace"...
  std::string target;      // the path, or the path that the descriptor was opened with
  std::string second;      // the new name of a rename or link
  bool written = false;    // a descriptor operation on a descriptor that was written to
  bool failed = false;     // this is the operation that was made to fail
  bool offThread = false;  // made by a thread other than the main one

  // "17 write x.bin(5000).new", for messages.
  std::string Describe() const;
};

struct FaultRun {
  RunResult run;
  std::vector<FileOperation> operations;  // every counted operation, in order
};

// Path of the library that the fault runs preload.
const char* FaultShim();

// An operation that fails at every call, as on a file system that lacks it.
struct Refusal {
  std::string operation;  // as the log names it: "rename-noreplace", "link"...
  int error = 0;          // the errno of every call
};

// Runs vorl as RunVorl does, with operation number `failAt` (1-based; 0 fails
// none) made to fail with `error`, and every call of the operations of
// `refusals` as well, and returns the operations it made. The log goes to a
// file outside `directory`.
FaultRun RunVorlFailing(const std::vector<std::string>& arguments, const std::string& directory,
                        long failAt, int error, const std::vector<Refusal>& refusals = {});

// What a file system answers that has neither the exclusive rename nor hard
// links, as some FUSE mounts of remote storage: EINVAL to renameat2 with
// RENAME_NOREPLACE, EIO to link and linkat.
std::vector<Refusal> WithoutHardLinks();

// Runs vorl as RunVorl does, with every call of the operations of `refusals`
// failing, and returns the operations it made.
FaultRun RunVorlRefusing(const std::vector<std::string>& arguments, const std::string& directory,
                         const std::vector<Refusal>& refusals);

// The variables that make a run's monotonic clock go `scale` times faster,
// through the library in tests/fault/clock_shim.cpp that the run preloads,
// for RunOptions::environment.
std::vector<std::string> FastClockEnvironment(long long scale);

}  // namespace vorl::test
