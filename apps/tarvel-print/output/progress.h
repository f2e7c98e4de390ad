// The progress line of a long run on standard error ("tarvel-print: page 12 of 400"),
// redrawn in place.
#pragma once

namespace tarvel::print {

class ProgressLine {
 public:
  /// Shows the line from now on (`on`), or never.
  void Enable(bool on) { m_on = on; }
  /// Page `page` (0-based) of `pages` is being drawn; `done`: every page is, the line goes.
  void Show(int page, int pages, bool done);
  /// Clears the line, when one is shown, so that a message starts a line of its own.
  void End();

 private:
  bool m_on = false;
  bool m_shown = false;  // the line is on the terminal, no newline after it
};

}  // namespace tarvel::print
