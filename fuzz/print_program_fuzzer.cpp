// Fuzzes tarvel-print as a whole, in one process: its option parsing, the reading of the
// sources, the placement of the elements on pages and the output, with the module's entry
// points linked in. Each run takes place in a fresh folder of its own; afterwards it checks:
// - the exit status is 0, 1 or 2, and the sources are as they were;
// - no snapshot, hidden staging file or link name is left behind;
// - a run that exits 2 (or does not run) writes no output; one that exits 0 leaves a whole
//   document (a PDF from "%PDF-" to "%%EOF", SVG pages from "<?xml" to "</svg>"), and one
//   that exits 1 (some files could not be printed) none or a whole one.
//
// Input: fields separated by NUL bytes. The fields before the first empty one are the
// arguments; each field after it is one source (at most four), written to s0.st, s1.st, ...
// An argument "@N" names source N. So that a run stays in its folder, bounded and quick:
// arguments holding '/' are dropped, as are --module and --password-stdin (which would load
// a library or wait for standard input); a PNG output becomes SVG (a page of large paper at
// a high resolution is gigabytes of pixels; PNG pages are fuzzed through the device's own
// tests); --png-dpi is dropped. TARVEL_PASSWORD is set, so no terminal is ever asked.
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "apps/common/module_loader.h"
#include "apps/tarvel-print/inputs/options.h"
#include "apps/tarvel-print/program.h"
#include "fuzz/fuzz_support.h"
#include "platform/cairo_device.h"
#include "platform/mbcs.h"
#include "tarvel/print_module.h"

extern "C" int KWPrnLoad(PrnRequest* pRequest);
extern "C" int KWPrnGetNbFolio(PrnRequest* pRequest);
extern "C" void KWPrnDrawFolio(PrnRequest* pRequest);
extern "C" void KWPrnRelease();

namespace {

namespace fs = std::filesystem;
using tarvel::print::OutputKind;

constexpr size_t kMaxSources = 4;
constexpr size_t kMaxArguments = 24;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// Whether the file at `path` is a whole document of its kind.
bool Whole(const fs::path& path, OutputKind kind) {
  std::string bytes = ReadAll(path);
  while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r')) bytes.pop_back();
  if (kind == OutputKind::kPdf) return bytes.starts_with("%PDF-") && EndsWith(bytes, "%%EOF");
  return bytes.starts_with("<?xml") && EndsWith(bytes, "</svg>");
}

// The arguments and sources of an input, made safe as the header says.
void Split(const uint8_t* data, size_t size, std::vector<std::string>* args,
           std::vector<std::string>* sources) {
  std::vector<std::string> fields(1);
  for (size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      fields.emplace_back();
    } else {
      fields.back().push_back(static_cast<char>(data[i]));
    }
  }
  size_t i = 0;
  for (; i < fields.size() && !fields[i].empty(); ++i) {
    std::string a = fields[i];
    if (a.find('/') != std::string::npos || a.starts_with("--module") ||
        a.starts_with("--password-stdin") || a.starts_with("--png-dpi")) {
      continue;
    }
    if (a.size() == 2 && a[0] == '@' && a[1] >= '0' && a[1] < '0' + static_cast<int>(kMaxSources)) {
      a = std::string("s") + a[1] + ".st";
    }
    if (EndsWith(a, ".png") || EndsWith(a, ".PNG")) a.replace(a.size() - 4, 4, ".svg");
    if (args->size() < kMaxArguments) args->push_back(a);
  }
  for (++i; i < fields.size() && sources->size() < kMaxSources; ++i) sources->push_back(fields[i]);
}

// A fresh folder for one run under the TMPDIR the process started with (each run points
// TMPDIR at its own folder, for the snapshots).
struct Folder {
  Folder() {
    static const std::string base = [] {
      const char* t = getenv("TMPDIR");
      return std::string(t && *t ? t : "/tmp");
    }();
    std::string pattern = base + "/tarvel-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path = pattern;
  }
  ~Folder() {
    std::error_code ignored;
    fs::remove_all(path, ignored);
  }
  fs::path path;
};

}  // namespace

