// Writes a PLCopen XML project (tc6_0201) of about SIZE megabytes for the PLCopen benchmark:
// data types, function blocks with interfaces, ST bodies in CDATA and escaped XHTML,
// actions, methods in extension data, vendor data, a configuration. With an ST path, also
// writes the ST that tarvel-print makes of the project, as one .st source, to compare with.
// Usage: plcopen_project_gen OUT.xml SIZE_MB [OUT.st]
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "apps/tarvel-print/inputs/plcopen_project.h"

namespace {

// Appends one function block to the document in `x`. `n` changes only the block's name, the
// station number in its comments and documentation, and the ObjectId, so blocks differ in length
// only by the digits of `n`, and the output is the same on every run.
void Pou(std::string* x, int n) {
  const std::string name = "FB_Station" + std::to_string(n);
  *x += "      <pou name=\"" + name + "\" pouType=\"functionBlock\">\n        <interface>\n";
  *x += "          <inputVars>\n";
  // The six inputs in0 to in5 are the ones the body below refers to through `l % 6`; changing one
  // count means changing the other.
  for (int v = 0; v < 6; ++v) {
    *x += "            <variable name=\"in" + std::to_string(v) +
          "\"><type><REAL/></type><initialValue><simpleValue value=\"0.0\"/></initialValue>"
          "<documentation><xhtml:p>input " +
          std::to_string(v) + " of the station</xhtml:p></documentation></variable>\n";
  }
  *x +=
      "          </inputVars>\n          <outputVars><variable name=\"done\"><type><BOOL/>"
      "</type></variable></outputVars>\n          <localVars retain=\"true\"><variable "
      "name=\"count\"><type><UDINT/></type></variable><variable name=\"buf\"><type><array>"
      "<dimension lower=\"0\" upper=\"15\"/><baseType><INT/></baseType></array></type>"
      "</variable></localVars>\n        </interface>\n";
  *x +=
      "        <actions><action name=\"Reset\"><body><ST><xhtml:p><![CDATA[count := 0;\n"
      "done := FALSE;]]></xhtml:p></ST></body></action></actions>\n";
  *x += "        <body><ST><xhtml:p><![CDATA[";
  // Each step becomes four lines of ST. Step 17, for example, tests in5 > 17.5, adds 18 to count
  // and stores into buf[1]; `l % 16` keeps the index within the declared bounds 0 to 15. The bare
  // `>` and the line breaks can stand as they are because the body is in CDATA.
  for (int l = 0; l < 30; ++l) {
    const std::string i = std::to_string(l % 6);
    *x += "IF in" + i + " > " + std::to_string(l) + ".5 THEN\n    count := count + " +
          std::to_string(l + 1) + "; (* step " + std::to_string(l) + " of station " +
          std::to_string(n) + " *)\n    buf[" + std::to_string(l % 16) + "] := REAL_TO_INT(in" + i +
          ");\nEND_IF;\n";
  }
  *x += "done := count > 1000;]]></xhtml:p></ST></body>\n";
  *x +=
      "        <addData>\n          <data name=\"http://www.3s-software.com/plcopenxml/method\" "
      "handleUnknown=\"implementation\"><Method name=\"Check\"><interface><returnType><BOOL/>"
      "</returnType></interface><body><ST><xhtml xmlns=\"http://www.w3.org/1999/xhtml\">"
      "Check := count &lt; 100 AND NOT done;</xhtml></ST></body><addData><data "
      "name=\"http://www.3s-software.com/plcopenxml/objectid\" handleUnknown=\"discard\">"
      "<ObjectId>" +
      std::to_string(n) + "</ObjectId></data></addData></Method></data>\n        </addData>\n";
  *x += "        <documentation><xhtml:p>Station " + std::to_string(n) +
        " of the line.</xhtml:p></documentation>\n      </pou>\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: %s OUT.xml SIZE_MB [OUT.st]\n", argv[0]);
    return 2;
  }
  // A fraction is accepted: 0.5 gives 524288 bytes. Text that is not a number counts as 0, which
  // leaves a project without any function block.
  const size_t target = static_cast<size_t>(atof(argv[2]) * 1024 * 1024);
  std::string x =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<project "
      "xmlns=\"http://www.plcopen.org/xml/tc6_0201\" "
      "xmlns:xhtml=\"http://www.w3.org/1999/xhtml\">\n  <fileHeader companyName=\"bench\" "
      "productName=\"bench\" productVersion=\"1\" creationDateTime=\"2026-01-01T00:00:00\"/>\n"
      "  <contentHeader name=\"Benchmark line\"><coordinateInfo><fbd><scaling x=\"1\" y=\"1\"/>"
      "</fbd><ld><scaling x=\"1\" y=\"1\"/></ld><sfc><scaling x=\"1\" y=\"1\"/></sfc>"
      "</coordinateInfo></contentHeader>\n  <types>\n    <dataTypes>\n      <dataType "
      "name=\"E_Mode\"><baseType><enum><values><value name=\"Off\"/><value name=\"On\"/>"
      "</values></enum></baseType></dataType>\n    </dataTypes>\n    <pous>\n";
  // The extra room is for the last block, which may carry the text past the target, so that the
  // string need not be reallocated while it grows.
  x.reserve(target + 8192);
  // Built before the blocks because its length counts towards the target. Its instance names
  // FB_Station0, the block made for n = 0.
  const std::string tail =
      "    </pous>\n  </types>\n  <instances><configurations><configuration name=\"Line\">"
      "<resource name=\"Cpu\"><task name=\"Main\" interval=\"T#10ms\" priority=\"1\">"
      "<pouInstance name=\"s0\" typeName=\"FB_Station0\"/></task></resource></configuration>"
      "</configurations></instances>\n</project>\n";
  // The size is tested before a block is added, so the result reaches the target and passes it by
  // less than one block.
  for (int n = 0; x.size() + tail.size() < target; ++n) Pou(&x, n);
  x += tail;
  // The temporary stream is closed at the end of this statement, so the XML is on disk before the
  // conversion starts and stays there if that fails. Binary mode keeps the line ends as they are
  // in `x`.
  std::ofstream(argv[1], std::ios::binary) << x;
  if (argc > 3) {
    tarvel::print::plcopen::Project project;
    std::string error;
    // Parses the string in memory, not the file just written.
    if (!tarvel::print::plcopen::ReadProject(x, &project, &error)) {
      fprintf(stderr, "%s\n", error.c_str());
      return 1;
    }
    // Opened only after the project has been read, so a failed read leaves an existing ST file
    // untouched.
    std::ofstream st(argv[3], std::ios::binary);
    // The texts are joined in element order with nothing put between them.
    for (const auto& e : project.elements) st << e.text;
  }
  return 0;
}
