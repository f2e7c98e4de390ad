// A message box handler for tests: records what AfxMessageBox was asked to show.
#pragma once

#include <string>

#include "platform/message_box.h"

namespace tarvel::testing {

/// What RecordMessageBox saw: how many messages, and the last one's text, type and help
/// context.
struct ShownMessages {
  int calls = 0;
  std::string text;
  UINT type = 99;
  UINT help = 99;
  int result = IDOK;  ///< what the handler answers
};

/// A MessageBoxHandler whose context is a ShownMessages.
inline int RecordMessageBox(const char* text, UINT type, UINT helpContext, void* context) {
  ShownMessages* shown = static_cast<ShownMessages*>(context);
  ++shown->calls;
  shown->text = text;
  shown->type = type;
  shown->help = helpContext;
  return shown->result;
}

}  // namespace tarvel::testing
