// The test device as tarvel-print's output: no document, a JSON Lines record instead.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <type_traits>

#include "apps/tarvel-print/output/output_device.h"
#include "apps/tarvel-print/output/record.h"
#include "platform/test_device.h"

namespace tarvel::print {

namespace {

// Writes a JSON Lines record in place of a rendered document. Drawing goes to a test device that
// keeps its operations in memory, and FlushRecord turns each of them into one line through the
// Line overload for its type. Lines that come from outside the device, such as links, flush those
// operations first, so the record keeps the order in which things happened. The record goes to
// standard output, to a file owned by the output, or nowhere. Finish must run before destruction,
// since it writes the last operations and reports write errors, while the destructor only closes
// the file.
std::string Rect(const RECT& r) { return JsonRect(r.left, r.top, r.right, r.bottom); }

class TestOutput final : public OutputDevice {
 public:
  TestOutput(const Options& o, FILE* record, bool ownsRecord)
      : m_record(record), m_ownsRecord(ownsRecord) {
    m_device.SetResolution(o.EffectiveDpi());
    // Without a record nothing is kept in the device, since FlushRecord then returns before it
    // reaches ClearRecord.
    m_device.SetRecording(record != nullptr);
    auto define = [&](const char* face, const TestFontChoice& c) {
      dev::TestFont f;
      f.face = face;
      f.width = c.width;
      f.height = c.height;
      f.externalLeading = c.leading;
      m_device.DefineFont(f);
    };
    define("text", o.testText);
    define("alt", o.testAlt);
    // The same measures as "text" under another name, so that the record's font field tells header
    // text from body text.
    define("header", o.testText);
  }
  ~TestOutput() override {
    if (m_ownsRecord && m_record != nullptr) fclose(m_record);
  }

  dev::Device* device() override { return &m_device; }
  std::string TextFace(const Options&) const override { return "text"; }
  std::string AltFace(const Options&) const override { return "alt"; }
  std::string HeaderFace(const Options&) const override { return "header"; }

  // The line is written as it stands, so the caller passes one complete JSON value without a line
  // break.
  void RecordLine(const std::string& line) override {
    if (m_record == nullptr) return;
    FlushRecord();
    fputs(line.c_str(), m_record);
    fputc('\n', m_record);
  }

  void AddLink(const RECT& area, int page) override {
    RecordLine("{\"op\":\"link\",\"rect\":" + Rect(area) + ",\"page\":" + std::to_string(page) +
               "}");
  }

  void FlushRecord() override {
    if (m_record == nullptr) return;
    for (const dev::Op& op : m_device.record()) {
      // Each operation must pass through Line just once and in order, because the StartPage
      // overload advances the page count.
      const std::string line = std::visit([this](const auto& o) { return Line(o); }, op);
      fputs(line.c_str(), m_record);
      fputc('\n', m_record);
    }
    m_device.ClearRecord();  // written: a large run keeps no record in memory
  }

  bool Finish(std::string* error) override {
    FlushRecord();
    // The results of fputs are not looked at while writing: the stream's error flag keeps an
    // earlier failure, and fflush brings out one still waiting in the buffer, such as a full disk.
    if (m_record != nullptr && (fflush(m_record) != 0 || ferror(m_record))) {
      *error = std::string("cannot write the record: ") + strerror(errno);
      return false;
    }
    return true;
  }

 private:
  static std::string Font(const std::string& face) { return "\"font\":" + JsonString(face); }

  std::string Line(const dev::SelectFontOp& o) {
    return "{\"op\":\"SelectFont\"," + Font(o.font) + "}";
  }
  std::string Line(const dev::SetTextColorOp& o) {
    return "{\"op\":\"SetTextColor\",\"color\":" + std::to_string(o.color) + "}";
  }
  std::string Line(const dev::SetBkModeOp& o) {
    return "{\"op\":\"SetBkMode\",\"mode\":" + std::to_string(o.mode) + "}";
  }
  std::string Line(const dev::TextMetricsOp& o) {
    return "{\"op\":\"GetTextMetrics\"," + Font(o.font) + ",\"height\":" +
           std::to_string(o.height) + "}";
  }
  std::string Line(const dev::TextExtentOp& o) {
    return "{\"op\":\"GetTextExtentPoint32\",\"text\":" + JsonString(o.text) + "," +
           Font(o.font) + ",\"cx\":" + std::to_string(o.cx) + "}";
  }
  std::string Line(const dev::TextExtentExOp& o) {
    return "{\"op\":\"GetTextExtentExPoint\",\"text\":" + JsonString(o.text) + "," +
           Font(o.font) + ",\"maxExtent\":" + std::to_string(o.maxExtent) +
           ",\"fit\":" + std::to_string(o.fit) + ",\"cx\":" + std::to_string(o.cx) + "}";
  }
  std::string Line(const dev::DrawTextOp& o) {
    return "{\"op\":\"DrawText\",\"text\":" + JsonString(o.text) + ",\"rect\":" + Rect(o.rect) +
           ",\"format\":" + std::to_string(o.format) + "," + Font(o.font) +
           ",\"height\":" + std::to_string(o.result) + ",\"color\":" + std::to_string(o.color) +
           "}";
  }
  std::string Line(const dev::TextRunOp& o) {
    std::string s = "{\"op\":\"TextRun\",\"text\":" + JsonString(o.text) + ",\"x\":" +
                    std::to_string(o.x) + ",\"y\":" + std::to_string(o.y) + ",\"right\":" +
                    std::to_string(o.Right()) + "," + Font(o.font) + ",\"clip\":" + Rect(o.clip) +
                    ",\"color\":" + std::to_string(o.color);
    if (o.underline) s += ",\"underline\":true";
    return s + "}";
  }
  // Only a file opened here is changed; standard output keeps its permissions. fchmod works on the
  // open descriptor, so the umask does not narrow the mode.
  void SetMode(int mode) override {
    if (m_ownsRecord && m_record != nullptr) fchmod(fileno(m_record), static_cast<mode_t>(mode));
  }
  // The page number is counted here: the first StartPage gives 1, and EndPage repeats the current
  // number without advancing it.
  std::string Line(const dev::StartPageOp&) {
    return "{\"op\":\"StartPage\",\"page\":" + std::to_string(++m_page) + "}";
  }
  std::string Line(const dev::EndPageOp&) {
    return "{\"op\":\"EndPage\",\"page\":" + std::to_string(m_page) + "}";
  }

  dev::TestDevice m_device;
  FILE* m_record;
  // False for standard output and when there is no record, so neither is closed or given a mode.
  bool m_ownsRecord;
  int m_page = 0;
};

}  // namespace

// Null with `*error` set only when the record file cannot be opened. An empty path is no failure:
// the output then works without a record.
std::unique_ptr<OutputDevice> MakeTestOutput(const Options& o, std::string* error) {
  FILE* record = nullptr;
  bool owns = false;
  if (o.recordPath == "-") {
    record = stdout;
  } else if (!o.recordPath.empty()) {
    record = fopen(o.recordPath.c_str(), "wb");
    if (record == nullptr) {
      *error = o.recordPath + ": " + strerror(errno);
      return nullptr;
    }
    owns = true;
  }
  return std::make_unique<TestOutput>(o, record, owns);
}

}  // namespace tarvel::print
