// The progress line of a long run.
#include "apps/tarvel-print/output/progress.h"

#include <cstdio>

namespace tarvel::print {

// Keeps one status line by returning to column 0 and overwriting it; m_shown makes End do nothing
// unless a line is standing.
void ProgressLine::Show(int page, int pages, bool done) {
  if (!m_on) return;
  if (done) {
    fprintf(stderr, "\r\033[K");
  } else {
    fprintf(stderr, "\rtarvel-print: page %d of %d", page + 1, pages);
  }
  m_shown = !done;
  fflush(stderr);
}

void ProgressLine::End() {
  if (!m_shown) return;
  fprintf(stderr, "\r\033[K");
  m_shown = false;
}

}  // namespace tarvel::print
