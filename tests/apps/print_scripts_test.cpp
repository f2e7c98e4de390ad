// tarvel-print on the scripts of the double-byte code pages, symbols and emoji: every word
// read back whole from the PDF, in UTF-8 and in its code page; the fallback fonts in their
// order; and the characters that no installed font draws, named once per file and still
// read back as themselves.
#include <gtest/gtest.h>
#include <iconv.h>

#include <string>
#include <vector>

#include "apps/run_print.h"
#include "support/temp_dir.h"

namespace {

using tarvel::testing::PdfText;
using tarvel::testing::RunPrint;
using tarvel::testing::TempDir;

std::string Pou(const std::string& body) { return "PROGRAM Scripts\n" + body + "END_PROGRAM\n"; }

// `utf8` in code page `codePage` (932, 936, 949, 950), or as it is for 65001.
std::string InCodePage(const std::string& utf8, int codePage) {
  if (codePage == 65001) return utf8;
  const std::string name = "CP" + std::to_string(codePage);
  iconv_t cd = iconv_open(name.c_str(), "UTF-8");
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << name;
  std::string in = utf8, out(utf8.size() * 2 + 8, '\0');
  char* inPtr = in.data();
  char* outPtr = out.data();
  size_t inLeft = in.size(), outLeft = out.size();
  EXPECT_NE(iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft), static_cast<size_t>(-1)) << utf8;
  iconv_close(cd);
  out.resize(out.size() - outLeft);
  return out;
}

std::string Encoding(int codePage) {
  return codePage == 65001 ? "utf-8" : std::to_string(codePage);
}

// The fonts of a PDF as pdffonts names them.
std::string PdfFonts(const std::string& pdf) {
  int status = 0;
  std::string out;
  FILE* p = popen(("pdffonts '" + pdf + "' 2>&1").c_str(), "r");
  if (p == nullptr) return "<pdffonts failed>";
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
  status = pclose(p);
  return status == 0 ? out : "<pdffonts failed>\n" + out;
}

// Each word of each script, printed in UTF-8 and in its code page, is found whole in the
// PDF's text as pdftotext gives it, laid out and in reading order: a borrowed glyph fills
// its cells, so no reader takes the room around it for a blank.
TEST(AppsPrintScripts, EveryWordReadsBackWhole) {
  struct Row {
    const char* what;
    std::vector<int> codePages;
    std::vector<std::string> words;
  } rows[] = {
      {"Japanese", {65001, 932}, {"センサー", "温度設定", "ﾓｰﾀｰ", "ＡＢＣ１２３"}},
      {"Simplified Chinese", {65001, 936}, {"温度传感器", "设定值", "电机"}},
      {"Traditional Chinese", {65001, 950}, {"溫度感測器", "設定值", "馬達"}},
      {"Korean", {65001, 949}, {"온도센서", "설정값", "모터"}},
      {"symbols", {65001}, {"①②③", "→←↑↓", "⚠☢♻"}},
      {"emoji", {65001}, {"😀😎", "🔥🚀"}},
  };
  TempDir dir;
  for (const Row& row : rows) {
    for (int codePage : row.codePages) {
      SCOPED_TRACE(std::string(row.what) + " in " + Encoding(codePage));
      std::string body;
      for (const std::string& word : row.words) body += "(* " + word + " *) x := '" + word + "';\n";
      const std::string file = dir.Write("s.st", InCodePage(Pou(body), codePage));
      const std::string pdf = dir.File("s.pdf");
      auto r = RunPrint({"--encoding", Encoding(codePage), "-o", pdf, file});
      ASSERT_EQ(r.status, 0) << r.err;
      EXPECT_EQ(r.err, "") << "every character drawn";
      for (const char* options : {"-layout", ""}) {
        const std::string text = PdfText(pdf, options);
        for (const std::string& word : row.words) {
          EXPECT_NE(text.find("(* " + word + " *)"), std::string::npos)
              << options << ": " << word << "\n"
              << text;
          EXPECT_NE(text.find("'" + word + "'"), std::string::npos) << options << ": " << word;
        }
      }
    }
  }
}

