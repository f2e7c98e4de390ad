// tarvel-print's parts on their own: the folder walk and its order, list files, POU
// identities from header lines, the header and footer lines' shorten-then-drop order, and
// the hashes of a listing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <set>

#include "apps/project_tree.h"
#include "apps/tarvel-print/inputs/folder_walk.h"
#include "apps/tarvel-print/inputs/pou_identity.h"
#include "apps/tarvel-print/placement/header_line.h"
#include "apps/tarvel-print/review/digest.h"
#include "platform/mbcs.h"
#include "support/temp_dir.h"

namespace {

using namespace tarvel::print;
using tarvel::testing::ProjectTree;
using tarvel::testing::TempDir;

TEST(PrintInputs, NaturalOrderComparesNumbersByValue) {
  struct Row {
    const char* a;
    const char* b;
    int expected;
  } rows[] = {
      {"FB2", "FB10", -1},
      {"FB10", "FB2", 1},
      {"FB2.st", "FB10.st", -1},
      {"fb2", "FB10", -1},  // case does not decide before the numbers do
      {"FB2", "fb2", -1},   // ... only between names that differ only so
      {"a7", "a007", -1},   // equal values: fewer leading zeros first
      {"a7b", "a007a", 1},  // ... but a later difference decides first
      {"x9y", "x10", -1},
      {"a", "a.st", -1},  // a prefix first: a folder before its namesake file
      {"Line1", "Line2", -1},
      {"Line2", "Locked", -1},
      {"99999999999999999999", "100000000000000000000", -1},  // beyond 64 bits
      {"same", "same", 0},
      {"", "a", -1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.a) + " vs " + row.b);
    const int c = CompareNatural(row.a, row.b);
    EXPECT_EQ((c > 0) - (c < 0), row.expected);
    const int back = CompareNatural(row.b, row.a);
    EXPECT_EQ((back > 0) - (back < 0), -row.expected);
  }
}

TEST(PrintInputs, WalkOfTheProjectTreeIsInPathOrderAndReportsWhatItSkips) {
  TempDir dir;
  ProjectTree tree(dir.path());
  tarvel::testing::WithoutFileAccessOverride lowered;
  SourceWalker walker({});
  walker.Add(tree.root + "/");  // a trailing '/' leaves no "//" in the paths
  std::vector<std::string> found;
  for (const FoundSource& s : walker.sources()) {
    ASSERT_TRUE(s.path.starts_with(tree.root + "/")) << s.path;
    found.push_back(s.path.substr(tree.root.size() + 1));
  }
  EXPECT_EQ(found, tree.expectedOrder);
  // Nesting: the folder argument, then each folder down to the file's.
  ASSERT_EQ(walker.sources().size(), tree.expectedOrder.size());
  EXPECT_EQ(walker.sources()[2].folders,
            (std::vector<std::string>{tree.root, "Line1", "Station3"}));
  EXPECT_EQ(walker.sources().back().folders, std::vector<std::string>{tree.root});

  struct Expected {
    std::string path;
    std::string why;
    bool error;
  } expected[] = {
      {tree.root + "/broken.st", "broken symbolic link", true},
      {tree.root + "/Line1/loop", "symbolic link loop back to " + tree.root + ":", false},
      {tree.root + "/Locked", "cannot read the folder: Permission denied", true},
  };
  ASSERT_EQ(walker.problems().size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(expected[i].path);
    EXPECT_EQ(walker.problems()[i].path, expected[i].path);
    EXPECT_TRUE(walker.problems()[i].why.starts_with(expected[i].why)) << walker.problems()[i].why;
    EXPECT_EQ(walker.problems()[i].error, expected[i].error);
  }
  EXPECT_TRUE(walker.HasErrors());
}

