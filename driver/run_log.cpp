/*
 * Turns the events of a run into JSON Lines and writes them to a file or to standard error.
 * StartRunLog opens the target and registers the one RunLog as the run's listener; from then on an
 * event is formatted by ReportLineOf and written at once. FinishRunLog ends the listening first,
 * which may still deliver a failure held back, and then writes the summary and closes. The first
 * error on the way goes through Fail, which shuts the report while the run goes on. Missing ranges
 * are not carried by events but read back from the part-info files.
 */
#include "driver/run_log.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "decode/read_line.h"
#include "driver/decode_state.h"
#include "driver/json_text.h"
#include "platform/console.h"
#include "platform/file.h"

namespace vorl {

// Takes lines of the form "first,last": "1,500" gives {1, 500}, while "120" without a comma or
// "5," without a second number is skipped.
bool ReadMissingRanges(const char* partInfoPath, MissingRanges& ranges) {
  ranges.clear();
  File partInfo;
  if (File::OpenRead(partInfoPath, partInfo) != 0) return false;
  char line[kPartInfoLineBound];
  while (ReadLine(line, kPartInfoLineBound, partInfo) != nullptr) {
    char* end = nullptr;
    const long long first = std::strtoll(line, &end, 10);
    if (end == line || *end != ',') continue;
    const char* lastText = end + 1;
    const long long last = std::strtoll(lastText, &end, 10);
    if (end == lastText) continue;
    ranges.emplace_back(first, last);
  }
  // The loop ends on null whatever the cause, so the read error decides whether the list is whole.
  // On false `ranges` may hold what was read before.
  const bool read = partInfo.ReadErrno() == 0;
  partInfo.Close();
  return read;
}

std::string ReportLineOf(const RunEvent& event) {
  using Kind = RunEvent::Kind;
  switch (event.kind) {
    case Kind::kFileStored: {
      JsonLine line("stored");
      line.Text("source", event.source)
          .Text("name", event.name)
          .Boolean("marked", event.mark != nullptr);
      if (event.mark != nullptr) line.Text("mark", event.mark);
      return line.Finish();
    }
    case Kind::kPostingCompleted:
      return JsonLine("completed").Text("source", event.source).Text("name", event.name).Finish();
    case Kind::kPartRecorded: {
      JsonLine line("part");
      line.Text("source", event.source)
          .Text("posting", event.posting)
          .Text("partInfo", event.name)
          .Number("part", event.partNumber)
          .Number("begin", event.begin)
          .Number("end", event.end);
      MissingRanges missing;
      // A string_view need not end in a zero byte, which the path handed on as a C string must.
      const std::string name(event.name);
      if (ReadMissingRanges(name.c_str(), missing)) {
        line.Ranges("missing", missing);
      } else {
        // null says the ranges are unknown, which an empty list would not.
        line.Raw("missing", "null");
      }
      return line.Finish();
    }
    case Kind::kDuplicate:
      return JsonLine("duplicate")
          .Text("source", event.source)
          .Text("name", event.name)
          .Number("part", event.partNumber)
          .Finish();
    case Kind::kSourceNotOpened:
      return JsonLine("notOpened")
          .Text("source", event.source)
          .Text("message", event.text)
          .Number("errno", event.errorNumber)
          .Finish();
    case Kind::kFailure: {
      JsonLine line("failure");
      line.Text("source", event.source).Text("message", event.text);
      // Zero stands for none in these three fields, so their keys are left out.
      if (event.partNumber != 0) line.Number("part", event.partNumber);
      if (event.reasonCode != 0) line.Number("reason", event.reasonCode);
      if (event.errorNumber != 0) line.Number("errno", event.errorNumber);
      return line.Finish();
    }
  }
  return {};
}

std::string ReportSummaryLine(const RunRecord& record) {
  const DecodeState& state = decodeState;
  std::string incomplete = "[";
  for (const auto& [path, missingCount] : record.postings) {
    // A posting whose last part left nothing missing stays in the map with 0.
    if (missingCount <= 0) continue;
    // The opening bracket alone has length 1, so the comma comes before the second entry and later
    // ones.
    if (incomplete.size() > 1) incomplete += ',';
    incomplete += "{\"partInfo\":";
    AppendJsonText(incomplete, path);
    incomplete += ",\"missing\":";
    MissingRanges missing;
    // The recorded count only selects the posting; the ranges are those on disk now.
    incomplete += ReadMissingRanges(path.c_str(), missing) ? JsonRanges(missing) : "null";
    incomplete += '}';
  }
  incomplete += ']';
  return JsonLine("summary")
      .Number("errorCount", state.errorCount)
      .Number("storedWithErrors", state.storedWithErrors)
      .Number("corruptParts", state.corruptParts)
      .Number("filesRead", record.filesHanded - record.filesNotOpened)
      .Number("filesStored", record.filesStored)
      .Number("partsRecorded", record.partsReceived)
      .Raw("incomplete", incomplete)
      .Boolean("memoryRanShort", record.memoryRanShort)
      .Finish();
}

namespace {

class RunLog final : public RunListener {
 public:
  void Start(const char* path) {
    if (std::strcmp(path, "-") == 0) {
      toError_ = true;
    } else {
      // Binary mode keeps line ends as written on every platform.
      stream_ = std::fopen(path, "wb");
      if (stream_ == nullptr) {
        Fail(errno);
        return;
      }
    }
    // Reached only with a target in place: a failed open never registers the listener.
    ListenToRun(this);
  }

