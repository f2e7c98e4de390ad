// tarvel-print's command line.
#include "apps/tarvel-print/inputs/options.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include "apps/tarvel-print/inputs/encoding.h"
#include "apps/tarvel-print/placement/header_line.h"

namespace tarvel::print {

namespace {

// Turns the command line into Options in two stages. ParseOptions first goes through the words in
// order, and the small parsers above it check and store one value each; after the loop it checks
// the combinations, since options may come in any order, and derives what depends on several of
// them, such as the kind of output and the alternate font. The first error ends parsing with a
// message in `*error`, and Options may by then be partly filled, so its contents count only when
// the result is kRun.
bool ParseNumber(std::string_view text, double min, double max, double* value) {
  std::string s(text);
  if (s.empty()) return false;
  char* end = nullptr;
  double v = strtod(s.c_str(), &end);
  // Fails when no number was read (`end` still at the start) or when text follows it, as in
  // "12mm". The range test is written as a negation so that "nan", which strtod accepts and which
  // compares false with everything, is refused too. On failure `*value` keeps what it had.
  if (end == s.c_str() || *end != '\0' || !(v >= min && v <= max)) return false;
  *value = v;
  return true;
}

// Reads through the floating-point parser, so "600.0" and "1e3" pass as 600 and 1000 while "1.5"
// fails. The range check has to come before the cast, because converting a double that does not
// fit an int is undefined.
bool ParseInt(std::string_view text, int min, int max, int* value) {
  double v = 0;
  if (!ParseNumber(text, min, max, &v) || v != static_cast<int>(v)) return false;
  *value = static_cast<int>(v);
  return true;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  // tolower is defined for unsigned char values and EOF, so a char that may be negative is
  // converted first.
  for (char& c : out) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return out;
}

// The end of `s` is lowered, `suffix` is not: it must be given in lower case. "A.PDF" then ends
// with ".pdf".
bool EndsWith(const std::string& s, const char* suffix) {
  size_t n = strlen(suffix);
  return s.size() >= n && Lower(s.substr(s.size() - n)) == suffix;
}

// Tries the named sizes first and WIDTHxHEIGHT after them. When the height is invalid the width
// has already been stored, which is harmless only because the caller stops at the failure.
bool ParsePaper(std::string_view text, Options* o) {
  struct Paper {
    const char* name;
    double w, h;
  };
  static constexpr Paper kPapers[] = {{"a4", 210, 297},     {"a3", 297, 420},
                                      {"a5", 148, 210},     {"a6", 105, 148},
                                      {"letter", 215.9, 279.4}, {"legal", 215.9, 355.6}};
  std::string name = Lower(text);
  bool landscape = false;
  // "-landscape" has 10 characters, and the size must exceed that so a paper name is left in
  // front. "a4-landscape" has 12 and is cut to "a4".
  if (name.size() > 10 && name.ends_with("-landscape")) {
    landscape = true;
    name.resize(name.size() - 10);
  }
  for (const Paper& p : kPapers) {
    if (name == p.name) {
      // The table holds upright sizes, so landscape swaps the two: A4 becomes 297 wide and 210
      // high.
      o->paperWidthMm = landscape ? p.h : p.w;
      o->paperHeightMm = landscape ? p.w : p.h;
      return true;
    }
  }
  // WIDTHxHEIGHT in millimetres.
  size_t x = name.find('x');
  // The suffix belongs to named papers; "300x200-landscape" is refused, as the order of the two
  // numbers already gives the orientation.
  if (x == std::string::npos || landscape) return false;
  return ParseNumber(std::string_view(name).substr(0, x), 20, 2000, &o->paperWidthMm) &&
         ParseNumber(std::string_view(name).substr(x + 1), 20, 2000, &o->paperHeightMm);
}

// Takes one value or four, in the order top, right, bottom, left. The values are collected in `v`
// first, so the options stay untouched when the text is invalid. An empty part, as in "15,,15,20",
// fails in ParseNumber.
bool ParseMargins(std::string_view text, Options* o) {
  double v[4];
  int n = 0;
  size_t start = 0;
  for (;;) {
    size_t comma = text.find(',', start);
    std::string_view part = text.substr(start, comma == std::string_view::npos ? text.npos
                                                                             : comma - start);
    // The count is tested before `v[n++]` is formed, which keeps a fifth value from being written
    // past the array.
    if (n == 4 || !ParseNumber(part, 0, 500, &v[n++])) return false;  // a fifth value too
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  if (n == 1) {
    o->marginTopMm = o->marginRightMm = o->marginBottomMm = o->marginLeftMm = v[0];
  } else if (n == 4) {
    o->marginTopMm = v[0];
    o->marginRightMm = v[1];
    o->marginBottomMm = v[2];
    o->marginLeftMm = v[3];
  } else {
    return false;
  }
  return true;
}

// Splits FAMILY[:POINTS[:STYLE]] at the first two colons, so a family name cannot contain one. The
// result is built in `out` and copied at the end; on failure `*f` is unchanged.
bool ParseFont(std::string_view text, FontChoice* f) {
  FontChoice out;
  size_t c1 = text.find(':');
  out.family = std::string(text.substr(0, c1));
  if (out.family.empty() || out.family.size() >= 60) return false;
  if (c1 == std::string_view::npos) {
    // Without a size the one already in `*f` stays, which is how "--alt-font NAME" gets the size
    // of the text font. The family is the new one, and a style that `*f` had is not carried over.
    out.points = f->points;
    *f = out;
    return true;
  }
  std::string_view rest = text.substr(c1 + 1);
  size_t c2 = rest.find(':');
  if (!ParseNumber(rest.substr(0, c2), 2, 200, &out.points)) return false;
  if (c2 != std::string_view::npos) {
    std::string style = Lower(rest.substr(c2 + 1));
    if (style == "bold") {
      out.bold = true;
    } else if (style == "italic") {
      out.italic = true;
    } else if (style == "bolditalic") {
      out.bold = out.italic = true;
    } else if (style != "regular") {
      return false;
    }
  }
  *f = out;
  return true;
}

// "test[:W=10,H=20,E=2,AW=..,AH=..,AE=..]": W, H and E set both fonts, AW, AH and AE the
// alternate font alone (given after W, H, E they win).
bool ParseDevice(std::string_view text, Options* o) {
  if (text == "cairo") {
    o->device = DeviceKind::kCairo;
    return true;
  }
  // Checks the first four characters; what follows must be nothing or a colon, so "testing" is
  // refused below.
  if (text.substr(0, 4) != "test") return false;
  o->device = DeviceKind::kTest;
  if (text.size() == 4) return true;
  if (text[4] != ':') return false;
  std::string_view rest = text.substr(5);
  // Items are applied from left to right, so the order matters: "W=10,AW=12" gives the alternate
  // font a width of 12, while "AW=12,W=10" sets it back to 10.
  while (!rest.empty()) {
    size_t comma = rest.find(',');
    std::string_view item = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    size_t eq = item.find('=');
    if (eq == std::string_view::npos) return false;
    std::string key(item.substr(0, eq));
    int value = 0;
    // Zero passes here because E and AE allow it; the widths and heights ask for more than 0 in
    // their own conditions, and a zero there ends in the final else.
    if (!ParseInt(item.substr(eq + 1), 0, 10000, &value)) return false;
    if (key == "W" && value > 0) {
      o->testText.width = o->testAlt.width = value;
    } else if (key == "H" && value > 0) {
      o->testText.height = o->testAlt.height = value;
    } else if (key == "E") {
      o->testText.leading = o->testAlt.leading = value;
    } else if (key == "AW" && value > 0) {
      o->testAlt.width = value;
    } else if (key == "AH" && value > 0) {
      o->testAlt.height = value;
    } else if (key == "AE") {
      o->testAlt.leading = value;
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

// The raw string ends at the first closing parenthesis followed directly by a double quote, so the
// help text must not contain that pair. ParseOptions does not read this text: an option added or
// changed there has to be changed here by hand.
const char* UsageText() {
  return R"(Usage: tarvel-print [OPTIONS] FILE|FOLDER...
Prints the body of each POU source FILE (plain or protected ST, or a PLCopen XML project)
with numbered, wrapped lines, one element after the other, into one document. A FOLDER
prints every source below it (*.st, *.stf and *.xml), in path order with numbers compared
by value (FB2 before FB10); hidden entries are skipped.

Input:
      --include GLOB       below folders, print the files that match GLOB instead of
                           *.st, *.stf and *.xml (repeatable; with a '/', GLOB matches the path
                           below the folder, else the file's name)
      --exclude GLOB       below folders, leave out matching files and folders (repeatable)
      --files-from FILE    also print the paths listed in FILE, one a line ("-": standard
                           input), after the arguments
  -0, --null               the list's paths are separated by NUL bytes

Output:
  -o, --output FILE        PDF (default listing.pdf); FILE.png or FILE.svg: one file per
                           page, numbered FILE-0001.png, FILE-0002.png, ...; "-": the PDF
                           on standard output (not a terminal); DIR/ (with the slash): the
                           pages are the folder DIR, page-0001.png, ..., the whole folder
                           replaced at once
      --format png|svg     the pages of a folder output (default png)
      --output-mode MODE   permissions of the output's files, octal (e.g. 640); default:
                           those of the file replaced, else the umask's, but 600 (owner
                           only) when a protected source is printed
      --print[=PRINTER]    hand the finished PDF to the printing system (lp), to PRINTER
                           or the default printer; with -o the file is written too
      --paper NAME         a3, a4 (default), a5, a6, letter, legal, NAME-landscape,
                           or WIDTHxHEIGHT in millimetres
      --margins MM         all four margins, or TOP,RIGHT,BOTTOM,LEFT (default 15,15,15,20)
      --dpi N              logical units (device dots) per inch (default 600)
      --png-dpi N          pixels per inch of PNG pages (default 150)
      --png-compression fast|small
                           fast (default) or smaller and much slower PNG files
  -j, --jobs N             threads that write PNG pages or compress PDF pages beside the
                           drawing (default: one per core; 1 to 64)
      --pdf-writer own|cairo
                           what writes the PDF: our own writer (default) or cairo's
      --pdf-a              an archival PDF (PDF/A-2b): XMP metadata, an sRGB output
                           intent (package icc-profiles-free), a file identifier
      --attach-sources     with every source embedded in the PDF as it lies on disk, with
                           its SHA-256 (PDF/A-3b)
      --font SPEC          text font, FAMILY[:POINTS[:STYLE]] (default "DejaVu Sans Mono:9")
      --alt-font SPEC      alternate font: layout measures with it, lines marked with a
                           backspace are drawn in it (default: the text font, bold)
      --font-substitute    print with fontconfig's substitute when a font family is not
                           installed (otherwise that is an error)
      --fallback-font FAMILY
                           for characters the text font lacks, try FAMILY first, before
                           the Japanese, Chinese and symbol fonts (repeatable, in order)
      --title TEXT         title in the page headers and the PDF (default: the name of
                           the folder printed, else of the output file)
      --date KIND          date in the page headers: print (default; SOURCE_DATE_EPOCH
                           when set) or mtime (each file's modification time)
      --contents           a contents page at the front: every POU with its page and the
                           SHA-256 of its file (in a PDF each line links to it)
      --revision TEXT      the revision of the sources, in every page header and the end
                           of the listing; "auto": what git describe --always --dirty says
                           of the work tree the sources lie in
      --footer TEXT        a footer line in the bottom margin, with fields {title}
                           {revision} {date} {time} {page} {pages} {file} {pou} {hash}
                           ("{{" for a brace), e.g. "Reviewed by ________ date ________"
      --encoding NAME      encoding of the sources, chosen per file: auto (default: UTF-8
                           for a file with a byte-order mark or valid UTF-8 beyond ASCII,
                           else the --codepage), utf-8, 1252, 932, 936, 949, 950
      --codepage N         code page of the sources that are not UTF-8: 1252 (default),
                           932, 936, 949, 950
      --tab-size N         tab stops every N columns, 1 to 16 (default 8)
  -c, --count              print each file's folio count, used rectangle and SHA-256, and
                           the end of the listing's counts; draw nothing
      --device test[:W=10,H=20,E=2]
                           the test device (fonts "text" and "alt" with these metrics;
                           AW=, AH=, AE= set the alternate font apart); no document
      --record FILE        with the test device: a JSON Lines record of every call ("-":
                           standard output)
Passwords for protected files (never on the command line):
      --password-file FILE
                           the password is the file's first line
      --password-stdin     the password is the first line of standard input
Without either: $TARVEL_PASSWORD, otherwise asked on the terminal.

Other:
      --module PATH        the print module (default $TARVEL_MODULE, else libtarvel.so in
                           the folder of the program's libraries)
      --progress, --no-progress
                           progress on standard error (default: on a terminal, large jobs)
  -h, --help               this text
      --version            the version
The fonts fontconfig found are kept in $XDG_CACHE_HOME/tarvel/font-answers (~/.cache/...)
for the next run, while its configuration and fonts stay as they are; TARVEL_NO_FONT_CACHE=1
turns that off.
Exit status: 0 all printed, 1 a file could not be printed or the output not written,
2 usage error.
)";
}

// Accepts 1 to 127 bytes of visible ASCII, without quotes, backslash or '#'. A leading '-' is
// refused because a command could take such a name for an option.
bool IsPrinterName(const std::string& name) {
  if (name.empty() || name.size() > 127 || name[0] == '-') return false;
  for (const char c : name) {
    // Bytes of 128 and more are refused whichever way char is signed: as negative values they are
    // below the blank, as positive ones above '~'.
    if (c <= ' ' || c > '~' || c == '\'' || c == '"' || c == '\\' || c == '#') return false;
  }
  return true;
}

ParseResult ParseOptions(int argc, char** argv, Options* o, std::string* error) {
  bool& outputGiven = o->outputGiven;
  // Kept aside until the loop is over, because whether --format is allowed depends on the output
  // name, which may come later.
  std::optional<OutputKind> format;  // --format
  bool noMoreOptions = false;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // A lone "-" counts as a file argument here, and so does an empty word; after "--" every word
    // does, which lets a file name begin with '-'.
    if (noMoreOptions || arg.empty() || arg[0] != '-' || arg == "-") {
      o->files.push_back(arg);
      continue;
    }
    if (arg == "--") {
      noMoreOptions = true;
      continue;
    }
    // --name=value and --name value alike.
    std::string name = arg, value;
    bool hasValue = false;
    // Splits at the first '=', so "--title=a=b" has the value "a=b". Short options are not split:
    // "-o=x" stays whole and is refused as unknown.
    if (size_t eq = arg.find('='); arg.starts_with("--") && eq != std::string::npos) {
      name = arg.substr(0, eq);
      value = arg.substr(eq + 1);
      hasValue = true;
    }
    // Leaves `value` filled from the part after '=' or from the next word, and in the second case
    // moves `i` on so that the loop does not see that word again. The next word is taken even when
    // it begins with '-', which "-o -" needs.
    auto takeValue = [&]() -> bool {
      if (hasValue) return true;
      if (i + 1 >= argc) {
        *error = "option " + name + " needs a value";
        return false;
      }
      value = argv[++i];
      return true;
    };
    auto bad = [&](const char* what) {
      *error = std::string("invalid ") + what + " '" + value + "'";
      return ParseResult::kUsageError;
    };
    // Returns at once, so later words are not looked at and the combination checks do not run:
    // "--help" works without any file. An error in an earlier word still comes first.
    if (name == "-h" || name == "--help") return ParseResult::kHelp;
    if (name == "--version") return ParseResult::kVersion;
    if (name == "-c" || name == "--count") {
      o->countOnly = true;
    } else if (name == "--password-stdin") {
      o->passwordStdin = true;
    } else if (name == "--progress") {
      o->progress = 1;
    } else if (name == "--no-progress") {
      o->progress = 0;
    } else if (name == "--font-substitute") {
      o->fontSubstitute = true;
    } else if (name == "-0" || name == "--null") {
      o->nulSeparated = true;
    } else if (name == "--contents") {
      o->contents = true;
    } else if (name == "--pdf-a") {
      o->pdfA = true;
    } else if (name == "--attach-sources") {
      // Attaching implies the archival PDF, so the checks under pdfA below cover both options.
      o->pdfA = o->attachSources = true;
    } else if (name == "--print") {
      // The printer only as --print=PRINTER: a word after --print is a source.
      o->printer = hasValue ? value : std::string();
      // `printer` is now set even without a name, and an empty string stands for the default
      // printer; the checks below ask whether it is set, not what it holds. "--print=" has an
      // empty value and is refused here.
      if (hasValue && !IsPrinterName(value)) return bad("printer name");
    } else if (name == "--password" || name.starts_with("--password=")) {
      *error = "passwords are not taken on the command line: use --password-file, "
               "--password-stdin or TARVEL_PASSWORD";
      return ParseResult::kUsageError;
    } else {
      // Names every option that takes a value, so that an unknown one is reported as unknown
      // before a value is asked for. A new option needs its name here and a branch below; with the
      // name alone it would swallow its value without effect.
      if (name != "-o" && name != "--output" && name != "--paper" && name != "--margins" &&
          name != "--dpi" && name != "--png-dpi" && name != "--font" && name != "--alt-font" &&
          name != "--fallback-font" && name != "--device" && name != "--record" &&
          name != "--password-file" && name != "--module" && name != "--codepage" &&
          name != "--encoding" && name != "--title" && name != "--png-compression" &&
          name != "--pdf-writer" &&
          name != "-j" && name != "--jobs" && name != "--include" && name != "--exclude" &&
          name != "--files-from" && name != "--date" && name != "--tab-size" &&
          name != "--format" && name != "--output-mode" &&
          name != "--revision" && name != "--footer") {
        *error = "unknown option " + name;
        return ParseResult::kUsageError;
      }
      if (!takeValue()) return ParseResult::kUsageError;
      if (name == "-o" || name == "--output") {
        if (value.empty()) return bad("output name");
        o->output = value;
        // Remembers that the name came from the user, which a look at `output` cannot tell, as it
        // has a default.
        outputGiven = true;
      } else if (name == "--paper") {
        if (!ParsePaper(value, o)) return bad("paper");
      } else if (name == "--margins") {
        if (!ParseMargins(value, o)) return bad("margins");
      } else if (name == "--dpi") {
        if (!ParseInt(value, 36, 2400, &o->dpi)) return bad("resolution");
      } else if (name == "--png-dpi") {
        if (!ParseInt(value, 10, 2400, &o->pngDpi)) return bad("PNG resolution");
      } else if (name == "--png-compression") {
        if (value == "fast") {
          o->pngSmall = false;
        } else if (value == "small") {
          o->pngSmall = true;
        } else {
          return bad("PNG compression");
        }
      } else if (name == "--pdf-writer") {
        if (value == "own") {
          o->cairoPdf = false;
        } else if (value == "cairo") {
          o->cairoPdf = true;
        } else {
          return bad("PDF writer");
        }
      } else if (name == "-j" || name == "--jobs") {
        if (!ParseInt(value, 1, 64, &o->jobs)) return bad("number of jobs");
      } else if (name == "--font") {
        if (!ParseFont(value, &o->textFont)) return bad("font");
      } else if (name == "--alt-font") {
        // Starts from the text font as known at this point, so a size left out comes from a --font
        // given earlier; a --font that follows does not change it.
        FontChoice f = o->textFont;
        if (!ParseFont(value, &f)) return bad("alternate font");
        o->altFont = f;
      } else if (name == "--fallback-font") {
        if (value.empty()) return bad("fallback font family");
        o->fallbackFonts.push_back(value);
      } else if (name == "--device") {
        // The device may already be switched when an item of its metrics turns out invalid; the
        // usage error then ends the run of the parser.
        if (!ParseDevice(value, o)) return bad("device");
      } else if (name == "--record") {
        if (value.empty()) return bad("record name");
        o->recordPath = value;
      } else if (name == "--password-file") {
        o->passwordFile = value;
      } else if (name == "--module") {
        o->modulePath = value;
      } else if (name == "--codepage") {
        if (!ParseInt(value, 1, 65535, &o->codepage)) return bad("code page");
      } else if (name == "--tab-size") {
        if (!ParseInt(value, 1, 16, &o->tabSize)) return bad("tab size (1 to 16)");
      } else if (name == "--encoding") {
        // kEncodingAuto is 0, so the test below for less than 0 catches the unknown name and lets
        // "auto" pass.
        o->encoding = ParseEncoding(value);
        if (o->encoding < 0) return bad("encoding");
      } else if (name == "--title") {
        o->title = value;
      } else if (name == "--include" || name == "--exclude") {
        if (value.empty()) return bad("pattern");
        (name == "--include" ? o->include : o->exclude).push_back(value);
      } else if (name == "--files-from") {
        if (value.empty()) return bad("list name");
        o->filesFrom = value;
      } else if (name == "--format") {
        if (value == "png") {
          format = OutputKind::kPng;
        } else if (value == "svg") {
          format = OutputKind::kSvg;
        } else {
          return bad("format (png or svg, for a folder of pages)");
        }
      } else if (name == "--output-mode") {
        char* end = nullptr;
        const long mode = strtol(value.c_str(), &end, 8);
        // strtol would also accept a sign or leading blanks, which the search for other characters
        // than octal digits refuses. "640" becomes 6 * 64 + 4 * 8 = 416; a number too large for
        // long comes back as LONG_MAX and fails the upper bound.
        if (value.empty() || *end != '\0' || mode < 0 || mode > 0777 ||
            value.find_first_not_of("01234567") != std::string::npos) {
          return bad("output mode (octal, 0 to 777)");
        }
        o->outputMode = static_cast<int>(mode);
      } else if (name == "--revision") {
        if (value.empty()) return bad("revision");
        o->revision = value;
      } else if (name == "--footer") {
        FooterTemplate footer;
        // Parsed here to report a bad field as a usage error, with the message ParseFooter leaves
        // in `*error`. The parsed form is dropped and the text itself is kept.
        if (!ParseFooter(value, &footer, error)) return ParseResult::kUsageError;
        o->footer = value;
      } else if (name == "--date") {
        if (value == "print") {
          o->date = DateKind::kPrint;
        } else if (value == "mtime") {
          o->date = DateKind::kModified;
        } else {
          return bad("date (print or mtime)");
        }
      }
    }
  }
  // From here on the options are judged together. A list alone is enough, since its paths are not
  // read until later.
  if (o->files.empty() && o->filesFrom.empty()) {
    *error = "no POU source files given";
    return ParseResult::kUsageError;
  }
  if (o->nulSeparated && o->filesFrom.empty()) {
    *error = "-0 needs --files-from";
    return ParseResult::kUsageError;
  }
  // Standard input can be read once, so the list and the password cannot both come from it.
  if (o->filesFrom == "-" && o->passwordStdin) {
    *error = "--files-from - and --password-stdin both want standard input";
    return ParseResult::kUsageError;
  }
  if (!o->recordPath.empty() && o->device != DeviceKind::kTest) {
    *error = "--record needs --device test";
    return ParseResult::kUsageError;
  }
  // Asks for outputGiven because the default output name is present even when no -o was written.
  if (o->device == DeviceKind::kTest && outputGiven) {
    *error = "the test device writes no document: use --record";
    return ParseResult::kUsageError;
  }
  if (!o->passwordFile.empty() && o->passwordStdin) {
    *error = "give either --password-file or --password-stdin";
    return ParseResult::kUsageError;
  }
  // Neither counting nor the test device produces a document, so there would be nothing to hand to
  // the printer.
  if (o->printer && (o->countOnly || o->device == DeviceKind::kTest)) {
    *error = "--print needs a PDF to print: not with --count or the test device";
    return ParseResult::kUsageError;
  }
  if (o->countOnly && o->ToStdout()) {
    *error = "--count writes no document: not with -o -";
    return ParseResult::kUsageError;
  }
  if (o->printer && o->ToStdout()) {
    *error = "give either -o - or --print";
    return ParseResult::kUsageError;
  }
  // The slash at the end makes the output a folder. "/" by itself is not one: it falls through to
  // the checks of the file ending and is refused there.
  o->outputFolder = o->output.size() > 1 && o->output.back() == '/';
  if (o->outputFolder) {
    // A folder takes its kind from --format, PNG without it. As --format knows png and svg, a
    // folder never holds a PDF.
    o->outputKind = format.value_or(OutputKind::kPng);
  } else if (format) {
    *error = "--format is for a folder of pages (-o DIR/); a file's name says its kind";
    return ParseResult::kUsageError;
  } else if (o->ToStdout() || EndsWith(o->output, ".pdf")) {
    // Standard output has no ending to go by and gets the PDF. For the other names the ending
    // decides, in any letter case.
    o->outputKind = OutputKind::kPdf;
  } else if (EndsWith(o->output, ".png")) {
    o->outputKind = OutputKind::kPng;
  } else if (EndsWith(o->output, ".svg")) {
    o->outputKind = OutputKind::kSvg;
  } else {
    *error =
        "output name must end in .pdf, .png, .svg or / (a folder of pages): '" + o->output + "'";
    return ParseResult::kUsageError;
  }
  // Has to follow the choice of outputKind above. A folder of pages is refused here too, since its
  // kind is PNG or SVG.
  if (o->printer && o->outputKind != OutputKind::kPdf) {
    *error = "--print sends a PDF: -o must name a .pdf file";
    return ParseResult::kUsageError;
  }
  if (o->pdfA) {
    // When both options were given the message names --attach-sources, the one that asks for more.
    const char* option = o->attachSources ? "--attach-sources" : "--pdf-a";
    if (o->device == DeviceKind::kTest || o->countOnly || o->outputKind != OutputKind::kPdf ||
        o->outputFolder) {
      *error = std::string(option) + " makes a PDF: -o must name a .pdf file (or -), not with "
               "--count or the test device";
      return ParseResult::kUsageError;
    }
    if (o->cairoPdf) {
      *error = std::string(option) + " needs our own PDF writer: not with --pdf-writer cairo";
      return ParseResult::kUsageError;
    }
  }
  const double usableW = o->paperWidthMm - o->marginLeftMm - o->marginRightMm;
  const double usableH = o->paperHeightMm - o->marginTopMm - o->marginBottomMm;
  // Each margin may be up to 500 mm, so the difference can be negative; that is refused by the
  // same comparison. A4 with margins 15,15,15,20 leaves 210 - 20 - 15 = 175 by 297 - 15 - 15 = 267
  // mm.
  if (usableW < 20 || usableH < 20) {
    *error = "margins leave less than 20 mm of the paper";
    return ParseResult::kUsageError;
  }
  // Done after the loop so that a --font anywhere on the command line counts. A successful parse
  // therefore leaves altFont set, while an alternate font given by the user keeps its own style.
  if (!o->altFont) {
    o->altFont = o->textFont;
    o->altFont->bold = true;
  }
  return ParseResult::kRun;
}

// For a folder this joins the output, whose final slash is still there, with a base name: "out/"
// becomes "out/page.png". The page numbers are not part of it. It relies on outputFolder and
// outputKind, which ParseOptions sets near its end.
std::string Options::PageNames() const {
  if (!outputFolder) return output;
  return output + (outputKind == OutputKind::kSvg ? "page.svg" : "page.png");
}

}  // namespace tarvel::print
