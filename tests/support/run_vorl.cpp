/*
 * Starts the vorl binary in a child process and collects its output and exit status. RunVorl
 * creates the pipes and builds the argument and environment arrays, then forks; ExecChild applies
 * the options, connects the standard streams and executes the binary, while the parent reads both
 * pipes to their end and then waits for the child. A failed step in the child is reported through
 * the error pipe by FailChild. The order of the steps matters on both sides, as the child must not
 * allocate and the parent must let go of its write ends before it reads.
 */
#include "tests/support/run_vorl.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

#include "tests/support/close_descriptors.h"
#include "tests/support/vorl_process.h"

#ifndef VORL_BINARY
  #error "VORL_BINARY must name the vorl binary under test"
#endif
#ifndef VORL_EMULATED
  #error "VORL_EMULATED must say whether the tests run under an emulator"
#endif

namespace vorl::test {
namespace {

// Resetting to -1 makes a second call harmless, where closing the old number again could hit a
// descriptor opened since.
void CloseIfOpen(int& fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// The child may only make async-signal-safe calls between fork and exec.
[[noreturn]] void FailChild(int errWrite, const char* what) {
  // The reason is fetched first, because the writes below may change errno.
  const char* reason = std::strerror(errno);
  (void)!write(errWrite, what, std::strlen(what));
  (void)!write(errWrite, reason, std::strlen(reason));
  (void)!write(errWrite, "\n", 1);
  // _exit skips the exit handlers and the flushing of stdio buffers that the child copied from the
  // test process.
  _exit(127);
}

[[noreturn]] void ExecChild(const char* binary, char* const* argv, char* const* envp,
                            const char* directory, int outWrite, int errWrite,
                            const RunOptions& options) {
  if (chdir(directory) != 0) FailChild(errWrite, "RunVorl: chdir failed: ");
  // A pending alarm survives exec.
  if (options.killAfterSeconds != 0) alarm(options.killAfterSeconds);
  if (options.addressSpaceLimit != 0) {
    const rlimit limit{options.addressSpaceLimit, options.addressSpaceLimit};
    if (setrlimit(RLIMIT_AS, &limit) != 0) FailChild(errWrite, "RunVorl: setrlimit failed: ");
  }
  if (options.fileSizeLimit != 0) {
    // The signal that would end the writer stays ignored across exec.
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{options.fileSizeLimit, options.fileSizeLimit};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) FailChild(errWrite, "RunVorl: setrlimit failed: ");
  }
  if (options.closedStandardStreams) {
    close(STDIN_FILENO);
    close(STDOUT_FILENO);
    close(STDERR_FILENO);
  } else {
    // The child has already changed directory, so a relative input path is resolved against the
    // run's directory, not the test's.
    const char* input = options.standardInput.empty() ? "/dev/null" : options.standardInput.c_str();
    const int nullInput = open(input, O_RDONLY);
    if (nullInput < 0) FailChild(errWrite, "RunVorl: cannot open the standard input: ");
    if (dup2(nullInput, STDIN_FILENO) < 0 || dup2(outWrite, STDOUT_FILENO) < 0 ||
        dup2(errWrite, STDERR_FILENO) < 0) {
      FailChild(errWrite, "RunVorl: dup2 failed: ");
    }
  }
  // Lowered only now, since a small limit could make the open and dup2 calls above fail. Only the
  // soft limit changes. The loop in CloseDescriptorsFrom uses the limit read at program start, so
  // it still reaches descriptors above the new one.
  if (options.descriptorLimit != 0) {
    rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) FailChild(errWrite, "RunVorl: getrlimit failed: ");
    limit.rlim_cur = options.descriptorLimit;
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) FailChild(errWrite, "RunVorl: setrlimit failed: ");
  }
  // Descriptors that other threads of the test opened without O_CLOEXEC would
  // shift the numbers the run's own files get.
  CloseDescriptorsFrom(3);
  execve(binary, argv, envp);
  // Reached only when execve failed. `errWrite` was closed with everything from 3 up, so the
  // message goes to its duplicate on standard error.
  FailChild(STDERR_FILENO, "RunVorl: exec failed: ");
}

}  // namespace

