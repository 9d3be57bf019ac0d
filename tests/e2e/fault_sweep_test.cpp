// A disk that fails can fail at any file operation, so each scenario here is run
// once for every file operation it makes, with that one operation failing (ENOSPC,
// then EIO) through the preloaded library of tests/fault/. After every such run:
// nothing of the user's is replaced or cut, the posting records stay true to the
// work files, no message claims a success that did not happen, a failure that
// changed anything is reported, and a later run without faults completes all.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/outcome.h"
#include "tests/support/fault_injection.h"
#include "tests/support/posting_check.h"
#include "tests/support/run_vorl.h"
#include "tests/support/test_files.h"
#include "tests/support/yenc_encoder.h"

namespace vorl::e2e {
namespace {

using test::AsLiteral;
using test::CheckPosting;
using test::FaultRun;
using test::FileOperation;
using test::Posting;
using test::PostingCheck;
using test::PostingState;
using test::Range;
using test::ScratchDir;
using test::SeededBytes;

struct SingleBlock {
  std::string name;
  std::string data;
  std::string numberedName = {};  // where `name` is the user's: the name it is stored under

  const std::string& StoredName() const { return numberedName.empty() ? name : numberedName; }
};

// One run to sweep: the files it starts from and what they hold.
struct Scenario {
  std::vector<std::string> arguments;
  std::string directoryPrefix;  // what the program puts before every name it prints
  bool singleFileMode = false;
  Files sources;
  Files userFiles;  // the user's own: must never change
  std::vector<SingleBlock> singles;
  std::vector<Posting> postings;
  // Operations that the file system lacks: they fail at every call, in every
  // run of the sweep, the runs without a fault included.
  std::vector<test::Refusal> refusals = {};
};

bool IsRefused(const Scenario& scenario, const FileOperation& operation) {
  for (const test::Refusal& refusal : scenario.refusals) {
    if (refusal.operation == operation.name) return true;
  }
  return false;
}

// A run without faults on the scenario's file system.
test::RunResult RunWithoutFaults(const Scenario& scenario, const ScratchDir& dir) {
  if (scenario.refusals.empty()) return test::RunVorl(scenario.arguments, dir.path());
  return test::RunVorlRefusing(scenario.arguments, dir.path(), scenario.refusals).run;
}

std::string Block(const std::string& subject, const std::string& encoded) {
  return "From: poster@example.invalid\r\nSubject: " + subject + "\r\n\r\n" + encoded +
         "-- \r\n\r\n";
}

std::string Part(const Posting& posting, int number) {
  const std::vector<std::string> parts =
      test::EncodeMultipart(posting.data, posting.name, posting.partSize);
  return Block(
      posting.name + " (" + std::to_string(number) + "/" + std::to_string(parts.size()) + ")",
      parts.at(static_cast<std::size_t>(number - 1)));
}

// Two single parts in one source named with its directory: the first is new,
// the second announces the name of a file of the user's own, and so takes a
// numbered name beside it.
Scenario SinglePartScenario() {
  Scenario scenario;
  scenario.arguments = {"./post.txt"};
  scenario.directoryPrefix = "./";
  scenario.singleFileMode = true;
  scenario.singles = {{"picture.jpg", SeededBytes(6000, 501)},
                      {"photo.png", SeededBytes(3000, 502), "photo(1).png"}};
  scenario.userFiles = {{"photo.png", "my own photo, not the posted one\n"},
                        {"diary.txt", "dear diary\n"}};
  scenario.sources = {
      {"post.txt",
       Block("pictures", test::EncodeSinglePart(scenario.singles[0].data, "picture.jpg")) +
           "and the other one:\r\n" +
           Block("photo", test::EncodeSinglePart(scenario.singles[1].data, "photo.png"))}};
  return scenario;
}

// Three postings over three sources in a pattern run: album.zip completes (and
// one of its parts comes once more after that), draft.pdf lacks its second part,
// and taken.bin completes under a name that a file of the user's own holds.
Scenario MultipartScenario() {
  Scenario scenario;
  scenario.arguments = {"*.txt"};
  scenario.postings = {{"album.zip", SeededBytes(5000, 601), 2000},
                       {"draft.pdf", SeededBytes(4500, 602), 1500},
                       {"taken.bin", SeededBytes(3000, 603), 1500, true}};
  const Posting& album = scenario.postings[0];
  const Posting& draft = scenario.postings[1];
  const Posting& taken = scenario.postings[2];
  scenario.sources = {
      {"news1.txt",
       "Path: news.example.invalid\r\n\r\n" + Part(album, 1) + Part(draft, 1) + Part(taken, 1)},
      {"news2.txt",
       "Path: news.example.invalid\r\n\r\nNo binaries here.\r\n" + Part(album, 3) + Part(draft, 3)},
      {"news3.txt", Part(taken, 2) + Part(album, 2) + Part(album, 2)},
  };
  scenario.userFiles = {{"taken.bin", "the user's own taken.bin\n"},
                        {"notes.md", "# notes\n"},
                        {"todo.txt", "a plain text file without any binary\r\n"}};
  return scenario;
}

void Populate(const ScratchDir& dir, const Scenario& scenario) {
  for (const auto& [name, content] : scenario.sources) test::WriteFile(dir / name, content);
  for (const auto& [name, content] : scenario.userFiles) test::WriteFile(dir / name, content);
}

bool StartsWith(const std::string& text, const std::string& start) {
  return text.compare(0, start.size(), start) == 0;
}

bool IsSummaryLine(const std::string& line) {
  return line.empty() || line.find(" error(s) during decoding.") != std::string::npos ||
         line.find(" file(s) with errors stored to disk") != std::string::npos ||
         line.find(" corrupt part(s) detected.") != std::string::npos;
}

bool IsSuccessLine(const std::string& line) {
  return StartsWith(line, "Decoded:  ") || StartsWith(line, "Complete multipart --> ") ||
         StartsWith(line, "Decoded multipart --> ") ||
         (StartsWith(line, "Part#") && line.find(" --> ") != std::string::npos);
}

// Operations whose failure may lose data without changing what the program can
// see afterwards: each of them must be reported.
bool FailureLosesData(const FileOperation& operation) {
  for (const char* name : {"write", "pwrite", "ftruncate", "fallocate", "fsync", "fdatasync"}) {
    if (operation.name == name) return true;
  }
  return operation.name == "close" && operation.written;
}

// Failures that the program passes over without a message by its own rules: a
// source whose read fails ends as if it ended there, and the listing of a
// pattern run that fails lists no file (or the files listed before the
// failure, or leaves out a file whose kind cannot be told). These must still
// lose or damage nothing; whether they ought to be reported is a question of
// the program's rules, not of this test.
bool PassedOverByRule(const Scenario& scenario, const FileOperation& operation) {
  const bool source =
      StartsWith(operation.target, scenario.directoryPrefix) &&
      scenario.sources.count(operation.target.substr(scenario.directoryPrefix.size())) != 0;
  if (source && (operation.name == "read" || operation.name == "stat")) return true;
  return operation.name == "opendir" || operation.name == "readdir" || operation.name == "closedir";
}

// The files a run of `scenario` may leave besides those it started with.
std::set<std::string> NamesOfTheRun(const Scenario& scenario) {
  std::set<std::string> names = {"decode.tmp"};
  for (const SingleBlock& single : scenario.singles) names.insert(single.StoredName());
  for (const Posting& posting : scenario.postings) {
    for (const char* suffix : {".tmp", ".dec", ".new", ".dec.des"}) {
      names.insert(posting.Sized(suffix));
    }
    names.insert(posting.name);
  }
  for (const auto& [name, content] : scenario.userFiles) names.erase(name);
  return names;
}

const Posting* PostingNamed(const Scenario& scenario, const std::string& name) {
  for (const Posting& posting : scenario.postings) {
    if (posting.name == name) return &posting;
  }
  return nullptr;
}

enum class Verdict { kReported, kUnchanged, kPassedOverByRule };

// Checks one faulted run against the fault-free `baseline`; adds what is wrong
// to `problems` and tells how the failure came out.
Verdict CheckFaultedRun(const Scenario& scenario, const ScratchDir& dir,
                        const test::RunResult& baseline, const Files& baselineFiles,
                        const FaultRun& faulted, std::vector<std::string>& problems) {
  const test::RunResult& run = faulted.run;
  if (run.exitStatus != 0) problems.push_back("exit status " + std::to_string(run.exitStatus));
  for (const FileOperation& operation : faulted.operations) {
    if (operation.offThread) {
      problems.push_back("operation made off the main thread: " + operation.Describe());
    }
  }

  const Files files = test::ListFiles(dir.path());
  for (const auto& [name, content] : scenario.userFiles) {
    const auto found = files.find(name);
    if (found == files.end() || found->second != content) {
      problems.push_back("the user's file " + name + " was changed or removed");
    }
  }
  const std::set<std::string> runNames = NamesOfTheRun(scenario);
  for (const auto& [name, content] : files) {
    if (scenario.sources.count(name) != 0) {
      if (content != scenario.sources.at(name)) problems.push_back("source " + name + " changed");
    } else if (scenario.userFiles.count(name) == 0 && runNames.count(name) == 0) {
      problems.push_back("unexpected file " + AsLiteral(name));
    }
  }
  for (const SingleBlock& single : scenario.singles) {
    const auto found = files.find(single.StoredName());
    if (scenario.userFiles.count(single.StoredName()) == 0 && found != files.end() &&
        found->second != single.data) {
      problems.push_back(single.StoredName() + " holds " + std::to_string(found->second.size()) +
                         " bytes that are not the decoded file");
    }
  }
  std::map<std::string, PostingCheck> postingChecks;
  for (const Posting& posting : scenario.postings) {
    PostingCheck check = CheckPosting(dir, posting);
    if (check.state == PostingState::kUnsound) problems.push_back(check.error);
    postingChecks[posting.name] = check;
  }

  // Every success the run printed must be on disk.
  const std::vector<std::string> lines = SplitLines(run.out);
  const std::vector<std::string> baselineLines = SplitLines(baseline.out);
  std::multiset<std::string> unmatched(baselineLines.begin(), baselineLines.end());
  std::vector<std::string> newErrors;
  bool summary = false;
  for (const std::string& line : lines) {
    if (line.find(" error(s) during decoding.") != std::string::npos) summary = true;
    const std::size_t arrow = line.find(" --> ");
    std::string name = arrow == std::string::npos ? "" : line.substr(arrow + 5);
    if (StartsWith(name, scenario.directoryPrefix)) name.erase(0, scenario.directoryPrefix.size());
    const Posting* posting = PostingNamed(scenario, name);
    const std::string claim = "printed " + AsLiteral(line) + " but ";
    if (StartsWith(line, "Decoded:  ")) {
      const auto found = files.find(name);
      bool stored = false;
      for (const SingleBlock& single : scenario.singles) {
        stored = stored || (single.StoredName() == name && found != files.end() &&
                            found->second == single.data);
      }
      if (!stored) problems.push_back(claim + "that file is not stored");
    } else if (StartsWith(line, "Part#") && arrow != std::string::npos && posting != nullptr) {
      const int number = std::stoi(line.substr(5));
      const long long size = static_cast<long long>(posting->data.size());
      const Range part{(number - 1) * posting->partSize + 1,
                       std::min(number * posting->partSize, size)};
      std::vector<Range> missing;
      std::string error;
      if (!test::ParseRanges(test::ReadFile(dir / posting->PartInfoName()), size, missing, error)) {
        problems.push_back(claim + error);
      }
      for (const Range& range : missing) {
        if (range.first <= part.last && range.last >= part.first) {
          problems.push_back(claim + "the part-info file still lists " +
                             std::to_string(range.first) + "," + std::to_string(range.last));
        }
      }
    } else if (StartsWith(line, "Complete multipart --> ") && posting != nullptr) {
      const PostingState state = postingChecks[posting->name].state;
      if (state != PostingState::kFinished && state != PostingState::kUnrenamed) {
        problems.push_back(claim + "the posting is not recorded as finished");
      }
    } else if (StartsWith(line, "Decoded multipart --> ") && posting != nullptr) {
      if (postingChecks[posting->name].state != PostingState::kFinished) {
        problems.push_back(claim + "the posting is not stored under its name");
      }
    } else if (IsSuccessLine(line)) {
      problems.push_back("success line for nothing of the scenario: " + AsLiteral(line));
    }
    const auto match = unmatched.find(line);
    if (match != unmatched.end()) {
      unmatched.erase(match);
    } else if (!IsSuccessLine(line) && !IsSummaryLine(line)) {
      newErrors.push_back(line);
    }
  }

  // A failure must be reported unless it changed nothing at all.
  const FileOperation* failed = nullptr;
  for (const FileOperation& operation : faulted.operations) {
    if (operation.failed && !IsRefused(scenario, operation)) failed = &operation;
  }
  Verdict verdict = Verdict::kReported;
  const bool noMatch = newErrors.size() == 1 && StartsWith(newErrors[0], "No files found to match");
  if (newErrors.empty()) {
    const bool changed = run.out != baseline.out || files != baselineFiles;
    verdict = changed ? Verdict::kPassedOverByRule : Verdict::kUnchanged;
    if (failed != nullptr && PassedOverByRule(scenario, *failed)) {
      // Checked above for damage; the silence is the rule.
    } else if (changed) {
      problems.push_back("the outcome differs from the run without faults, and no error says so");
    } else if (failed != nullptr && FailureLosesData(*failed)) {
      problems.push_back("the failure was not reported");
    }
  } else if (noMatch) {
    // A pattern that matches nothing is reported but, by the rules, not counted.
    verdict = Verdict::kPassedOverByRule;
  } else if (!summary) {
    problems.push_back("errors printed without the summary that counts them");
  }
  const std::string notice =
      summary ? kErrorNotice : (scenario.singleFileMode ? kInfoNotice : std::string());
  if (run.err != notice) problems.push_back("stderr " + AsLiteral(run.err));
  return verdict;
}

struct SweepTally {
  int operations = 0;
  int reported = 0;   // runs whose failure was reported with an error
  int unchanged = 0;  // runs whose failure changed nothing
  int silent = 0;     // runs that passed over a failure by rule
};

// Runs `scenario` once per file operation for each errno and checks each run and
// a fault-free run after it. Fails the test with every problem found.
std::string DescribeDifference(const Files& actual, const Files& expected) {
  std::string difference;
  for (const auto& [name, content] : actual) {
    const auto found = expected.find(name);
    if (found == expected.end()) {
      difference += " extra " + AsLiteral(name) + ";";
    } else if (found->second != content) {
      difference += " differs " + AsLiteral(name) + ";";
    }
  }
  for (const auto& [name, content] : expected) {
    if (actual.count(name) == 0) difference += " missing " + AsLiteral(name) + ";";
  }
  return difference;
}

// A run without faults in `dir`, after whatever a failure left there, must
// leave exactly what one run without faults leaves; but a single part whose
// name holds its very bytes already waits in decode.tmp, by the rules, so a
// decode.tmp that holds one of them is no difference.
void CheckRerun(const Scenario& scenario, const ScratchDir& dir, const Files& baselineFiles,
                std::vector<std::string>& problems) {
  const test::RunResult rerun = RunWithoutFaults(scenario, dir);
  if (rerun.exitStatus != 0) {
    problems.push_back("rerun: exit status " + std::to_string(rerun.exitStatus));
  }
  Files after = test::ListFiles(dir.path());
  if (const auto work = after.find("decode.tmp");
      work != after.end() && baselineFiles.count("decode.tmp") == 0) {
    for (const SingleBlock& single : scenario.singles) {
      if (work->second == single.data) {
        after.erase(work);
        break;
      }
    }
  }
  if (after != baselineFiles) {
    problems.push_back(
        "after a rerun without faults the files are not those of a run without "
        "faults:" +
        DescribeDifference(after, baselineFiles) + " rerun stdout: " + AsLiteral(rerun.out));
  }
}

struct SweepResult {
  Verdict verdict = Verdict::kReported;
  std::vector<std::string> problems;
};

// Fails operation `failAt` of a fresh run of `scenario` and checks what follows.
SweepResult SweepOne(const Scenario& scenario, const FaultRun& counted, const Files& baselineFiles,
                     long failAt, int error) {
  SweepResult result;
  ScratchDir dir;
  Populate(dir, scenario);
  const FaultRun faulted =
      test::RunVorlFailing(scenario.arguments, dir.path(), failAt, error, scenario.refusals);
  // The same run up to the failure: otherwise the sweep would not hit what it says.
  const auto index = static_cast<std::size_t>(failAt - 1);
  if (faulted.operations.size() <= index || !faulted.operations[index].failed ||
      faulted.operations[index].name != counted.operations[index].name ||
      faulted.operations[index].target != counted.operations[index].target) {
    result.problems.push_back("the run did not make that operation at that point");
    return result;
  }
  result.verdict =
      CheckFaultedRun(scenario, dir, counted.run, baselineFiles, faulted, result.problems);
  if (!result.problems.empty()) result.problems.push_back("stdout: " + AsLiteral(faulted.run.out));
  // A failure that left the files as a run without faults does needs no rerun
  // of its own: the sweep reruns from that state once.
  if (test::ListFiles(dir.path()) != baselineFiles) {
    CheckRerun(scenario, dir, baselineFiles, result.problems);
  }
  return result;
}

// Runs `scenario` once per file operation for each errno and checks each run and
// a fault-free run after it. Fails the test with every problem found. The runs
// are independent, each in a directory of its own, so a few go at once.
void Sweep(const Scenario& scenario, const Outcome& expected) {
  // The run without faults, through the library and without it: the library
  // itself must change nothing.
  ScratchDir plainDir;
  Populate(plainDir, scenario);
  const test::RunResult plain = RunWithoutFaults(scenario, plainDir);
  ExpectOutcome(plain, plainDir, expected);

  ScratchDir countDir;
  Populate(countDir, scenario);
  const FaultRun counted =
      test::RunVorlFailing(scenario.arguments, countDir.path(), 0, 0, scenario.refusals);
  ExpectOutcome(counted.run, countDir, expected);
  const Files baselineFiles = test::ListFiles(countDir.path());
  const long operationCount = static_cast<long>(counted.operations.size());
  ASSERT_GT(operationCount, 10) << "the library saw hardly any file operation";
  std::vector<std::string> report;
  {
    std::vector<std::string> problems;
    CheckRerun(scenario, countDir, baselineFiles, problems);
    for (const std::string& problem : problems) report.push_back("without a fault: " + problem);
  }

  const std::vector<int> errors = {ENOSPC, EIO};
  const std::size_t jobs = errors.size() * static_cast<std::size_t>(operationCount);
  std::vector<SweepResult> results(jobs);
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t job; (job = next++) < jobs;) {
      const long failAt = static_cast<long>(job % static_cast<std::size_t>(operationCount)) + 1;
      results[job] = SweepOne(scenario, counted, baselineFiles, failAt,
                              errors[job / static_cast<std::size_t>(operationCount)]);
    }
  };
  std::vector<std::thread> workers;
  const unsigned workerCount =
      test::RunsUnderEmulator() ? 1u : std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
  for (unsigned i = 0; i < workerCount; ++i) workers.emplace_back(work);
  for (std::thread& worker : workers) worker.join();

