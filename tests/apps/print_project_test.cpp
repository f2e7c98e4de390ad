// tarvel-print pointed at a project: the generated project tree printed with and without
// --contents (order, bookmarks and links read back with qpdf, header texts), lists and
// patterns, and page headers that stay inside the page at any paper, font size and path
// length (on the test device's record and in PNG pages).
#include <cairo.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <filesystem>
#include <map>
#include <regex>
#include <sstream>

#include "apps/project_tree.h"
#include "apps/run_print.h"
#include "support/json.h"
#include "support/pdf_navigation.h"
#include "support/temp_dir.h"

namespace {

using tarvel::testing::Json;
using tarvel::testing::PdfNavigation;
using tarvel::testing::PdfOutlineEntry;
using tarvel::testing::ProjectTree;
using tarvel::testing::ReadFileBytes;
using tarvel::testing::RunPrint;
using tarvel::testing::TempDir;

// Every test here prints the tree with its locked folder: let no child read it as root.
const bool kDropped = (tarvel::testing::DropFileAccessOverrideForChildren(), true);

// 1766448000 is 20445 days of 86400 seconds, the first second of that day in UTC. The string goes
// into the environment of each run whose date is checked, and kDay is what the run must then
// print.
constexpr const char* kEpoch = "SOURCE_DATE_EPOCH=1766448000";  // 2025-12-23
constexpr const char* kDay = "2025-12-23";

// A newline at the end of the text gives no extra empty line, and a carriage return stays part of
// its line. Empty text gives no lines at all, so an index into the result needs text that is known
// to be there.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

// The first and last page of each source from --count ("FILE: folios=N page=P rcUsed=..."),
// by file.
std::map<std::string, std::pair<int, int>> CountedPages(const std::string& out) {
  std::map<std::string, std::pair<int, int>> pages;
  // The first group is greedy, so a path that itself holds ": folios=" still ends at the last one
  // that fits. Lines of another form, such as the total, do not match and are passed over.
  static const std::regex line(R"(^(.*): folios=(\d+) page=(\d+) rcUsed=.*$)");
  for (const std::string& l : Lines(out)) {
    std::smatch m;
    if (std::regex_match(l, m, line)) {
      // The last page is the first plus the folios less one: folios=2 page=3 gives pages 3 to 4. A
      // file counted twice keeps its later entry.
      pages[m[1]] = {std::stoi(m[3]), std::stoi(m[3]) + std::stoi(m[2]) - 1};
    }
  }
  return pages;
}

// Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole path comes back.
std::string Name(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// The text of each page of a PDF (pdftotext -layout, split at form feeds).
std::vector<std::string> PageTexts(const std::string& pdf) {
  // There is one page to write to from the start, and each form feed opens the next. Since
  // pdftotext ends pages with a form feed, "a\fb\f" leaves an empty third entry, which is dropped
  // at the end; a blank page before it stays.
  std::vector<std::string> pages(1);
  for (char c : tarvel::testing::PdfText(pdf)) {
    if (c == '\f') {
      pages.emplace_back();
    } else {
      pages.back() += c;
    }
  }
  if (pages.back().empty()) pages.pop_back();
  return pages;
}

// Each pass runs the tool twice with the same layout options: --count says on which pages each
// source lies, and the PDF's bookmarks, links and headers are then held against those pages.
TEST(AppsPrintProject, TheTreePrintsInPathOrderWithBookmarksLinksAndHeaders) {
  ASSERT_TRUE(kDropped);
  TempDir dir;
  ProjectTree tree(dir.path());
  // The file ends in a newline that is not part of the password. If the protected source did not
  // open, the count of sources below would be one short.
  const std::string password = dir.Write("password", std::string(ProjectTree::kPassword) + "\n");
  // Wide enough for the whole header, low enough for several pages.
  const std::vector<std::string> common = {"--password-file", password, "--paper", "200x100"};
  for (bool contents : {false, true}) {
    SCOPED_TRACE(contents ? "with --contents" : "without --contents");
    std::vector<std::string> args = common;
    if (contents) args.push_back("--contents");
    std::vector<std::string> countArgs = args;
    // The count must see the same paper and the same --contents as the print, or its page numbers
    // would not be those of the PDF. The folder is given relative to the working directory, so
    // that paths start with "plant/" in both outputs.
    countArgs.insert(countArgs.end(), {"--count", "plant"});
    const auto counted = RunPrint(countArgs, "", {kEpoch}, dir.path());
    const std::map<std::string, std::pair<int, int>> pages = CountedPages(counted.out);
    ASSERT_EQ(pages.size(), tree.expectedOrder.size()) << counted.out << counted.err;

    args.insert(args.end(), {"-o", "plant.pdf", "plant"});
    const auto r = RunPrint(args, "", {kEpoch}, dir.path());
    // The locked folder and the broken link are errors, the loop a warning; all else prints.
    EXPECT_EQ(r.status, 1) << r.err;
    for (const char* reported : {"plant/Locked: cannot read the folder: Permission denied",
                                 "plant/broken.st: broken symbolic link",
                                 "plant/Line1/loop: symbolic link loop back to plant"}) {
      // The status is 1 for one error or for several, so each report is looked for by its own
      // text.
      EXPECT_NE(r.err.find(reported), std::string::npos) << r.err;
    }
    const PdfNavigation nav = tarvel::testing::ReadPdfNavigation(dir.File("plant.pdf"));
    ASSERT_EQ(nav.error, "");
    EXPECT_FALSE(nav.damaged);
    EXPECT_EQ(nav.title, "plant");
    EXPECT_TRUE(std::regex_match(nav.creator, std::regex(R"(tarvel-print \d+\.\d+\.\d+)")))
        << nav.creator;

    // Bookmarks: "Contents", then the folder argument, its folders and one per element in
    // the order of the walk, each at its element's first page.
    std::vector<std::string> files;
    for (const std::string& rel : tree.expectedOrder) files.push_back("plant/" + rel);
    // The lookup throws for a file that --count did not name, so a wrong name cannot pass as page
    // 0.
    auto page = [&](size_t i) { return pages.at(files[i]).first; };
    // The first source starts right after the contents: if it is on page 3, the contents take
    // pages 1 and 2. Without --contents it starts on page 1 and this is 0.
    const int contentsPages = page(0) - 1;
    // With everything on one page, all the page checks below would hold whatever the bookmarks and
    // links pointed at.
    ASSERT_GT(page(5), page(0)) << "the tree takes more than one page";
    EXPECT_EQ(contentsPages > 0, contents);
    ASSERT_EQ(nav.outline.size(), contents ? 2u : 1u);
    if (contents) {
      EXPECT_EQ(nav.outline[0].title, "Contents");
      EXPECT_EQ(nav.outline[0].page, 1);
    }
    // The folder is the last top bookmark in both passes, alone or after "Contents".
    const PdfOutlineEntry& plant = nav.outline.back();
    EXPECT_EQ(plant.title, "plant");
    EXPECT_EQ(plant.page, page(0));
    // Each source is one POU of 7 lines.
    auto entry = [&](size_t i) {
      return tree.expectedPous[i] + " (" + Name(files[i]) + ", lines 1-7)";
    };
    // Sources 0 to 2 lie below Line1, 3 and 4 below Line2, and 5 directly in plant, beside the two
    // folders. The sizes are asserted before the kids are indexed.
    ASSERT_EQ(plant.kids.size(), 3u);
    const PdfOutlineEntry& line1 = plant.kids[0];
    const PdfOutlineEntry& line2 = plant.kids[1];
    EXPECT_EQ(line1.title, "Line1");
    ASSERT_EQ(line1.kids.size(), 3u);
    EXPECT_EQ(line1.kids[0].title, entry(0));
    EXPECT_EQ(line1.kids[0].page, page(0));
    EXPECT_EQ(line1.kids[1].title, entry(1));
    EXPECT_EQ(line1.kids[1].page, page(1));
    EXPECT_EQ(line1.kids[2].title, "Station3");
    ASSERT_EQ(line1.kids[2].kids.size(), 1u);
    EXPECT_EQ(line1.kids[2].kids[0].title, entry(2));
    EXPECT_EQ(line1.kids[2].kids[0].page, page(2));
    EXPECT_EQ(line2.title, "Line2");
    // A folder has no page of its own, so its bookmark opens the first source below it.
    EXPECT_EQ(line2.page, page(3));
    ASSERT_EQ(line2.kids.size(), 2u);
    EXPECT_EQ(line2.kids[0].title, entry(3));
    EXPECT_EQ(line2.kids[1].title, entry(4));
    EXPECT_EQ(line2.kids[1].page, page(4));
    EXPECT_EQ(plant.kids[2].title, entry(5));
    EXPECT_EQ(plant.kids[2].page, page(5));

    // Links: the contents lines, one per element in order, each opening its first page.
    const std::vector<std::string> texts = PageTexts(dir.File("plant.pdf"));
    // The text and the navigation must agree on the number of pages, since texts[p - 1] is read
    // below for page numbers up to nav.pages.
    ASSERT_EQ(static_cast<int>(texts.size()), nav.pages);
    if (!contents) {
      EXPECT_TRUE(nav.links.empty());
    } else {
      ASSERT_EQ(nav.links.size(), files.size());
      for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_LE(nav.links[i].page, contentsPages);
        EXPECT_EQ(nav.links[i].target, page(i)) << files[i];
        // The top of a link is measured upwards from the foot of the page, so a lower line has the
        // smaller value. Links on different pages are not compared, as the next page starts at its
        // top again.
        if (i > 0 && nav.links[i].page == nav.links[i - 1].page) {
          EXPECT_LT(nav.links[i].top, nav.links[i - 1].top) << "one line below the other";
        }
      }
      EXPECT_NE(texts[0].find("Contents"), std::string::npos) << texts[0];
    }
    // Headers: the title, the POU of the first element on the page, the date and the page
    // of the total.
    for (int p = contentsPages + 1; p <= nav.pages; ++p) {
      SCOPED_TRACE("page " + std::to_string(p));
      // This finds the first source that ends on page p or later. With sources on pages 2-2 and
      // 2-3, page 2 is headed by the first and page 3 by the second, which runs on from the page
      // before.
      size_t first = 0;
      while (first < files.size() && pages.at(files[first]).second < p) ++first;
      if (first == files.size()) {  // a page of the end of the listing alone
        // Only the last page may be without a source.
        EXPECT_EQ(p, nav.pages);
        EXPECT_NE(texts[p - 1].find("End of listing"), std::string::npos) << texts[p - 1];
        continue;
      }
      const std::string header = Lines(texts[p - 1])[0];
      EXPECT_TRUE(header.starts_with("plant ")) << header;
      EXPECT_NE(header.find(tree.expectedPous[first]), std::string::npos) << header;
      EXPECT_NE(header.find(kDay), std::string::npos) << header;
      EXPECT_NE(header.find("Page " + std::to_string(p) + " of " + std::to_string(nav.pages)),
                std::string::npos)
          << header;
    }
    // The order on the pages is the order of the walk.
    std::string all;
    // Page indexes start at 0, so starting at contentsPages skips exactly the contents. Their
    // lines hold the same names in the same order and would satisfy the search without the
    // listing.
    for (size_t p = static_cast<size_t>(contentsPages); p < texts.size(); ++p) all += texts[p];
    size_t at = 0;
    for (size_t i = 0; i < files.size(); ++i) {
      const size_t found = all.find(tree.expectedPous[i], at);
      ASSERT_NE(found, std::string::npos) << tree.expectedPous[i];
      // The next search starts here, so a name that stands only earlier in the text is not found.
      at = found;
    }
  }
  // Without the password the protected source is named and left out; the rest prints.
  const auto r = RunPrint({"-o", "nopw.pdf", "plant"}, "", {kEpoch}, dir.path());
  // The locked folder and the broken link already make the status 1 with the password given. The
  // message and the missing bookmark below are what show that the protected source was left out.
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("plant/Line2/recipe.st: the file is protected and no password"),
            std::string::npos)
      << r.err;
  const PdfNavigation nav = tarvel::testing::ReadPdfNavigation(dir.File("nopw.pdf"));
  ASSERT_EQ(nav.outline.size(), 1u);
  ASSERT_EQ(nav.outline[0].kids.size(), 3u);
  // Line2 keeps its bookmark with one source instead of two.
  ASSERT_EQ(nav.outline[0].kids[1].kids.size(), 1u);
  EXPECT_EQ(nav.outline[0].kids[1].kids[0].title, "FUNCTION Scale : REAL (Scale.stf, lines 1-7)");
}

