// AfxMessageBox without a window: the message goes to a handler that the host sets.
#pragma once

#include "platform/types.h"

// Message box types and results that the module uses.
constexpr UINT MB_OK = 0x0000;
constexpr int IDOK = 1;

/// Shows `lpszText` to the user: hands it, with `nType` (buttons and icon, MB_...) and the
/// help context `nIDHelp`, to the process's message box handler and returns what the handler
/// returns (the button chosen, IDOK...). Never blocks and never waits for a user: without a
/// handler the text is written to standard error and the result is IDOK. [main thread]
TARVEL_PLATFORM_API int AfxMessageBox(LPCTSTR lpszText, UINT nType = MB_OK, UINT nIDHelp = 0);

namespace tarvel {

/// A host's message box: gets the text, the type and the help context of one AfxMessageBox
/// and the `context` it was set with; returns the button chosen. It must not block.
using MessageBoxHandler = int (*)(const char* text, UINT type, UINT helpContext, void* context);

/// Sets the handler of every later AfxMessageBox in the process (null: standard error).
/// [main thread]
TARVEL_PLATFORM_API void SetMessageBoxHandler(MessageBoxHandler handler, void* context);

/// A handler that writes "<context>: <text>" and a newline to standard error, or the text
/// alone when `context` (a `const char*` program name) is null; returns IDOK.
TARVEL_PLATFORM_API int WriteMessageToStderr(const char* text, UINT type, UINT helpContext,
                                             void* context);

}  // namespace tarvel
