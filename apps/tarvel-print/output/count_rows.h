// What a run writes on standard output as its result: the rows of --count, and the check
// that everything written there reached it.
#pragma once

#include <string>
#include <vector>

#include "apps/tarvel-print/inputs/element_list.h"
#include "apps/tarvel-print/placement/elements.h"
#include "apps/tarvel-print/placement/end_of_listing.h"

namespace tarvel::print {

/// Writes the --count rows: one per element ("FILE: folios=N page=P rcUsed=L,T,R,B
/// encoding=E sha256=H lines=A-B element="CAPTION"", or "FILE: failed"), its page counted
/// after the `contentsPages`, then the TotalsLine of `totals` when `pages` is not 0. Returns
/// the errno of a flush that failed, else 0.
int PrintCountRows(const std::vector<RunFile>& files, const std::vector<RunElement>& elements,
                   const std::vector<Placement>& places, int contentsPages, int pages,
                   const ListingTotals& totals);

/// Whether everything written to standard output reached it: flushed, and a descriptor of
/// it closed without error (where a file system reports a late write error only then).
/// `earlier`: the errno of a flush that failed before, or 0.
bool StandardOutputWritten(int earlier, std::string* error);

}  // namespace tarvel::print
