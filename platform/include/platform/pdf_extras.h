// What a host may add to a PDF that the cairo device writes with our own writer, before the
// document is finished: objects and streams of its own (document metadata, an output
// intent with its colour profile, embedded files) and entries of the document catalog that
// point at them. Used by stricter kinds of PDF than the device's plain one.
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "platform/types.h"

namespace tarvel::dev {

/// The document being finished (CairoOptions::finishPdf). Objects are written as they are
/// added; numbers come from NewObject. Bodies are PDF syntax as it stands ("<</Type
/// /Metadata/Subtype/XML>>", "[1 0 R]").
class PdfExtras {
 public:
  virtual ~PdfExtras() = default;
  /// A new object number, for an object added later (objects may point at each other).
  virtual int NewObject() = 0;
  /// Writes object `number` with `body` (a dictionary, an array, any object).
  virtual void AddObject(int number, std::string_view body) = 0;
  /// Writes stream object `number`: `dictionary` without /Length and /Filter (added),
  /// `data` as it is or deflated (/FlateDecode) when `compress`.
  virtual void AddStream(int number, std::string_view dictionary, std::string_view data,
                         bool compress) = 0;
  /// Sets an entry of the catalog, e.g. ("/Metadata", "12 0 R"); an entry set twice keeps
  /// the last value. The device's own entries (/Type, /Pages, /Names, /Outlines) stay.
  virtual void SetCatalogEntry(std::string_view key, std::string_view value) = 0;
  /// Sets an entry of the catalog's name dictionary beside the device's /Dests, e.g.
  /// ("/EmbeddedFiles", "14 0 R"); an entry set twice keeps the last value.
  virtual void SetNamesEntry(std::string_view key, std::string_view value) = 0;
  /// The file identifier that the trailer's /ID gives (both halves the same): made from the
  /// document's information and its pages, so the same document gets the same one.
  virtual std::array<unsigned char, 16> FileId() = 0;
  /// The creation date as the information dictionary has it ("D:20261222100000Z"), for
  /// metadata that must agree with it; empty when there is none.
  virtual std::string_view CreationDate() = 0;
};

/// A PDF text string of `utf8` (UTF-16BE with its byte-order mark, in hexadecimal), for a
/// body given to PdfExtras.
TARVEL_PLATFORM_API std::string PdfTextString(std::string_view utf8);
/// A PDF literal string of `bytes`, escaped: "(...)".
TARVEL_PLATFORM_API std::string PdfLiteralString(std::string_view bytes);

}  // namespace tarvel::dev
