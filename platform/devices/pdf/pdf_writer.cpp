// The PDF writer: objects, pages, fonts, navigation, cross-reference table and trailer.
#include "pdf/pdf_writer.h"

#include <hb-subset.h>
#include <hb.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "pdf/pdf_deflate.h"
#include "platform/mbcs.h"

namespace tarvel::dev::pdf {

namespace {

constexpr int kDeflateLevel = 6;
constexpr size_t kBufferSize = 1 << 16;
// Pages' streams queued for compression before the oldest is waited for and written. A
// stream goes into the file at a fixed point of the drawing, never when a worker happens to
// finish it, so the file is the same bytes whatever the threads' number and timing.
constexpr int kStreamsInFlight = 32;

constexpr char kHex[] = "0123456789ABCDEF";

// `face` seen without its character map, for the subsetter. Glyphs reach the subset by id
// (the PDF maps its codes to them), so the map is not needed in the file; given one, the
// subsetter walks all of it to keep the characters of the chosen glyphs, which made the
// subsetting most of a short listing's font work (0.6-0.8 ms per face of thousands of
// characters, against 0.05 ms without).
hb_face_t* WithoutCharacterMap(hb_face_t* face) {
  // Takes over the caller's reference to `face`. The view holds a reference of its own, given back
  // by its destroy callback, so the original lives as long as the view. Other tables are passed
  // through from it; a null answer makes the character map count as absent.
  hb_face_t* view = hb_face_create_for_tables(
      [](hb_face_t*, hb_tag_t tag, void* data) -> hb_blob_t* {
        if (tag == HB_TAG('c', 'm', 'a', 'p')) return nullptr;
        return hb_face_reference_table(static_cast<hb_face_t*>(data), tag);
      },
      hb_face_reference(face), [](void* data) { hb_face_destroy(static_cast<hb_face_t*>(data)); });
  hb_face_set_index(view, hb_face_get_index(face));
  hb_face_destroy(face);
  return view;
}

void AppendHex4(std::string* out, unsigned v) {
  const char digits[4] = {kHex[(v >> 12) & 15], kHex[(v >> 8) & 15], kHex[(v >> 4) & 15],
                          kHex[v & 15]};
  out->append(digits, 4);
}

// Digits are made from the last to the first, at the end of the buffer. Negating as unsigned also
// works for the smallest long long, whose positive value does not fit the signed type.
void AppendInt(std::string* out, long long v) {
  char digits[24];
  char* end = digits + sizeof digits;
  char* p = end;
  const bool negative = v < 0;
  unsigned long long u = negative ? 0ULL - static_cast<unsigned long long>(v) : v;
  do {
    *--p = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
  if (negative) *--p = '-';
  out->append(p, static_cast<size_t>(end - p));
}

void AppendRef(std::string* out, int object) {
  AppendInt(out, object);
  out->append(" 0 R");
}

// UTF-16BE code units of the characters of `utf8`, in hexadecimal (bad bytes as U+FFFD).
void AppendUtf16Hex(std::string* out, std::string_view utf8) {
  const auto* b = reinterpret_cast<const unsigned char*>(utf8.data());
  // The lead byte gives the length. A stray continuation byte or a sequence cut off by the end
  // yields U+FFFD and moves on by one byte, so the loop always ends and never reads past the text.
  for (size_t i = 0; i < utf8.size();) {
    int len = 1;
    if (b[i] >= 0xF0)
      len = 4;
    else if (b[i] >= 0xE0)
      len = 3;
    else if (b[i] >= 0xC0)
      len = 2;
    char32_t c = 0xFFFD;
    if (b[i] < 0x80) {
      c = b[i];
    } else if (i + static_cast<size_t>(len) <= utf8.size() && len > 1) {
      c = DecodeUtf8(b + i, len);
      if (c == 0 || c > 0x10FFFF) c = 0xFFFD;
    } else {
      len = 1;
    }
    // Characters above U+FFFF become a surrogate pair: for U+1F600, v is 0xF600, giving D83D and
    // DE00.
    if (c >= 0x10000) {
      const char32_t v = c - 0x10000;
      AppendHex4(out, 0xD800 + (v >> 10));
      AppendHex4(out, 0xDC00 + (v & 0x3FF));
    } else {
      AppendHex4(out, c);
    }
    i += static_cast<size_t>(len);
  }
}

// The creation date in the information dictionary's form, D:YYYYMMDDHHmmSS and a zone.
std::string PdfDate(const std::string& iso) {
  std::string digits;
  std::string zone;
  std::string source = iso;
  // Without a given date the time is SOURCE_DATE_EPOCH, so that builds can be repeated, or else
  // the clock, written in UTC. A value of that variable with trailing characters or below zero is
  // passed over.
  if (source.empty()) {
    const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
    time_t t = time(nullptr);
    if (epoch != nullptr && *epoch != '\0') {
      char* end = nullptr;
      const long long seconds = std::strtoll(epoch, &end, 10);
      if (*end == '\0' && seconds >= 0) t = static_cast<time_t>(seconds);
    }
    tm utc{};
    if (gmtime_r(&t, &utc) == nullptr) return {};
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d%H%M%SZ", &utc);
    return std::string("D:") + text;
  }
  size_t i = 0;
  // Collects at most 14 digits and skips separators. A minus sign before the eighth digit
  // separates parts of the date; after it, the sign starts the zone.
  for (; i < source.size() && digits.size() < 14; ++i) {
    const char c = source[i];
    if (c >= '0' && c <= '9')
      digits += c;
    else if (c == 'Z' || c == '+' || (c == '-' && digits.size() >= 8))
      break;
  }
  if (i < source.size()) {
    if (source[i] == 'Z') {
      zone = "Z";
    } else if (source[i] == '+' || source[i] == '-') {
      std::string z;
      // The zone needs four digits: +05:30 becomes +05'30, while a bare +05 is left out.
      for (size_t k = i + 1; k < source.size(); ++k)
        if (source[k] >= '0' && source[k] <= '9') z += source[k];
      if (z.size() >= 4) zone = std::string(1, source[i]) + z.substr(0, 2) + "'" + z.substr(2, 2);
    }
  }
  // Without a full year there is no date, and Close leaves the entry out.
  if (digits.size() < 4) return {};
  return "D:" + digits + zone;
}

// A quick 64-bit hash, for the file identifier.
uint64_t Mix(uint64_t h, const unsigned char* data, size_t n) {
  // Not cryptographic. Eight bytes are taken at a time in the machine's byte order, copied so that
  // `data` need not be aligned; the rest follow one by one.
  constexpr uint64_t kMul = 0x9E3779B97F4A7C15ULL;
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t v;
    std::memcpy(&v, data + i, 8);
    h = (h ^ v) * kMul;
    h ^= h >> 29;
  }
  for (; i < n; ++i) h = (h ^ data[i]) * kMul;
  return h ^ (h >> 32);
}

}  // namespace

// PDF numbers have no exponent form, so the value is scaled to an integer and written by hand
// without trailing zeros. 1.05 with 3 decimals: n = 1050, whole part 1, fraction 50. One zero is
// stripped, leaving 5 with a count of 2, and the digits "05" give 1.05.
void AppendNumber(std::string* out, double v, int decimals) {
  static constexpr long long kScale[] = {1, 10, 100, 1000, 10000, 100000, 1000000};
  decimals = std::clamp(decimals, 0, 6);
  if (!(v > -1e15 && v < 1e15)) v = v < 0 ? -1e15 : 1e15;  // NaN too
  const long long scale = kScale[decimals];
  long long n = std::llround(v * static_cast<double>(scale));
  // The sign is judged after rounding, so -0.0001 with 3 decimals is written as 0 and not as -0.
  if (n < 0) {
    out->push_back('-');
    n = -n;
  }
  AppendInt(out, n / scale);
  long long fraction = n % scale;
  if (fraction == 0) return;
  char digits[8];
  int count = decimals;
  while (fraction % 10 == 0) {
    fraction /= 10;
    --count;
  }
  for (int k = count - 1; k >= 0; --k) {
    digits[k] = static_cast<char>('0' + fraction % 10);
    fraction /= 10;
  }
  out->push_back('.');
  out->append(digits, static_cast<size_t>(count));
}

// FEFF is the byte order mark by which a reader knows the string as UTF-16BE.
void AppendTextString(std::string* out, std::string_view utf8) {
  out->append("<FEFF");
  AppendUtf16Hex(out, utf8);
  out->push_back('>');
}

// Brackets and backslashes are escaped so that they cannot end or alter the string; a raw CR would
// be read as a line feed.
void AppendLiteral(std::string* out, std::string_view bytes) {
  out->push_back('(');
  for (const char c : bytes) {
    if (c == '(' || c == ')' || c == '\\') out->push_back('\\');
    if (c == '\r') {
      out->append("\\r");
      continue;
    }
    out->push_back(c);
  }
  out->push_back(')');
}

// The code is the index shared by `glyphs`, `texts` and `widths`, so the three must grow together.
// Codes are two bytes: once 65536 entries exist, 0 is returned and nothing is added.
unsigned FontUse::Add(unsigned glyph, std::string text, double width) {
  if (glyphs.size() > 0xFFFF) return 0;
  glyphs.push_back(glyph);
  texts.push_back(std::move(text));
  widths.push_back(width);
  return static_cast<unsigned>(glyphs.size() - 1);
}

// ---------------------------------------------------------------------------------------

Writer::Writer(int fd, bool ownsFd, double widthPt, double heightPt, int threads, DocumentInfo info)
    : m_fd(fd), m_ownsFd(ownsFd), m_width(widthPt), m_height(heightPt), m_info(std::move(info)) {
  m_date = PdfDate(m_info.creationDate);
  m_buffer.reserve(kBufferSize);
  m_object.reserve(4096);
  m_pool = std::make_unique<DeflatePool>(std::max(0, threads), kDeflateLevel);
  // A writer without an output still works as usual: objects are numbered and pages accepted, but
  // Put drops the bytes and the status tells of the failure.
  if (m_fd < 0) Fail(Status::kWriteError, errno);
  // The page tree and the shared resources are written by Close but are referred to by each page,
  // so their numbers are taken now.
  m_pagesObject = NewObject();
  m_resourcesObject = NewObject();
  // The header, with a comment of bytes above 127 that marks the file as binary.
  Put("%PDF-1.7\n%\xE2\xE3\xCF\xD3\n");
}

// A writer destroyed without Close still completes its file; the status is then lost.
Writer::~Writer() {
  if (!m_closed) Close();
}

// Keeps the first failure, and the first system error that is not 0; later ones are mostly its
// consequences.
void Writer::Fail(Status s, int err) {
  if (m_status == Status::kOk) m_status = s;
  if (m_osError == 0 && err != 0) m_osError = err;
}

// The offset counts bytes even after a failure, so it is always the position the file would have.
// Data that does not fit the buffer first flushes it; a piece of 65536 bytes or more is then
// written out at once.
void Writer::Put(std::string_view bytes) {
  m_offset += bytes.size();
  if (m_status != Status::kOk) return;
  if (m_buffer.size() + bytes.size() > kBufferSize) {
    Flush();
    if (bytes.size() >= kBufferSize) {
      m_buffer.assign(bytes.data(), bytes.size());
      Flush();
      return;
    }
  }
  m_buffer.append(bytes.data(), bytes.size());
}

// write may take part of the data or be interrupted, so it is repeated until nothing is left. A
// result of 0 counts as an I/O error, since it would otherwise loop for ever. The buffer is
// emptied even on failure, as nothing is written after one.
void Writer::Flush() {
  const char* data = m_buffer.data();
  size_t left = m_buffer.size();
  while (left > 0 && m_status == Status::kOk) {
    const ssize_t n = write(m_fd, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      Fail(Status::kWriteError, n < 0 ? errno : EIO);
      break;
    }
    data += n;
    left -= static_cast<size_t>(n);
  }
  m_buffer.clear();
}

// Only reserves a number. An offset of 0 means "not written yet", which cannot be mistaken for a
// real one because the file header stands at 0.
int Writer::NewObject() {
  m_xref.push_back(0);
  return static_cast<int>(m_xref.size() - 1);
}

// Records the offset before any byte of the object is put, as the cross-reference table needs the
// position of its number. It uses `m_object` as scratch: a body built in that string must be begun
// after this call, as AddLink and EndPage do, and AddObject must not be given a view of it.
void Writer::StartObject(int number) {
  m_xref[static_cast<size_t>(number)] = m_offset;
  m_object.clear();
  AppendInt(&m_object, number);
  m_object.append(" 0 obj\n");
  Put(m_object);
}

// Numbers that NewObject did not give out are ignored, which keeps StartObject from indexing
// outside the table.
void Writer::AddObject(int number, std::string_view body) {
  if (number <= 0 || number >= static_cast<int>(m_xref.size())) return;
  StartObject(number);
  Put(body);
  Put("\nendobj\n");
}

void Writer::WriteStreamObject(int number, std::string_view dictionary, std::string_view data,
                               bool deflated) {
  StartObject(number);
  std::string& head = m_head;  // reused: a page's stream allocates nothing
  // The closing >> is cut off so that more entries can follow: "<</Length1 900>>" with 500 packed
  // bytes becomes "<</Length1 900/Length 500/Filter/FlateDecode>>". /Length counts the data alone,
  // not the line break before endstream.
  head.assign(dictionary.substr(0, dictionary.size() >= 2 ? dictionary.size() - 2 : 0));
  if (dictionary.size() < 2) head = "<<";
  head.append("/Length ");
  AppendInt(&head, static_cast<long long>(data.size()));
  if (deflated) head.append("/Filter/FlateDecode");
  head.append(">>\nstream\n");
  Put(head);
  Put(data);
  Put("\nendstream\nendobj\n");
}

void Writer::AddStream(int number, std::string_view dictionary, std::string_view data,
                       bool compress) {
  if (number <= 0 || number >= static_cast<int>(m_xref.size())) return;
  if (!compress) {
    WriteStreamObject(number, dictionary, data, false);
    return;
  }
  // Compresses on the calling thread into a buffer kept between calls. The pool's caller
  // compressor outlives Stop, so fonts and other late streams can still use it. On failure the
  // object stays unwritten.
  std::vector<unsigned char>& out = m_packed;
  libdeflate_compressor* compressor = m_pool->CallerCompressor();
  const bool ok = compressor != nullptr && DeflateInto(compressor, data, &out);
  if (!ok) {
    Fail(Status::kNoMemory);
    return;
  }
  WriteStreamObject(number, dictionary,
                    std::string_view(reinterpret_cast<const char*>(out.data()), out.size()), true);
}

namespace {

void SetEntry(std::vector<std::pair<std::string, std::string>>* entries, std::string_view key,
              std::string_view value) {
  // A key set twice keeps its place and takes the new value, since a dictionary must not hold a
  // key twice. Close writes key and value as given, so the key brings its own slash.
  for (auto& entry : *entries) {
    if (entry.first == key) {
      entry.second = value;
      return;
    }
  }
  entries->emplace_back(key, value);
}

}  // namespace

void Writer::SetCatalogEntry(std::string_view key, std::string_view value) {
  SetEntry(&m_catalog, key, value);
}

void Writer::SetNamesEntry(std::string_view key, std::string_view value) {
  SetEntry(&m_names, key, value);
}

// The font is stored and numbered; its body waits for Close, because the codes it needs are not
// known before the last page is drawn. The returned index is the N of the resource name /FN.
int Writer::AddFont(std::unique_ptr<FontUse> font) {
  m_fonts.push_back(std::move(font));
  m_fontObjects.push_back(NewObject());
  return static_cast<int>(m_fonts.size() - 1);
}

// Drawing appends straight to the job's buffer, so the content is not copied before it is
// compressed. A call while a page is open is ignored and leaves that page going.
void Writer::BeginPage() {
  if (m_inPage) return;
  m_inPage = true;
  Page page;
  page.object = NewObject();
  page.contentObject = NewObject();
  m_pages.push_back(std::move(page));
  m_pendingJob = m_pool->Take();
  m_content = &m_pendingJob->raw;
}

// The rectangle is in points from the bottom left of the page, untouched by the matrix of the
// content stream. The target is the name page.N, which Close defines, so a link may lead to a page
// not drawn yet.
void Writer::AddLink(double x0, double y0, double x1, double y1, int page) {
  if (!m_inPage || page < 1) return;
  const int object = NewObject();
  std::string& o = m_object;
  StartObject(object);
  o.clear();
  o.append("<</Type/Annot/Subtype/Link/Rect[");
  AppendNumber(&o, x0);
  o.push_back(' ');
  AppendNumber(&o, y0);
  o.push_back(' ');
  AppendNumber(&o, x1);
  o.push_back(' ');
  AppendNumber(&o, y1);
  // Printed (/F 4) as archival PDF wants every annotation; a link shows nothing.
  o.append("]/F 4/BS<</W 0>>/Dest(page.");
  AppendInt(&o, page);
  o.append(")>>\nendobj\n");
  Put(o);
  m_pages.back().annotations.push_back(object);
}

// Queues the content for compression and writes the page object at once. The page refers to its
// content by number, so the stream may follow later in the file.
void Writer::EndPage() {
  if (!m_inPage) return;
  m_inPage = false;
  ++m_pageCount;
  Page& page = m_pages.back();
  m_pendingJob->tag = page.contentObject;
  m_content = nullptr;
  m_pool->Submit(std::move(m_pendingJob));
  ++m_queued;
  // Up to 32 streams stay queued: the 33rd page makes the first one's stream be waited for and
  // written.
  while (m_queued > kStreamsInFlight && WriteOldest()) {
  }
  std::string& o = m_object;
  StartObject(page.object);
  o.clear();
  o.append("<</Type/Page/Parent ");
  AppendRef(&o, m_pagesObject);
  o.append("/Resources ");
  AppendRef(&o, m_resourcesObject);
  o.append("/MediaBox[0 0 ");
  AppendNumber(&o, m_width, 6);
  o.push_back(' ');
  AppendNumber(&o, m_height, 6);
  o.append("]/Contents ");
  AppendRef(&o, page.contentObject);
  if (!page.annotations.empty()) {
    o.append("/Annots[");
    for (size_t i = 0; i < page.annotations.size(); ++i) {
      if (i > 0) o.push_back(' ');
      AppendRef(&o, page.annotations[i]);
    }
    o.push_back(']');
  }
  o.append(">>\nendobj\n");
  Put(o);
  // The references are in the file now, so their memory is freed; Close needs only the page's
  // object number.
  page.annotations = {};
}

// Waits for the oldest stream and writes it; false when none is queued, which ends the loops that
// call it. `m_queued` falls even when compression failed, or EndPage would count a stream that is
// gone.
bool Writer::WriteOldest() {
  std::unique_ptr<DeflatePool::Job> job = m_pool->Next(true);
  if (job == nullptr) return false;
  --m_queued;
  if (!job->ok) {
    Fail(Status::kNoMemory);
  } else {
    // The file identifier depends on the content through this hash: up to 4096 bytes of each
    // packed stream and the place where it starts.
    m_idHash = Mix(m_idHash, job->out.data(), std::min<size_t>(job->out.size(), 4096));
    m_idHash = Mix(m_idHash, reinterpret_cast<const unsigned char*>(&m_offset), sizeof m_offset);
    WriteStreamObject(
        job->tag, "<<>>",
        std::string_view(reinterpret_cast<const char*>(job->out.data()), job->out.size()), true);
  }
  // The buffers go back after the write, because the stream was written from a view of `out`.
  m_pool->Give(std::move(job));
  return true;
}

// Entry 0 is the root, and an unknown parent falls back to it. A parent must exist before its
// children are added, so it has the lower index; WriteOutlines relies on this order.
int Writer::AddOutline(int parent, std::string_view title, int page, bool open) {
  if (parent < 0 || parent >= static_cast<int>(m_outlines.size())) parent = 0;
  Outline entry;
  entry.parent = parent;
  entry.title = std::string(title);
  entry.page = std::max(1, page);
  entry.open = open;
  m_outlines.push_back(std::move(entry));
  const int id = static_cast<int>(m_outlines.size() - 1);
  m_outlines[static_cast<size_t>(parent)].children.push_back(id);
  return id;
}

// The first half comes from the title and the given creation date, the second adds the page
// streams and the number of pages. The same input thus gives the same identifier, which must be
// asked for after the last page stream is written.
std::array<unsigned char, 16> Writer::FileId() {
  uint64_t a =
      Mix(0x5A17, reinterpret_cast<const unsigned char*>(m_info.title.data()), m_info.title.size());
  a = Mix(a, reinterpret_cast<const unsigned char*>(m_info.creationDate.data()),
          m_info.creationDate.size());
  const uint64_t b =
      Mix(a ^ m_idHash, reinterpret_cast<const unsigned char*>(&m_pageCount), sizeof m_pageCount);
  for (int i = 0; i < 8; ++i) {
    m_id[static_cast<size_t>(i)] = static_cast<unsigned char>(a >> (8 * i));
    m_id[static_cast<size_t>(8 + i)] = static_cast<unsigned char>(b >> (8 * i));
  }
  return m_id;
}

void Writer::WriteOutlines(int rootObject) {
  // Object numbers first: entries point at each other.
  for (size_t i = 1; i < m_outlines.size(); ++i) m_outlines[i].object = NewObject();
  m_outlines[0].object = rootObject;
  // The count of an entry: its open descendants, negative when closed.
  std::vector<int> visible(m_outlines.size(), 0);
  // Runs backwards so that children, which have higher indices, are counted before their parent.
  // An entry with two children, one of them open with 3 visible entries below it, counts 2 + 3 =
  // 5, written as -5 when the entry itself is closed.
  for (size_t i = m_outlines.size(); i-- > 0;) {
    int n = 0;
    for (int child : m_outlines[i].children)
      n += 1 +
           (m_outlines[static_cast<size_t>(child)].open ? visible[static_cast<size_t>(child)] : 0);
    visible[i] = n;
  }
  std::string o;
  for (size_t i = 0; i < m_outlines.size(); ++i) {
    const Outline& e = m_outlines[i];
    o.clear();
    o.append("<<");
    if (i == 0) {
      o.append("/Type/Outlines");
    } else {
      o.append("/Title");
      AppendTextString(&o, e.title);
      o.append("/Parent ");
      AppendRef(&o, m_outlines[static_cast<size_t>(e.parent)].object);
      const std::vector<int>& siblings = m_outlines[static_cast<size_t>(e.parent)].children;
      const auto at = std::find(siblings.begin(), siblings.end(), static_cast<int>(i));
      if (at != siblings.begin()) {
        o.append("/Prev ");
        AppendRef(&o, m_outlines[static_cast<size_t>(*(at - 1))].object);
      }
      if (at + 1 != siblings.end()) {
        o.append("/Next ");
        AppendRef(&o, m_outlines[static_cast<size_t>(*(at + 1))].object);
      }
      o.append("/Dest(page.");
      // An entry for a page beyond the end leads to the last page, so the name it uses is one that
      // Close defines.
      AppendInt(&o, std::min(e.page, std::max(1, m_pageCount)));
      o.push_back(')');
    }
    if (!e.children.empty()) {
      o.append("/First ");
      AppendRef(&o, m_outlines[static_cast<size_t>(e.children.front())].object);
      o.append("/Last ");
      AppendRef(&o, m_outlines[static_cast<size_t>(e.children.back())].object);
      o.append("/Count ");
      AppendInt(&o, i == 0 || e.open ? visible[i] : -visible[i]);
    } else if (i == 0) {
      o.append("/Count 0");
    }
    o.append(">>");
    AddObject(e.object, o);
  }
}

// Writes one font as its linked objects: the Type0 font, its CID font, descriptor, font program,
// text map and, for TrueType outlines, a glyph map. A code is used as the CID throughout. It must
// run after the last glyph is drawn, as codes added later would be missing from the file.
void Writer::WriteFont(int n) {
  FontUse& f = *m_fonts[static_cast<size_t>(n)];
  const int type0 = m_fontObjects[static_cast<size_t>(n)];
  const int cidFont = NewObject(), descriptor = NewObject(), file = NewObject(),
            toUnicode = NewObject(), cidToGid = NewObject();
  const size_t codes = f.glyphs.size();

  // The subset: the glyphs used (and the missing glyph, which every font keeps first).
  std::string subset;
  // The subsetter renumbers the glyphs it keeps. This holds the new number for each code, and 0,
  // the missing glyph, where there is none.
  std::vector<unsigned> newGlyph(codes, 0);
  bool cff = false;
  // Bytes already in memory are used without a copy, so whoever gave them must keep them until
  // Close is done.
  hb_blob_t* blob = f.data != nullptr
                        ? hb_blob_create_or_fail(reinterpret_cast<const char*>(f.data),
                                                 static_cast<unsigned>(f.size),
                                                 HB_MEMORY_MODE_READONLY, nullptr, nullptr)
                        : hb_blob_create_from_file_or_fail(f.file.c_str());
  if (blob == nullptr) {
    Fail(Status::kBadFont);
    return;
  }
  // The face keeps its own reference to the blob, so ours is released right after.
  // WithoutCharacterMap takes over the face, and one destroy below frees both.
  hb_face_t* face = WithoutCharacterMap(hb_face_create(blob, static_cast<unsigned>(f.index)));
  hb_blob_destroy(blob);
  hb_subset_input_t* input = hb_subset_input_create_or_fail();
  if (input == nullptr) {
    hb_face_destroy(face);
    Fail(Status::kNoMemory);
    return;
  }
  // The missing glyph keeps its outline: a character no face draws prints as its box.
  hb_subset_input_set_flags(input,
                            hb_subset_input_get_flags(input) | HB_SUBSET_FLAGS_NOTDEF_OUTLINE);
  hb_set_t* glyphs = hb_subset_input_glyph_set(input);
  hb_set_add(glyphs, 0);
  // Code 0 stands for the missing glyph, added above, so the loops over codes start at 1. The set
  // takes a glyph shared by several codes once.
  for (size_t c = 1; c < codes; ++c) hb_set_add(glyphs, f.glyphs[c]);
  // Text layout tables serve no purpose once glyphs are placed.
  hb_set_t* drop = hb_subset_input_set(input, HB_SUBSET_SETS_DROP_TABLE_TAG);
  for (const char* tag : {"GSUB", "GPOS", "GDEF", "BASE", "JSTF", "MATH", "kern", "morx", "DSIG"})
    hb_set_add(drop, hb_tag_from_string(tag, 4));
  // Planning and execution are separate because the plan is what holds the map from old to new
  // glyph numbers; it must live until that map has been read.
  hb_subset_plan_t* plan = hb_subset_plan_create_or_fail(face, input);
  hb_face_t* result = plan != nullptr ? hb_subset_plan_execute_or_fail(plan) : nullptr;
  if (result != nullptr) {
    const hb_map_t* map = hb_subset_plan_old_to_new_glyph_mapping(plan);
    for (size_t c = 1; c < codes; ++c) {
      const hb_codepoint_t g = hb_map_get(map, f.glyphs[c]);
      newGlyph[c] = g == HB_MAP_VALUE_INVALID ? 0 : g;
    }
    hb_blob_t* out = hb_face_reference_blob(result);
    unsigned length = 0;
    const char* data = hb_blob_get_data(out, &length);
    // Copied, because the bytes belong to the blob released next.
    subset.assign(data, length);
    hb_blob_destroy(out);
    hb_blob_t* cffTable = hb_face_reference_table(result, hb_tag_from_string("CFF ", 4));
    cff = hb_blob_get_length(cffTable) > 0;
    hb_blob_destroy(cffTable);
    hb_face_destroy(result);
  }
  if (plan != nullptr) hb_subset_plan_destroy(plan);
  hb_subset_input_destroy(input);
  hb_face_destroy(face);
  // One test covers a failed plan, a failed execution and an empty result, after the HarfBuzz
  // objects have been released.
  if (subset.empty()) {
    Fail(Status::kBadFont);
    return;
  }

  // The subset's name: six letters from the glyphs it holds, then the face's name.
  uint64_t h = Mix(0xF0, reinterpret_cast<const unsigned char*>(f.glyphs.data()),
                   f.glyphs.size() * sizeof(unsigned));
  std::string name;
  // The hash is written in base 26, its lowest digit first. PDF asks for this tag so that readers
  // do not take different subsets of one font for the same font.
  for (int i = 0; i < 6; ++i) {
    name.push_back(static_cast<char>('A' + h % 26));
    h /= 26;
  }
  name.push_back('+');
  std::string base = f.postscriptName;
  // Without a PostScript name the file's name serves up to its first dot: /fonts/Sans.ttf gives
  // Sans. A path without a slash works too, as npos + 1 is 0.
  if (base.empty()) {
    base = f.file.substr(f.file.find_last_of('/') + 1);
    base = base.substr(0, base.find('.'));
  }
  // Blanks, brackets, slashes and other characters with a meaning in PDF syntax would break the
  // name, so they are left out.
  for (char c : base)
    if (c > ' ' && c < 127 && std::strchr("()<>[]{}/%#", c) == nullptr) name.push_back(c);
  if (m_fonts.size() > 1) {
    // A face used twice (drawn emboldened and not) gets two subsets under distinct names.
    for (int k = 0; k < n; ++k)
      if (m_fonts[static_cast<size_t>(k)]->file == f.file &&
          m_fonts[static_cast<size_t>(k)]->index == f.index) {
        name.append("-");
        AppendInt(&name, n);
        break;
      }
  }

  // Converts font units to thousandths of an em, the unit of font descriptors: 1536 of 2048 give
  // 750. The lower bound of 1 prevents a division by zero.
  auto em = [&f](int v) { return std::lround(v * 1000.0 / std::max(1, f.unitsPerEm)); };
  std::string o;
  o.append("<</Type/Font/Subtype/Type0/BaseFont/");
  o.append(name);
  // Identity-H reads two bytes, high byte first, and takes them as the CID. This is the form in
  // which PdfCanvas::Glyphs writes its codes.
  o.append("/Encoding/Identity-H/DescendantFonts[");
  AppendRef(&o, cidFont);
  o.append("]/ToUnicode ");
  AppendRef(&o, toUnicode);
  o.append(">>");
  AddObject(type0, o);

  o.clear();
  o.append(cff ? "<</Type/Font/Subtype/CIDFontType0/BaseFont/"
               : "<</Type/Font/Subtype/CIDFontType2/BaseFont/");
  o.append(name);
  o.append("/CIDSystemInfo<</Registry(Adobe)/Ordering(Identity)/Supplement 0>>/FontDescriptor ");
  AppendRef(&o, descriptor);
  // One list of widths starting at CID 1, in the order of the codes. These are the values with
  // which the canvas tracks its pen.
  o.append("/W[1[");
  for (size_t c = 1; c < codes; ++c) {
    if (c > 1) o.push_back(' ');
    AppendNumber(&o, f.widths[c], 3);
  }
  o.append("]]");
  if (!cff) {
    o.append("/CIDToGIDMap ");
    AppendRef(&o, cidToGid);
  }
  o.append(">>");
  AddObject(cidFont, o);

  o.clear();
  o.append("<</Type/FontDescriptor/FontName/");
  o.append(name);
  int flags = 4;  // symbolic: glyphs by code, not by a standard encoding
  // The flags are bits: a fixed-pitch italic face gets 4 + 1 + 64 = 69.
  if (f.fixedPitch) flags |= 1;
  if (f.italic) flags |= 64;
  o.append("/Flags ");
  AppendInt(&o, flags);
  o.append("/FontBBox[");
  AppendInt(&o, em(f.xMin));
  o.push_back(' ');
  AppendInt(&o, em(f.yMin));
  o.push_back(' ');
  AppendInt(&o, em(f.xMax));
  o.push_back(' ');
  AppendInt(&o, em(f.yMax));
  o.append("]/ItalicAngle ");
  AppendInt(&o, f.italic ? -11 : 0);
  o.append("/Ascent ");
  AppendInt(&o, em(f.ascent));
  o.append("/Descent ");
  // The descent is kept as a distance below the baseline, while PDF wants it as a negative height.
  AppendInt(&o, -em(f.descent));
  o.append("/CapHeight ");
  AppendInt(&o, em(f.capHeight));
  o.append("/StemV ");
  AppendInt(&o, f.bold ? 120 : 80);
  o.append(cff ? "/FontFile3 " : "/FontFile2 ");
  AppendRef(&o, file);
  o.append(">>");
  AddObject(descriptor, o);

  if (cff) {
    AddStream(file, "<</Subtype/OpenType>>", subset, true);
  } else {
    // A TrueType program's stream says how long the program is once decoded.
    o.clear();
    o.append("<</Length1 ");
    AppendInt(&o, static_cast<long long>(subset.size()));
    o.append(">>");
    AddStream(file, o, subset, true);
  }

  // Every code and its text, in blocks of at most 100 as the map's syntax wants.
  std::string cmap =
      "/CIDInit/ProcSet findresource begin\n12 dict begin\nbegincmap\n/CIDSystemInfo<</Registry"
      "(Adobe)/Ordering(UCS)/Supplement 0>>def\n/CMapName/Adobe-Identity-UCS def\n/CMapType 2 "
      "def\n1 begincodespacerange\n<0000><FFFF>\nendcodespacerange\n";
  // Codes without text get no entry, so the counts written below are taken from this list and not
  // from the number of codes.
  std::vector<size_t> mapped;
  for (size_t c = 1; c < codes; ++c)
    if (!f.texts[c].empty()) mapped.push_back(c);
  // 250 entries make blocks of 100, 100 and 50; each block starts with its own count.
  for (size_t i = 0; i < mapped.size(); i += 100) {
    const size_t end = std::min(mapped.size(), i + 100);
    AppendInt(&cmap, static_cast<long long>(end - i));
    cmap.append(" beginbfchar\n");
    for (size_t k = i; k < end; ++k) {
      cmap.push_back('<');
      AppendHex4(&cmap, static_cast<unsigned>(mapped[k]));
      cmap.append("><");
      AppendUtf16Hex(&cmap, f.texts[mapped[k]]);
      cmap.append(">\n");
    }
    cmap.append("endbfchar\n");
  }
  cmap.append("endcmap\nCMapName currentdict/CMap defineresource pop\nend\nend\n");
  AddStream(toUnicode, "<<>>", cmap, true);

  if (!cff) {
    // Two bytes per code, high byte first: glyph 0x0102 for code 3 puts 01 at byte 6 and 02 at
    // byte 7. Code 0 keeps its zeros and shows the missing glyph.
    std::string map(2 * codes, '\0');
    for (size_t c = 1; c < codes; ++c) {
      map[2 * c] = static_cast<char>(newGlyph[c] >> 8);
      map[2 * c + 1] = static_cast<char>(newGlyph[c] & 0xFF);
    }
    AddStream(cidToGid, "<<>>", map, true);
  } else {
    // The number was reserved before the kind of outlines was known; a null object fills it.
    AddObject(cidToGid, "null");
  }
}

// Completes the file: remaining page streams, the caller's additions, fonts, page tree, names,
// outline, information, catalog, then the table and trailer. Objects come before the table because
// it records their offsets. A second call just returns the status.
Status Writer::Close(const std::function<void(PdfExtras&)>& extras) {
  if (m_closed) return m_status;
  // Set first, so that neither a repeated call nor the destructor writes the end of the file
  // again.
  m_closed = true;
  if (m_inPage) EndPage();
  if (m_pageCount == 0) {
    // A document holds at least one page: a blank one.
    BeginPage();
    EndPage();
  }
  // Stop drops the streams still queued, so they must be taken and written before it.
  while (WriteOldest()) {
  }
  m_pool->Stop();  // its compressor serves the streams that follow
  // Called while objects, catalog entries and names can still be added; they are written further
  // down.
  if (extras) extras(*this);

  // The resources dictionary follows the fonts and names them /F0, /F1 and so on, matching the
  // indices that AddFont returned.
  for (size_t i = 0; i < m_fonts.size(); ++i) WriteFont(static_cast<int>(i));
  std::string o;
  o.append("<</Font<<");
  for (size_t i = 0; i < m_fonts.size(); ++i) {
    o.append("/F");
    AppendInt(&o, static_cast<long long>(i));
    o.push_back(' ');
    AppendRef(&o, m_fontObjects[i]);
  }
  o.append(">>>>");
  AddObject(m_resourcesObject, o);

  o.clear();
  o.append("<</Type/Pages/Count ");
  AppendInt(&o, m_pageCount);
  o.append("/Kids[");
  // Pages are listed in drawing order; the line breaks after 16 references merely keep the lines
  // short.
  for (size_t i = 0; i < m_pages.size(); ++i) {
    if (i > 0) o.push_back(i % 16 == 0 ? '\n' : ' ');
    AppendRef(&o, m_pages[i].object);
  }
  o.append("]>>");
  AddObject(m_pagesObject, o);

  // The top of every page by name, in the order of the names (page.1, page.10, ...).
  std::vector<std::pair<std::string, int>> names;
  names.reserve(m_pages.size());
  for (size_t i = 0; i < m_pages.size(); ++i)
    names.emplace_back("page." + std::to_string(i + 1), m_pages[i].object);
  // A reader searches a name tree by comparing strings, so plain string order is needed: page.10
  // comes before page.2.
  std::sort(names.begin(), names.end());
  const int dests = NewObject();
  o.clear();
  o.append("<</Names[");
  for (const auto& [name, object] : names) {
    o.push_back('(');
    o.append(name);
    o.append(")[");
    AppendRef(&o, object);
    // The target is the top left corner of the page; the final 0 leaves the reader's zoom as it
    // is.
    o.append("/XYZ 0 ");
    AppendNumber(&o, m_height, 6);
    o.append(" 0]\n");
  }
  o.append("]>>");
  AddObject(dests, o);

  int outlines = 0;
  // The root's own children decide: without them no outline is written and the catalog does not
  // mention one.
  if (m_outlines[0].children.size() > 0) {
    outlines = NewObject();
    WriteOutlines(outlines);
  }

  const int info = NewObject();
  o.clear();
  o.append("<<");
  if (!m_info.title.empty()) {
    o.append("/Title");
    AppendTextString(&o, m_info.title);
  }
  if (!m_info.creator.empty()) {
    o.append("/Creator");
    AppendTextString(&o, m_info.creator);
  }
  if (!m_info.producer.empty()) {
    o.append("/Producer");
    AppendTextString(&o, m_info.producer);
  }
  if (!m_date.empty()) {
    o.append("/CreationDate");
    AppendLiteral(&o, m_date);
  }
  o.append(">>");
  AddObject(info, o);

  const int catalog = NewObject();
  o.clear();
  o.append("<</Type/Catalog/Pages ");
  AppendRef(&o, m_pagesObject);
  o.append("/Names<</Dests ");
  AppendRef(&o, dests);
  // These entries stand beside /Dests in the same dictionary, while those of `m_catalog` go into
  // the catalog itself.
  for (const auto& [key, value] : m_names) {
    o.append(key);
    o.push_back(' ');
    o.append(value);
  }
  o.append(">>");
  if (outlines != 0) {
    o.append("/Outlines ");
    AppendRef(&o, outlines);
  }
  for (const auto& [key, value] : m_catalog) {
    o.append(key);
    o.push_back(' ');
    o.append(value);
  }
  o.append(">>");
  AddObject(catalog, o);

  // Objects asked for and never written are free entries, so that the table stays whole.
  const uint64_t xref = m_offset;
  o.clear();
  o.append("xref\n0 ");
  AppendInt(&o, static_cast<long long>(m_xref.size()));
  o.append("\n0000000000 65535 f \n");
  Put(o);
  // Entries must be exactly 20 bytes, since readers find them by multiplying. The digits are
  // filled in from the right: offset 1234 becomes 0000001234. Index 17 is the letter that tells
  // used entries (n) from free ones (f).
  for (size_t i = 1; i < m_xref.size(); ++i) {
    char line[21] = "0000000000 00000 n \n";
    uint64_t v = m_xref[i];
    if (v == 0) line[17] = 'f';
    for (int k = 9; k >= 0 && v != 0; --k, v /= 10) line[k] = static_cast<char>('0' + v % 10);
    Put(std::string_view(line, 20));
  }
  const std::array<unsigned char, 16> id = FileId();
  std::string idHex;
  for (unsigned char b : id) {
    idHex.push_back(kHex[b >> 4]);
    idHex.push_back(kHex[b & 15]);
  }
  o.clear();
  o.append("trailer\n<</Size ");
  AppendInt(&o, static_cast<long long>(m_xref.size()));
  o.append("/Root ");
  AppendRef(&o, catalog);
  o.append("/Info ");
  AppendRef(&o, info);
  // A new file carries the same identifier twice; the second would change when the file is
  // updated.
  o.append("/ID[<" + idHex + "><" + idHex + ">]>>\nstartxref\n");
  AppendInt(&o, static_cast<long long>(xref));
  o.append("\n%%EOF\n");
  Put(o);
  // The last bytes are still in the buffer and must go out before the descriptor is closed.
  Flush();
  if (m_ownsFd && m_fd >= 0) {
    // Some systems report a failed write only at close, so its result counts. A descriptor that is
    // not owned stays open for its owner.
    if (close(m_fd) != 0) Fail(Status::kWriteError, errno);
    m_fd = -1;
  }
  return m_status;
}

}  // namespace tarvel::dev::pdf

namespace tarvel::dev {

// Gives the complete token with its angle brackets, ready to be put into a dictionary as a value.
std::string PdfTextString(std::string_view utf8) {
  std::string out;
  pdf::AppendTextString(&out, utf8);
  return out;
}

// As above, but the bytes are kept as they are, with no conversion to UTF-16, inside round
// brackets.
std::string PdfLiteralString(std::string_view bytes) {
  std::string out;
  pdf::AppendLiteral(&out, bytes);
  return out;
}

}  // namespace tarvel::dev
