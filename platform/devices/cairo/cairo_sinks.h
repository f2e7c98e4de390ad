// Where the cairo device's pages go: one PDF with a page per host page, or one PNG or SVG
// file per page. A sink hands out a cairo context per page whose user space is in the
// device's logical units.
#pragma once

#include <cairo.h>

#include <memory>
#include <string>

#include "platform/cairo_device.h"

namespace tarvel::dev::cairo_impl {

/// The name of page `page` (from 1) for PNG and SVG: "-NNNN" before the extension.
std::string NumberedPath(const std::string& path, int page);

/// One output.
class Sink {
 public:
  virtual ~Sink() = default;
  /// Starts page `page` (from 1); the context to draw on (user space in logical units,
  /// white paper), or null on an error, which `*error` then tells.
  virtual cairo_t* BeginPage(int page, Status* error) = 0;
  /// Ends the page begun last; writes it where the sink writes per page.
  virtual Status EndPage(int page) = 0;
  /// Finishes the output.
  virtual Status Close() = 0;
  /// The PDF surface, for navigation; null for the sinks that have none.
  virtual cairo_surface_t* pdf() { return nullptr; }
  /// The map from logical units to the sink's device space (for scaled fonts).
  const cairo_matrix_t& ctm() const { return m_ctm; }
  /// errno of the first failed open, write or close of an output file; 0 when none failed.
  int osError() const { return m_osError; }

 protected:
  cairo_matrix_t m_ctm{};
  int m_osError = 0;
};

/// Makes the sink of `options`. A PDF opens its file at once; `*error` tells of failure
/// (the sink is then still returned and draws nowhere).
std::unique_ptr<Sink> MakeSink(const CairoOptions& options, Status* error);

/// Status of a cairo error as the device reports it.
Status FromCairo(cairo_status_t status);

}  // namespace tarvel::dev::cairo_impl
