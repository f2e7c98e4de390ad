// Fuzzes the PLCopen XML reader on the input as a project file: ReadProject, then the reader
// of tarvel-print, which makes the module's texts of it.
#include <string>
#include <string_view>

#include "apps/tarvel-print/inputs/plcopen_project.h"
#include "apps/tarvel-print/inputs/reader.h"
#include "fuzz/fuzz_support.h"

namespace {

// Judges the shape of the sequences, not the code points they encode: a lead byte sets the length,
// and each byte after it must look like 10xxxxxx. Empty text passes.
bool ValidUtf8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    // For example, 0xE2 masked with 0xF0 is 0xE0, so three bytes; a stray 0x80 matches no pattern
    // and gets 0.
    const size_t len = c < 0x80             ? 1
                       : (c & 0xE0) == 0xC0 ? 2
                       : (c & 0xF0) == 0xE0 ? 3
                       : (c & 0xF8) == 0xF0 ? 4
                                            : 0;
    // Must come before the inner loop, which reads up to s[i + len - 1].
    if (len == 0 || i + len > s.size()) return false;
    for (size_t k = 1; k < len; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    i += len;
  }
  return true;
}

}  // namespace

// The first ReadProject call sets the reference, ok and project, that the in-place parse and the
// reader are then compared with. A broken check aborts the process.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace tarvel::print;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  plcopen::Project project;
  std::string error;
  const bool ok = plcopen::ReadProject(bytes, &project, &error);
  if (!ok) {
    TARVEL_FUZZ_CHECK(error.starts_with("line "), "an error names its line");
    TARVEL_FUZZ_CHECK(project.elements.empty(), "nothing read of a file refused");
  } else {
    TARVEL_FUZZ_CHECK(!project.version.empty(), "a project has its namespace's version");
    for (size_t i = 0; i < project.elements.size(); ++i) {
      const plcopen::ProjectElement& e = project.elements[i];
      TARVEL_FUZZ_CHECK(e.text.starts_with(e.header + "\n"), "the text starts with its header");
      TARVEL_FUZZ_CHECK(e.header.find('\n') == std::string::npos, "the header is one line");
      TARVEL_FUZZ_CHECK(e.text.ends_with("\n"), "every line ended");
      TARVEL_FUZZ_CHECK(ValidUtf8(e.text), "the text is UTF-8");
      // The cast keeps the comparison signed, so a negative parent passes; element 0 can have no
      // other kind.
      TARVEL_FUZZ_CHECK(e.parent < static_cast<int>(i), "a parent comes before");
      TARVEL_FUZZ_CHECK(e.firstLine >= 1 && e.firstLine <= e.lastLine, "lines in order");
    }
  }
  // Parsed in place, the same.
  {
    // The in-place overload gets its own copy because libFuzzer's input must not be modified, and
    // the reader below still views it through bytes.
    std::string owned(bytes);
    plcopen::Project inPlace;
    std::string inPlaceError;
    TARVEL_FUZZ_CHECK(plcopen::ReadProject(&owned, &inPlace, &inPlaceError) == ok,
                      "in place as on a copy");
    TARVEL_FUZZ_CHECK(inPlaceError == error, "the same error in place");
    TARVEL_FUZZ_CHECK(inPlace.elements.size() == project.elements.size(), "as many elements");
    for (size_t i = 0; i < project.elements.size() && i < inPlace.elements.size(); ++i) {
      TARVEL_FUZZ_CHECK(inPlace.elements[i].text == project.elements[i].text, "the same text");
      TARVEL_FUZZ_CHECK(inPlace.elements[i].lastLine == project.elements[i].lastLine,
                        "the same lines");
    }
  }
  // The reader agrees, and the module would print every line it hands over.
  ReadInput in;
  in.path = "fuzz.xml";
  in.bytes = bytes;
  ReadResult result;
  std::string readerError;
  const bool read = PlcopenXmlReader().Read(in, &result, nullptr, &readerError);
  // Only success or failure is compared here, not the wording of readerError.
  TARVEL_FUZZ_CHECK(read == ok, "the reader reads what ReadProject reads");
  if (read) {
    TARVEL_FUZZ_CHECK(result.elements.size() == project.elements.size(), "one element each");
    for (const Element& e : result.elements) {
      std::string_view text = e.moduleText;
      TARVEL_FUZZ_CHECK(text.starts_with("PROGRAM "), "a header the module knows");
      text.remove_prefix(text.find('\n') + 1);
      // In "A\nB\n", at runs 0, 2, 4 and stops at the size. This relies on a final LF: without
      // one, npos + 1 would wrap to 0.
      for (size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
        const std::string_view line = text.substr(at);
        // As prefixes, these also catch END_FUNCTION_BLOCK, but only at the very start of a line.
        TARVEL_FUZZ_CHECK(!line.starts_with("END_PROGRAM") && !line.starts_with("END_FUNCTION"),
                          "no line ends the listing early");
      }
    }
  }
  return 0;
}
