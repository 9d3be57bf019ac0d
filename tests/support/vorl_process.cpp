#include "tests/support/vorl_process.h"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "tests/support/run_vorl.h"

namespace vorl::test {
namespace {

// The child may only make async-signal-safe calls between fork and exec.
[[noreturn]] void FailChild(int err, const char* what) {
  (void)!write(err, what, std::strlen(what));
  _exit(127);
}

}  // namespace

PseudoTerminal::PseudoTerminal(int columns) {
  master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
    ADD_FAILURE() << "posix_openpt failed: " << std::strerror(errno);
    return;
  }
  const char* name = ptsname(master_);
  if (name != nullptr) terminal_ = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (terminal_ < 0) {
    ADD_FAILURE() << "cannot open the terminal side: " << std::strerror(errno);
    return;
  }
  termios modes{};
  if (tcgetattr(terminal_, &modes) == 0) {
    cfmakeraw(&modes);
    tcsetattr(terminal_, TCSANOW, &modes);
  }
  winsize size{};
  size.ws_col = static_cast<unsigned short>(columns);
  size.ws_row = 24;
  ioctl(master_, TIOCSWINSZ, &size);
}

PseudoTerminal::~PseudoTerminal() {
  CloseTerminal();
  if (master_ >= 0) close(master_);
}

void PseudoTerminal::CloseTerminal() {
  if (terminal_ >= 0) close(terminal_);
  terminal_ = -1;
}

VorlProcess::VorlProcess(const std::vector<std::string>& arguments, const std::string& directory,
                         int out, int err)
    : VorlProcess(arguments, directory, out, err, geteuid(), getegid()) {}

VorlProcess::VorlProcess(const std::vector<std::string>& arguments, const std::string& directory,
                         int out, int err, uid_t user, gid_t group) {
  const bool switchUser = user != geteuid() || group != getegid();
  // Everything the child needs is built before fork, so the child allocates nothing.
  std::vector<std::string> argvStrings;
  argvStrings.emplace_back(VorlBinary());
  argvStrings.insert(argvStrings.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : argvStrings) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const char* binary = VorlBinary();
  const char* where = directory.c_str();

  pid_ = fork();
  if (pid_ < 0) {
    ADD_FAILURE() << "fork failed: " << std::strerror(errno);
    return;
  }
  if (pid_ == 0) {
    const int nullInput = open("/dev/null", O_RDONLY);
    if (nullInput < 0 || dup2(nullInput, STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0 ||
        dup2(err, STDERR_FILENO) < 0) {
      FailChild(err, "VorlProcess: cannot set up the standard streams\n");
    }
    if (switchUser && (setgroups(0, nullptr) != 0 || setgid(group) != 0 || setuid(user) != 0)) {
      FailChild(STDERR_FILENO, "VorlProcess: cannot change the user\n");
    }
    if (chdir(where) != 0) FailChild(STDERR_FILENO, "VorlProcess: chdir failed\n");
    execv(binary, argv.data());
    FailChild(STDERR_FILENO, "VorlProcess: exec failed\n");
  }
}

VorlProcess::~VorlProcess() {
  if (pid_ > 0) Wait();
}

int VorlProcess::Wait() {
  if (pid_ <= 0) return -1;
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0) {
    if (errno != EINTR) {
      ADD_FAILURE() << "waitpid failed: " << std::strerror(errno);
      pid_ = -1;
      return -1;
    }
  }
  pid_ = -1;
  signal_ = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> ReadToEnd(const std::vector<int>& descriptors) {
  std::vector<std::string> texts(descriptors.size());
  std::vector<pollfd> watched;
  for (const int descriptor : descriptors) watched.push_back({descriptor, POLLIN, 0});
  std::size_t open = watched.size();
  char buffer[65536];
  while (open > 0) {
    if (poll(watched.data(), watched.size(), -1) < 0) {
      if (errno == EINTR) continue;
      ADD_FAILURE() << "poll failed: " << std::strerror(errno);
      break;
    }
    for (std::size_t i = 0; i < watched.size(); ++i) {
      if (watched[i].fd < 0 || watched[i].revents == 0) continue;
      const ssize_t got = read(watched[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        texts[i].append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        close(watched[i].fd);
        watched[i].fd = -1;  // poll ignores negative descriptors
        --open;
      }
    }
  }
  for (const pollfd& entry : watched) {
    if (entry.fd >= 0) close(entry.fd);
  }
  return texts;
}

bool ReadUntil(int descriptor, std::string& text, std::string_view wanted, int timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  char buffer[4096];
  while (text.find(wanted) == std::string::npos) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) return false;
    pollfd watched = {descriptor, POLLIN, 0};
    const int ready = poll(&watched, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    const ssize_t got = read(descriptor, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    text.append(buffer, static_cast<std::size_t>(got));
  }
  return true;
}

std::string ScreenText(std::string_view bytes) {
  std::vector<std::string> rows(1);
  std::size_t column = 0;
  for (const char byte : bytes) {
    if (byte == '\r') {
      column = 0;
    } else if (byte == '\n') {
      rows.emplace_back();
      column = 0;
    } else {
      std::string& row = rows.back();
      if (row.size() <= column) row.resize(column + 1, ' ');
      row[column++] = byte;
    }
  }
  std::string screen;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    std::string& row = rows[i];
    row.erase(row.find_last_not_of(' ') + 1);
    screen += row;
    if (i + 1 < rows.size()) screen += '\n';
  }
  return screen;
}

}  // namespace vorl::test