  for (std::size_t e = 0; e < errors.size(); ++e) {
    const char* errorName = errors[e] == ENOSPC ? "ENOSPC" : "EIO";
    SweepTally tally;
    for (long failAt = 1; failAt <= operationCount; ++failAt) {
      const SweepResult& result = results[e * static_cast<std::size_t>(operationCount) +
                                          static_cast<std::size_t>(failAt - 1)];
      ++tally.operations;
      switch (result.verdict) {
        case Verdict::kReported:
          ++tally.reported;
          break;
        case Verdict::kUnchanged:
          ++tally.unchanged;
          break;
        case Verdict::kPassedOverByRule:
          ++tally.silent;
          break;
      }
      const std::string where = "operation " + counted.operations[failAt - 1].Describe() +
                                " failing with " + errorName + ": ";
      for (const std::string& problem : result.problems) report.push_back(where + problem);
    }
    std::printf(
        "[ sweep    ] %s%s: %d operations failed in turn with %s: %d reported, %d changed "
        "nothing, %d passed over by rule\n",
        scenario.arguments.front().c_str(), scenario.refusals.empty() ? "" : " (without links)",
        tally.operations, errorName, tally.reported, tally.unchanged, tally.silent);
  }
  std::string joined;
  for (const std::string& line : report) joined += line + "\n";
  EXPECT_TRUE(report.empty()) << report.size() << " problems:\n" << joined;
}