TEST(PrintInputs, FilesAreTakenAsGivenAndFoldersOnce) {
  TempDir dir;
  ProjectTree tree(dir.path());
  SourceWalker walker({});
  const std::string missing = dir.File("missing.st");
  const std::string notes = tree.root + "/Line1/notes.txt";
  symlink((tree.root + "/Line2").c_str(), dir.File("again").c_str());
  mkfifo((tree.root + "/Line2/pipe.st").c_str(), 0644);
  walker.Add(notes);
  walker.Add(missing);
  walker.Add(tree.root + "/Line2");
  walker.Add(dir.File("again"));  // the same folder through a link
  std::vector<std::string> paths;
  for (const FoundSource& s : walker.sources()) paths.push_back(s.path);
  EXPECT_EQ(paths, (std::vector<std::string>{notes, missing, tree.root + "/Line2/recipe.st",
                                             tree.root + "/Line2/Scale.stf"}));
  EXPECT_TRUE(walker.sources()[0].folders.empty());
  ASSERT_EQ(walker.problems().size(), 2u);
  EXPECT_EQ(walker.problems()[0].why, "not a regular file: skipped");
  EXPECT_EQ(walker.problems()[1].path, dir.File("again"));
  EXPECT_EQ(walker.problems()[1].why, "the same folder as " + tree.root + "/Line2: printed once");
  EXPECT_FALSE(walker.HasErrors()) << "nothing that would print is missing";
}

