// Reading a source of the run into its document elements.
#include "apps/tarvel-print/inputs/element_list.h"

#include <cstdio>

#include "apps/common/escaped_name.h"

namespace tarvel::print {

// `shownPath` is made from the member `source`, as the parameter `s` has been moved from by then.
// This relies on `source` being declared before `shownPath` in RunFile.
RunFile::RunFile(Source s, const std::vector<std::string>& shownFolders, int fallback)
    : source(std::move(s)), shownPath(ShownName(source.path, fallback)), folders(shownFolders) {
  for (std::string& folder : folders) folder = ShownName(folder, fallback);
}

std::vector<std::string> PathsOf(const std::vector<FoundSource>& sources) {
  std::vector<std::string> paths;
  for (const FoundSource& f : sources) paths.push_back(f.path);
  return paths;
}

std::string LinesOf(const Element& e) {
  if (e.firstLine <= 0) return {};
  if (e.lastLine <= e.firstLine) return "line " + std::to_string(e.firstLine);
  return "lines " + std::to_string(e.firstLine) + "-" + std::to_string(e.lastLine);
}

std::string WhereFrom(const RunFile& file, const Element& e) {
  const std::string lines = LinesOf(e);
  return lines.empty() ? file.shownPath : file.shownPath + ", " + lines;
}

bool ReadElements(RunFile* file, size_t fileIndex, const ReadSettings& settings,
                  PasswordSource& passwords, SnapshotStore& store,
                  std::vector<RunElement>* elements, Utf8Characters* utf8, std::string* error) {
  Source& s = file->source;
  std::string bytes;
  if (!ReadSnapshot(&s, &bytes, error)) return false;
  if (!EnterPassword(&s, passwords)) {
    *error = "out of memory";
    return false;
  }
  ReadInput in;
  in.path = s.path;
  in.belowFolder = !file->folders.empty();
  in.bytes = bytes;
  // Points at the local string, so it must not be used once this function has returned.
  in.ownBytes = &bytes;
  in.byteOrderMark = s.byteOrderMark;
  // The password the module gets: none for a plain source, the default key when nothing
  // was entered for a protected one.
  in.password = !s.isProtected ? "" : s.passwordGiven ? passwords.Get() : nullptr;
  in.encoding = settings.encoding;
  in.fallback = settings.fallback;
  in.tabSize = settings.tabSize;
  in.lookAt = settings.lookAt ? &settings.lookAt : nullptr;
  ReadResult result;
  if (!ReaderFor(bytes).Read(in, &result, utf8, error)) return false;
  // Swapping with an empty temporary gives the buffer back now, before the copies are written;
  // clear() could keep its capacity.
  std::string().swap(bytes);  // its elements hold what is printed of it
  s.codePage = result.codePage;
  s.lines = result.lines;
  // A mark noted before the read is kept even when the reader reports none.
  s.byteOrderMark = s.byteOrderMark || result.byteOrderMark;
  file->projectName = result.projectName;
  for (const std::string& warning : result.warnings) {
    PrintEscaped(stderr, "tarvel-print: %s: warning: %s\n", s.path.c_str(), warning.c_str());
  }
  // The reader numbers parents within this file, the run across all its files: with 5 elements
  // already there, parent 2 becomes 7, and -1 stays -1. The same number is where a failure cuts
  // the list back to.
  const size_t base = elements->size();
  for (Element& e : result.elements) {
    RunElement r;
    r.file = fileIndex;
    r.parent = e.parent < 0 ? -1 : static_cast<int>(base) + e.parent;
    // The size before the append is the index this element will get, which keeps copy and element
    // numbers equal; the write therefore has to come before push_back.
    r.snapshotPath = store.Write(elements->size(), e.moduleText, error);
    if (r.snapshotPath.empty()) {
      elements->resize(base);
      return false;
    }
    // Released as soon as the copy is written, so that the texts of a long run do not pile up in
    // memory.
    std::string().swap(e.moduleText);
    r.element = std::move(e);
    elements->push_back(std::move(r));
  }
  return true;
}

}  // namespace tarvel::print