// Sweeps `scenario` on an ordinary file system, then on one that has neither
// the exclusive rename nor hard links, as some FUSE mounts of remote storage.
void SweepOnBothFileSystems(Scenario scenario, const Outcome& expected) {
  Sweep(scenario, expected);
  SCOPED_TRACE("without exclusive renames and hard links");
  scenario.refusals = test::WithoutHardLinks();
  Sweep(scenario, expected);
}

TEST(FaultSweep, SinglePartRun) {
  if (test::TargetIsWindows())
    GTEST_SKIP() << "the fault library is preloaded into a POSIX process (LD_PRELOAD) and cannot "
                    "reach a Windows program";
  const Scenario scenario = SinglePartScenario();
  Outcome expected;
  expected.out = kBanner + "Decoded:  ./post.txt --> ./picture.jpg\r\n" +
                 "File exists already: (./photo.png)\r\n" +
                 "Decoded:  ./post.txt --> ./photo(1).png\r\n" + Summary(1);
  expected.err = kErrorNotice;
  expected.files = scenario.sources;
  for (const auto& [name, content] : scenario.userFiles) expected.files[name] = content;
  expected.files["picture.jpg"] = scenario.singles[0].data;
  expected.files["photo(1).png"] = scenario.singles[1].data;
  SweepOnBothFileSystems(scenario, expected);
}

