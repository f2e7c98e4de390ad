// The PLCopen XML reader and its ST generator on their own: the samples of each namespace
// version, each form of the format in a table, the encodings, and a table of hostile files.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "apps/tarvel-print/inputs/plcopen_project.h"

namespace {

using namespace tarvel::print::plcopen;

// Binary mode keeps CR LF and the bytes of other encodings as they are. A file that cannot be
// opened gives an empty string, which then fails in the test that uses it.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The path starts at the source tree, so the tests do not depend on the folder they are run from.
std::string Sample(const char* name) {
  return ReadFile(std::string(TARVEL_TEST_SOURCE_DIR) + "/tests/data/plcopen/" + name);
}

// A project of `version`'s namespace holding `pous` (inside <pous>) and `rest` after <types>.
std::string ProjectOf(const std::string& pous, const std::string& rest = "",
                      const std::string& ns = "http://www.plcopen.org/xml/tc6_0201") {
  return "<?xml version=\"1.0\"?>\n<project xmlns=\"" + ns +
         "\" xmlns:xhtml=\"http://www.w3.org/1999/xhtml\">\n"
         "<contentHeader name=\"P\"/>\n<types><dataTypes/><pous>\n" +
         pous + "</pous></types>\n" + rest + "</project>\n";
}

// A failed read is recorded but does not stop the test, since a function that returns a value
// cannot use ASSERT. Callers therefore check the number of elements, or the result of Find, before
// they use one.
Project Read(const std::string& xml) {
  Project p;
  std::string error;
  EXPECT_TRUE(ReadProject(xml, &p, &error)) << error;
  return p;
}

// Compares the whole header and returns the first match, or null. The pointer leads into
// p.elements, so the project must be a named variable that outlives it, not a temporary.
const ProjectElement* Find(const Project& p, const std::string& header) {
  for (const ProjectElement& e : p.elements)
    if (e.header == header) return &e;
  return nullptr;
}

TEST(PlcopenProject, SamplesOfEachVersionGiveTheirElementsInFileOrder) {
  // The number in "3> ACTION Reset:" is the parent's index in the element list, counted from 0. In
  // the bottling sample TYPE is 0, Scale 1, Clamp 2 and FB_Filler 3; its three members take 4 to
  // 6, which makes PROGRAM Sequence 7. Adding an element to a sample shifts the numbers after it.
  struct Row {
    const char* file;
    const char* name;
    const char* version;
    std::vector<std::string> headers;  // "parent> header" for a nested one
    size_t skipped;
  } rows[] = {
      {"bottling-2.01.xml",
       "Bottling cell",
       "2.01",
       {"TYPE", "FUNCTION Scale : REAL", "FUNCTION Clamp : DINT",
        "FUNCTION_BLOCK FB_Filler EXTENDS FB_Base IMPLEMENTS I_Filler, I_Log",
        "3> ACTION Reset:", "3> METHOD Prime : BOOL", "3> PROPERTY Fills : UDINT",
        "PROGRAM Sequence", "7> ACTION Fill:", "7> TRANSITION Ready:", "PROGRAM Interlocks",
        "PROGRAM Mixer", "CONFIGURATION Cell", "VAR_GLOBAL CONSTANT (* GVL_Recipes *)"},
       3},
      {"conveyor-2.0.xml",
       "Conveyor line",
       "2.0",
       {"TYPE", "FUNCTION_BLOCK FB_Belt", "1> ACTION Stop:", "1> METHOD Jam",
        "FUNCTION Average : LREAL", "PROGRAM Line", "CONFIGURATION Plant"},
       1},
      {"dosing-1.0.xml",
       "Dosing",
       "1.0",
       {"TYPE", "FUNCTION_BLOCK Doser", "PROGRAM Main", "CONFIGURATION Station"},
       0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.file);
    const Project p = Read(Sample(row.file));
    EXPECT_EQ(p.name, row.name);
    EXPECT_EQ(p.version, row.version);
    EXPECT_EQ(p.skippedExtensions, row.skipped);
    std::vector<std::string> headers;
    // Lines count from 1, so 0 lets the first element pass the check below.
    int lastLine = 0;
    for (const ProjectElement& e : p.elements) {
      // A negative parent marks a top-level element, which gets no prefix.
      headers.push_back((e.parent < 0 ? "" : std::to_string(e.parent) + "> ") + e.header);
      // Each element's text starts with its header and ends with its END line.
      EXPECT_TRUE(e.text.starts_with(e.header + "\n")) << e.text;
      EXPECT_TRUE(e.text.ends_with("\n")) << e.text;
      EXPECT_LE(e.firstLine, e.lastLine);
      // A nested element lies within its parent's lines, so only top-level elements are compared
      // with the one before.
      if (e.parent < 0) {
        EXPECT_GT(e.firstLine, lastLine) << e.header;  // in file order, not overlapping
        lastLine = e.lastLine;
      }
    }
    // Comparing the whole list checks order, parents and number at once, so an element too many
    // fails as well as a missing one.
    EXPECT_EQ(headers, row.headers);
  }
}

TEST(PlcopenProject, PouPrintsHeaderInterfaceAndBodyAsWritten) {
  const Project p = Read(Sample("bottling-2.01.xml"));
  const ProjectElement* fb =
      Find(p, "FUNCTION_BLOCK FB_Filler EXTENDS FB_Base IMPLEMENTS I_Filler, I_Log");
  ASSERT_NE(fb, nullptr);
  // The whole text is compared, so spacing and order count too. Each variable list keeps its own
  // block, declarations are indented by four spaces, and the body follows the last END_VAR with
  // the indentation it was written with. In the initial value of limits, 2(90) repeats 90 twice,
  // so the three elements are 10, 90 and 90.
  EXPECT_EQ(fb->text,
            "FUNCTION_BLOCK FB_Filler EXTENDS FB_Base IMPLEMENTS I_Filler, I_Log\n"
            "(* Fills one bottle to its target. *)\n"
            "VAR_INPUT\n"
            "    start : BOOL;\n"
            "    target : T_Percent := 80;\n"
            "END_VAR\n"
            "VAR_OUTPUT\n"
            "    done : BOOL;\n"
            "END_VAR\n"
            "VAR_IN_OUT\n"
            "    bottle : ST_Bottle;\n"
            "END_VAR\n"
            "VAR RETAIN\n"
            "    fills : UDINT;\n"
            "END_VAR\n"
            "VAR CONSTANT\n"
            "    limits : ARRAY [0..2] OF INT := [10, 2(90)];\n"
            "END_VAR\n"
            "VAR_TEMP\n"
            "    level : REAL;\n"
            "    mode : (Slow, Fast);\n"
            "END_VAR\n"
            "VAR_EXTERNAL\n"
            "    gPressure : REAL;\n"
            "END_VAR\n"
            "level := Scale(raw := 1200, span := 100.0);\n"
            "IF start AND level < target THEN\n"
            "    bottle.volume := bottle.volume + 0.01;\n"
            "ELSIF level >= target THEN\n"
            "    done := TRUE;\n"
            "    fills := fills + 1;\n"
            "END_IF;\n"
            "END_FUNCTION_BLOCK\n");
  const ProjectElement* il = Find(p, "FUNCTION Clamp : DINT");
  ASSERT_NE(il, nullptr);
  // Only the end of the text is checked. The leading line end makes sure that the body starts on a
  // line of its own, and END_FUNCTION shows that nothing follows it. The label keep: stays on the
  // line of its instruction.
  EXPECT_NE(il->text.find("\nLD value\nGT high\nJMPCN keep\nLD high\nST Clamp\nRET\n"
                          "keep: LD value\nST Clamp\nEND_FUNCTION\n"),
            std::string::npos)
      << il->text;
}

TEST(PlcopenProject, DataTypesConfigurationsAndGlobalListsAreElementsOfTheirOwn) {
  const Project p = Read(Sample("bottling-2.01.xml"));
  // All data types of the project share one TYPE block, which comes first. An enumeration keeps
  // its explicit values and its default, a structure nests one level deeper, and array dimensions
  // are joined with a comma.
  EXPECT_EQ(p.elements.front().text,
            "TYPE\n"
            "    (* Where a valve stands *)\n"
            "    E_Valve : (Closed, Opening := 1, Open) := Closed;\n"
            "    ST_Bottle : STRUCT\n"
            "        volume : REAL := 0.33;\n"
            "        label : STRING(24);\n"
            "        sizes : ARRAY [1..3] OF UINT;\n"
            "    END_STRUCT;\n"
            "    T_Percent : INT (0..100);\n"
            "    T_Grid : ARRAY [0..7, 1..4] OF ST_Bottle;\n"
            "    P_Bottle : POINTER TO ST_Bottle;\n"
            "END_TYPE\n");
  const ProjectElement* cell = Find(p, "CONFIGURATION Cell");
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->text,
            // In ST's order, not the file's: globals before resources, a resource's
            // globals, tasks and then program instances.
            "CONFIGURATION Cell\n"
            "    VAR_GLOBAL RETAIN\n"
            "        gPressure AT %ID100 : REAL := 1.013;\n"
            "        gBatch : ST_Bottle := (volume := 0.5, label := 'juice');\n"
            "    END_VAR\n"
            "    RESOURCE Cpu\n"
            "        VAR_GLOBAL\n"
            "            gRunning : BOOL;\n"
            "        END_VAR\n"
            "        TASK Fast(INTERVAL := T#10ms, PRIORITY := 1);\n"
            "        TASK Slow(INTERVAL := T#100ms, PRIORITY := 5);\n"
            "        PROGRAM Seq WITH Fast : Sequence;\n"
            "        PROGRAM Locks WITH Slow : Interlocks;\n"
            "        PROGRAM Mix : Mixer;\n"
            "    END_RESOURCE\n"
            "END_CONFIGURATION\n");
  // ST has no place for the name of a global list, so the header carries it in a comment; the
  // element's name field holds it bare.
  EXPECT_EQ(p.elements.back().text,
            "VAR_GLOBAL CONSTANT (* GVL_Recipes *)\n"
            "    MAX_BOTTLES : UINT := 24;\n"
            "END_VAR\n");
  EXPECT_EQ(p.elements.back().name, "GVL_Recipes");
}