// fontconfig's configuration is loaded once for the process, before the first input, so that
// libFuzzer's leak check after each input does not take it for that input's leak.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FcInit();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool once = [] {
    FcInit();  // when replayed, without LLVMFuzzerInitialize
    setenv("TARVEL_PASSWORD", "fuzz-password", 1);
    setenv("TARVEL_CONFIG", "/nonexistent/tarvel.ini", 1);  // no installation's keys
    // cairo's and fontconfig's process-wide font caches, emptied at the end so that
    // LeakSanitizer sees only what a run leaks (as the cairo tests do).
    atexit([] {
      cairo_debug_reset_static_data();
      FcFini();
    });
    return true;
  }();
  (void)once;
  std::vector<std::string> args, sources;
  Split(data, size, &args, &sources);

  Folder folder;
  const fs::path previous = fs::current_path();
  fs::create_directory(folder.path / "tmp");
  fs::current_path(folder.path);
  setenv("TMPDIR", (folder.path / "tmp").c_str(), 1);
  for (size_t i = 0; i < sources.size(); ++i) {
    std::ofstream("s" + std::to_string(i) + ".st", std::ios::binary) << sources[i];
  }

  std::vector<std::string> argStrings = {"tarvel-print"};
  argStrings.insert(argStrings.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argStrings) argv.push_back(a.data());
  argv.push_back(nullptr);
  tarvel::print::Options options;
  std::string error;
  const tarvel::print::ParseResult parsed = tarvel::print::ParseOptions(
      static_cast<int>(argStrings.size()), argv.data(), &options, &error);

  tarvel::PrintModule module;
  module.Load = &KWPrnLoad;
  module.GetNbFolio = &KWPrnGetNbFolio;
  module.DrawFolio = &KWPrnDrawFolio;
  module.Release = &KWPrnRelease;
  _setmbcp(1252);
  const int status =
      tarvel::print::RunTarvelPrint(static_cast<int>(argStrings.size()), argv.data(), &module);
  _setmbcp(1252);
  module.Load = nullptr;  // not loaded: nothing to unload
  module.GetNbFolio = nullptr;
  module.DrawFolio = nullptr;
  module.Release = nullptr;

  TARVEL_FUZZ_CHECK(status == 0 || status == 1 || status == 2, "exit status");
  for (size_t i = 0; i < sources.size(); ++i) {
    TARVEL_FUZZ_CHECK(ReadAll("s" + std::to_string(i) + ".st") == sources[i], "a source changed");
  }
  TARVEL_FUZZ_CHECK(fs::is_empty(folder.path / "tmp"), "a snapshot was left behind");
  for (const auto& entry : fs::directory_iterator(folder.path)) {
    TARVEL_FUZZ_CHECK(entry.path().filename().string()[0] != '.', "a hidden file was left");
  }
  const bool documentRun = parsed == tarvel::print::ParseResult::kRun &&
                           options.device == tarvel::print::DeviceKind::kCairo &&
                           !options.countOnly;
  if (documentRun) {
    const bool pageSet = options.outputKind != OutputKind::kPdf;
    const std::string first =
        pageSet ? tarvel::dev::NumberedPagePath(options.output, 1) : options.output;
    bool isSource = false;
    for (size_t i = 0; i < sources.size(); ++i) {
      isSource = isSource || first == "s" + std::to_string(i) + ".st";
    }
    if (!isSource) {
      const bool written = fs::exists(first);
      if (status == 2) TARVEL_FUZZ_CHECK(!written, "an output after a refusal");
      if (status == 0) TARVEL_FUZZ_CHECK(written, "no output after success");
      if (written) {
        for (int page = 1;
             pageSet ? fs::exists(tarvel::dev::NumberedPagePath(options.output, page)) : page == 1;
             ++page) {
          const std::string name =
              pageSet ? tarvel::dev::NumberedPagePath(options.output, page) : options.output;
          TARVEL_FUZZ_CHECK(Whole(name, options.outputKind), "a broken document");
        }
      }
    }
  } else if (parsed != tarvel::print::ParseResult::kRun) {
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(folder.path))
      files += entry.path() != folder.path / "tmp";
    TARVEL_FUZZ_CHECK(files == sources.size(), "files written by a run that did not run");
  }
  fs::current_path(previous);
  return 0;
}
