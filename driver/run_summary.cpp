/*
 * Closes a run from the three counters in decodeState, which it only reads: all zero leads
 * straight to the summary in words, anything else to the counts, the error notice and then that
 * summary.
 */
#include "driver/run_summary.h"

#include "driver/decode_state.h"
#include "driver/run_record.h"
#include "driver/run_report.h"
#include "platform/console.h"

namespace vorl {
namespace {
constexpr const char* kNoticeTitle = "Tamsel";
}  // namespace

void ShowSuccessNotice() {
  EndProgressLine();
  ShowEndNotice(NoticeKind::kInformation, kNoticeTitle, "End of decoder");
}

void PrintRunSummary() {
  const DecodeState& state = decodeState;
  if (state.errorCount == 0 && state.storedWithErrors == 0 && state.corruptParts == 0) {
    ReportRunInWords();
    return;
  }
  Print("\r\n");
  // A counter at zero gets no line: with errorCount 0, storedWithErrors 0 and corruptParts 2, only
  // "2 corrupt part(s) detected." follows the blank line.
  if (state.errorCount != 0) Print("%d error(s) during decoding.\r\n", state.errorCount);
  if (state.storedWithErrors != 0) {
    Print("%d file(s) with errors stored to disk\r\n", state.storedWithErrors);
  }
  if (state.corruptParts != 0) Print("%d corrupt part(s) detected.\r\n", state.corruptParts);
  EndProgressLine();
  ShowEndNotice(NoticeKind::kError, kNoticeTitle, "Decoder terminated. \r\n\r\n Errors found !");
  ReportRunInWords();
}

}  // namespace vorl
