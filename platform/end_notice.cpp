#include "platform/end_notice.h"

#include "platform/console.h"

namespace vorl {

// A console has no message box: the notice comes last, on standard error, so
// that standard output stays exactly the program's report.
void ShowEndNotice(NoticeKind /*kind*/, const char* title, const char* text) {
  FlushOutput();
  PrintToError("%s: %s\r\n", title, text);
}

}  // namespace vorl
