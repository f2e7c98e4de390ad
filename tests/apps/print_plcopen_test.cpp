// tarvel-print on PLCopen XML projects, read back from the PDF: the samples of each namespace
// version print every ST and IL line of the file in order, every POU named, every variable
// declared with its type; hostile files are errors naming the file and the line, and leave
// an older output alone.
#include <gtest/gtest.h>

#include <filesystem>
#include <pugixml.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "apps/run_print.h"
#include "support/pdf_navigation.h"
#include "support/temp_dir.h"

namespace {

using tarvel::testing::PdfText;
using tarvel::testing::ReadFileBytes;
using tarvel::testing::RunPrint;
using tarvel::testing::SourcePath;
using tarvel::testing::TempDir;

std::string NoSpace(std::string_view s) {
  std::string out;
  for (char c : s)
    if (!isspace(static_cast<unsigned char>(c))) out += c;
  return out;
}

// What the XML file itself says, found by queries of the test's own and not through the
// reader: the lines of every ST and IL text (bodies, conditions, actions, transitions,
// methods, in the order they print), the POU names, and the variables of elementary types.
struct Expected {
  std::vector<std::string> codeLines;
  std::vector<std::string> pous;
  std::vector<std::string> variables;  // "name : TYPE"
};

// The text of an ST or IL element: its CDATA and text, as XML reads them.
std::string TextOf(pugi::xml_node n) {
  std::string out;
  for (pugi::xpath_node d : n.select_nodes(".//text()")) out += d.node().value();
  return out;
}

Expected FromXml(const std::string& xml) {
  Expected e;
  pugi::xml_document doc;
  EXPECT_TRUE(doc.load_buffer(xml.data(), xml.size()));
  // Per POU: its body first, then its actions, its transitions, its methods and properties.
  for (pugi::xpath_node pou : doc.select_nodes("//*[local-name()='pou']")) {
    e.pous.push_back(pou.node().attribute("name").value());
    for (const char* part : {"body", "actions", "transitions", "addData"}) {
      const std::string path = "./*[local-name()='" + std::string(part) +
                               "']//*[local-name()='ST' or local-name()='IL']";
      for (pugi::xpath_node code : pou.node().select_nodes(path.c_str())) {
        std::istringstream lines(TextOf(code.node()));
        for (std::string line; std::getline(lines, line);)
          if (!NoSpace(line).empty()) e.codeLines.push_back(line);
      }
    }
  }
  for (pugi::xpath_node v : doc.select_nodes("//*[local-name()='variable'][@name]")) {
    const pugi::xml_node type = v.node().child("type").first_child();
    const std::string name = type.name();
    if (!name.empty() && name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ") == std::string::npos)
      e.variables.push_back(std::string(v.node().attribute("name").value()) + " : " + name);
  }
  return e;
}

TEST(AppsPrintPlcopen, SamplesOfEachVersionPrintEveryLineEveryPouAndEveryVariable) {
  // The three samples, and the one that holds every form in the other two namespaces too.
  const std::string everyForm = ReadFileBytes(SourcePath("tests/data/plcopen/bottling-2.01.xml"));
  struct Sample {
    std::string name;
    std::string xml;
  } samples[] = {
      {"bottling-2.01.xml", everyForm},
      {"conveyor-2.0.xml", ReadFileBytes(SourcePath("tests/data/plcopen/conveyor-2.0.xml"))},
      {"dosing-1.0.xml", ReadFileBytes(SourcePath("tests/data/plcopen/dosing-1.0.xml"))},
      {"bottling-2.0.xml", everyForm},
      {"bottling-1.0.xml", everyForm},
  };
  for (const char* ns : {"tc6_0200", "tc6.xsd"}) {
    std::string& xml = samples[ns[3] == '_' ? 3 : 4].xml;
    xml.replace(xml.find("tc6_0201"), 8, ns);
  }
  for (const Sample& sample : samples) {
    SCOPED_TRACE(sample.name);
    const Expected expected = FromXml(sample.xml);
    ASSERT_GT(expected.codeLines.size(), 5u);
    TempDir dir;
    const std::string path = dir.Write(sample.name, sample.xml);
    const auto r = RunPrint({"--contents", "-o", dir.File("p.pdf"), path});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string layout = PdfText(dir.File("p.pdf"));
    const std::string flat = NoSpace(layout);
    // Every code line once in order (wrapped lines join up once the blanks are gone).
    size_t at = flat.find("Page2of");  // past the contents page
    ASSERT_NE(at, std::string::npos) << layout;
    for (const std::string& line : expected.codeLines) {
      const size_t found = flat.find(NoSpace(line), at);
      EXPECT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << layout;
      if (found != std::string::npos) at = found + NoSpace(line).size();
    }
    for (const std::string& pou : expected.pous) {
      const std::regex named("(PROGRAM|FUNCTION_BLOCK|FUNCTION) " + pou + "\\b");
      EXPECT_TRUE(std::regex_search(layout, named)) << pou << "\n" << layout;
    }
    for (const std::string& v : expected.variables) {
      EXPECT_NE(flat.find(NoSpace(v)), std::string::npos) << v << "\n" << layout;
    }
  }
}

TEST(AppsPrintPlcopen, TitleBookmarksAndContentsNameTheProjectAndEachElement) {
  TempDir dir;
  const std::string path = SourcePath("tests/data/plcopen/bottling-2.01.xml");
  const auto r = RunPrint({"--contents", "-o", dir.File("p.pdf"), path});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("bottling-2.01.xml: warning: 3 entries of extension data (addData) not "
                       "printed"),
            std::string::npos)
      << r.err;
  const std::string layout = PdfText(dir.File("p.pdf"));
  // The project's name is the title: of the pages (where the header line has room for it)
  // and of the document.
  EXPECT_TRUE(layout.starts_with("Bottling cell ")) << layout;
  EXPECT_NE(layout.find("Bottling cell   TYPE"), std::string::npos) << layout;
  const tarvel::testing::PdfNavigation nav = tarvel::testing::ReadPdfNavigation(dir.File("p.pdf"));
  ASSERT_EQ(nav.error, "");
  EXPECT_EQ(nav.title, "Bottling cell");
  // Bookmarks: each POU, its actions, transitions, methods and properties below it.
  std::vector<std::string> outline;
  for (const auto& top : nav.outline) {
    outline.push_back(top.title.substr(0, top.title.find(" (")));
    for (const auto& kid : top.kids)
      outline.push_back("  " + kid.title.substr(0, kid.title.find(" (")));
  }
  EXPECT_EQ(outline,
            (std::vector<std::string>{
                "Contents", "TYPE", "FUNCTION Scale : REAL", "FUNCTION Clamp : DINT",
                "FUNCTION_BLOCK FB_Filler EXTENDS FB_Base IMPLEMENTS I_Filler, I_Log",
                "  ACTION Reset", "  METHOD Prime : BOOL", "  PROPERTY Fills : UDINT",
                "PROGRAM Sequence", "  ACTION Fill", "  TRANSITION Ready", "PROGRAM Interlocks",
                "PROGRAM Mixer", "CONFIGURATION Cell", "VAR_GLOBAL GVL_Recipes"}));
  EXPECT_NE(nav.outline.back().title.find("(bottling-2.01.xml, lines 260-262)"), std::string::npos)
      << nav.outline.back().title;
  const auto info = RunPrint({"--title", "Other", "-o", dir.File("q.pdf"), path});
  ASSERT_EQ(info.status, 0) << info.err;
  EXPECT_TRUE(PdfText(dir.File("q.pdf")).starts_with("Other ")) << "--title still wins";
  // The contents name every element, the nested ones too.
  for (const char* entry : {"TYPE", "FUNCTION Scale : REAL", "ACTION Reset", "METHOD Prime : BOOL",
                            "PROPERTY Fills : UDINT", "TRANSITION Ready", "CONFIGURATION Cell",
                            "VAR_GLOBAL GVL_Recipes"}) {
    EXPECT_NE(layout.find(entry), std::string::npos) << entry << "\n" << layout;
  }
}

TEST(AppsPrintPlcopen, ProjectIsReadByItsContentWhateverItsNameAndFoundBelowFolders) {
  TempDir dir;
  const std::string xml = ReadFileBytes(SourcePath("tests/data/plcopen/conveyor-2.0.xml"));
  std::filesystem::create_directories(dir.File("plant/cell"));
  dir.Write("plant/line.plcproj", xml);   // any name, given by itself
  dir.Write("plant/cell/line.XML", xml);  // .xml below a folder
  dir.Write("plant/cell/settings.xml", "<?xml version=\"1.0\"?>\n<editor><zoom/></editor>\n");
  auto r = RunPrint({"-o", dir.File("a.pdf"), dir.File("plant/line.plcproj")});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(PdfText(dir.File("a.pdf")).find("PROGRAM Line"), std::string::npos);
  // Below a folder: the project prints; the other XML file is passed over with a warning.
  r = RunPrint({"-o", dir.File("b.pdf"), dir.File("plant/cell")});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(PdfText(dir.File("b.pdf")).find("FUNCTION_BLOCK FB_Belt"), std::string::npos);
  EXPECT_NE(r.err.find("settings.xml: warning: line 2: not a PLCopen project: the root element "
                       "is <editor>, not <project>; passed over"),
            std::string::npos)
      << r.err;
  // Named itself, it is an error.
  r = RunPrint({"--count", dir.File("plant/cell/settings.xml")});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("settings.xml: line 2: not a PLCopen project"), std::string::npos) << r.err;
}

