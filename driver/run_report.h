// What a person at a terminal is told about a run besides the messages.
#pragma once

#include <string>

#include "driver/command_line.h"
#include "driver/run_record.h"

namespace vorl {

// Called once the standard streams are set up (SetUpStandardStreams), before
// the banner. Writes the warning of an ignored second argument to standard
// error, and, for a run that decodes, starts watching it when standard error
// is a terminal and standard output no pipe: only then are a progress line
// and the summary in words shown.
void StartRunReport(const CommandLine& commandLine);

// Ends the progress line and writes the summary in words to standard error,
// when the run is watched and handed at least one source file to AutoDecode;
// does nothing otherwise. Called after the end-of-run notice, if any.
void ReportRunInWords();

// The summary in words of `record`, each line ended by CR LF: files read,
// stored and parts received; postings still incomplete with their part-info
// files; sources without a yEnc block; the meaning of each error number and
// reason code of the failures. Names are shown safely for a terminal
// (Unsafe::kControls), since the summary is written only to one.
[[nodiscard]] std::string FormatRunReport(const RunRecord& record);

}  // namespace vorl
