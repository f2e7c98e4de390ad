// What the OBQ stand-in was called with: each of its constructors and members records
// itself, so that tests see what reached the library.
#pragma once

#include <string>
#include <vector>

#include "workbench/obq/obq.h"

namespace tarvel::obq {

/// One call that reached the stand-in.
struct Call {
  const void* object;  ///< the object called on (`this`)
  /// The member and its arguments, e.g. `OBQ_CFbParam::OBQ_CFbParam(null, "FB", 0, null, 0)`:
  /// pointers as DescribePointer writes them, strings in double quotes, bools as true/false.
  std::string text;
};

/// The calls since the last TakeCalls, oldest first; forgets them.
TARVEL_OBQ_API std::vector<Call> TakeCalls();

/// A pointer argument as the calls write it: "null", or its address in hexadecimal.
TARVEL_OBQ_API std::string DescribePointer(const void* p);

/// The value that DsRemoveLibrary(const CString&) returns from now on (at first TRUE).
TARVEL_OBQ_API void SetRemoveLibraryResult(int nResult);

/// Called at the start of OBQ_CGrid's destructor with the object (null: none). The members of
/// a derived class are already destroyed then.
using GridDestructorHook = void (*)(const OBQ_CGrid* grid);
TARVEL_OBQ_API void SetGridDestructorHook(GridDestructorHook hook);

}  // namespace tarvel::obq