TEST(AppsPrintProject, ListsAndPatternsChooseWhatPrints) {
  TempDir dir;
  ProjectTree tree(dir.path());
  // Runs --count in the tree's parent folder and gives the paths it names, in their order. The
  // text up to the first ": " is the path, and the total line is left out.
  auto printed = [&](std::vector<std::string> args, const std::string& in = "") {
    args.insert(args.begin(), "--count");
    const auto r = RunPrint(args, in, {}, dir.path());
    std::vector<std::string> files;
    for (const std::string& l : Lines(r.out)) {
      if (!l.starts_with("total: ")) files.push_back(l.substr(0, l.find(": ")));
    }
    return files;
  };
  // The list mixes a CRLF ending, a folder and an empty line. The folder is replaced by its
  // sources in the order of the walk, and neither the carriage return nor the empty line may
  // become part of a name.
  const std::string list = dir.Write("list", "plant/top.st\r\nplant/Line2\n\nplant/Line1/FB2.st\n");
  // The length is given because a plain C string would end at the first NUL. 12 characters, a NUL
  // and 19 characters make 32, so the last name has no NUL after it and must still be read.
  const std::string nulList =
      dir.Write("list0", std::string("plant/top.st\0plant/Line1/FB10.st\0", 32));
  struct Row {
    const char* what;
    std::vector<std::string> args;
    std::string in;
    std::vector<std::string> files;
  } rows[] = {
      {"a list: files and folders, in its order",
       {"--files-from", list},
       "",
       {"plant/top.st", "plant/Line2/recipe.st", "plant/Line2/Scale.stf", "plant/Line1/FB2.st"}},
      {"arguments first, then the list on standard input",
       {"plant/Line1/FB10.st", "--files-from", "-"},
       "plant/top.st\n",
       {"plant/Line1/FB10.st", "plant/top.st"}},
      {"NUL-separated",
       {"-0", "--files-from", nulList},
       "",
       {"plant/top.st", "plant/Line1/FB10.st"}},
      {"include replaces the default",
       {"--include", "*.txt", "plant/Line1"},
       "",
       {"plant/Line1/notes.txt"}},
      {"exclude prunes a folder and a name",
       {"--exclude", "Line1", "--exclude", "S*", "plant"},
       "",
       {"plant/Line2/recipe.st", "plant/top.st"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(printed(row.args, row.in), row.files);
  }
  struct Bad {
    const char* what;
    std::vector<std::string> args;
    // 2 is for a command line that cannot be followed, such as an option without its partner or a
    // bad date; 1 is for input that is missing or holds no sources.
    int status;
    std::string message;
  } bad[] = {
      {"-0 without a list", {"-0", "plant/top.st"}, 2, "-0 needs --files-from"},
      {"a list and the password on standard input",
       {"--files-from", "-", "--password-stdin"},
       2,
       "both want standard input"},
      {"a missing list", {"--files-from", "nowhere"}, 1, "nowhere: No such file or directory"},
      {"a folder without sources", {"--include", "*.none", "plant"}, 1, "no POU sources found"},
      {"an unknown date", {"--date", "tomorrow", "plant"}, 2, "invalid date"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.what);
    const auto r = RunPrint(b.args, "", {}, dir.path());
    EXPECT_EQ(r.status, b.status);
    EXPECT_NE(r.err.find(b.message), std::string::npos) << r.err;
  }
}

// The header ops of a record, page by page: every text run tarvel-print drew in the header
// font on the page's header line.
struct HeaderRun {
  std::string text;
  // The left and right edges of the run and the height of its line, in units of the device.
  long x, right, y;
};

std::vector<std::vector<HeaderRun>> HeaderRuns(const std::string& record, long headerTop) {
  std::vector<std::vector<HeaderRun>> pages;
  for (const std::string& line : Lines(record)) {
    Json op;
    std::string error;
    // Lines of the record that do not parse as JSON are skipped.
    if (!tarvel::testing::ParseJson(line, &op, &error)) continue;
    // Each StartPage opens an entry, even if no header run follows, so entry p is page p + 1 and a
    // page without a header shows up as an empty one.
    if (op["op"].string == "StartPage") pages.emplace_back();
    // The height must match exactly. Runs before the first StartPage are dropped, as there is no
    // page to put them on.
    if (op["op"].string == "TextRun" && op["font"].string == "header" && !pages.empty() &&
        static_cast<long>(op["y"].number) == headerTop) {
      pages.back().push_back({op["text"].string, static_cast<long>(op["x"].number),
                              static_cast<long>(op["right"].number),
                              static_cast<long>(op["y"].number)});
    }
  }
  return pages;
}

// Creates the folders and returns the path of a source in the deepest one; the source itself is
// left for the caller to write. The folder comes back through the pointer.
std::string LongPath(const std::string& root, std::string* folder) {
  *folder = root;
  // The length is reached with many short names, because file systems commonly limit a single name
  // to 255 bytes. The file name adds 41 characters with its slash, so the path is at least 311
  // longer than the root.
  while (folder->size() < root.size() + 270)
    *folder += "/folder_of_the_cell_" + std::to_string(folder->size());
  std::filesystem::create_directories(*folder);
  return *folder + "/conveyor_section_of_the_bottling_line.st";
}

TEST(AppsPrintProject, HeadersStayInsideThePageAtAnyPaperAndFontOnTheRecord) {
  TempDir dir;
  std::string folder;
  const std::string path = LongPath(dir.path(), &folder);
  ASSERT_GE(path.size(), 300u);
  std::string body = "FUNCTION_BLOCK ConveyorSectionOfTheBottlingLine\n";
  for (int i = 0; i < 120; ++i) body += "x := x + " + std::to_string(i) + ";\n";
  // Write takes a path relative to the temporary folder, so the folder and the slash after it are
  // cut off.
  dir.Write(path.substr(dir.path().size() + 1), body + "END_FUNCTION_BLOCK\n");
  // At 72 dpi a unit is a point: W and H as a monospaced font of 6 and of 14 points.
  struct Row {
    const char* paper;
    const char* device;
    // A6 is 105 mm wide and A3 297 mm, which at 72 points an inch round to 298 and 842.
    long width;          // the paper's, in points
    bool fileNameShown;  // room for the file's name beside title, POU, date and page
  } rows[] = {
      {"a6", "test:W=4,H=7,E=1", 298, false},
      {"a6", "test:W=8,H=16,E=2", 298, false},
      {"a3", "test:W=4,H=7,E=1", 842, true},
      {"a3", "test:W=8,H=16,E=2", 842, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.paper) + " " + row.device);
    const auto r = RunPrint(
        {"--device", row.device, "--dpi", "72", "--paper", row.paper, "--contents", "--title",
         "Bottling line 3 documentation", "--record", dir.File("r.jsonl"), path, folder},
        "", {kEpoch});
    ASSERT_EQ(r.status, 0) << r.err;
    // 20 mm are 56.7 points and 15 mm are 42.5, rounded to 57 and 43.
    const long left = 57, right = row.width - 43, top = 43;  // margins 20 and 15 mm
    const auto pages = HeaderRuns(ReadFileBytes(dir.File("r.jsonl")), top);
    ASSERT_GE(pages.size(), 3u);
    for (size_t p = 0; p < pages.size(); ++p) {
      SCOPED_TRACE("page " + std::to_string(p + 1));
      ASSERT_FALSE(pages[p].empty());
      // The right edge of the run before, at first the left margin. Each run must start at or
      // after it, so the runs have to come in the record from left to right.
      long x = left;
      for (const HeaderRun& run : pages[p]) {
        EXPECT_GE(run.x, x) << run.text << ": overlaps what is before it";
        EXPECT_LE(run.right, right) << run.text << ": leaves the page";
        x = run.right;
      }
      std::smatch m;
      const std::string last = pages[p].back().text;
      // The page number must be the last run, either as "Page 3 of 7" or in the short form "3/7"
      // for narrow headers. Groups 2 and 4 are the page and the total.
      ASSERT_TRUE(std::regex_match(last, m, std::regex(R"((Page )?(\d+)( of |/)(\d+))"))) << last;
      EXPECT_EQ(std::stoul(m[2]), p + 1);
      EXPECT_EQ(std::stoul(m[4]), pages.size());
      // Page 0 here is the contents page, whose header has no source to name.
      if (row.fileNameShown && p > 0) {
        // The file's name stays whole while its folders are shortened.
        bool named = false;
        for (const HeaderRun& run : pages[p])
          named =
              named || run.text.ends_with("/conveyor_section_of_the_bottling_line.st, lines 1-122");
        EXPECT_TRUE(named);
      }
    }
  }
}

TEST(AppsPrintProject, PngHeadersHaveNoInkOutsideTheMargins) {
  TempDir dir;
  std::string folder;
  const std::string path = LongPath(dir.path(), &folder);
  dir.Write(path.substr(dir.path().size() + 1),
            "FUNCTION ScaleTheAnalogueInputOfTheCell : REAL\nx := 1;\nEND_FUNCTION\n");
  for (const char* font : {"DejaVu Sans Mono:6", "DejaVu Sans Mono:14"}) {
    for (const char* paper : {"a6", "a3"}) {
      SCOPED_TRACE(std::string(font) + " " + paper);
      // The name holds only the paper, so the second font's pages replace those of the first,
      // which have been checked by then.
      const std::string out = dir.File(std::string("h-") + paper + ".png");
      const auto r = RunPrint(
          {"--paper", paper, "--font", font, "--png-dpi", "72", "--contents", "-o", out, path}, "",
          {kEpoch});
      ASSERT_EQ(r.status, 0) << r.err;
      // The source has three lines, so page 1 is the contents and page 2 the listing.
      for (int page = 1; page <= 2; ++page) {
        char name[16];
        // The page number goes in before the extension: h-a6.png becomes h-a6-0001.png for page 1.
        snprintf(name, sizeof name, "-%04d.png", page);
        const std::string file = out.substr(0, out.size() - 4) + name;
        cairo_surface_t* png = cairo_image_surface_create_from_png(file.c_str());
        // When loading fails cairo returns a surface in an error state and not a null pointer, so
        // the status has to be asked before the size and data are used.
        ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS) << file;
        const int w = cairo_image_surface_get_width(png), h = cairo_image_surface_get_height(png);
        // A row can take more bytes than 4 * w, so rows are stepped by the stride.
        const int stride = cairo_image_surface_get_stride(png);
        const unsigned char* data = cairo_image_surface_get_data(png);
        // At 72 pixels an inch the margins are 57 (left) and 43 pixels; one pixel of slack
        // for antialiasing.
        int ink = 0, outside = 0;
        for (int y = 0; y < h; ++y) {
          for (int x = 0; x < w; ++x) {
            // A pixel is one 32-bit value with the colour in its low 24 bits. The mask drops the
            // top byte, which is alpha or unused, and anything but pure white counts as ink.
            const uint32_t px = *reinterpret_cast<const uint32_t*>(data + y * stride + 4 * x);
            if ((px & 0xFFFFFF) == 0xFFFFFF) continue;
            ++ink;
            // On a page 298 pixels wide, ink may stand in columns 56 to 255, one more on each side
            // than the margins leave.
            if (x < 56 || x > w - 43 || y < 42 || y > h - 42) ++outside;
          }
        }
        // The pixel data belongs to the surface and is gone after this; the checks below use only
        // the counts.
        cairo_surface_destroy(png);
        // A blank page would have no ink outside the margins either, so some ink is required.
        EXPECT_GT(ink, 100) << file;
        EXPECT_EQ(outside, 0) << file;
      }
    }
  }
}

