// Running the built vorl binary the way a user does.
#pragma once

#include <string>
#include <vector>

namespace vorl::test {

struct RunResult {
  std::string out;      // standard output, byte for byte
  std::string err;      // standard error, byte for byte
  int exitStatus = -1;  // exit status, or -1 when it did not exit normally
};

// Path of the vorl binary under test: the one built beside the tests, or the
// one that VORL_BINARY names in the environment.
const char* VorlBinary();

// True where the tests and vorl run under a user-mode emulator (a cross
// build). A child forked there while another thread of the test runs can hang
// in the emulator before it reaches exec (seen with qemu-user 7.2), so tests
// that start runs from several threads start them from one instead.
bool RunsUnderEmulator();
// True when the binary under test is the Windows build (VORL_TARGET=windows in
// the environment, as the windows-e2e test preset sets): the tests of what
// only POSIX has skip themselves then.
bool TargetIsWindows();

// How a run is started, where it differs from a plain start.
struct RunOptions {
  // Starts the run with standard input, output and error closed (as cron or a
  // daemon may); `out` and `err` then stay empty.
  bool closedStandardStreams = false;
  // A limit of the run's address space in bytes (RLIMIT_AS), 0 for none. It
  // is set in the run alone, so this process is not short of memory.
  unsigned long long addressSpaceLimit = 0;
  // A limit in bytes of the files the run writes (RLIMIT_FSIZE), 0 for none:
  // a write past it fails with EFBIG (27), the way a full disk fails one.
  unsigned long long fileSizeLimit = 0;
  // A limit of the run's open descriptors (the soft RLIMIT_NOFILE), 0 for
  // none: an open that would take the descriptor numbered at the limit fails
  // with EMFILE (24).
  unsigned descriptorLimit = 0;
  // Ends a run that is still going after this many seconds (SIGALRM), 0 for
  // never: a run that hangs then fails its test instead of stopping the suite.
  unsigned killAfterSeconds = 0;
  // Variables ("NAME=value" each) added to the test's own environment,
  // replacing one of the same name.
  std::vector<std::string> environment{};
  // A file that the run reads as its standard input; empty for none
  // (/dev/null).
  std::string standardInput{};
};

// Runs vorl with `arguments` (argv[1] on) in the working directory
// `directory`, with no standard input unless `options` names one, and waits
// for it.
RunResult RunVorl(const std::vector<std::string>& arguments, const std::string& directory,
                  const RunOptions& options = {});

}  // namespace vorl::test
