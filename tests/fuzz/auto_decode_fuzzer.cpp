// Fuzz target: the whole scan of one source file, as a run of the program
// makes it. The input is written as a source file into a private directory
// and scanned in three runs:
//   A  pattern mode (the current directory, an empty `directory`);
//   B  the same in a fresh directory with the debug switch on, which decodes
//      every data line on its own instead of in runs of plain lines: its files
//      and its messages, less the debug lines, must be those of A;
//   C  single-file mode (an absolute path, with the current directory
//      elsewhere) over what B left, so that it meets the work files,
//      part-info files and targets of a run before.
// After each run the rules that hold whatever the input are checked:
//   - nothing appears outside the private directory, and inside it nothing
//     but regular files: the source (unchanged), decode.tmp, the targets that
//     "Decoded" messages name, and work, part-info and temporary part files;
//   - a work file "...(N).tmp" has its full length N, and a part-info file
//     "...(N).dec" holds only lines "a,b" with CR LF and a <= b <= N;
//   - every message ends with CR LF, errorCount rises by exactly the messages
//     that count as errors, storedWithErrors and corruptParts together by
//     exactly the "Corrupt yEnc binary" and "Part size mismatch" messages, and
//     no counter goes below 0;
//   - AutoDecode returns 0, or -1 or -2 after a counted message.
// Files are capped at kLargestFile bytes (RLIMIT_FSIZE), so a header that
// announces a huge posting makes its fill fail quickly instead of filling the
// disk.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "driver/decode_state.h"
#include "platform/console.h"
#include "scan/auto_decode.h"
#include "tests/fuzz/fuzz_scratch.h"

