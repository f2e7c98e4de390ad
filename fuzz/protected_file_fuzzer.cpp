// Fuzzes MX_CCryptFile's reading of plain and protected files: the open and its header
// check, then the text read back four ways (Read, ReadString, ReadChar, SeekBody), which
// must agree; and a write with WriteString read back.
//
// Input: flags, password length, password, seek offset, marker, then the file (or, with
// kMakeHeader, the body after a header made for the password, so that the deciphering paths
// are reached with every key).
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "source/crypt_file.h"

namespace {

constexpr uint8_t kBinary = 1;         // open with typeBinary (else text: ReadString drops CR)
constexpr uint8_t kAcceptPlain = 2;    // bAcceptPlain
constexpr uint8_t kPasswordMask = 12;  // 0: "", 4: from the input, 8: null (default key)
constexpr uint8_t kMakeHeader = 16;    // the file is a header for the password plus the body
constexpr uint8_t kRoundTrip = 32;     // also write the body with WriteString and read it back

// What ReadString gives for `text`: the segments between LFs, CRs dropped in text mode; the
// segment after the last LF only when something is left of it.
std::vector<std::string> ExpectedLines(const std::string& text, bool dropCr) {
  std::vector<std::string> lines(1);
  for (char c : text) {
    if (c == '\n') {
      lines.emplace_back();
    } else if (c != '\r' || !dropCr) {
      lines.back() += c;
    }
  }
  if (lines.back().empty()) lines.pop_back();
  return lines;
}

// Reads the open file back every way and checks that the ways agree. `seekTo` is any offset.
void CheckReads(MX_CCryptFile& file, bool textMode, int32_t seekTo) {
  std::string all;
  char buf[777];  // not a power of two: reads end inside the keystream's blocks
  for (UINT n; (n = file.Read(buf, sizeof buf)) > 0;) all.append(buf, n);
  TARVEL_FUZZ_CHECK(file.GetBodyPosition() == all.size(), "body position after reading all");

  TARVEL_FUZZ_CHECK(file.SeekToBodyStart() == (file.m_bProtected ? 21u : 0u), "body start");
  std::vector<std::string> lines;
  CString line;
  while (file.ReadString(line)) lines.emplace_back(line.GetString(), line.GetLength());
  TARVEL_FUZZ_CHECK(lines == ExpectedLines(all, textMode), "ReadString lines match Read");
  TARVEL_FUZZ_CHECK(file.GetBodyPosition() == all.size(), "body position after the lines");

  file.SeekToBodyStart();
  std::string chars;
  char c = 0;
  while (file.ReadChar(&c) == 1) chars += c;
  TARVEL_FUZZ_CHECK(chars == all, "ReadChar bytes match Read");
  char unchanged = 'x';
  TARVEL_FUZZ_CHECK(file.ReadChar(&unchanged) == 0 && unchanged == 'x', "ReadChar at the end");

  try {
    DWORD at = file.SeekBody(seekTo, CFile::begin);
    TARVEL_FUZZ_CHECK(seekTo >= 0 && at == static_cast<DWORD>(seekTo), "SeekBody result");
    char got = 0;
    UINT n = file.ReadChar(&got);
    if (static_cast<size_t>(seekTo) < all.size()) {
      TARVEL_FUZZ_CHECK(n == 1 && got == all[static_cast<size_t>(seekTo)], "byte after SeekBody");
    } else {
      TARVEL_FUZZ_CHECK(n == 0, "nothing past the end");
    }
  } catch (CFileException* e) {
    TARVEL_FUZZ_CHECK(seekTo < 0 && e->m_cause == CFileException::badSeek, "only badSeek throws");
    e->Delete();
  }
}

// Writes `text` with WriteString into a protected file and reads it back.
void CheckRoundTrip(const std::string& text, const char* password) {
  static tarvel::fuzz::MemoryFile out;
  const std::string written(text.c_str());  // WriteString stops at a NUL
  {
    MX_CCryptFile file;
    if (!file.CreateProtected(nullptr, out.path(), nullptr, password)) return;
    file.WriteString(written.c_str());
    file.Close();
  }
  std::string expected;
  for (char c : written) {
    if (c == '\n')
      expected += "\r\n";
    else if (c != '\r')
      expected += c;
  }
  MX_CCryptFile file;
  TARVEL_FUZZ_CHECK(file.OpenProtected(out.path(), CFile::typeBinary, nullptr, password, FALSE),
                    "a file just protected opens with its password");
  std::string back;
  char buf[512];
  for (UINT n; (n = file.Read(buf, sizeof buf)) > 0;) back.append(buf, n);
  TARVEL_FUZZ_CHECK(back == expected, "WriteString then Read gives the text, LF as CR LF");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static tarvel::fuzz::MemoryFile in;
  // No installation settings: a null password then means no key, whatever the machine has.
  static const bool once = (setenv("TARVEL_CONFIG", "/nonexistent/tarvel-fuzz.ini", 1), true);
  (void)once;

  tarvel::fuzz::InputReader input(data, size);
  const uint8_t flags = input.Byte();
  std::string password = input.Bytes(input.Byte() % 32);
  const int32_t seekTo = static_cast<int32_t>(input.U32()) % 70000;
  const uint8_t marker = input.Byte();
  std::string content = input.Rest();

  const char* pw = "";
  if ((flags & kPasswordMask) == 4) pw = password.c_str();
  if ((flags & kPasswordMask) == 8) pw = nullptr;
  if (flags & kMakeHeader) {
    char key[kCryptKeySize] = {};
    if (pw != nullptr) memcpy(key, pw, strnlen(pw, kCryptKeySize));
    char block[kCryptKeySize];
    CryptWithDefaults(key, block, kCryptKeySize);
    // The body enciphered as a writer would: the body keystream of this key.
    MX_CCryptFile keys;
    keys.ApplyKeyBytes(key);
    std::string body = content;
    keys.CryptBytes(content.data(), body.data(), static_cast<int>(body.size()));
    content =
        std::string(1, static_cast<char>(marker | 0x80)) + std::string(block, kCryptKeySize) + body;
  }
  in.Set(content);

  const bool binary = (flags & kBinary) != 0;
  {
    MX_CCryptFile file;
    const UINT openFlags = binary ? CFile::typeBinary : CFile::typeText;
    if (file.OpenProtected(in.path(), openFlags, nullptr, pw, (flags & kAcceptPlain) ? 1 : 0)) {
      TARVEL_FUZZ_CHECK(!content.empty(), "an empty file is refused");
      TARVEL_FUZZ_CHECK(file.m_bProtected == ((content[0] & 0x80) != 0), "marker decides");
      CheckReads(file, !binary, seekTo);
    } else {
      TARVEL_FUZZ_CHECK(!file.IsOpen(), "a refused file is closed");
    }
  }
  if ((flags & kRoundTrip) && pw != nullptr && *pw != '\0') CheckRoundTrip(content, pw);
  return 0;
}