TEST(PrintInputs, IncludeAndExcludePatterns) {
  struct Row {
    const char* what;
    std::vector<std::string> include, exclude;
    std::string relative;
    bool taken;
  } rows[] = {
      {"default .st", {}, {}, "a/FB2.st", true},
      {"default .stf, any case", {}, {}, "a/B.STF", true},
      {"default other", {}, {}, "a/notes.txt", false},
      {"default .st as a folder name only", {}, {}, "a.st/x", false},
      {"include by name", {"*.txt"}, {}, "a/notes.txt", true},
      {"include replaces the default", {"*.txt"}, {}, "a/FB2.st", false},
      {"include with a folder", {"Line1/*.st"}, {}, "Line1/FB2.st", true},
      {"a folder pattern's * stops at /", {"Line1/*.st"}, {}, "Line1/Sub/FB2.st", false},
      {"exclude by name", {}, {"FB1*"}, "a/FB10.st", false},
      {"exclude keeps the rest", {}, {"FB1*"}, "a/FB2.st", true},
      {"exclude by path", {}, {"Line2/*"}, "Line2/Scale.stf", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    SourceFilter filter{row.include, row.exclude};
    EXPECT_EQ(filter.Takes(row.relative), row.taken);
  }
  // An excluded folder is not entered.
  TempDir dir;
  ProjectTree tree(dir.path());
  SourceWalker walker(SourceFilter{{}, {"Line1", "Locked", "broken.st"}});
  walker.Add(tree.root);
  std::vector<std::string> paths;
  for (const FoundSource& s : walker.sources())
    paths.push_back(s.path.substr(tree.root.size() + 1));
  EXPECT_EQ(paths, (std::vector<std::string>{"Line2/recipe.st", "Line2/Scale.stf", "top.st"}));
  EXPECT_TRUE(walker.problems().empty()) << walker.problems()[0].path;
}

TEST(PrintInputs, PathListsByLineOrByNul) {
  struct Row {
    const char* what;
    std::string bytes;
    bool nul;
    std::vector<std::string> paths;
  } rows[] = {
      {"lines", "a.st\nb dir/c.st\n", false, {"a.st", "b dir/c.st"}},
      {"CR LF and empty lines", "a.st\r\n\r\n\nb.st", false, {"a.st", "b.st"}},
      {"NUL", std::string("a\nb.st\0c.st\0\0", 13), true, {"a\nb.st", "c.st"}},
      {"NUL without the last", std::string("x.st\0y.st", 9), true, {"x.st", "y.st"}},
      {"empty", "", false, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    FILE* in = fmemopen(const_cast<char*>(row.bytes.data()), row.bytes.size(), "rb");
    if (row.bytes.empty()) in = fopen("/dev/null", "rb");
    ASSERT_NE(in, nullptr);
    std::vector<std::string> paths;
    std::string error;
    EXPECT_TRUE(ReadPathList(in, row.nul, &paths, &error));
    fclose(in);
    EXPECT_EQ(paths, row.paths);
  }
  FILE* folder = fopen("/", "rb");  // reading a folder fails: EISDIR
  ASSERT_NE(folder, nullptr);
  std::vector<std::string> paths;
  std::string error;
  EXPECT_FALSE(ReadPathList(folder, false, &paths, &error));
  EXPECT_EQ(error, "Is a directory");
  fclose(folder);
}

TEST(PrintInputs, HeaderLinesNameThePou) {
  struct Row {
    const char* line;
    const char* text;  // "" for no header
    const char* name;
    const char* returnType;
  } rows[] = {
      {"FUNCTION_BLOCK Conveyor", "FUNCTION_BLOCK Conveyor", "Conveyor", ""},
      {"PROGRAM Main (* the cell *)", "PROGRAM Main", "Main", ""},
      {"PROGRAM\tMain", "", "", ""},  // a tab after the keyword is no header, as in the module
      {"  PROGRAM Main", "", "", ""},
      {"program Main", "", "", ""},
      {"FUNCTION Scale : REAL", "FUNCTION Scale : REAL", "Scale", "REAL"},
      {"FUNCTION Scale:REAL;", "FUNCTION Scale : REAL", "Scale", "REAL"},
      {"FUNCTION  Pick\t: ARRAY[1..3] OF INT (* three *)", "FUNCTION Pick : ARRAY[1..3] OF INT",
       "Pick", "ARRAY[1..3] OF INT"},
      {"FUNCTION Name : STRING(20) // text", "FUNCTION Name : STRING(20)", "Name", "STRING(20)"},
      {"FUNCTION NoType", "FUNCTION NoType", "NoType", ""},
      {"FUNCTION_BLOCK Fb : INT", "FUNCTION_BLOCK Fb", "Fb",
       ""},  // a return type for FUNCTION only
      {"PROGRAM ", "PROGRAM", "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.line);
    const PouIdentity id = ParsePouHeader(row.line);
    EXPECT_EQ(id.Text(), row.text);
    EXPECT_EQ(id.name, row.name);
    EXPECT_EQ(id.returnType, row.returnType);
  }
  EXPECT_EQ(ParsePouHeader("PROGRAM " + std::string(200, 'N')).name.size(), 80u);
}

TEST(PrintInputs, IdentityIsReadAsTheModuleReadsTheSource) {
  TempDir dir;
  ProjectTree tree(dir.path());
  const std::string recipe = tree.root + "/Line2/recipe.st";
  const std::string fifo = dir.File("pipe.st");
  mkfifo(fifo.c_str(), 0644);
  struct Row {
    const char* what;
    std::string path;
    const char* password;
    std::string expected;
  } rows[] = {
      {"plain, after lines before the POU", tree.root + "/Line2/Scale.stf", "",
       "FUNCTION Scale : REAL"},
      {"protected with its password", recipe, ProjectTree::kPassword, "FUNCTION_BLOCK Recipe"},
      {"protected with another password", recipe, "not-it", ""},
      {"protected without a password or a default key", recipe, nullptr, ""},
      {"no header line", tree.root + "/Line1/notes.txt", "", ""},
      {"missing", dir.File("missing.st"), "", ""},
      {"a pipe is not opened", fifo, "", ""},
      {"a folder", tree.root, "", ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(ReadPouIdentity(row.path, row.password).Text(), row.expected);
  }
}

// The test device's measure: 10 units a byte.
int Measure10(std::string_view s) { return static_cast<int>(s.size()) * 10; }

std::vector<std::string> Texts(const HeaderLine& line) {
  std::vector<std::string> out;
  for (const HeaderPiece& p : line.pieces) out.push_back(p.text);
  return out;
}

const HeaderTexts kTexts = {"Bottling line",
                            "FUNCTION_BLOCK Conveyor",
                            "plant/Line1/cell3/conveyor.st",
                            "2026-12-23",
                            "Page 3 of 12",
                            "3/12",
                            ""};

TEST(PrintHeader, ShortensThenDropsInTheDocumentedOrder) {
  // Widths in bytes (10 units each) of the texts: title 13, POU 23, file 29, date 10,
  // page 12, short page 4; the gap is 2 bytes. All: 13+23+29 + 10+12 + 4 gaps = 95.
  struct Row {
    int bytes;
    int step;
    std::vector<std::string> texts;
  } rows[] = {
      {95,
       0,
       {"Bottling line", "FUNCTION_BLOCK Conveyor", "plant/Line1/cell3/conveyor.st", "2026-12-23",
        "Page 3 of 12"}},
      {94,
       1,
       {"Bottling line", "FUNCTION_BLOCK Conveyor", "plant/L.../cell3/conveyor.st", "2026-12-23",
        "Page 3 of 12"}},
      {81,
       1,
       {"Bottling line", "FUNCTION_BLOCK Conveyor", ".../conveyor.st", "2026-12-23",
        "Page 3 of 12"}},
      // The title takes the room back first (the blank before the cut goes), then the file.
      {80,
       2,
       {"Bottling...", "FUNCTION_BLOCK Conveyor", "p.../conveyor.st", "2026-12-23",
        "Page 3 of 12"}},
      {72, 2, {"B...", "FUNCTION_BLOCK Conveyor", ".../conveyor.st", "2026-12-23", "Page 3 of 12"}},
      {71, 3, {"Bottling line", "FUNCTION_BLOCK Conveyor", "p...3/conveyor.st", "Page 3 of 12"}},
      {60, 3, {"B...", "FUNCTION_BLOCK Conveyor", ".../conveyor.st", "Page 3 of 12"}},
      {59, 4, {"FUNCTION_BLOCK Conveyor", "pla...l3/conveyor.st", "Page 3 of 12"}},
      {54, 4, {"FUNCTION_BLOCK Conveyor", ".../conveyor.st", "Page 3 of 12"}},
      // The POU is cut before the file goes: the file is what finds the line in the source.
      {53, 5, {"FUNCTION_BLOCK Conv...", ".../conveyor.st", "Page 3 of 12"}},
      {35, 5, {"F...", ".../conveyor.st", "Page 3 of 12"}},
      {34, 6, {"FUNCTION_BLOCK Co...", "Page 3 of 12"}},
      {18, 6, {"F...", "Page 3 of 12"}},
      {17, 7, {"FUNCTION...", "3/12"}},
      {10, 7, {"F...", "3/12"}},
      {9, 8, {"3/12"}},
      {4, 8, {"3/12"}},
      {3, 9, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.bytes);
    const HeaderLine line = ComposeHeader(kTexts, 100, 100 + row.bytes * 10, 20, Measure10);
    EXPECT_EQ(line.step, row.step);
    EXPECT_EQ(Texts(line), row.texts);
  }
}

// Whatever the width, the pieces stay inside the line, apart by the gap, each as wide as it
// measures, and a wider line never needs a later step.
TEST(PrintHeader, NothingOverlapsOrLeavesTheLineAtAnyWidth) {
  HeaderTexts longPath = kTexts;
  longPath.file.clear();
  for (int i = 0; longPath.file.size() < 300; ++i)
    longPath.file += "folder" + std::to_string(i) + "/";
  longPath.file += "a_rather_long_file_name_of_a_function_block.st";
  HeaderTexts noPou = longPath;
  noPou.pou.clear();
  // Proportional widths: 5 to 14 units a byte, by the byte's value.
  auto proportional = [](std::string_view s) {
    int w = 0;
    for (char c : s) w += 5 + static_cast<unsigned char>(c) % 10;
    return w;
  };
  for (const HeaderTexts* texts : std::vector<const HeaderTexts*>{&kTexts, &longPath, &noPou}) {
    for (const MeasureText& measure : {MeasureText(Measure10), MeasureText(proportional)}) {
      int lastStep = 9;
      for (int width = 0; width <= 5000; width += 7) {
        SCOPED_TRACE("width " + std::to_string(width) + ", file " + texts->file.substr(0, 20));
        const HeaderLine line = ComposeHeader(*texts, 50, 50 + width, 15, measure);
        int x = 50;
        for (size_t i = 0; i < line.pieces.size(); ++i) {
          const HeaderPiece& p = line.pieces[i];
          ASSERT_GE(p.left, i == 0 ? 50 : x + 15) << p.text;
          ASSERT_EQ(p.right - p.left, measure(p.text)) << p.text;
          x = p.right;
        }
        ASSERT_LE(x, 50 + width);
        ASSERT_LE(line.step, lastStep);
        lastStep = line.step;
        for (const HeaderPiece& p : line.pieces) {
          // The file's name stays whole while its folders are shortened.
          if (texts->pou.size() > 0 && p.text.find(".st") != std::string::npos) {
            ASSERT_TRUE(p.text.ends_with("/a_rather_long_file_name_of_a_function_block.st") ||
                        texts == &kTexts)
                << p.text;
          }
        }
      }
      EXPECT_EQ(lastStep, 0) << "a wide line holds everything";
    }
  }
}

TEST(PrintHeader, CutsNeverSplitADoubleByteCharacterNorShowControlBytes) {
  ASSERT_EQ(_setmbcp(932), 0);
  // Each "\x93\xfa" is one double-byte character (two bytes, 20 units).
  HeaderTexts texts;
  texts.title = "\x93\xfa\x96\x7b\x8c\xea\x93\xfa\x96\x7b\x8c\xea";
  texts.file = "\x83\x89\x83\x43\x83\x93/\x83\x89\x83\x43\x83\x93/na\tme.st";
  texts.page = "Page 1 of 1";
  std::set<std::string> seen;
  for (int width = 0; width <= 600; width += 10) {
    for (const HeaderPiece& p : ComposeHeader(texts, 0, width, 10, Measure10).pieces) {
      seen.insert(p.text);
      EXPECT_EQ(p.text.find('\t'), std::string::npos);
      // A double-byte text cut at a character boundary: every lead byte is followed by its
      // trail byte, and the bytes between cuts come in whole characters.
      for (size_t i = 0; i < p.text.size();) {
        const int n = tarvel::CharLength(p.text.data() + i, static_cast<int>(p.text.size() - i));
        if (n == 1) {
          EXPECT_LT(static_cast<unsigned char>(p.text[i]), 0x80) << "a lone byte in " << p.text;
        }
        i += static_cast<size_t>(n);
      }
    }
  }
  EXPECT_TRUE(seen.count("\x93\xfa\x96\x7b...")) << "the title was shortened by characters";
  EXPECT_TRUE(seen.count(".../na?me.st")) << "the folders were shortened";
  ASSERT_EQ(_setmbcp(1252), 0);
}

TEST(PrintHeader, TheRevisionStandsBeforeTheDateAndGoesWithThePou) {
  HeaderTexts texts = kTexts;
  texts.revision = "Revision r42";  // 12 bytes: all is 95 + 12 + a gap of 2 = 109
  const struct Row {
    int bytes;
    int step;
    std::vector<std::string> texts;
  } rows[] = {
      {109,
       0,
       {"Bottling line", "FUNCTION_BLOCK Conveyor", "plant/Line1/cell3/conveyor.st", "Revision r42",
        "2026-12-23", "Page 3 of 12"}},
      {24, 7, {"F...", "Revision r42", "3/12"}},
      {23, 8, {"3/12"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.bytes);
    const HeaderLine line = ComposeHeader(texts, 0, row.bytes * 10, 20, Measure10);
    EXPECT_EQ(line.step, row.step);
    EXPECT_EQ(Texts(line), row.texts);
  }
}

TEST(PrintFooter, ShortensThenDropsItsFieldsInTheHeadersOrder) {
  FooterTemplate footer;
  std::string error;
  ASSERT_TRUE(
      ParseFooter("{title} {file} {date} {pou} {revision} p{page}/{pages}", &footer, &error))
      << error;
  FooterValues v;
  v.title = "Bottling line";
  v.file = "plant/cell3/conveyor.st";
  v.date = "2026-12-23";
  v.pou = "PROGRAM Pump";
  v.revision = "r42";
  v.page = "3";
  v.pages = "12";
  const struct Row {
    int bytes;
    const char* line;
  } rows[] = {
      {71, "Bottling line plant/cell3/conveyor.st 2026-12-23 PROGRAM Pump r42 p3/12"},
      // 1. the file's folders, in the middle
      {70, "Bottling line plan...ll3/conveyor.st 2026-12-23 PROGRAM Pump r42 p3/12"},
      // 2. the title at its end; the room left goes to the title first, then the file
      {62, "Bottling... p.../conveyor.st 2026-12-23 PROGRAM Pump r42 p3/12"},
      // 3. the date dropped
      {50, "Bottlin... .../conveyor.st  PROGRAM Pump r42 p3/12"},
      // 4. the title dropped; 5. the POU shortened, the file kept; 6. the file dropped (the
      // POU is known)
      {40, " .../conveyor.st  PROGRAM Pump r42 p3/12"},
      {39, " p.../conveyor.st  PROGRAM... r42 p3/12"},
      {32, " .../conveyor.st  P... r42 p3/12"},
      {31, "   PROGRAM Pump r42 p3/12"},
      // 7. POU and revision dropped; 8. the page
      {24, "   PROGRAM... r42 p3/12"},
      {17, "   P... r42 p3/12"},
      {16, "     p3/12"},
      {7, "     p/"},
      // then the written text is cut at its end
      {6, "..."},
      {2, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.bytes);
    EXPECT_EQ(ComposeFooter(footer, v, row.bytes * 10, Measure10), row.line);
  }
  // A signature line as it stands; a brace written twice is a brace.
  ASSERT_TRUE(ParseFooter("Reviewed by ______ date ______ {{{page}}}", &footer, &error));
  EXPECT_EQ(ComposeFooter(footer, v, 1000, Measure10), "Reviewed by ______ date ______ {3}");
  for (const char* bad : {"{page", "{nope}", "a}b", "{}"}) {
    EXPECT_FALSE(ParseFooter(bad, &footer, &error)) << bad;
  }
}

TEST(PrintHashes, OneHashOverTheSourcesIsThatOfTheirSha256sumLines) {
  TempDir dir;
  // Names that sha256sum escapes: a backslash, a line feed.
  const std::vector<std::string> names = {"plain.st", "back\\slash.st", "line\nfeed.st"};
  std::vector<HashedSource> sources;
  std::string list;
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string bytes = "PROGRAM P" + std::to_string(i) + "\nEND_PROGRAM\n";
    dir.Write(names[i], bytes);
    sources.push_back({names[i], Sha256Hex(bytes)});
  }
  const std::string command = "cd '" + dir.path() +
                              "' && sha256sum plain.st 'back\\slash.st' \"$(printf "
                              "'line\\nfeed.st')\" > sums && sha256sum < sums";
  FILE* p = popen(command.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char out[65] = "";
  ASSERT_EQ(fread(out, 1, 64, p), 64u);
  pclose(p);
  const std::string sums = tarvel::testing::ReadFileBytes(dir.File("sums"));
  std::string ours;
  for (const HashedSource& s : sources) ours += Sha256SumLine(s.hash, s.path);
  EXPECT_EQ(ours, sums);
  EXPECT_EQ(ListingHash(sources), std::string(out, 64));
  EXPECT_EQ(Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
}

}  // namespace
