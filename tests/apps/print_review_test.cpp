// tarvel-print's listings for review: each source's SHA-256 on the contents page and in its
// caption, the revision in every header, the end-of-listing block and its --count line, the
// footer, and --revision auto in a git work tree; none of it changes what the module draws.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "apps/run_print.h"
#include "support/temp_dir.h"

namespace {

using tarvel::testing::ReadFileBytes;
using tarvel::testing::RunPrint;
using tarvel::testing::TempDir;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// The standard output of `command` run by the shell in `cwd` (fixed commands of the test
// on the test's own files).
std::string Shell(const std::string& command, const std::string& cwd) {
  FILE* p = popen(("cd '" + cwd + "' && " + command).c_str(), "r");
  std::string out;
  char buffer[4096];
  for (size_t n; p != nullptr && (n = fread(buffer, 1, sizeof buffer, p)) > 0;)
    out.append(buffer, n);
  if (p != nullptr) pclose(p);
  return out;
}

// What sha256sum says of `path` (relative to `cwd`).
std::string Sha256Sum(const std::string& path, const std::string& cwd) {
  return Shell("sha256sum -- '" + path + "'", cwd).substr(0, 64);
}

// The texts of a record's DrawText calls, in order, each with the page it is on (from 1).
struct Drawn {
  int page;
  std::string text;
  std::string font;
  int top;
};
std::vector<Drawn> DrawnTexts(const std::string& record) {
  static const std::regex draw(
      R"re(\{"op":"DrawText","text":"((?:[^"\\]|\\.)*)","rect":\[-?\d+,(-?\d+),-?\d+,-?\d+\],"format":\d+,"font":"(\w+)")re");
  static const std::regex page(R"(\{"op":"StartPage","page":(\d+)\})");
  std::vector<Drawn> out;
  int current = 0;
  for (const std::string& line : Lines(record)) {
    std::smatch m;
    if (std::regex_search(line, m, page)) current = std::stoi(m[1]);
    if (std::regex_search(line, m, draw)) out.push_back({current, m[1], m[3], std::stoi(m[2])});
  }
  return out;
}

// The record's lines of what the module was asked and what it did for the elements: its
// calls and returns, and the device calls made between a KWPrnDrawFolio and its return.
std::vector<std::string> ModuleLines(const std::string& record) {
  std::vector<std::string> out;
  bool inFolio = false;
  for (const std::string& line : Lines(record)) {
    const bool call = line.starts_with("{\"op\":\"call\",\"fn\":\"KWPrn");
    const bool ret = line.starts_with("{\"op\":\"return\",\"fn\":\"KWPrn");
    if (call && line.find("KWPrnDrawFolio") != std::string::npos) inFolio = true;
    if (call || ret || inFolio) out.push_back(line);
    if (ret && line.find("KWPrnDrawFolio") != std::string::npos) inFolio = false;
  }
  return out;
}

// A small project: two POUs, a file without a POU header (another element), one below a
// folder, one whose name holds a blank.
struct Project {
  TempDir dir;
  std::vector<std::string> files = {"proj/Alpha.st", "proj/beta gamma.st", "proj/notes.st",
                                    "proj/sub/Delta.st"};
  Project() {
    std::filesystem::create_directories(dir.File("proj/sub"));
    dir.Write(files[0], "PROGRAM Alpha\nVAR x : INT; END_VAR\nx := x + 1;\nEND_PROGRAM\n");
    dir.Write(files[1], "FUNCTION_BLOCK Beta\r\nVAR_INPUT a : BOOL; END_VAR\r\nEND_FUNCTION_BLOCK");
    dir.Write(files[2], "(* nothing but a comment:\n   no POU here *)\n");
    std::string delta = "FUNCTION Delta : INT\n";
    for (int i = 0; i < 40; ++i) delta += "Delta := Delta + " + std::to_string(i) + ";\n";
    dir.Write(files[3], delta + "END_FUNCTION\n");
  }
  size_t SourceLines() const {
    size_t n = 0;
    for (const std::string& f : files) {
      const std::string bytes = ReadFileBytes(dir.File(f));
      for (char c : bytes) n += c == '\n' ? 1 : 0;
      if (!bytes.empty() && bytes.back() != '\n') ++n;
    }
    return n;
  }
  // sha256sum's lines for the sources in print order, hashed again.
  std::string ListingHash() const {
    std::string names;
    for (const std::string& f : files) names += " '" + f + "'";
    return Shell("sha256sum --" + names + " | sha256sum", dir.path()).substr(0, 64);
  }
};

// The test device's 10 units a character on A4 at 150 dpi: lines of about 100 characters.
const std::vector<std::string> kTestDevice = {
    "--device", "test:W=10,H=20,E=2", "--dpi", "150", "--paper", "a4"};
const char* kFooter = "Reviewed by ______ date ______ {revision} {page}/{pages} {hash}";

TEST(AppsPrintReview, HashesRevisionEndOfListingAndFooterAreWhatTheFilesSay) {
  Project p;
  std::vector<std::string> args = kTestDevice;
  args.insert(args.end(), {"--contents", "--revision", "r42", "--footer", kFooter, "--record",
                           p.dir.File("record.jsonl"), "proj"});
  const auto r = RunPrint(args, "", {"SOURCE_DATE_EPOCH=1766448000"}, p.dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<Drawn> drawn = DrawnTexts(ReadFileBytes(p.dir.File("record.jsonl")));
  auto has = [&](const std::string& text) {
    for (const Drawn& d : drawn) {
      if (d.text == text) return true;
    }
    return false;
  };
  std::map<std::string, std::string> hashes;
  for (const std::string& f : p.files) {
    SCOPED_TRACE(f);
    hashes[f] = Sha256Sum(f, p.dir.path());
    ASSERT_EQ(hashes[f].size(), 64u);
    EXPECT_TRUE(has("SHA-256 " + hashes[f])) << "in full on the contents page";
  }
  // Every element but the first starts below another one here, after its caption.
  for (size_t i = 1; i < p.files.size(); ++i) {
    EXPECT_TRUE(has("SHA-256 " + hashes[p.files[i]].substr(0, 12))) << p.files[i];
  }
  int pages = 0;
  for (const Drawn& d : drawn) pages = std::max(pages, d.page);
  // Every page: the revision in the header, the footer in the bottom margin.
  for (int page = 1; page <= pages; ++page) {
    SCOPED_TRACE("page " + std::to_string(page));
    int revisions = 0, footers = 0;
    for (const Drawn& d : drawn) {
      if (d.page != page) continue;
      revisions += d.text == "Revision r42" ? 1 : 0;
      if (d.text.starts_with("Reviewed by ______ date ______ r42 " + std::to_string(page) + "/" +
                             std::to_string(pages))) {
        ++footers;
        EXPECT_GT(d.top, 1650) << "below the body";
      }
    }
    EXPECT_EQ(revisions, 1);
    EXPECT_EQ(footers, 1);
  }
  // The end of the listing, on the last page, says what the files say.
  std::vector<std::string> end;
  for (size_t i = 0; i < drawn.size(); ++i) {
    if (drawn[i].text != "End of listing") continue;
    EXPECT_EQ(drawn[i].page, pages);
    for (size_t k = i + 1; k < drawn.size() && drawn[k].font == "text"; ++k) {
      end.push_back(drawn[k].text);
    }
  }
  ASSERT_GE(end.size(), 9u);
  std::string hash;
  for (size_t k = 8; k < end.size(); ++k) hash += end[k];
  const std::vector<std::string> expected = {"Files: 4",
                                             "POUs: 3",
                                             "Other elements: 1",
                                             "Source lines: " + std::to_string(p.SourceLines()),
                                             "Pages: " + std::to_string(pages),
                                             "Date: 2025-12-23",
                                             "Revision: r42",
                                             "SHA-256 of all sources:"};
  EXPECT_EQ(std::vector<std::string>(end.begin(), end.begin() + 8), expected);
  EXPECT_EQ(hash, p.ListingHash());

  // --count: the same hashes and the same numbers.
  std::vector<std::string> count = kTestDevice;
  count.insert(count.end(), {"--contents", "--revision", "r42", "--count", "proj"});
  const auto c = RunPrint(count, "", {"SOURCE_DATE_EPOCH=1766448000"}, p.dir.path());
  ASSERT_EQ(c.status, 0) << c.err;
  const auto lines = Lines(c.out);
  ASSERT_EQ(lines.size(), p.files.size() + 1) << c.out;
  for (size_t i = 0; i < p.files.size(); ++i) {
    EXPECT_TRUE(lines[i].starts_with(p.files[i] + ": ")) << lines[i];
    EXPECT_NE(lines[i].find(" sha256=" + hashes[p.files[i]] + " "), std::string::npos) << lines[i];
  }
  EXPECT_EQ(lines.back(), "total: files=4 pous=3 other=1 not-printed=0 lines=" +
                              std::to_string(p.SourceLines()) + " pages=" + std::to_string(pages) +
                              " date=2025-12-23 revision=r42 sha256=" + p.ListingHash());
}

TEST(AppsPrintReview, NoneOfItChangesWhatTheModuleDraws) {
  Project p;
  auto moduleLines = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = kTestDevice;
    args.insert(args.end(), extra.begin(), extra.end());
    args.insert(args.end(), {"--record", p.dir.File("r.jsonl"), "proj"});
    const auto r = RunPrint(args, "", {}, p.dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    return ModuleLines(ReadFileBytes(p.dir.File("r.jsonl")));
  };
  const std::vector<std::string> plain = moduleLines({});
  ASSERT_GT(plain.size(), 50u);
  EXPECT_EQ(moduleLines({"--revision", "a-rather-long-revision-name", "--footer", kFooter}), plain);
  EXPECT_EQ(moduleLines({"--footer", "{file} {pou} {hash} {title} {date} {time}"}), plain);
}

TEST(AppsPrintReview, FooterAndRevisionRefuseWhatTheyCannotPrint) {
  Project p;
  struct Row {
    std::vector<std::string> args;
    const char* message;
  } rows[] = {
      {{"--footer", "Page {page} of {total}"}, "unknown field {total} in the footer"},
      {{"--footer", "Page {page"}, "a '{' without its '}' in the footer"},
      {{"--footer", "a { b"}, "a '{' without its '}' in the footer"},
      {{"--footer", "{a {page}"}, "a '{' without its '}' in the footer"},
      {{"--footer", "a } b"}, "a '}' without its '{'"},
      {{"--revision", ""}, "invalid revision ''"},
      {{"--footer", "x", "--margins", "15,15,1,20"},
       "the bottom margin is too small for the footer"},
  };
  for (const Row& row : rows) {
    std::vector<std::string> args = row.args;
    args.insert(args.end(), {"-o", p.dir.File("x.pdf"), "proj"});
    const auto r = RunPrint(args, "", {}, p.dir.path());
    EXPECT_NE(r.status, 0) << row.message;
    EXPECT_NE(r.err.find(row.message), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(p.dir.File("x.pdf")));
  }
  // Braces written twice stand for themselves.
  std::vector<std::string> args = kTestDevice;
  args.insert(args.end(), {"--footer", "{{x}} {page}", "--record", p.dir.File("r.jsonl"), "proj"});
  const auto r = RunPrint(args, "", {}, p.dir.path());
  ASSERT_EQ(r.status, 0) << r.err;
  bool found = false;
  for (const Drawn& d : DrawnTexts(ReadFileBytes(p.dir.File("r.jsonl")))) {
    found = found || d.text == "{x} 1";
  }
  EXPECT_TRUE(found);
}

// --revision auto in a git work tree: git describe's answer in every header, "-dirty" and a
// warning for a changed tracked file and for a source git does not track; the folder's name
// is never taken for an option of git, and the tree's fsmonitor hook never runs.
TEST(AppsPrintReview, RevisionAutoIsWhatGitSaysOfTheWorkTree) {
  TempDir dir;
  // A folder whose name git would read as an option if it were handed over as one.
  const std::string tree = dir.File("--exec-path=evil");
  std::filesystem::create_directories(tree + "/src");
  const std::string marker = dir.File("fsmonitor-ran");
  const std::string git =
      "git -c core.fsmonitor=false -c user.name=Test -c user.email=test@example.com ";
  dir.Write("--exec-path=evil/src/a.st", "PROGRAM A\nx := 1;\nEND_PROGRAM\n");
  ASSERT_EQ(Shell(git + "init -q . && " + git + "add src/a.st && " + git +
                      "commit -qm first && git config core.fsmonitor 'touch " + marker +
                      "; false' && echo ok",
                  tree),
            "ok\n");
  const std::string head = Shell("git -c core.fsmonitor=false rev-parse --short HEAD", tree);
  ASSERT_FALSE(head.empty());
  const std::string commit = head.substr(0, head.size() - 1);
  auto header = [&](const std::vector<std::string>& files) {
    std::vector<std::string> args = kTestDevice;
    args.insert(args.end(), {"--revision", "auto", "--record", dir.File("r.jsonl"), "--"});
    args.insert(args.end(), files.begin(), files.end());
    const auto r = RunPrint(args, "", {}, dir.path());
    std::string revision;
    for (const Drawn& d : DrawnTexts(ReadFileBytes(dir.File("r.jsonl")))) {
      if (d.text.starts_with("Revision ")) revision = d.text;
    }
    return std::make_pair(r, revision);
  };
  const std::string a = "--exec-path=evil/src/a.st";
  auto [clean, cleanRevision] = header({a});
  ASSERT_EQ(clean.status, 0) << clean.err;
  EXPECT_EQ(clean.err, "");
  EXPECT_EQ(cleanRevision, "Revision " + commit);

  dir.Write(a, "PROGRAM A\nx := 2;\nEND_PROGRAM\n");
  auto [dirty, dirtyRevision] = header({a});
  ASSERT_EQ(dirty.status, 0) << dirty.err;
  EXPECT_EQ(dirtyRevision, "Revision " + commit + "-dirty");
  EXPECT_NE(dirty.err.find("warning: the sources' work tree is dirty"), std::string::npos)
      << dirty.err;
  ASSERT_EQ(Shell(git + "commit -qam second && echo ok", tree), "ok\n");

  const std::string b = dir.Write("--exec-path=evil/src/b.st", "PROGRAM B\nEND_PROGRAM\n");
  auto [untracked, untrackedRevision] = header({a, "--exec-path=evil/src/b.st"});
  ASSERT_EQ(untracked.status, 0) << untracked.err;
  EXPECT_TRUE(untrackedRevision.ends_with("-dirty")) << untrackedRevision;
  EXPECT_NE(untracked.err.find("src/b.st: warning: not tracked by git"), std::string::npos)
      << untracked.err;
  EXPECT_FALSE(std::filesystem::exists(marker)) << "the tree's fsmonitor hook ran";

  const std::string outside = dir.Write("outside.st", "PROGRAM O\nEND_PROGRAM\n");
  auto [notInTree, none] = header({"outside.st"});
  EXPECT_EQ(notInTree.status, 1);
  EXPECT_NE(notInTree.err.find("outside.st lies in no git work tree"), std::string::npos)
      << notInTree.err;
  auto [mixed, alsoNone] = header({a, "outside.st"});
  EXPECT_EQ(mixed.status, 1);
  EXPECT_NE(mixed.err.find("outside.st is not in the work tree"), std::string::npos) << mixed.err;
}

}  // namespace
