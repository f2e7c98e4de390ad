// Where a run can be stopped by the program's own tests.
#pragma once

#include <string>

namespace tarvel::print {

/// A seam for the program's own tests: with TARVEL_PRINT_TEST_PAUSE_FD=N in the environment,
/// the run stops at `point` ("counted": after the counting pass, `info` the folder of the
/// snapshots, empty while they are unnamed files; "drawn": every page drawn, the output not
/// finished yet; "committed": the output in place), writes "POINT INFO\n" to descriptor N
/// and waits for one byte from it. Without the variable it does nothing.
void PauseForTest(const char* point, const std::string& info);

}  // namespace tarvel::print