TEST(PlcopenProject, SfcPrintsInItsTextualForm) {
  const Project p = Read(Sample("bottling-2.01.xml"));
  // The program's text only refers to Fill and Ready. Their bodies are nested elements of their
  // own, which is why END_PROGRAM comes straight after the last step.
  const ProjectElement* seq = Find(p, "PROGRAM Sequence");
  ASSERT_NE(seq, nullptr);
  // A named action prints as a call with its qualifier, Fill(N), while an inline one prints as an
  // ACTION block with qualifier and time. Priorities appear where two transitions leave the same
  // step, here Filling, and a negated condition is wrapped as NOT (go).
  EXPECT_NE(seq->text.find("INITIAL_STEP Idle:\n"
                           "END_STEP\n"
                           "TRANSITION FROM Idle TO Filling := Ready; END_TRANSITION\n"
                           "STEP Filling:\n"
                           "    Fill(N);\n"
                           "    ACTION (L, T#5s):\n"
                           "        filled := count > 10;\n"
                           "    END_ACTION\n"
                           "END_STEP\n"
                           "TRANSITION (PRIORITY := 1) FROM Filling TO Idle := filled; "
                           "END_TRANSITION\n"
                           "TRANSITION (PRIORITY := 2) FROM Filling TO Stopped := NOT (go); "
                           "END_TRANSITION\n"
                           "STEP Stopped:\n"
                           "END_STEP\n"
                           "END_PROGRAM\n"),
            std::string::npos)
      << seq->text;
  // Simultaneous branches, and a condition over two lines.
  const Project q = Read(Sample("conveyor-2.0.xml"));
  // Steps that start or end together are put in parentheses on their side of the transition.
  const ProjectElement* line = Find(q, "PROGRAM Line");
  ASSERT_NE(line, nullptr);
  EXPECT_NE(line->text.find("TRANSITION FROM Start TO (BeltA, BeltB) := run; END_TRANSITION\n"),
            std::string::npos)
      << line->text;
  // A condition of one line stays on the TRANSITION line. One of several lines starts below it as
  // written, and END_TRANSITION then takes a line of its own.
  EXPECT_NE(line->text.find("TRANSITION FROM (BeltA, BeltB) TO Start :=\nclear\nAND NOT run;\n"
                            "END_TRANSITION\n"),
            std::string::npos)
      << line->text;
}

