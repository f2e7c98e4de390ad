// A PDF's navigation read back with qpdf --json.
#include "support/pdf_navigation.h"

#include <sys/wait.h>

#include <cstdio>
#include <map>
#include <sstream>

#include "support/json.h"

namespace tarvel::testing {

namespace {

// Runs qpdf and pdfinfo through the shell and turns their output into a PdfNavigation. The JSON
// comes first, and when it can't be had the result carries only the error. After that the steps
// build on each other: the pages give a map from page object to position, the named destinations
// are resolved through that map, and the links are resolved through both. Run reports the
// command's exit code, or -1 when it didn't start or didn't exit normally.
std::string Run(const std::string& command, int* status) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) {
    *status = -1;
    return out;
  }
  char buffer[65536];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
  const int raw = pclose(p);
  *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return out;
}

// An inner quote closes the string, adds an escaped quote and opens it again: it's becomes
// 'it'\''s'.
std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

// qpdf writes strings as "u:text" (or "b:hex"); the text.
std::string Text(const Json& v) {
  return v.string.starts_with("u:") ? v.string.substr(2) : v.string;
}

// Calls itself for the kids, so the nesting of the outline is kept; an entry without a destination
// page gets 0.
void ReadOutline(const Json& entries, std::vector<PdfOutlineEntry>* out) {
  for (const Json& e : entries.array) {
    PdfOutlineEntry entry;
    entry.title = e["title"].string;
    entry.page =
        e["destpageposfrom1"].IsNull() ? 0 : static_cast<int>(e["destpageposfrom1"].number);
    ReadOutline(e["kids"], &entry.kids);
    out->push_back(std::move(entry));
  }
}

}  // namespace

PdfNavigation ReadPdfNavigation(const std::string& pdf) {
  PdfNavigation nav;
  int status = 0;
  const std::string json =
      Run("qpdf --json=2 --json-key=pages --json-key=outlines "
          "--json-key=qpdf " +
              Quote(pdf) + " 2>/dev/null",
          &status);
  Json root;
  std::string error;
  if (status != 0 || !ParseJson(json, &root, &error)) {
    nav.error = "qpdf --json failed (" + std::to_string(status) + ") " + error;
    return nav;
  }
  // Any nonzero exit counts, so a file that qpdf only warns about is marked as damaged too.
  Run("qpdf --check " + Quote(pdf) + " >/dev/null 2>&1", &status);
  nav.damaged = status != 0;
  ReadOutline(root["outlines"], &nav.outline);
  // In this JSON version "qpdf" is a pair: a header, then the objects under keys such as "obj:7 0
  // R".
  const Json& objects = root["qpdf"][1];
  auto object = [&](const std::string& ref) -> const Json& {
    return objects["obj:" + ref]["value"];
  };
  std::map<std::string, int> pageOf;  // page object -> position from 1
  for (const Json& p : root["pages"].array) {
    pageOf[p["object"].string] = static_cast<int>(p["pageposfrom1"].number);
  }
  // Counted before the lookups below, since pageOf[...] adds an entry for a reference that is no
  // page.
  nav.pages = static_cast<int>(pageOf.size());
  // Named destinations: the catalog's /Names /Dests tree (one level, as cairo writes it).
  std::map<std::string, int> named;
  for (const auto& [key, value] : objects.object) {
    const Json& names = value["value"]["/Names"];
    if (names.kind != Json::Kind::kArray) continue;
    // Names and destinations alternate, so the step is 2: names at 0, 2, 4, each destination right
    // after its name.
    for (size_t i = 0; i + 1 < names.array.size(); i += 2) {
      named[Text(names[i])] = pageOf[names[i + 1][0].string];
    }
  }
  for (const Json& p : root["pages"].array) {
    const int page = static_cast<int>(p["pageposfrom1"].number);
    for (const Json& ref : object(p["object"].string)["/Annots"].array) {
      const Json& a = object(ref.string);
      if (a["/Subtype"].string != "/Link") continue;
      PdfLink link;
      link.page = page;
      const Json& dest = a["/Dest"];
      // A string is looked up by name, an array starts with the page object itself; with neither,
      // target stays 0.
      if (dest.kind == Json::Kind::kString) {
        link.target = named.count(Text(dest)) ? named[Text(dest)] : 0;
      } else if (dest.kind == Json::Kind::kArray) {
        link.target = pageOf.count(dest[0].string) ? pageOf[dest[0].string] : 0;
      }
      const Json& r = a["/Rect"];
      link.left = r[0].number;
      link.bottom = r[1].number;
      link.right = r[2].number;
      link.top = r[3].number;
      nav.links.push_back(link);
    }
  }
  std::istringstream info(Run("pdfinfo " + Quote(pdf) + " 2>/dev/null", &status));
  for (std::string line; std::getline(info, line);) {
    auto field = [&](const char* name, std::string* out) {
      const std::string prefix = std::string(name) + ":";
      if (!line.starts_with(prefix)) return;
      size_t start = line.find_first_not_of(' ', prefix.size());
      *out = start == std::string::npos ? "" : line.substr(start);
    };
    field("Title", &nav.title);
    field("Creator", &nav.creator);
  }
  return nav;
}

}  // namespace tarvel::testing
