// What the cairo device draws a page on: cairo (PDF, PNG and SVG through cairo's surfaces)
// or our own PDF writer. The device decides every glyph, its face and its place (shared by
// both); a canvas only turns them into its output.
#pragma once

#include <span>
#include <string_view>

#include "cairo/cairo_fonts.h"

namespace tarvel::dev::cairo_impl {

/// A glyph as the device placed it.
struct PlacedGlyph {
  unsigned index = 0;     ///< the glyph in its face
  double x = 0, y = 0;    ///< its origin on the baseline, logical units
  char32_t ch = kNoChar;  ///< the character it shows (GlyphInfo::character); kNoChar: none
  int units = 0;          ///< its own advance in the drawing font's face units (GlyphInfo::advance)
};

class Canvas {
 public:
  virtual ~Canvas() = default;
  /// The colour of what follows (called when it changes).
  virtual void SetColor(COLORREF color) = 0;
  /// Glyphs of `source` (null: the font's own face) drawn in `font`, `width` logical units
  /// per em wide (the font's own width, or another for glyphs that fill cells). With
  /// `withText`, each carries the text of its character (GlyphInfo::NeedsText): a PDF gives
  /// it back as that character whatever the glyph.
  virtual void Glyphs(Font& font, Face* source, double width,
                      std::span<const PlacedGlyph> glyphs, bool withText) = 0;
  /// Glyphs that show `utf8` together, in that order (a character and its marks).
  virtual void Cluster(Font& font, Face* source, double width,
                       std::span<const PlacedGlyph> glyphs, std::string_view utf8) = 0;
  /// What is drawn until EndClip stays inside `clip`.
  virtual void BeginClip(const RECT& clip) = 0;
  virtual void EndClip() = 0;
  /// A filled rectangle (an underline), logical units.
  virtual void Fill(double x, double y, double width, double height) = 0;
  /// Puts out what waits, before anything the canvas does not see (links, the page's end).
  virtual void Flush() {}
};

}  // namespace tarvel::dev::cairo_impl
