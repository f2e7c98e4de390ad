// The files a run reads, to refuse an output that is one of them.
#include "apps/tarvel-print/output/input_files.h"

#include <unistd.h>

#include <cstdio>

#include "apps/common/escaped_name.h"
#include "apps/tarvel-print/inputs/snapshot.h"
#include "platform/cairo_device.h"

namespace tarvel::print {

namespace {

// The files other than sources that the run reads: an output must not be one of them either.
std::vector<std::string> OtherInputsOf(const Options& o) {
  std::vector<std::string> paths;
  for (const std::string* path : {&o.filesFrom, &o.passwordFile}) {
    if (!path->empty() && *path != "-") paths.push_back(*path);
  }
  return paths;
}

}  // namespace

InputFiles::InputFiles(const Options& o, const std::vector<std::string>& sources)
    : m_sources(sources), m_others(OtherInputsOf(o)) {}

bool InputFiles::IsNone(const std::string& output) const {
  if (const std::string* source = m_sources.Find(output)) {
    PrintEscaped(stderr, "tarvel-print: the output %s is the source %s: not writing over it\n",
                 output.c_str(), source->c_str());
    return false;
  }
  if (const std::string* input = m_others.Find(output)) {
    PrintEscaped(stderr, "tarvel-print: the output %s is the input %s: not writing over it\n",
                 output.c_str(), input->c_str());
    return false;
  }
  return true;
}

bool InputFiles::StandardOutputIsNone() const {
  if (const std::string* source = m_sources.FindOpen(STDOUT_FILENO)) {
    PrintEscaped(stderr, "tarvel-print: standard output is the source %s: not writing into it\n",
                 source->c_str());
    return false;
  }
  if (const std::string* input = m_others.FindOpen(STDOUT_FILENO)) {
    PrintEscaped(stderr, "tarvel-print: standard output is the input %s: not writing into it\n",
                 input->c_str());
    return false;
  }
  return true;
}

bool InputFiles::OutputsAreNone(const Options& o, bool afterCounting, int totalPages) const {
  if (!afterCounting) {
    if (!o.recordPath.empty() && o.recordPath != "-" && !IsNone(o.recordPath)) return false;
    // Standard output appended to a source (`>> a.st`) would get the PDF or the counts.
    if ((o.ToStdout() || o.countOnly || o.recordPath == "-") && !StandardOutputIsNone()) {
      return false;
    }
    return o.device != DeviceKind::kCairo || o.countOnly || o.outputKind != OutputKind::kPdf ||
           o.ToStdout() || o.PrintOnly() || IsNone(o.output);
  }
  if (o.device != DeviceKind::kCairo || o.countOnly || o.outputKind == OutputKind::kPdf) {
    return true;
  }
  // A page set writes pages 1 to `totalPages` and removes the old pages that follow them.
  for (int page = 1;; ++page) {
    const std::string name = dev::NumberedPagePath(o.PageNames(), page);
    if (page > totalPages && !IdentityOf(name)) break;
    if (!IsNone(name)) return false;
  }
  return true;
}

}  // namespace tarvel::print