TEST(AppsPrintProject, TheDateIsThePrintsOrTheFilesReproducibly) {
  TempDir dir;
  const std::string file = dir.Write("old.st", "PROGRAM Old\nx := 1;\nEND_PROGRAM\n");
  // Access and modification time, both 2020-09-13 12:26:40 UTC. They are set after the file is
  // written, since writing would set the modification time to now.
  const timeval times[2] = {{1600000000, 0}, {1600000000, 0}};  // 2020-09-13
  ASSERT_EQ(utimes(file.c_str(), times), 0);
  struct Row {
    const char* what;
    std::vector<std::string> args;
    std::string env;
    // The day is the earlier of the file's time and SOURCE_DATE_EPOCH when --date mtime is given:
    // 1600000000 against 1500000000 shows the latter, 2017-07-14.
    std::string day;
  } rows[] = {
      {"the print date from SOURCE_DATE_EPOCH", {}, kEpoch, kDay},
      {"the file's date", {"--date", "mtime"}, kEpoch, "2020-09-13"},
      {"a file newer than SOURCE_DATE_EPOCH shows that",
       {"--date", "mtime"},
       "SOURCE_DATE_EPOCH=1500000000",
       "2017-07-14"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The record goes to standard output, so the drawn date can be read from r.out without a PDF.
    std::vector<std::string> args = {"--device", "test", "--record", "-"};
    args.insert(args.end(), row.args.begin(), row.args.end());
    args.push_back(file);
    const auto r = RunPrint(args, "", {row.env});
    ASSERT_EQ(r.status, 0) << r.err;
    // The closing quote is part of the search, so the date must be the whole text of the run and
    // not the start of a longer one.
    EXPECT_NE(r.out.find("{\"op\":\"DrawText\",\"text\":\"" + row.day + "\""), std::string::npos)
        << row.day;
  }
}

}  // namespace