TEST(AppsPrintPlcopen, LinesTheModuleWouldStopAtOrLeaveOutAreSaid) {
  TempDir dir;
  // The warnings name the POU by its caption, one without a name by its kind.
  const struct Row {
    const char* nameAttribute;
    const char* named;
  } rows[] = {{" name=\"Quirks\"", "PROGRAM Quirks"}, {"", "an unnamed PROGRAM"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.named);
    const std::string xml =
        std::string("<project xmlns=\"http://www.plcopen.org/xml/tc6_0201\"><types><pous><pou") +
        row.nameAttribute +
        " pouType=\"program\"><body><ST><![CDATA[a := 1;\n"
        "END_PROGRAM (* a stray line in the text *)\nb := 2; (* #info *)\nc := 3;]]></ST></body>"
        "</pou></pous></types></project>";
    const auto r = RunPrint({"-o", dir.File("q.pdf"), dir.Write("quirks.xml", xml)});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("quirks.xml: warning: 1 line starts with END_PROGRAM or END_FUNCTION "
                         "inside a text, printed indented by one blank so that the listing "
                         "goes on; the first in " +
                         std::string(row.named) + "\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("quirks.xml: warning: 1 line holds #info or #end_info, which the "
                         "module leaves out (the workbench's marker lines); the first in " +
                         std::string(row.named) + "\n"),
              std::string::npos)
        << r.err;
    // The END line and the line after the marker line print; the marker line does not.
    const std::string flat = NoSpace(PdfText(dir.File("q.pdf")));
    EXPECT_NE(flat.find("1a:=1;2END_PROGRAM(*astraylineinthetext*)3c:=3;"), std::string::npos)
        << flat;
  }
}

