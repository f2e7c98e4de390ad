// The reader of PLCopen XML projects: each element the generator makes (plcopen_project.h)
// becomes a document element, its ST handed to the module as any source's text is.
#include "apps/tarvel-print/inputs/hand_over.h"
#include "apps/tarvel-print/inputs/plcopen_project.h"
#include "apps/tarvel-print/inputs/reader.h"
#include "platform/mbcs.h"

namespace tarvel::print {

namespace {

// The module prints a POU's lines between its header and its END line: the ST of a POU, an
// action, a transition, a method or a property is printed so (its first and last lines name
// it in the caption); a TYPE, a VAR_GLOBAL list and a CONFIGURATION print whole.
bool PrintsWhole(const plcopen::ProjectElement& e) {
  return e.keyword == "TYPE" || e.keyword == "VAR_GLOBAL" || e.keyword == "CONFIGURATION";
}

std::string CaptionOf(const plcopen::ProjectElement& e) {
  if (e.keyword == "VAR_GLOBAL" || e.keyword == "TYPE") {
    return e.name.empty() ? e.keyword : e.keyword + " " + e.name;
  }
  std::string caption = e.header;
  if (caption.ends_with(':')) caption.pop_back();
  return caption;
}

// "1 entry", "3 entries": `n` and the words for one or for more.
std::string Counted(size_t n, const char* one, const char* more) {
  return std::to_string(n) + " " + (n == 1 ? one : more);
}

struct Counts {
  int markers = 0;          // lines holding #info or #end_info
  std::string firstMarker;  // the caption of the element of the first
  int endLines = 0;         // lines that start with an END keyword of a POU
  std::string firstEnd;
};

// The file the module reads for `e`: a header line it knows, then the lines to print, each
// as ExpandLine makes it (no trailing blanks and tabs, tabs expanded). A line that starts
// with END_PROGRAM or END_FUNCTION would end the listing: it is indented by one blank, so
// that nothing of a project's texts is lost. Lines holding the workbench's marker words are
// left out by the module: they are counted. `named` names the element in the warnings.
std::string ModuleText(const plcopen::ProjectElement& e, const std::string& named,
                       const HandOverSettings& settings, Counts* counts) {
  std::string_view lines = e.text;
  if (!PrintsWhole(e)) {
    lines.remove_prefix(std::min(lines.size(), lines.find('\n') + 1));  // the header line
    if (!lines.empty()) lines.remove_suffix(1);
    const size_t last = lines.rfind('\n');
    lines = last == std::string_view::npos ? std::string_view() : lines.substr(0, last + 1);
  }
  std::string out = "PROGRAM " + (e.name.empty() ? e.keyword : e.name) + "\n";
  out.reserve(out.size() + lines.size());
  while (!lines.empty()) {
    const size_t end = lines.find('\n');
    const std::string line = ExpandLine(lines.substr(0, end), settings);
    lines.remove_prefix(end == std::string_view::npos ? lines.size() : end + 1);
    if (line.starts_with("END_PROGRAM") || line.starts_with("END_FUNCTION")) {
      if (counts->endLines++ == 0) counts->firstEnd = named;
      out += ' ';
    }
    if (line.find("#info") != std::string::npos || line.find("#end_info") != std::string::npos) {
      if (counts->markers++ == 0) counts->firstMarker = named;
    }
    out.append(line);
    out += '\n';
  }
  return out;
}

class PlcopenXml final : public SourceReader {
 public:
  int Bid(std::string_view bytes) const override { return plcopen::LooksLikeXml(bytes) ? 20 : 0; }
  bool Read(const ReadInput& in, ReadResult* out, Utf8Characters* utf8,
            std::string* error) const override {
    plcopen::Project project;
    bool notProject = false;
    const bool read = in.ownBytes != nullptr
                          ? plcopen::ReadProject(in.ownBytes, &project, error, &notProject)
                          : plcopen::ReadProject(in.bytes, &project, error, &notProject);
    if (!read) {
      // Other XML files lie in project folders too (an editor's settings): below a folder,
      // such a file is passed over with a warning.
      if (!notProject || !in.belowFolder) return false;
      out->warnings.push_back(*error + "; passed over");
      return true;
    }
    // The XML says its own encoding; the texts made of it are UTF-8.
    out->codePage = kUtf8CodePage;
    out->lines = project.lines;
    const HandOverSettings settings{in.tabSize, kUtf8CodePage};
    Counts counts;
    Utf8Characters characters;  // for the fonts' look: each character once
    for (const plcopen::ProjectElement& p : project.elements) {
      Element e;
      e.kind = PrintsWhole(p) ? ElementKind::kDeclaration : ElementKind::kPou;
      e.caption = CaptionOf(p);
      e.name = p.name.empty() ? p.keyword : p.name;
      e.firstLine = p.firstLine;
      e.lastLine = p.lastLine;
      e.parent = p.parent;
      // A warning names the element by its caption; one without a name by its kind (the
      // data types and a nameless global list are captioned so already).
      const bool unnamed = p.name.empty() && p.keyword != "TYPE" && p.keyword != "VAR_GLOBAL";
      e.moduleText =
          ModuleText(p, unnamed ? "an unnamed " + p.keyword : e.caption, settings, &counts);
      if (utf8 != nullptr) utf8->Add(e.moduleText);
      if (in.lookAt != nullptr) characters.Add(e.moduleText);
      out->elements.push_back(std::move(e));
    }
    if (in.lookAt != nullptr) {
      std::string distinct;
      for (char32_t c : characters.CodePoints()) distinct += EncodeUtf8(c);
      LookAt(in, distinct, kUtf8CodePage, out);
    }
    out->projectName = project.name;
    if (out->projectName.empty()) {  // the file's name, without its folders and extension
      std::string_view name = in.path.substr(in.path.find_last_of('/') + 1);
      if (const size_t dot = name.rfind('.'); dot != std::string_view::npos && dot > 0) {
        name = name.substr(0, dot);
      }
      out->projectName = std::string(name);
    }
    if (project.elements.empty()) {
      out->warnings.push_back("the PLCopen project holds no POU, data type or configuration");
    }
    if (project.skippedExtensions > 0) {
      out->warnings.push_back(Counted(project.skippedExtensions, "entry", "entries") +
                              " of extension data (addData) not printed: vendor data that is "
                              "no ST (object ids, folders, graphics, settings)");
    }
    if (counts.markers > 0) {
      out->warnings.push_back(Counted(counts.markers, "line holds", "lines hold") +
                              " #info or #end_info, which the module leaves out (the "
                              "workbench's marker lines); the first in " +
                              counts.firstMarker);
    }
    if (counts.endLines > 0) {
      out->warnings.push_back(Counted(counts.endLines, "line starts", "lines start") +
                              " with END_PROGRAM or END_FUNCTION inside a text, printed indented "
                              "by one blank so that the listing goes on; the first in " +
                              counts.firstEnd);
    }
    return true;
  }
};

}  // namespace

const SourceReader& PlcopenXmlReader() {
  static const PlcopenXml reader;
  return reader;
}

}  // namespace tarvel::print
