#include "driver/run_report.h"

#include <cstdio>
#include <cstring>

#include "driver/run_events.h"
#include "driver/run_log.h"
#include "platform/console.h"
#include "platform/terminal_text.h"

namespace vorl {
namespace {

// Lists longer than this end with "and N more": the summary must fit a screen.
constexpr std::size_t kListedAtMost = 10;
// Runs of missing parts named on the line of one posting.
constexpr std::size_t kPiecesShown = 8;

std::string Count(long long count, const char* thing) {
  return std::to_string(count) + " " + thing + (count == 1 ? "" : "s");
}

// What a posting still lacks: its missing parts by number where the part-info
// file's ranges fall on the bounds of parts of one length (the last may be
// shorter), else the count of ranges.
std::string MissingInWords(const RunRecord& record, const std::string& partInfoPath,
                           int rangeCount) {
  const auto shape = record.shapes.find(partInfoPath);
  const auto ranges = record.missingRanges.find(partInfoPath);
  if (shape == record.shapes.end() || ranges == record.missingRanges.end() ||
      shape->second.partLength <= 0 || ranges->second.empty()) {
    return Count(rangeCount, "range");
  }
  const long long length = shape->second.partLength;
  const long long size = shape->second.size;
  std::string parts;
  long long partCount = 0;
  std::size_t pieces = 0;
  for (const auto& [first, last] : ranges->second) {
    if (first < 1 || last < first || last > size || (first - 1) % length != 0 ||
        (last % length != 0 && last != size)) {
      return Count(rangeCount, "range");
    }
    const long long firstPart = (first - 1) / length + 1;
    const long long lastPart = (last - 1) / length + 1;
    partCount += lastPart - firstPart + 1;
    // A long list would not fit a line: the first pieces and the count.
    if (++pieces > kPiecesShown) continue;
    if (pieces > 1) parts.append(", ");
    parts.append(std::to_string(firstPart));
    if (lastPart > firstPart) parts.append("-").append(std::to_string(lastPart));
  }
  if (pieces > kPiecesShown) {
    parts.append(", ... (").append(std::to_string(partCount)).append(" parts)");
  }
  return std::string(partCount == 1 ? "part " : "parts ").append(parts);
}

// `describe` must return a std::string, because its result is joined to a literal.
template <typename List, typename Describe>
void AppendList(std::string& text, const List& list, Describe describe) {
  std::size_t listed = 0;
  for (const auto& entry : list) {
    // Testing before an entry is added means a list of exactly ten gets no closing line, while
    // twelve entries give ten and "and 2 more".
    if (listed == kListedAtMost) {
      text += "  and " + std::to_string(list.size() - listed) + " more\r\n";
      break;
    }
    text += "  " + describe(entry) + "\r\n";
    ++listed;
  }
}

}  // namespace

void StartRunReport(const CommandLine& commandLine) {
  if (commandLine.ignoredArgument != nullptr) {
    // The argument is often a name the shell found in the folder: a stranger's.
    const std::string shown = ErrorIsTerminal()
                                  ? ShownText(commandLine.ignoredArgument, Unsafe::kControls)
                                  : std::string(commandLine.ignoredArgument);
    PrintToError("vorl: second argument ignored: %s (quote a pattern: vorl '*.txt')\r\n",
                 shown.c_str());
  }
  const bool decodes = commandLine.mode == RunMode::kSingleFile ||
                       commandLine.mode == RunMode::kPattern ||
                       commandLine.mode == RunMode::kOptions;
  // A program that reads standard output from a pipe (a pager) may own the
  // terminal: nothing is drawn on it then.
  if (decodes && ErrorIsTerminal() && !OutputIsPipe()) StartWatching();
}

std::string FormatRunReport(const RunRecord& record) {
  const long long filesRead = record.filesHanded - record.filesNotOpened;
  std::string text = "Summary: " + Count(filesRead, "file") + " read, " +
                     Count(record.filesStored, "file") + " stored, " +
                     Count(record.partsReceived, "part") + " received.\r\n";

  if (!record.completed.empty()) {
    text += Count(static_cast<long long>(record.completed.size()), "posting") + " completed:\r\n";
    AppendList(text, record.completed, [](const RunRecord::Completion& completion) {
      return ShownText(completion.name, Unsafe::kControls) + " (completed with part " +
             std::to_string(completion.partNumber) + " from " +
             ShownText(completion.source, Unsafe::kControls) + ")";
    });
  }
  std::vector<std::pair<std::string, int>> incomplete;
  for (const auto& [path, missing] : record.postings) {
    if (missing > 0) incomplete.emplace_back(path, missing);
  }
  if (!incomplete.empty()) {
    text += Count(static_cast<long long>(incomplete.size()), "posting") +
            " still incomplete, with the part-info file that lists what is missing:\r\n";
    AppendList(text, incomplete, [&record](const std::pair<std::string, int>& posting) {
      return ShownText(posting.first, Unsafe::kControls) + " (" +
             MissingInWords(record, posting.first, posting.second) + " missing)";
    });
  }
  if (!record.filesWithoutBlock.empty()) {
    text += Count(static_cast<long long>(record.filesWithoutBlock.size()), "file") +
            " held no yEnc block:\r\n";
    AppendList(text, record.filesWithoutBlock,
               [](const std::string& name) { return ShownText(name, Unsafe::kControls); });
  }
  if (!record.failures.empty()) {
    text += Count(static_cast<long long>(record.failures.size()), "failure") + ":\r\n";
    AppendList(text, record.failures, [](const std::pair<std::string, std::string>& failure) {
      return ShownText(failure.first, Unsafe::kControls) + ": " +
             ShownText(failure.second, Unsafe::kControls);
    });
  }
  for (const int number : record.errorNumbers) {
    text += "Error number " + std::to_string(number) + ": " + std::strerror(number) + "\r\n";
  }
  for (const int reason : record.reasonCodes) {
    text +=
        "Tamsel failed (reason: " + std::to_string(reason) + "): " + ReasonMeaning(reason) + "\r\n";
  }
  if (record.memoryRanShort) text += "(Memory ran short: this summary leaves some out.)\r\n";
  if (record.seconds >= 0 && record.bytesDecoded >= 0) {
    char line[96];
    std::snprintf(line, sizeof line, "In %.1f s: %.1f MB decoded.\r\n", record.seconds,
                  static_cast<double>(record.bytesDecoded) / 1e6);
    text += line;
  }
  return text;
}

void ReportRunInWords() {
  if (!Watching()) return;
  EndProgressLine();
  if (WatchedRun().filesHanded == 0) return;
  try {
    RunRecord record = WatchedRun();
    for (const auto& [path, missing] : record.postings) {
      if (missing <= 0) continue;
      MissingRanges ranges;
      if (ReadMissingRanges(path.c_str(), ranges)) record.missingRanges[path] = std::move(ranges);
    }
    record.seconds = WatchedSeconds();
    record.bytesDecoded = decodeCounter.bytes;
    const std::string text = FormatRunReport(record);
    WriteToError(text);
  } catch (...) {
    // No memory for the summary: the run has ended all the same.
  }
}

}  // namespace vorl
