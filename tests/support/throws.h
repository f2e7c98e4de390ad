// Checks for the platform's exceptions, which are thrown by pointer.
#pragma once

namespace tarvel::testing {

/// True when `f` throws an `E*` (which is then released); other exceptions pass on.
template <typename E, typename F>
bool Throws(F&& f) {
  try {
    f();
  } catch (E* e) {
    e->Delete();
    return true;
  }
  return false;
}

}  // namespace tarvel::testing