// Hostile files: each a clear error naming the file and its line, nothing printed of it, the
// older output kept; or a bounded, correct print.
TEST(AppsPrintPlcopen, HostileFilesAreClearErrorsAndKeepTheOlderOutput) {
  TempDir dir;
  const std::string good = ReadFileBytes(SourcePath("tests/data/plcopen/bottling-2.01.xml"));
  const std::string ns = "<project xmlns=\"http://www.plcopen.org/xml/tc6_0201\">";
  std::string deep = ns + "\n";
  for (int i = 0; i < 100000; ++i) deep += "<x>";
  for (int i = 0; i < 100000; ++i) deep += "</x>";
  deep += "</project>\n";
  dir.Write("secret.txt", "TOP-SECRET-CONTENT\n");
  const std::string external =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE project [\n<!ENTITY s SYSTEM \"" +
      dir.File("secret.txt") + "\">\n]>\n" + ns +
      "<types><dataTypes/><pous><pou name=\"A\" pouType=\"program\">"
      "<body><ST><xhtml:p xmlns:xhtml=\"http://www.w3.org/1999/xhtml\">"
      "&s;</xhtml:p></ST></body></pou></pous></types></project>\n";
  std::string bomb = "<?xml version=\"1.0\"?>\n<!DOCTYPE project [\n<!ENTITY a \"lol\">\n";
  for (char c = 'b'; c <= 'j'; ++c) {
    bomb += std::string("<!ENTITY ") + c + " \"";
    for (int k = 0; k < 10; ++k) bomb += std::string("&") + static_cast<char>(c - 1) + ";";
    bomb += "\">\n";
  }
  bomb += "]>\n" + ns + "&j;</project>\n";
  struct Row {
    const char* file;
    std::string content;
    const char* error;
  } rows[] = {
      {"truncated.xml", good.substr(0, good.size() * 2 / 3), "truncated.xml: line "},
      {"root.xml", "<?xml version=\"1.0\"?>\n\n<plant/>\n",
       "root.xml: line 3: not a PLCopen project: the root element is <plant>"},
      {"ns.xml", "<project xmlns=\"urn:other\"/>",
       "ns.xml: line 1: not a PLCopen project: the namespace \"urn:other\""},
      {"utf8.xml", ns + "\n<!-- caf\xE9 -->\n</project>", "utf8.xml: line 2: invalid UTF-8"},
      {"tag.xml", "<" + std::string(200, 'n') + "/>",
       "tag.xml: line 1: not a PLCopen project: the root element is <nnnnnnnnnn"},
      {"deep.xml", deep, "deep.xml: line 2: elements nested more than 256 levels deep"},
      {"bomb.xml", bomb, "bomb.xml: line 3: the document type declares an entity"},
      {"external.xml", external, "external.xml: line 3: the document type declares an entity"},
  };
  dir.Write("out.pdf", "older output");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    dir.Write(row.file, row.content);
    const auto r = RunPrint({"-o", dir.File("out.pdf"), dir.File(row.file)}, "", {}, "", 120);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find(row.error), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("TOP-SECRET"), std::string::npos);
    EXPECT_LT(r.err.size(), 600u) << "a message kept short: " << r.err.substr(0, 600);
    EXPECT_EQ(ReadFileBytes(dir.File("out.pdf")), "older output");
  }
  // A 50 MB text node in extension data: passed over, counted, the rest printed in bounded
  // time and memory.
  std::string big = good;
  big.insert(big.rfind("</addData>"), "<data name=\"urn:big\" handleUnknown=\"discard\"><blob>" +
                                          std::string(50u << 20, 'z') + "</blob></data>");
  dir.Write("big.xml", big);
  const auto r = RunPrint({"-o", dir.File("big.pdf"), dir.File("big.xml")}, "", {}, "", 120);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.err.find("big.xml: warning: 4 entries of extension data"), std::string::npos)
      << r.err;
  const std::string layout = PdfText(dir.File("big.pdf"));
  EXPECT_NE(layout.find("VAR_GLOBAL GVL_Recipes"), std::string::npos) << layout;
  EXPECT_EQ(layout.find("zzzz"), std::string::npos);
}

}  // namespace