TEST(PlcopenProject, DiagramsPrintANoteLineAndTheirComments) {
  const Project p = Read(Sample("bottling-2.01.xml"));
  const ProjectElement* ld = Find(p, "PROGRAM Interlocks");
  const ProjectElement* fbd = Find(p, "PROGRAM Mixer");
  // Both are checked before either is used, because the messages below read their text.
  ASSERT_TRUE(ld != nullptr && fbd != nullptr);
  // The note counts what the diagram holds and uses the plural for 0 and 2 but the singular for 1,
  // as the FBD note below shows. Contacts and coils are named for LD only. Comments found in the
  // diagram follow the note.
  EXPECT_NE(ld->text.find("\n(* LD body: 2 networks, 0 blocks, 2 contacts, 2 coils; the diagram "
                          "is not printed *)\n(* The guard latches the motor. *)\nEND_PROGRAM\n"),
            std::string::npos)
      << ld->text;
  EXPECT_NE(fbd->text.find("\n(* FBD body: 1 network, 1 block; the diagram is not printed *)\n"),
            std::string::npos)
      << fbd->text;
}

// Each form, in a small project of its own: the lines it gives.
TEST(PlcopenProject, EachFormGivesTheLinesExpected) {
  // The rows fix these rules. CR LF becomes LF. Blank lines around a body go, but those inside it
  // and the first line's indentation stay. A body that already holds the whole POU is not wrapped
  // in a second header. Both "true" and "1" switch an attribute on. Documentation of one paragraph
  // is a one-line comment, while two paragraphs get the comment marks on lines of their own.
  // Several bodies are joined in order.
  struct Row {
    const char* what;
    std::string pou;       // inside <pous>
    std::string expected;  // the text of the first element
  } rows[] = {
      {"escaped XHTML, line ends CR LF in the file",
       "<pou name=\"A\" pouType=\"program\"><body><ST><xhtml "
       "xmlns=\"http://www.w3.org/1999/xhtml\">a := b &amp; c;\r\n\r\n  IF a &lt;&gt; 0 THEN "
       "(* &quot;x&quot; *)\r\n  END_IF;</xhtml></ST></body></pou>",
       "PROGRAM A\na := b & c;\n\n  IF a <> 0 THEN (* \"x\" *)\n  END_IF;\nEND_PROGRAM\n"},
      {"CDATA straight in the ST element, blank lines around it dropped",
       "<pou name=\"A\" pouType=\"program\"><body><ST><![CDATA[\n\n  x := 1;\n\t\n]]></ST></body>"
       "</pou>",
       "PROGRAM A\n  x := 1;\nEND_PROGRAM\n"},
      {"several paragraphs and a line break",
       "<pou name=\"A\" pouType=\"program\"><body><ST><xhtml:p>a := 1;</xhtml:p><xhtml:p>b := "
       "2;<xhtml:br/>c := 3;</xhtml:p></ST></body></pou>",
       "PROGRAM A\na := 1;\nb := 2;\nc := 3;\nEND_PROGRAM\n"},
      {"the whole POU in its body: the body's own header line",
       "<pou name=\"F\" pouType=\"functionBlock\"><body><ST><![CDATA[FUNCTION_BLOCK F EXTENDS B\n"
       "VAR\n  x : INT;\nEND_VAR\nx := x + 1;\nEND_FUNCTION_BLOCK\n]]></ST></body></pou>",
       "FUNCTION_BLOCK F EXTENDS B\nVAR\n  x : INT;\nEND_VAR\nx := x + 1;\nEND_FUNCTION_BLOCK\n"},
      {"variable attributes, addresses and multi-line documentation",
       "<pou name=\"A\" pouType=\"program\"><interface><localVars constant=\"true\" "
       "retain=\"1\"><documentation><xhtml:p>the list</xhtml:p></documentation><variable "
       "name=\"q\" address=\"%QX1.2\"><type><BOOL/></type><documentation><xhtml:p>one</xhtml:p>"
       "<xhtml:p>two</xhtml:p></documentation></variable></localVars><localVars "
       "nonretain=\"true\" persistent=\"true\"><variable name=\"w\"><type><wstring/></type>"
       "</variable></localVars></interface><body><ST><xhtml:p/></ST></body></pou>",
       "PROGRAM A\nVAR CONSTANT RETAIN\n    (* the list *)\n    q AT %QX1.2 : BOOL;\n    (*\n"
       "    one\n    two\n    *)\nEND_VAR\nVAR NON_RETAIN PERSISTENT\n    w : WSTRING;\n"
       "END_VAR\nEND_PROGRAM\n"},
      {"inline struct, nested array and reference types",
       "<pou name=\"A\" pouType=\"program\"><interface><localVars><variable name=\"s\"><type>"
       "<struct><variable name=\"m\"><type><array><dimension lower=\"-1\" upper=\"1\"/>"
       "<baseType><array><dimension lower=\"0\" upper=\"3\"/><baseType><BYTE/></baseType></array>"
       "</baseType></array></type></variable></struct></type></variable><variable name=\"r\">"
       "<type><reference><baseType><LTIME/></baseType></reference></type></variable>"
       "</localVars></interface><body><ST><xhtml:p>;</xhtml:p></ST></body></pou>",
       "PROGRAM A\nVAR\n    s : STRUCT\n        m : ARRAY [-1..1] OF ARRAY [0..3] OF BYTE;\n"
       "    END_STRUCT;\n    r : REFERENCE TO LTIME;\nEND_VAR\n;\nEND_PROGRAM\n"},
      {"a function of no return type, with IL in two bodies",
       "<pou name=\"F\" pouType=\"function\"><body><IL><xhtml:p>LD 1</xhtml:p></IL></body>"
       "<body><IL><xhtml:p>ST F</xhtml:p></IL></body></pou>",
       "FUNCTION F\nLD 1\nST F\nEND_FUNCTION\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The project around the row's POU has an empty dataTypes and no configuration, so the POU is
    // element 0.
    const Project p = Read(ProjectOf(row.pou));
    ASSERT_FALSE(p.elements.empty());
    EXPECT_EQ(p.elements[0].text, row.expected);
  }
}

TEST(PlcopenProject, ExtensionDataThatIsNotPrintedIsCounted) {
  // The entries left out are the method's object id, the graphics and the project's own entry,
  // which makes 3. Counting "inner" inside the graphics as well would give 4.
  const std::string pou =
      "<pou name=\"A\" pouType=\"functionBlock\"><body><ST><xhtml:p>;</xhtml:p></ST></body>"
      "<addData>"
      "<data name=\"urn:x/method\" handleUnknown=\"implementation\"><method name=\"M\"><body><ST>"
      "<xhtml:p>;</xhtml:p></ST></body><addData><data name=\"urn:x/objectid\" "
      "handleUnknown=\"discard\"><id>1</id></data></addData></method></data>"
      "<data name=\"urn:x/graphics\" handleUnknown=\"discard\"><g><addData><data name=\"inner\" "
      "handleUnknown=\"discard\"/></addData></g></data>"
      "</addData></pou>";
  const Project p = Read(ProjectOf(pou,
                                   "<addData><data name=\"urn:y\" handleUnknown=\"discard\"/>"
                                   "</addData>"));
  // The method prints (a lower-case element name too); its object id, the graphics (counted
  // once, with what is inside them) and the project's entry do not.
  ASSERT_EQ(p.elements.size(), 2u);
  // A method without a return type has a header that ends with its name.
  EXPECT_EQ(p.elements[1].header, "METHOD M");
  EXPECT_EQ(p.skippedExtensions, 3u);
}

TEST(PlcopenProject, ContentIsTellsXmlFromSt) {
  // The first character after any byte-order marks and blanks decides: it must be '<'. That holds
  // for UTF-8, even with two marks, and for UTF-16 in either byte order, with or without a mark. A
  // '<' further on, as in an ST comment, does not count. Rows with zero bytes give their length,
  // since the literal would otherwise end at the first one.
  struct Row {
    std::string bytes;
    bool xml;
  } rows[] = {
      {"<?xml version=\"1.0\"?><project/>", true},
      {"\xEF\xBB\xBF<project/>", true},
      {"\xEF\xBB\xBF\xEF\xBB\xBF  \r\n\t<project/>", true},
      {std::string("\xFF\xFE<\0", 4), true},
      {std::string("\xFE\xFF\0<", 4), true},
      {std::string("<\0?\0", 4), true},
      {std::string("\xFF\xFE \0\n\0<\0", 8), true},
      // A protected source may start with the bytes of a UTF-16 mark: no '<' follows them.
      {"\xFF\xFE\x91\x8A\x12", false},
      {"\xFE\xFF\x33\x07", false},
      {std::string("\xFF\xFE \0x\0", 6), false},
      {"\xFF\xFE", false},
      {"PROGRAM Main\nEND_PROGRAM\n", false},
      {"(* <xml> in a comment *)\n", false},
      {"", false},
      {"   ", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.bytes);
    EXPECT_EQ(LooksLikeXml(row.bytes), row.xml);
  }
}

TEST(PlcopenProject, Utf16AndLatin1ReadAsTheirUtf8Twin) {
  // The text mixes characters of one, two and three UTF-8 bytes, so each length the decoder below
  // meets is used.
  const std::string utf8 = ProjectOf(
      "<pou name=\"Grüße\" pouType=\"program\"><body><ST><xhtml:p>x := 'é€';</xhtml:p></ST>"
      "</body></pou>");
  const Project expected = Read(utf8);
  ASSERT_EQ(expected.elements.size(), 1u);
  EXPECT_EQ(expected.elements[0].text, "PROGRAM Grüße\nx := 'é€';\nEND_PROGRAM\n");
  // UTF-16 in both byte orders, with its mark.
  for (bool little : {true, false}) {
    std::u32string wide;
    // Decodes UTF-8 by hand, so that the test does not lean on the reader it checks. The first
    // byte gives the length and its low bits, each further byte adds six. For ü, C3 BC: length 2,
    // C3 & 1F = 3, then 3 << 6 | 3C = FC. For €, E2 82 AC: 2, then 82, then 20AC.
    for (size_t i = 0; i < utf8.size();) {
      const auto c = static_cast<unsigned char>(utf8[i]);
      const int len = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
      char32_t v = len == 1 ? c : c & (0x3F >> (len - 1));
      for (int k = 1; k < len; ++k) v = v << 6 | (utf8[i + k] & 0x3F);
      wide += v;
      i += len;
    }
    // The declaration names no encoding, so the mark at the front is what tells the two byte
    // orders apart.
    std::string utf16 = little ? "\xFF\xFE" : "\xFE\xFF";
    for (char32_t c : wide) {
      // One 16-bit unit is enough for each character, as the highest one here is U+20AC; a
      // character above U+FFFF would need a surrogate pair. In little-endian order the euro sign
      // becomes AC 20.
      const char lo = static_cast<char>(c & 0xFF), hi = static_cast<char>(c >> 8);
      // The braces make a string of these two bytes; parentheses would be read as a count and a
      // fill character.
      utf16 += little ? std::string{lo, hi} : std::string{hi, lo};
    }
    const Project p = Read(utf16);
    ASSERT_EQ(p.elements.size(), 1u);
    EXPECT_EQ(p.elements[0].text, expected.elements[0].text);
  }
  // windows-1252 as its declaration says (the euro sign is 0x80 there).
  std::string latin = ProjectOf(
      "<pou name=\"Gr\xFC\xDF"
      "e\" pouType=\"program\"><body><ST><xhtml:p>x := '\xE9\x80';</xhtml:p></ST></body></pou>");
  // The declaration that ProjectOf writes is 21 characters long. The line end after it stays, so
  // the rest keeps its line numbers.
  latin.replace(0, 21, "<?xml version=\"1.0\" encoding=\"windows-1252\"?>");
  const Project p = Read(latin);
  ASSERT_EQ(p.elements.size(), 1u);
  // The text given out is UTF-8 whatever the file's encoding, so it must equal that of the UTF-8
  // project.
  EXPECT_EQ(p.elements[0].text, expected.elements[0].text);
}

// Hostile files: each a clear error naming its line, or a bounded and correct reading.
TEST(PlcopenProject, HostileFilesAreErrorsOrBoundedReadings) {
  const std::string good = Sample("bottling-2.01.xml");
  const std::string tag200(200, 'q');
  std::string deep = "<project xmlns=\"http://www.plcopen.org/xml/tc6_0201\">\n";
  for (int i = 0; i < 100000; ++i) deep += "<a>";
  for (int i = 0; i < 100000; ++i) deep += "</a>";
  deep += "</project>\n";
  std::string bomb =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE project [\n <!ENTITY a \"aaaaaaaaaa\">\n"
      " <!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">\n"
      " <!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">\n]>\n"
      "<project xmlns=\"http://www.plcopen.org/xml/tc6_0201\">&c;</project>\n";
  // An XML declaration may stand only at the very start, so substr(22) drops the one from
  // ProjectOf, 21 characters and a line end. The document type then follows the declaration
  // written here.
  std::string external =
      "<?xml version=\"1.0\"?>\n<!DOCTYPE project [\n"
      "<!ENTITY secret SYSTEM \"file:///etc/passwd\">\n]>\n" +
      ProjectOf(
          "<pou name=\"A\" pouType=\"program\"><body><ST><xhtml:p>&secret;</xhtml:p></ST>"
          "</body></pou>")
          .substr(22);
  std::string dense = "<project xmlns=\"http://www.plcopen.org/xml/tc6_0201\">\n";
  while (dense.size() < (8u << 20) - 16) dense += "<a/>";
  dense += "</project>";
  struct Row {
    const char* what;
    std::string xml;
    // Only a part of the message is needed, so a row may leave out the line number or the end of
    // the text.
    const char* error;  // what the error says; null: read
  } rows[] = {
      {"truncated", good.substr(0, good.size() / 2),
       "line 156: not well-formed XML: the file ends in the middle of markup (cut short?)"},
      {"truncated inside a tag", good.substr(0, good.find("<pou ") + 12),
       "line 47: not well-formed XML: the file ends in the middle of markup"},
      {"truncated after a tag", good.substr(0, good.find("<pous>") + 6),
       "not well-formed XML: the file ends before its elements are closed"},
      {"wrong root", "<?xml version=\"1.0\"?>\n<plant/>\n",
       "line 2: not a PLCopen project: the root element is <plant>, not <project>"},
      {"unknown namespace", "<project xmlns=\"http://www.plcopen.org/xml/tc6_0300\"/>",
       "line 1: not a PLCopen project: the namespace \"http://www.plcopen.org/xml/tc6_0300\" is "
       "none of tc6_0201, tc6_0200 and tc6.xsd"},
      {"no namespace", "<project/>", "<project> has no namespace"},
      {"prefixed root", "<p:project xmlns:p=\"http://www.plcopen.org/xml/tc6_0200\"/>", nullptr},
      {"mismatched end tag", ProjectOf("<pou name=\"A\"></poux>"),
       "line 5: not well-formed XML: an end tag that does not match its start tag"},
      {"invalid UTF-8", ProjectOf("<pou name=\"A\xC3(\" pouType=\"program\"/>"),
       "line 5: invalid UTF-8 (byte 0xC3)"},
      {"an overlong form", ProjectOf("<!-- \xC0\xBC -->"), "line 5: invalid UTF-8 (byte 0xC0)"},
      {"a NUL byte", ProjectOf(std::string("<pou name=\"A\0\"/>", 16)),
       "line 5: the character U+0000 is not allowed in XML"},
      {"a character reference to NUL", ProjectOf("<pou name=\"A&#0;\"/>"),
       "line 5: a character reference to no character XML allows"},
      {"200-character root", "<" + tag200 + "/>", "the root element is <qqqqqqqqqq"},
      {"200-character element inside", ProjectOf("<" + tag200 + ">x</" + tag200 + ">"), nullptr},
      {"100,000 levels of nesting", deep, "line 2: elements nested more than 256 levels deep"},
      {"entity expansion bomb", bomb, "line 3: the document type declares an entity"},
      {"external entity naming a local file", external,
       "line 3: the document type declares an entity"},
      {"undeclared entity", ProjectOf("<pou name=\"&nbsp;\"/>"),
       "line 5: the entity reference &nbsp; is not one of XML's own"},
      {"document type without entities", "<!DOCTYPE project SYSTEM \"tc6.dtd\">\n" + good, nullptr},
      {"an encoding that is not read", "<?xml version=\"1.0\" encoding=\"EBCDIC-US\"?><project/>",
       "line 1: the encoding \"ebcdic-us\" is not read"},
      {"a lone surrogate in UTF-16", std::string("\xFF\xFE<\0\x00\xD8", 6),
       "line 1: invalid UTF-16"},
      {"nothing but tiny elements, 8 MB of them", dense,
       "line 2: too many elements for a file of its size: its tree would take more than 95 MiB"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The project and the error are new for each row, so nothing left by one row can make the next
    // pass.
    Project p;
    std::string error;
    const bool ok = ReadProject(row.xml, &p, &error);
    if (row.error == nullptr) {
      EXPECT_TRUE(ok) << error;
    } else {
      EXPECT_FALSE(ok);
      EXPECT_NE(error.find(row.error), std::string::npos) << error;
      // A refused file must leave no elements behind, even when the error comes after some of its
      // POUs, as in the file cut in half.
      EXPECT_TRUE(p.elements.empty());
    }
  }
}

TEST(PlcopenProject, ReadingInPlaceGivesWhatReadingACopyGives) {
  const std::string good = Sample("bottling-2.01.xml");
  const std::string inputs[] = {
      good,
      Sample("conveyor-2.0.xml"),
      Sample("dosing-1.0.xml"),
      good.substr(0, good.size() / 2),          // cut short: the same line
      good.substr(0, good.find("<pous>") + 6),  // ... at its end
      ProjectOf("<pou name=\"A\"></poux>"),     // a mismatch
  };
  // The inputs include files that fail, because both ways of reading must also agree on the error
  // and its line.
  for (const std::string& input : inputs) {
    Project copied, inPlace;
    std::string copiedError, inPlaceError;
    const bool ok = ReadProject(std::string_view(input), &copied, &copiedError);
    // The overload that takes a pointer may change the bytes it reads, so it gets a string of its
    // own and the input stays whole.
    std::string bytes = input;
    EXPECT_EQ(ReadProject(&bytes, &inPlace, &inPlaceError), ok);
    EXPECT_EQ(inPlaceError, copiedError);
    // Must hold before the loop, which uses one index for both lists. After a failed read both are
    // empty and the loop does nothing.
    ASSERT_EQ(inPlace.elements.size(), copied.elements.size());
    EXPECT_EQ(inPlace.lines, copied.lines);
    for (size_t i = 0; i < copied.elements.size(); ++i) {
      EXPECT_EQ(inPlace.elements[i].text, copied.elements[i].text);
      EXPECT_EQ(inPlace.elements[i].firstLine, copied.elements[i].firstLine);
      EXPECT_EQ(inPlace.elements[i].lastLine, copied.elements[i].lastLine);
    }
  }
  // The lines of an element are those of its start and end tags.
  const Project p = Read(good);
  // Element 1 is the function Scale, as the TYPE block is element 0. These numbers belong to the
  // sample file and change with it.
  EXPECT_EQ(p.elements[1].firstLine, 47);  // <pou name="Scale"
  EXPECT_EQ(p.elements[1].lastLine, 62);   // its </pou>
  EXPECT_EQ(p.lines, 268u);                // as wc -l counts them
}

TEST(PlcopenProject, FiftyMegabyteTextNodeReadsWhole) {
  // One text of 50 MB: in a body it prints, every byte of it, once.
  std::string text;
  // Reserves the room up front, so that the string is not copied again and again while about 1.25
  // million lines of 42 bytes are added.
  text.reserve(50u << 20);
  while (text.size() < (50u << 20)) text += "counter := counter + 1; (* a long body *)\n";
  // The text holds no '<' or '&', so it can go into the XML without escaping.
  const std::string xml = ProjectOf("<pou name=\"Big\" pouType=\"program\"><body><ST><xhtml:p>" +
                                    text + "</xhtml:p></ST></body></pou>");
  const Project p = Read(xml);
  ASSERT_EQ(p.elements.size(), 1u);
  // The text already ends with a line end, so END_PROGRAM must follow with no blank line between
  // them.
  EXPECT_EQ(p.elements[0].text, "PROGRAM Big\n" + text + "END_PROGRAM\n");
}

}  // namespace