const char* VorlBinary() {
  // A binary of another system runs through a starter script of its own.
  static const char* const binary = std::getenv("VORL_BINARY");
  return binary != nullptr && *binary != '\0' ? binary : VORL_BINARY;
}

bool TargetIsWindows() {
  const char* target = std::getenv("VORL_TARGET");
  return target != nullptr && std::strcmp(target, "windows") == 0;
}

bool RunsUnderEmulator() { return VORL_EMULATED != 0; }

RunResult RunVorl(const std::vector<std::string>& arguments, const std::string& directory,
                  const RunOptions& options) {
  const std::vector<std::string>& environment = options.environment;
  RunResult result;
  int outPipe[2] = {-1, -1};
  int errPipe[2] = {-1, -1};
  // O_CLOEXEC keeps the pipe ends out of programs that other threads start meanwhile; a stray
  // write end would hold back the end of the output. The copies that dup2 makes lack the flag and
  // survive exec.
  if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe2 failed: " << std::strerror(errno);
    for (int& fd : outPipe) CloseIfOpen(fd);
    for (int& fd : errPipe) CloseIfOpen(fd);
    return result;
  }

  // Everything the child needs is built before fork, so the child allocates nothing.
  std::vector<std::string> argvStrings;
  argvStrings.emplace_back(VorlBinary());
  argvStrings.insert(argvStrings.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // Pointers are taken only once the vector is complete, because growing it moves the strings and
  // may leave the pointers dangling.
  for (std::string& argument : argvStrings) argv.push_back(argument.data());
  argv.push_back(nullptr);
  std::vector<std::string> envStrings;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string_view variable(*entry);
    // Whole names are compared: an added "A=1" drops an inherited "A=2" but keeps "AB=2". Without
    // this the child would have two entries of one name.
    const bool replaced =
        std::any_of(environment.begin(), environment.end(), [&](const auto& added) {
          const std::size_t equals = added.find('=');
          return variable.substr(0, variable.find('=')) ==
                 std::string_view(added).substr(0, equals);
        });
    if (!replaced) envStrings.emplace_back(variable);
  }
  envStrings.insert(envStrings.end(), environment.begin(), environment.end());
  std::vector<char*> envp;
  for (std::string& variable : envStrings) envp.push_back(variable.data());
  envp.push_back(nullptr);

  const pid_t child = fork();
  if (child < 0) {
    ADD_FAILURE() << "fork failed: " << std::strerror(errno);
    for (int& fd : outPipe) CloseIfOpen(fd);
    for (int& fd : errPipe) CloseIfOpen(fd);
    return result;
  }
  if (child == 0) {
    ExecChild(VorlBinary(), argv.data(), envp.data(), directory.c_str(), outPipe[1], errPipe[1],
              options);
  }
  // While the parent holds a write end, reading never meets the end of the output, even after the
  // child has exited.
  CloseIfOpen(outPipe[1]);
  CloseIfOpen(errPipe[1]);

  // Both pipes are drained together: a child that fills one pipe while the parent
  // waits on the other would never finish.
  std::vector<std::string> texts = ReadToEnd({outPipe[0], errPipe[0]});
  result.out = std::move(texts[0]);
  result.err = std::move(texts[1]);

  int status = 0;
  // A signal may interrupt the wait; giving up then would lose the status and leave a zombie.
  while (waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) {
      ADD_FAILURE() << "waitpid failed: " << std::strerror(errno);
      return result;
    }
  }
  // A run ended by a signal, such as the alarm of `killAfterSeconds`, gives -1; a child that
  // failed before exec gives 127.
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace vorl::test
