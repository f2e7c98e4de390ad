// AfxMessageBox and the host's message box handler.
#include "platform/message_box.h"

#include <cstdio>

namespace {

// Null means no host handler is set, so AfxMessageBox falls back to stderr.
tarvel::MessageBoxHandler g_handler = nullptr;
void* g_handlerContext = nullptr;

}  // namespace

int AfxMessageBox(LPCTSTR lpszText, UINT nType, UINT nIDHelp) {
  const char* text = lpszText != nullptr ? lpszText : "";
  if (g_handler == nullptr) return tarvel::WriteMessageToStderr(text, nType, nIDHelp, nullptr);
  return g_handler(text, nType, nIDHelp, g_handlerContext);
}

namespace tarvel {

void SetMessageBoxHandler(MessageBoxHandler handler, void* context) {
  g_handler = handler;
  // Removing the handler drops its context too, so no stale pointer stays behind.
  g_handlerContext = handler != nullptr ? context : nullptr;
}

int WriteMessageToStderr(const char* text, UINT /*type*/, UINT /*helpContext*/, void* context) {
  // The context, when not null, is read as a NUL-terminated prefix: "app" with the text "Hi"
  // prints "app: Hi".
  if (context != nullptr) {
    fprintf(stderr, "%s: %s\n", static_cast<const char*>(context), text);
  } else {
    fprintf(stderr, "%s\n", text);
  }
  return IDOK;
}

}  // namespace tarvel