namespace {

using vorl::decodeState;
using vorl::DecodeState;
using vorl::fuzz::Escaped;
using vorl::fuzz::Fail;

constexpr rlim_t kLargestFile = 4u << 20;
constexpr const char* kSourceName = "source.txt";

struct Setup {
  std::string root;  // the private directory; holds nothing but `work`
  std::string work;  // where the source lies and every file is made
  int homeDirectory = -1;
  int output = -1;  // standard output goes here, to be read after each run
};

Setup& TheSetup() {
  static Setup setup = [] {
    Setup made;
    made.root = vorl::fuzz::ScratchRoot();
    made.work = made.root + "/work";
    if (::mkdir(made.work.c_str(), 0700) != 0) Fail("cannot make %s", made.work.c_str());
    made.homeDirectory = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    made.output = ::memfd_create("vorl-fuzz-stdout", MFD_CLOEXEC);
    if (made.homeDirectory < 0 || made.output < 0) Fail("cannot set up: errno %d", errno);
    std::fflush(stdout);
    if (::dup2(made.output, STDOUT_FILENO) < 0) Fail("cannot redirect standard output");
    const rlimit cap{kLargestFile, kLargestFile};
    if (::setrlimit(RLIMIT_FSIZE, &cap) != 0) Fail("cannot cap file sizes");
    return made;
  }();
  return setup;
}

std::string TakeOutput(int output) {
  vorl::FlushOutput();
  const off_t size = ::lseek(output, 0, SEEK_END);
  std::string text(static_cast<std::size_t>(size), '\0');
  if (size > 0 && ::pread(output, text.data(), text.size(), 0) != size) Fail("cannot read stdout");
  if (::ftruncate(output, 0) != 0 || ::lseek(output, 0, SEEK_SET) != 0) Fail("cannot reset stdout");
  return text;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// Messages printed only with the debug switch on (the empty line is the one
// in front of "Trigger: ").
bool IsDebugMessage(std::string_view message) {
  if (message.empty()) return true;
  for (std::string_view prefix :
       {"Trigger: ", "DesFileName = (", "Tamsel successful", "Brannock started...",
        "=ypart-line:  ", "part-begin: ", "part-end  : ", "Last line.", "Endline (",
        "Included CRC: $", "Brannock: Job done. ", "Write part to target file (", "AddPart ("}) {
    if (StartsWith(message, prefix)) return true;
  }
  return false;
}

// Messages that report no error; every other message counts once.
bool IsUncounted(std::string_view message) {
  for (std::string_view prefix : {"Tamsel failed (reason: ", "Part#", "Decoded:  ",
                                  "Complete multipart --> ", "Decoded multipart --> "}) {
    if (StartsWith(message, prefix)) return true;
  }
  return false;
}

// The N of a name that ends with "(N)" + `suffix`, when it has that form.
bool SizeInName(const std::string& name, std::string_view suffix, long long& size) {
  if (!EndsWith(name, suffix) || name.size() < suffix.size() + 3) return false;
  const std::string stem = name.substr(0, name.size() - suffix.size());
  if (stem.back() != ')') return false;
  const std::size_t open = stem.rfind('(');
  if (open == std::string::npos) return false;
  const std::string digits = stem.substr(open + 1, stem.size() - open - 2);
  if (digits.empty()) return false;
  char* end = nullptr;
  errno = 0;
  size = std::strtoll(digits.c_str(), &end, 10);
  return errno == 0 && *end == '\0' && std::to_string(size) == digits;
}

// A part-info file holds lines "a,b" + CR LF with a <= b <= size.
void CheckPartInfo(const std::string& name, const std::string& content, long long size) {
  std::size_t start = 0;
  while (start < content.size()) {
    const std::size_t end = content.find("\r\n", start);
    if (end == std::string::npos) Fail("part-info file %s: line without CR LF", name.c_str());
    const std::string line = content.substr(start, end - start);
    long long first = 0;
    long long last = 0;
    int used = 0;
    if (std::sscanf(line.c_str(), "%lld,%lld%n", &first, &last, &used) != 2 ||
        static_cast<std::size_t>(used) != line.size() ||
        line != std::to_string(first) + "," + std::to_string(last)) {
      Fail("part-info file %s: line \"%s\"", name.c_str(), Escaped(line).c_str());
    }
    if (first > last || last > size) {
      Fail("part-info file %s: range %lld,%lld", name.c_str(), first, last);
    }
    start = end + 2;
  }
}

struct RunCheck {
  const Setup& setup;
  const std::string& source;       // the source file's content
  std::set<std::string>& targets;  // names given by "Decoded" messages so far
};

void CheckFiles(const RunCheck& check) {
  const std::vector<std::string> outside = vorl::fuzz::ListNames(check.setup.root);
  if (outside.size() != 1 || outside[0] != "work") {
    Fail("a name appeared outside the output directory: %s",
         Escaped(outside.empty() ? std::string("(none)") : outside.back()).c_str());
  }
  for (const std::string& name : vorl::fuzz::ListNames(check.setup.work)) {
    const std::string path = check.setup.work + "/" + name;
    struct stat status;
    if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
      Fail("not a regular file: %s", Escaped(name).c_str());
    }
    if (name == kSourceName) {
      std::string content;
      if (!vorl::fuzz::ReadWholeFile(path, content) || content != check.source) {
        Fail("the source file was changed");
      }
      continue;
    }
    if (name == "decode.tmp" || check.targets.count(name) != 0) continue;
    long long size = 0;
    if (SizeInName(name, ".tmp", size)) {
      const long long expected = size > 0 ? size : 0;
      if (status.st_size != expected) {
        Fail("work file %s has %lld bytes", Escaped(name).c_str(),
             static_cast<long long>(status.st_size));
      }
    } else if (SizeInName(name, ".dec", size)) {
      std::string content;
      if (!vorl::fuzz::ReadWholeFile(path, content)) Fail("cannot read %s", name.c_str());
      if (size > 0) CheckPartInfo(Escaped(name), content, size);
    } else if (!SizeInName(name, ".dec.des", size)) {
      Fail("a file that no message accounts for: %s", Escaped(name).c_str());
    }
  }
}

// Checks the messages of one run against its counters; records the targets.
// Returns the messages less the debug ones when `debug` is set.
std::string CheckMessages(const RunCheck& check, const std::string& output,
                          const std::string& directory, const std::string& sourcePath,
                          const DecodeState& state, int result, bool debug) {
  std::string plain;
  if (!output.empty() && !EndsWith(output, "\r\n")) Fail("output does not end with CR LF");
  long long counted = 0;
  long long corrupt = 0;
  std::string lastMessage;
  std::size_t start = 0;
  while (start < output.size()) {
    const std::size_t lineFeed = output.find('\n', start);
    if (lineFeed == start || output[lineFeed - 1] != '\r') Fail("a line feed without CR");
    const std::string message = output.substr(start, lineFeed - 1 - start);
    start = lineFeed + 1;
    if (debug && IsDebugMessage(message)) continue;
    plain += message + "\r\n";
    lastMessage = message;
    if (!IsUncounted(message)) ++counted;
    if (StartsWith(message, "Corrupt yEnc binary - ") ||
        message == "Brannock: Part size mismatch - file corrupt.") {
      ++corrupt;
    }
    std::string target;
    const std::string decoded = "Decoded:  " + sourcePath + " --> ";
    if (StartsWith(message, decoded)) target = message.substr(decoded.size());
    if (StartsWith(message, "Decoded multipart --> ")) target = message.substr(22);
    if (!target.empty()) {
      if (!StartsWith(target, directory)) Fail("target outside: %s", Escaped(target).c_str());
      target.erase(0, directory.size());
      check.targets.insert(target);
      // A target named like a work or temporary file may be taken up as one
      // later in the run; any other stays.
      const bool mayBeTaken =
          EndsWith(target, ".tmp") || EndsWith(target, ".des") || EndsWith(target, ".new");
      if (!mayBeTaken && ::access((check.setup.work + "/" + target).c_str(), F_OK) != 0) {
        Fail("reported target is missing: %s", Escaped(target).c_str());
      }
    }
  }
  if (state.errorCount < 0 || state.storedWithErrors < 0 || state.corruptParts < 0) {
    Fail("a counter below 0: %d %d %d", state.errorCount, state.storedWithErrors,
         state.corruptParts);
  }
  if (state.errorCount != counted) {
    Fail("errorCount %d after %lld counted messages; output:\n%s", state.errorCount, counted,
         Escaped(output, 4000).c_str());
  }
  if (state.storedWithErrors + state.corruptParts != corrupt) {
    Fail("storedWithErrors %d + corruptParts %d after %lld corrupt blocks", state.storedWithErrors,
         state.corruptParts, corrupt);
  }
  if (result != vorl::kAutoDecodeDone) {
    if (result != vorl::kAutoDecodeNoWorkFile && result != vorl::kAutoDecodeFillFailed) {
      Fail("AutoDecode returned %d", result);
    }
    if (counted == 0 || IsUncounted(lastMessage)) Fail("result %d without its message", result);
  }
  return plain;
}

struct Run {
  std::string messages;  // less the debug ones
  DecodeState state;
  std::map<std::string, std::string> files;  // name and content of every file left
};

Run ScanOnce(const RunCheck& check, bool singleFile, bool debug) {
  const Setup& setup = check.setup;
  decodeState = DecodeState{};
  decodeState.debugOutput = debug ? 1 : 0;
  std::string directory;
  std::string sourcePath = kSourceName;
  if (singleFile) {
    directory = setup.work + "/";
    sourcePath = directory + kSourceName;
    if (directory.size() > vorl::kMaxPathLength) Fail("the scratch directory's path is too long");
    std::memcpy(decodeState.directory, directory.c_str(), directory.size() + 1);
  }
  if (::chdir(singleFile ? setup.root.c_str() : setup.work.c_str()) != 0) Fail("cannot chdir");
  const int result = vorl::AutoDecode(sourcePath.c_str());
  if (::fchdir(setup.homeDirectory) != 0) Fail("cannot chdir back");
  const std::string output = TakeOutput(setup.output);
  Run run;
  run.messages = CheckMessages(check, output, directory, sourcePath, decodeState, result, debug);
  run.state = decodeState;
  CheckFiles(check);
  for (const std::string& name : vorl::fuzz::ListNames(setup.work)) {
    if (!vorl::fuzz::ReadWholeFile(setup.work + "/" + name, run.files[name])) {
      Fail("cannot read %s", Escaped(name).c_str());
    }
  }
  return run;
}

void StartWith(const Setup& setup, const std::uint8_t* data, std::size_t size) {
  vorl::fuzz::EmptyDirectory(setup.work);
  if (!vorl::fuzz::WriteWholeFile(setup.work + "/" + kSourceName, data, size)) {
    Fail("cannot write the source file");
  }
}

// Runs A and B must agree in everything but the debug lines.
void CompareRuns(const Run& plain, const Run& debug) {
  if (plain.messages != debug.messages) {
    Fail("the debug run printed otherwise:\n%s\nagainst\n%s", Escaped(plain.messages, 4000).c_str(),
         Escaped(debug.messages, 4000).c_str());
  }
  if (plain.state.errorCount != debug.state.errorCount ||
      plain.state.storedWithErrors != debug.state.storedWithErrors ||
      plain.state.corruptParts != debug.state.corruptParts) {
    Fail("the debug run counted otherwise");
  }
  for (const auto& [name, content] : plain.files) {
    const auto other = debug.files.find(name);
    if (other == debug.files.end()) Fail("the debug run left no %s", Escaped(name).c_str());
    if (other->second != content) Fail("the debug run left another %s", Escaped(name).c_str());
  }
  if (plain.files.size() != debug.files.size()) Fail("the debug run left other files");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  TheSetup();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Setup& setup = TheSetup();
  // A write past the cap fails with EFBIG instead of ending the process; set
  // here, since libFuzzer installs a handler of its own after the set-up.
  ::signal(SIGXFSZ, SIG_IGN);
  const std::string source(reinterpret_cast<const char*>(data), size);
  std::set<std::string> targetsOfA;
  std::set<std::string> targets;

  StartWith(setup, data, size);
  const Run plain = ScanOnce({setup, source, targetsOfA}, false, false);
  StartWith(setup, data, size);
  const Run debug = ScanOnce({setup, source, targets}, false, true);
  CompareRuns(plain, debug);
  ScanOnce({setup, source, targets}, true, false);
  vorl::fuzz::EmptyDirectory(setup.work);
  return 0;
}
