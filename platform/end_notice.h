// The notice that ends a run.
#pragma once

namespace vorl {

enum class NoticeKind { kInformation, kError };

// Shows the end-of-run notice with `title` and `text`. On a console it flushes
// standard output first and then writes "title: text\r\n" to standard error;
// it never waits for a key. `kind` selects the information or the error form.
void ShowEndNotice(NoticeKind kind, const char* title, const char* text);

}  // namespace vorl
