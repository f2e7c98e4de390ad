// What a run writes on standard output as its result.
#include "apps/tarvel-print/output/count_rows.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "apps/common/escaped_name.h"

namespace tarvel::print {

// `elements` and `places` run in parallel, so `places` needs an entry even for a failed element;
// `e.file` indexes `files`.
int PrintCountRows(const std::vector<RunFile>& files, const std::vector<RunElement>& elements,
                   const std::vector<Placement>& places, int contentsPages, int pages,
                   const ListingTotals& totals) {
  for (size_t i = 0; i < elements.size(); ++i) {
    const RunElement& e = elements[i];
    const Source& source = files[e.file].source;
    const Placement& p = places[i];
    if (e.failed) {
      PrintEscaped(stdout, "%s: failed\n", source.path.c_str());
    } else {
      // `firstPage` counts from 0 after the contents: with 2 contents pages, a `firstPage` of 0
      // prints as page=3.
      PrintEscaped(stdout,
                   "%s: folios=%d page=%d rcUsed=%d,%d,%d,%d encoding=%s sha256=%s lines=%d-%d "
                   "element=\"%s\"\n",
                   source.path.c_str(), p.folios, contentsPages + p.firstPage + 1, p.rcUsed.left,
                   p.rcUsed.top, p.rcUsed.right, p.rcUsed.bottom,
                   EncodingName(source.codePage).c_str(), source.sha256.c_str(),
                   e.element.firstLine, e.element.lastLine, e.element.caption.c_str());
    }
  }
  if (pages > 0) PrintEscaped(stdout, "%s\n", TotalsLine(totals).c_str());
  return fflush(stdout) != 0 ? errno : 0;
}

bool StandardOutputWritten(int earlier, std::string* error) {
  // Cleared so that a stream error left by an earlier write, with nothing to flush now, yields "a
  // write failed" instead of an unrelated errno.
  errno = 0;
  const bool flushed = fflush(stdout) == 0;
  // The earlier errno wins, because this flush may succeed after that failure.
  const int err = earlier != 0 ? earlier : errno;
  if (!flushed || ferror(stdout) || earlier != 0) {
    *error = err != 0 ? strerror(err) : "a write failed";
    return false;
  }
  // Closing a duplicate brings out late write errors while descriptor 1 stays open; an interrupted
  // close is not counted as a failure.
  const int copy = dup(STDOUT_FILENO);
  if (copy >= 0 && close(copy) != 0 && errno != EINTR) {
    *error = strerror(errno);
    return false;
  }
  return true;
}

}  // namespace tarvel::print
