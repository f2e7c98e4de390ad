// Runs the built tarvel-print for the application tests.
#include "apps/run_print.h"

#include <sys/wait.h>

#include <cstdlib>

#include "support/temp_dir.h"

namespace tarvel::testing {

namespace {

std::string Quote(const std::string& s) {
  std::string q = "'";
  for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

}  // namespace

std::string SourcePath(const std::string& relative) {
  return std::string(TARVEL_TEST_SOURCE_DIR) + "/" + relative;
}

RunResult RunPrint(const std::vector<std::string>& args, const std::string& stdinText,
                   const std::vector<std::string>& env, const std::string& cwd) {
  TempDir dir;
  const std::string in = dir.Write("stdin", stdinText);
  std::string cmd = cwd.empty() ? "" : "cd " + Quote(cwd) + " && ";
  cmd += "env -u TARVEL_PASSWORD";
  for (const std::string& e : env) cmd += " " + Quote(e);
  // setsid: no controlling terminal, so a missing password is never asked for.
  cmd += " setsid -w " + Quote(std::string(TARVEL_TEST_BUILD_DIR) + "/bin/tarvel-print");
  for (const std::string& a : args) cmd += " " + Quote(a);
  cmd += " <" + Quote(in) + " >" + Quote(dir.File("out")) + " 2>" + Quote(dir.File("err"));
  const int raw = system(cmd.c_str());
  RunResult r;
  r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  r.out = ReadFileBytes(dir.File("out"));
  r.err = ReadFileBytes(dir.File("err"));
  return r;
}

std::string PdfText(const std::string& pdf) {
  TempDir dir;
  const std::string cmd = "pdftotext -layout " + Quote(pdf) + " " + Quote(dir.File("text"));
  if (system(cmd.c_str()) != 0) return "<pdftotext failed>";
  return ReadFileBytes(dir.File("text"));
}

}  // namespace tarvel::testing
