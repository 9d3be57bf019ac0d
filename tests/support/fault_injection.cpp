/*
 * Runs the vorl binary with a preloaded library that makes chosen file operations fail, and turns
 * the library's log into a list that a test can inspect. The two run functions state what shall
 * fail as environment settings; RunWithShim adds the library, the log path and the sanitizer
 * options, starts the run through RunVorl and parses the log once the run has ended. The settings
 * go only into the child's environment, so the test process keeps its own. FastClockEnvironment
 * merely builds such settings and leaves the run to its caller.
 */
#include "tests/support/fault_injection.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>

#include "tests/support/test_files.h"

#ifndef VORL_FAULT_SHIM
  #error "VORL_FAULT_SHIM must name the library that fault runs preload"
#endif
#ifndef VORL_PRELOAD_VARIABLE
  #error "VORL_PRELOAD_VARIABLE must name the variable that preloads a library into vorl"
#endif

namespace vorl::test {
namespace {

bool EndsWith(const std::string& text, const std::string& end) {
  // The size check comes first because the subtraction is unsigned and would wrap for a text
  // shorter than `end`.
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool TakeSuffix(std::string& text, const std::string& suffix) {
  if (!EndsWith(text, suffix)) return false;
  text.resize(text.size() - suffix.size());
  return true;
}

// For example, "17 rename-noreplace a.new -> a FAILED" gives number 17, name "rename-noreplace",
// target "a.new", second "a" and `failed` true. A line without two blanks fails the test and is
// skipped; an empty log gives an empty list.
std::vector<FileOperation> ParseLog(const std::string& log) {
  std::vector<FileOperation> operations;
  std::istringstream lines(log);
  std::string line;
  while (std::getline(lines, line)) {
    FileOperation operation;
    const std::size_t firstBlank = line.find(' ');
    // Without a first blank, npos + 1 wraps to 0 and this search finds nothing either, so the
    // check below covers both cases.
    const std::size_t secondBlank = line.find(' ', firstBlank + 1);
    if (firstBlank == std::string::npos || secondBlank == std::string::npos) {
      ADD_FAILURE() << "unreadable fault log line: " << AsLiteral(line);
      continue;
    }
    operation.number = std::strtol(line.c_str(), nullptr, 10);
    operation.name = line.substr(firstBlank + 1, secondBlank - firstBlank - 1);
    std::string rest = line.substr(secondBlank + 1);
    // The markers come off from the end inwards: FAILED becomes a suffix only once OFF-THREAD,
    // which follows it, is gone.
    operation.offThread = TakeSuffix(rest, " OFF-THREAD");
    operation.failed = TakeSuffix(rest, " FAILED");
    if (rest.rfind("w:", 0) == 0) {
      operation.written = true;
      rest.erase(0, 2);
    }
    const std::size_t arrow = rest.find(" -> ");
    if (arrow != std::string::npos) {
      operation.second = rest.substr(arrow + 4);
      rest.resize(arrow);
    }
    operation.target = rest;
    operations.push_back(operation);
  }
  return operations;
}

// A binary built with AddressSanitizer wants its runtime first among the
// libraries; a library of ours in front of it is harmless.
std::string SanitizerOptions() {
  std::string sanitizerOptions = "verify_asan_link_order=0";
  // RunVorl drops an inherited variable that a setting names, so the options already in force are
  // carried over here; otherwise the run would lose them.
  if (const char* options = std::getenv("ASAN_OPTIONS")) {
    sanitizerOptions = std::string(options) + ":" + sanitizerOptions;
  }
  return "ASAN_OPTIONS=" + sanitizerOptions;
}

}  // namespace

std::string FileOperation::Describe() const {
  std::string text = std::to_string(number) + " " + name + " " + target;
  if (!second.empty()) text += " -> " + second;
  if (written) text += " (written to)";
  return text;
}

const char* FaultShim() { return VORL_FAULT_SHIM; }

namespace {

// Runs vorl with the fault library preloaded and the variables `settings`
// ("NAME=value" each) for it.
FaultRun RunWithShim(const std::vector<std::string>& arguments, const std::string& directory,
                     std::vector<std::string> settings) {
  const ScratchDir logs;
  const std::string logPath = logs / "operations";
  settings.push_back(VORL_PRELOAD_VARIABLE "=" + std::string(FaultShim()));
  settings.push_back("VORL_FAULT_LOG=" + logPath);
  settings.push_back(SanitizerOptions());
  FaultRun result;
  result.run = RunVorl(arguments, directory, {.environment = settings});
  result.operations = ParseLog(ReadFile(logPath));
  return result;
}

// The variable that makes every call of the operations of `refusals` fail.
std::string RefusalList(const std::vector<Refusal>& refusals) {
  // On Linux the refusals of WithoutHardLinks() give the value "rename-noreplace=22,link=5"; no
  // refusals leave the value empty.
  std::string list;
  for (const Refusal& refusal : refusals) {
    if (!list.empty()) list += ",";
    list += refusal.operation + "=" + std::to_string(refusal.error);
  }
  return "VORL_FAULT_REFUSE=" + list;
}

}  // namespace

std::vector<Refusal> WithoutHardLinks() { return {{"rename-noreplace", EINVAL}, {"link", EIO}}; }

FaultRun RunVorlFailing(const std::vector<std::string>& arguments, const std::string& directory,
                        long failAt, int error, const std::vector<Refusal>& refusals) {
  return RunWithShim(arguments, directory,
                     {"VORL_FAULT_AT=" + std::to_string(failAt),
                      "VORL_FAULT_ERRNO=" + std::to_string(error), RefusalList(refusals)});
}

FaultRun RunVorlRefusing(const std::vector<std::string>& arguments, const std::string& directory,
                         const std::vector<Refusal>& refusals) {
  return RunWithShim(arguments, directory, {RefusalList(refusals)});
}

std::vector<std::string> FastClockEnvironment(long long scale) {
  return {VORL_PRELOAD_VARIABLE "=" + std::string(VORL_CLOCK_SHIM),
          "VORL_CLOCK_SCALE=" + std::to_string(scale), SanitizerOptions()};
}

}  // namespace vorl::test
