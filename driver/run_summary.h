// The end of a run: the summary of the counters and the end notice.
#pragma once

namespace vorl {

// Shows the information notice that ends a single-file run without errors,
// after the progress line is erased.
void ShowSuccessNotice();

// Prints the summary of decodeState's counters and shows the error notice when
// any of them is non-zero; prints nothing otherwise. Then, at a terminal, the
// summary in words follows on standard error (ReportRunInWords).
void PrintRunSummary();

}  // namespace vorl