TEST(FaultSweep, MultipartRun) {
  if (test::TargetIsWindows())
    GTEST_SKIP() << "the fault library is preloaded into a POSIX process (LD_PRELOAD) and cannot "
                    "reach a Windows program";
  const Scenario scenario = MultipartScenario();
  const Posting& album = scenario.postings[0];
  const Posting& draft = scenario.postings[1];
  const Posting& taken = scenario.postings[2];
  Outcome expected;
  expected.out = kBanner +
                 "Part#  1: news1.txt --> album.zip\r\n"
                 "Part#  1: news1.txt --> draft.pdf\r\n"
                 "Part#  1: news1.txt --> taken.bin\r\n"
                 "Part#  3: news2.txt --> album.zip\r\n"
                 "Part#  3: news2.txt --> draft.pdf\r\n"
                 "Complete multipart --> taken.bin\r\n"
                 "File exists already: (taken.bin)\r\n"
                 "Complete multipart --> album.zip\r\n"
                 "Decoded multipart --> album.zip\r\n"
                 "Part#  2 duplicate for finished album.zip \r\n" +
                 Summary(1);
  expected.err = kErrorNotice;
  expected.files = scenario.sources;
  for (const auto& [name, content] : scenario.userFiles) expected.files[name] = content;
  expected.files["album.zip"] = album.data;
  expected.files[album.PartInfoName()] = "";
  std::string draftWork = draft.data;
  draftWork.replace(1500, 1500, Unfilled(1500));
  expected.files[draft.WorkName()] = draftWork;
  expected.files[draft.PartInfoName()] = "1501,3000\r\n";
  expected.files[taken.WorkName()] = taken.data;
  expected.files[taken.PartInfoName()] = "";
  SweepOnBothFileSystems(scenario, expected);
}

}  // namespace
}  // namespace vorl::e2e
