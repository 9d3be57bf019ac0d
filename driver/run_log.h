// The report of a run as JSON Lines (--report FILE): one object per event as
// it happens, then one summary object at the end. Field names are a contract:
// later versions only add fields. The manual page (REPORT) tells the schema.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "driver/run_record.h"

namespace vorl {

// Ranges still missing as a part-info file lists them, in its order.
using MissingRanges = std::vector<std::pair<long long, long long>>;

// Reads the ranges that the part-info file `partInfoPath` lists. False when
// it does not open or a read fails.
[[nodiscard]] bool ReadMissingRanges(const char* partInfoPath, MissingRanges& ranges);

// The report's line for `event`, its ranges for kPartRecorded read from the
// part-info file it names.
[[nodiscard]] std::string ReportLineOf(const RunEvent& event);

// The summary object of `record` and the run's counters of decodeState.
[[nodiscard]] std::string ReportSummaryLine(const RunRecord& record);

// Opens the report at `path` ("-" for standard error), created or emptied,
// and hears the run from now on. A report that cannot be opened or written
// is said once on standard error; the run goes on as it would without it.
void StartRunLog(const char* path);

// Writes the summary object and closes the report, when one was started.
void FinishRunLog();

}  // namespace vorl
