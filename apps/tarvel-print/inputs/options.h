// tarvel-print's command line: what to print, where, and how.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tarvel::print {

/// A font as the user names it: "FAMILY[:SIZE[:STYLE]]", STYLE one of regular, bold,
/// italic, bolditalic; SIZE in points.
struct FontChoice {
  std::string family;
  double points = 9.0;
  bool bold = false;
  bool italic = false;
};

/// Metrics of the test device's fonts, in logical units.
struct TestFontChoice {
  int width = 10;   ///< W: advance of every byte
  int height = 20;  ///< H: tmHeight
  int leading = 2;  ///< E: tmExternalLeading
};

enum class OutputKind { kPdf, kPng, kSvg };
enum class DeviceKind { kCairo, kTest };

/// Which date the page headers show.
enum class DateKind { kPrint, kModified };

struct Options {
  std::vector<std::string> files;        ///< POU sources and folders, printed in this order
  std::vector<std::string> include;      ///< --include globs (below folders)
  std::vector<std::string> exclude;      ///< --exclude globs (below folders)
  std::string filesFrom;                 ///< --files-from FILE ("-": standard input)
  bool nulSeparated = false;             ///< -0: the list's paths end with NUL
  DateKind date = DateKind::kPrint;      ///< --date print|mtime
  bool contents = false;                 ///< --contents: a contents page at the front
  std::string output = "listing.pdf";    ///< -o; kind from the extension; "-": standard output
  bool outputGiven = false;              ///< -o was given
  /// --print[=PRINTER]: the finished PDF goes to the printing system's lp, to PRINTER or
  /// ("") the default printer; written to -o too when that is given.
  std::optional<std::string> printer;
  OutputKind outputKind = OutputKind::kPdf;
  /// -o DIR/ (a name ending in '/'): the pages are the files of the folder DIR, PNG unless
  /// --format svg says otherwise, and the whole folder is replaced at once.
  bool outputFolder = false;
  /// --output-mode: the permissions of the output's files (octal, 0 to 0777); -1: those of
  /// the file replaced, or the umask's, but owner-only (0600) after a protected source.
  int outputMode = -1;
  double paperWidthMm = 210.0;           ///< --paper (A4 by default)
  double paperHeightMm = 297.0;
  double marginTopMm = 15.0, marginRightMm = 15.0, marginBottomMm = 15.0, marginLeftMm = 20.0;
  int dpi = 600;                         ///< --dpi: logical units per inch
  int pngDpi = 150;                      ///< --png-dpi: pixels per inch of PNG pages
  bool pngSmall = false;                 ///< --png-compression small
  int jobs = 0;                          ///< --jobs: PNG encoding or PDF deflate threads
  bool cairoPdf = false;                 ///< --pdf-writer cairo
  bool pdfA = false;           ///< --pdf-a: PDF/A-2b (PDF/A-3b with attachSources)
  bool attachSources = false;  ///< --attach-sources: each source embedded (implies pdfA)
  FontChoice textFont{"DejaVu Sans Mono", 9.0, false, false};
  std::optional<FontChoice> altFont;     ///< --alt-font; default: the text font in bold
  bool fontSubstitute = false;           ///< --font-substitute: a missing family may be replaced
  /// --fallback-font (repeatable): families tried first, in order, for characters the text
  /// font lacks.
  std::vector<std::string> fallbackFonts;
  bool countOnly = false;                ///< --count
  DeviceKind device = DeviceKind::kCairo;
  TestFontChoice testText, testAlt;      ///< --device test:W=,H=,E=,AW=,AH=,AE=
  std::string recordPath;                ///< --record; "-" for standard output
  std::string passwordFile;              ///< --password-file
  bool passwordStdin = false;            ///< --password-stdin
  std::string modulePath;                ///< --module; default: beside the program
  int codepage = 0;                      ///< --codepage; 0: leave the process's
  int tabSize = 8;                       ///< --tab-size: tab stops every N columns
  /// --encoding: kEncodingAuto (0, each file by its bytes) or the code page of every file.
  int encoding = 0;
  std::string title;  ///< --title: headers and the PDF; default: the folder's name or the output's
  std::string revision;  ///< --revision: in every page header; "auto": git's; empty: none
  std::string footer;    ///< --footer: the template of the footer line; empty: none
  int progress = -1;                     ///< --progress / --no-progress; -1: on a terminal
  int EffectiveDpi() const { return dpi; }
  /// The PDF goes to standard output (-o -).
  bool ToStdout() const { return output == "-"; }
  /// The PDF goes to the printer alone: no file is written.
  bool PrintOnly() const { return printer.has_value() && !outputGiven; }
  /// The output as messages name it.
  std::string OutputName() const {
    return ToStdout() ? "standard output" : PrintOnly() ? "the PDF for the printer" : output;
  }
  /// The name the pages of a set are numbered after (NAME-0001.png, ...): -o itself, or
  /// DIR/page.png (or .svg) for a folder.
  std::string PageNames() const;
};

/// Whether `name` can be a printer queue's name (printable ASCII without blanks, quotes,
/// backslashes or '#', at most 127 bytes, not starting with '-'): the names lp accepts.
bool IsPrinterName(const std::string& name);

/// What parsing the command line asks for.
enum class ParseResult { kRun, kHelp, kVersion, kUsageError };

/// Parses argv into `*options`; on kUsageError, `*error` holds a one-line reason.
ParseResult ParseOptions(int argc, char** argv, Options* options, std::string* error);

/// The --help text.
const char* UsageText();

}  // namespace tarvel::print
