// The device that tarvel-print prints on: the cairo device (PDF, PNG or SVG) or the test
// device with its record.
#pragma once

#include <cerrno>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "apps/tarvel-print/inputs/options.h"
#include "platform/cairo_device.h"
#include "platform/device.h"
#include "platform/pdf_extras.h"

namespace tarvel::print {

/// A device with what the print job needs of it beyond the device interface.
class OutputDevice {
 public:
  virtual ~OutputDevice() = default;
  virtual dev::Device* device() = 0;
  /// Face names to give the fonts ("text", "alt" and "header" on the test device).
  virtual std::string TextFace(const Options& o) const { return o.textFont.family; }
  virtual std::string AltFace(const Options& o) const { return o.altFont->family; }
  virtual std::string HeaderFace(const Options& o) const { return o.textFont.family; }
  /// The family that stands in for `font`'s when the device found another one, else
  /// nullopt (the test device has every face it is asked for).
  virtual std::optional<std::string> SubstituteFor(const dev::FontSpec& font) {
    (void)font;
    return std::nullopt;
  }
  /// Whether a face of `family` is installed (the test device has every face).
  virtual bool FamilyInstalled(const std::string& family) {
    (void)family;
    return true;
  }
  /// The characters of `text` (bytes in the process code page) that no installed face
  /// draws in `font`, each once with the offset of its first occurrence, in the order met
  /// (the test device draws every character).
  virtual std::vector<std::pair<char32_t, size_t>> MissingCharacters(const dev::FontSpec& font,
                                                                     std::string_view text) {
    (void)font, (void)text;
    return {};
  }
  /// Writes a line of the record (test device with --record only); before it, every
  /// device call not yet written. `line` is one JSON object.
  virtual void RecordLine(const std::string& line) { (void)line; }
  /// Writes the device calls not yet written.
  virtual void FlushRecord() {}
  /// Adds a bookmark titled `title` (code-page bytes) opening page `page` (from 1) below the
  /// bookmark `parent` (0: the top level); returns its id for its children. PDF only.
  virtual int AddBookmark(int parent, const std::string& title, int page) {
    (void)parent, (void)title, (void)page;
    return 0;
  }
  /// Makes `area` of the page being drawn a link to page `page` (from 1): in a PDF, and as
  /// a line of the test device's record.
  virtual void AddLink(const RECT& area, int page) { (void)area, (void)page; }
  /// Gives the files written so far and from now on the permissions `mode` (0 to 0777): for
  /// the record, which is opened before the sources are read.
  virtual void SetMode(int mode) { (void)mode; }
  /// Finishes the output and puts it in place; false with `*error` (the reason, errno's text
  /// when there is one) when it could not be written, the old output then untouched.
  virtual bool Finish(std::string* error) = 0;
  /// After a successful Finish: a descriptor (the caller's to close) that reads the finished
  /// PDF from its start, or -1 with errno set (standard output cannot be read back).
  virtual int OpenDocument() {
    errno = EBADF;
    return -1;
  }
  /// The device's fonts, for the device made after it (none on the test device).
  virtual dev::CairoFonts fonts() const { return nullptr; }
};

/// Makes the device that `options` ask for. With `pages` 0 it only measures (cairo writes
/// nothing); else it is the output for that many pages, whose files are written aside and
/// replace the old ones at Finish (output/staged_output.h). A PDF for standard output is
/// written straight into it, one for the printer alone (--print without -o) into an
/// anonymous file in memory. Returns null with `*error` (naming the output) on failure.
/// `mode`: the permissions of the files written (0 to 0777), or -1 for those of the files
/// replaced (else the umask's).
/// `finishPdf`, when set, adds to a PDF of our own writer before it is finished; it is given
/// the document's title and creator as its information holds them. `fonts`: those of the
/// device made before (OutputDevice::fonts), taken over when they serve this one, so that
/// the drawing pass opens no face that the counting pass opened.
using FinishPdf =
    std::function<void(dev::PdfExtras& pdf, const std::string& title, const std::string& creator)>;
std::unique_ptr<OutputDevice> MakeOutputDevice(const Options& options, int pages, int mode,
                                               std::string* error, const FinishPdf& finishPdf = {},
                                               dev::CairoFonts fonts = nullptr);

}  // namespace tarvel::print