// The East Asian faces come in the order of the source's code page, after the families
// named with --fallback-font; a family that is not installed is refused.
TEST(AppsPrintScripts, FallbackFontsComeInTheirOrder) {
  struct Row {
    const char* what;
    int codePage;
    std::vector<std::string> options;
    const char* drawnIn;
    const char* notIn;
  } rows[] = {
      {"UTF-8: Japanese first", 65001, {}, "IPAexGothic", "WenQuanYi"},
      {"932: Japanese first", 932, {}, "IPAexGothic", "WenQuanYi"},
      {"936: Chinese first", 936, {}, "WenQuanYi", "IPAexGothic"},
      {"950: Chinese first", 950, {}, "WenQuanYi", "IPAexGothic"},
      {"949: Chinese and Korean first", 949, {}, "WenQuanYi", "IPAexGothic"},
      {"UTF-8, Chinese asked for",
       65001,
       {"--fallback-font", "WenQuanYi Micro Hei"},
       "WenQuanYi",
       "IPAexGothic"},
      {"936, Japanese asked for",
       936,
       {"--fallback-font", "IPAexGothic"},
       "IPAexGothic",
       "WenQuanYi"},
      {"the first of two asked for",
       65001,
       {"--fallback-font", "WenQuanYi Micro Hei", "--fallback-font", "IPAexGothic"},
       "WenQuanYi",
       "IPAexGothic"},
  };
  TempDir dir;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Han characters of every one of the four code pages; 949 has them as Hanja.
    const std::string file = dir.Write("h.st", InCodePage(Pou("(* 中文 *)\n"), row.codePage));
    const std::string pdf = dir.File("h.pdf");
    std::vector<std::string> args = row.options;
    for (const std::string& a :
         {std::string("--encoding"), Encoding(row.codePage), std::string("-o"), pdf, file})
      args.push_back(a);
    auto r = RunPrint(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string fonts = PdfFonts(pdf);
    EXPECT_NE(fonts.find(row.drawnIn), std::string::npos) << fonts;
    EXPECT_EQ(fonts.find(row.notIn), std::string::npos) << fonts;
    EXPECT_NE(PdfText(pdf).find("(* 中文 *)"), std::string::npos);
  }
  auto missing = RunPrint({"--fallback-font", "No Such Family", "-o", dir.File("n.pdf"),
                           dir.Write("n.st", Pou("x := 1;\n"))});
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("font family \"No Such Family\" (--fallback-font) not found"),
            std::string::npos)
      << missing.err;
}

// A character that no installed font draws is named on standard error, once for its file,
// with the line of the file it is first on (three named, then a count); it prints as the
// missing-glyph box and the PDF still reads it as itself. The run succeeds.
TEST(AppsPrintScripts, CharactersNoFontDrawsAreNamedOncePerFile) {
  const std::string mro = "\xF0\x96\xA9\x80";         // U+16A40, MRO LETTER TA
  const std::string mro2 = "\xF0\x96\xA9\x81";        // U+16A41
  const std::string unassigned = "\xF3\xA0\x80\x80";  // U+E0000, unassigned
  const std::string pua = "\xEE\x80\x80";             // U+E000, private use
  const std::string plane15 = "\xF3\xB0\x80\x80";     // U+F0000, private use
  struct Row {
    const char* what;
    std::vector<std::string> files;  // UTF-8 text of each source
    int codePage;
    std::vector<std::string> warnings;  // after "tarvel-print: FILE: warning: "
    std::vector<std::string> readBack;  // found in the PDF's text
  } rows[] = {
      {"everything drawn", {Pou("(* センサー 한국어 😀 *)\n")}, 65001, {""}, {}},
      {"one character, on its first line",
       {Pou("x := 1;\n(* " + mro + " *)\n(* " + mro + " *)\n")},
       65001,
       {"no installed font draws U+16A40 (line 3); it prints as a box"},
       {"(* " + mro + " *)"}},
      {"two, in the order met",
       {Pou("(* " + mro2 + " *)\n\n(* " + mro + " *)\n")},
       65001,
       {"no installed font draws U+16A41 (line 2) and U+16A40 (line 4); they print as boxes"},
       {"(* " + mro2 + " *)", "(* " + mro + " *)"}},
      {"five: three named, then a count",
       {Pou("(* " + mro + mro2 + " *)\n(* " + pua + " *)\n(* " + plane15 + unassigned + " *)\n")},
       65001,
       {"no installed font draws U+16A40 (line 2), U+16A41 (line 2), U+E000 (line 3) and 2 "
        "other characters; they print as boxes"},
       {"(* " + mro + mro2 + " *)"}},
      {"one warning for each file",
       {Pou("(* " + mro + " *)\n"), Pou("x;\n"), Pou("\n\n(* " + mro + " *)\n")},
       65001,
       {"no installed font draws U+16A40 (line 2); it prints as a box", "",
        "no installed font draws U+16A40 (line 4); it prints as a box"},
       {}},
      {"code page 932: its first user-defined character",
       {Pou("(* センサー *)\n(* " + pua + " *)\n")},
       932,
       {"no installed font draws U+E000 (line 3); it prints as a box"},
       {"(* " + pua + " *)"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    std::vector<std::string> args = {"--encoding", Encoding(row.codePage), "-o", dir.File("m.pdf")};
    std::vector<std::string> paths;
    for (size_t i = 0; i < row.files.size(); ++i) {
      paths.push_back(
          dir.Write("f" + std::to_string(i) + ".st", InCodePage(row.files[i], row.codePage)));
      args.push_back(paths.back());
    }
    auto r = RunPrint(args);
    EXPECT_EQ(r.status, 0) << r.err;
    std::string expected;
    for (size_t i = 0; i < paths.size(); ++i)
      if (!row.warnings[i].empty())
        expected += "tarvel-print: " + paths[i] + ": warning: " + row.warnings[i] + "\n";
    EXPECT_EQ(r.err, expected);
    const std::string text = PdfText(dir.File("m.pdf"));
    for (const std::string& want : row.readBack)
      EXPECT_NE(text.find(want), std::string::npos) << want << "\n" << text;
  }
}

}  // namespace