  void Heard(const RunEvent& event) override {
    // After a failure the listener stays registered, so events still arrive and are dropped here.
    if (stream_ == nullptr && !toError_) return;
    try {
      Write(ReportLineOf(event));
    } catch (const std::bad_alloc&) {
      // Heard runs inside the decoding routines' hooks, which must not see an exception.
      Fail(ENOMEM);
    }
  }

  void Finish() {
    // A report that failed half way has no target left but still has to be unregistered.
    if (stream_ == nullptr && !toError_ && !failed_) return;
    // Must come before the summary, so that a failure still held back gets its line above it.
    // Writing that line can fail too, hence the second check.
    EndListening();
    if (stream_ == nullptr && !toError_) return;
    try {
      Write(ReportSummaryLine(WatchedRun()));
    } catch (const std::bad_alloc&) {
      Fail(ENOMEM);
    }
    toError_ = false;
    // Writing the summary may have failed, and Fail has then closed the stream.
    if (stream_ == nullptr) return;
    errno = 0;
    // Asked before fclose, after which the stream may not be touched. fclose flushes the buffer,
    // so a full disk may show only there.
    const bool failed = std::ferror(stream_) != 0;
    const int closed = std::fclose(stream_);
    // Cleared before Fail, which would otherwise close the stream a second time.
    stream_ = nullptr;
    if (failed || closed != 0) Fail(errno != 0 ? errno : EIO);
  }

 private:
  void Write(const std::string& line) {
    if (toError_) {
      if (const int error = WriteToError(line); error != 0) Fail(error);
      return;
    }
    errno = 0;
    if (std::fwrite(line.data(), 1, line.size(), stream_) != line.size()) {
      Fail(errno != 0 ? errno : EIO);
    }
  }

  // Says once that the report is lost; nothing more is written to it.
  void Fail(int error) {
    if (stream_ != nullptr) {
      std::fclose(stream_);
      stream_ = nullptr;
    }
    // With both targets off, Heard and Finish write nothing more.
    toError_ = false;
    if (failed_) return;
    failed_ = true;
    PrintToError("vorl: cannot write the report: %s\r\n", std::strerror(error));
  }

  // The report's own file, or none when it goes to standard error.
  std::FILE* stream_ = nullptr;
  bool toError_ = false;
  bool failed_ = false;
};

RunLog runLog;

}  // namespace

void StartRunLog(const char* path) { runLog.Start(path); }

void FinishRunLog() { runLog.Finish(); }

}  // namespace vorl
