// MX_CCryptFile: key rules, every open path, reading and writing lines, bytes and positions,
// round trips, and read errors.
#include "source/crypt_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "crypt_test_support.h"
#include "support/throws.h"

namespace {

using tarvel::testing::KeyBuffer;
using tarvel::testing::ReadFileBytes;
using tarvel::testing::ReferenceCrypt;
using tarvel::testing::ReferenceProtected;
using tarvel::testing::SettingsScope;
using tarvel::testing::SignedByte;

// Must equal the Default entry in kSettings. Tests build files with this constant and expect them
// to open with the key taken from the settings file, so changing one without the other breaks the
// default-key rows.
constexpr char kDefaultKey[] = "default-key-1";
constexpr char kSettings[] =
    "[SourceKeys]\n"
    "Default=default-key-1\n"
    "[NamedSourceKeys]\n"
    "plc7=named-key-plc7\n";

// Reads from the current position until ReadString reports the end, so the file is left exhausted.
// Each line is copied with its explicit length because a line may contain NUL bytes, which a plain
// C string copy would cut off.
std::vector<std::string> ReadLines(MX_CCryptFile& f) {
  std::vector<std::string> lines;
  CString line;
  while (f.ReadString(line)) lines.emplace_back(line.GetString(), line.GetLength());
  return lines;
}

// Mirrors how the class picks a key: a non-null password decides alone, even when it is empty, and
// only a null password falls back to the default key. With no default key either, the expected
// buffer is that of the empty string.
std::string ExpectedKey(const char* password, bool defaultKey) {
  if (password != nullptr) return KeyBuffer(password);
  return KeyBuffer(defaultKey ? kDefaultKey : "");
}

// Takes a fixed 20 bytes, because the buffer may hold zero bytes after a short password and has to
// be compared in full.
std::string Expected() { return std::string(g_expectedPassword, 20); }

using tarvel::testing::Throws;

// A new object has its body parameters but no key, so the running state and the saved start are 0
// until ApplyKeyBytes copies the start into both.
TEST(SourceCryptFile, ConstructorSetsDefaults) {
  MX_CCryptFile f;
  EXPECT_EQ(f.m_chStart, tarvel::testing::kDocStart);
  EXPECT_EQ(f.m_chStep, tarvel::testing::kDocStep);
  EXPECT_EQ(f.m_chModulus, tarvel::testing::kDocModulus);
  EXPECT_EQ(f.m_chState, 0);
  EXPECT_EQ(f.m_chStartSaved, 0);
  EXPECT_EQ(f.m_bHasKey, 0);
  EXPECT_EQ(f.m_bProtected, 0);
  EXPECT_EQ(f.m_bTextMode, 0);
  EXPECT_FALSE(f.IsOpen());
}

TEST(SourceCryptFile, KeyBytesTwoFiveSevenReplaceOnlyWhenNonZero) {
  // Builds a 20-byte key whose bytes 2, 5 and 7 are given and whose other bytes are fixed letters.
  // The arguments are ints so that values such as 0xC8, and an embedded 0, can be passed directly.
  auto key = [](int b2, int b5, int b7) {
    std::string k = "ab?de?g?ijklmnopqrst";
    k[2] = static_cast<char>(b2);
    k[5] = static_cast<char>(b5);
    k[7] = static_cast<char>(b7);
    return k;
  };
  // Byte 2 replaces the start, byte 5 the step and byte 7 the modulus, each only when non-zero.
  // The bytes are stored as signed chars, so 0xC8 (200) becomes 200 - 256 = -56, and 0xF0 becomes
  // -16.
  struct Row {
    const char* what;
    std::string key;
    int start, step, modulus;
  } rows[] = {
      {"all three zero", key(0, 0, 0), 49, 90, 127},
      {"start only", key('s', 0, 0), 's', 90, 127},
      {"step only", key(0, 'p', 0), 49, 'p', 127},
      {"modulus only", key(0, 0, 'm'), 49, 90, 'm'},
      {"all three", key('s', 'p', 'm'), 's', 'p', 'm'},
      {"bytes above 127 are negative", key(0xC8, 0xE9, 0xF0), -56, -23, -16},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    MX_CCryptFile f;
    f.ApplyKeyBytes(key('x', 'y', 'z').data());  // an earlier key does not linger
    // With key(0, 'p', 0) the start must return to 49 and the modulus to 127, not keep 'x' and 'z'
    // from the call before. ApplyKeyBytes therefore has to begin from the defaults each time.
    f.ApplyKeyBytes(row.key.data());
    EXPECT_EQ(f.m_chStart, static_cast<char>(row.start));
    EXPECT_EQ(f.m_chStep, static_cast<char>(row.step));
    EXPECT_EQ(f.m_chModulus, static_cast<char>(row.modulus));
    EXPECT_EQ(f.m_chState, f.m_chStart);
    EXPECT_EQ(f.m_chStartSaved, f.m_chStart);
  }
  MX_CCryptFile f;
  // The value 3 differs from both the initial 0 and the default start 49, so any write to the
  // state by the null call would show.
  f.m_chState = 3;
  f.ApplyKeyBytes(nullptr);
  EXPECT_EQ(f.m_chStart, 49);
  EXPECT_EQ(f.m_chState, 3) << "a null key changes nothing";
}

TEST(SourceCryptFile, CheckPasswordComparesAllTwentyBytes) {
  SettingsScope settings;
  MX_CCryptFile f;
  std::string key = KeyBuffer("abc");
  memcpy(g_expectedPassword, key.data(), 20);
  EXPECT_TRUE(f.CheckPassword(key.data()));
  // The password is only three characters long, so changing the last of the 20 bytes shows that
  // the comparison runs on through the padding and does not stop at the end of the text.
  std::string other = key;
  other[19] = 1;
  EXPECT_FALSE(f.CheckPassword(other.data()));
}

// Passwords of several lengths: the parameters they set, the bytes of the file written with
// them (against the documented layout), and reading back.
TEST(SourceCryptFile, PasswordLengthsSetTheBodyParameters) {
  // For example, "abcdef" has 'c' at byte 2 and 'f' at byte 5 but nothing at byte 7, so the start
  // and step are replaced and the modulus stays 127. Letters after byte 7 affect the header but
  // none of these three values.
  SettingsScope settings;
  struct Row {
    const char* what;
    std::string password;
    int start, step, modulus;
  } rows[] = {
      {"1 byte: nothing replaced", "a", 49, 90, 127},
      {"3 bytes: start", "abc", 'c', 90, 127},
      {"6 bytes: start and step", "abcdef", 'c', 'f', 127},
      {"8 bytes: all three", "abcdefgh", 'c', 'f', 'h'},
      {"8 bytes, modulus above 127", "abcdefg\xF0", 'c', 'f', -16},
      {"20 bytes", "abcdefghijklmnopqrst", 'c', 'f', 'h'},
      {"25 bytes: first 20 count", "abcdefghijklmnopqrstuvwxy", 'c', 'f', 'h'},
  };
  const std::string text = "PROGRAM p\r\n  x := 1;\r\nEND_PROGRAM\r\n";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::string path = settings.dir().File("p.st");
    {
      MX_CCryptFile f;
      ASSERT_TRUE(f.CreateProtected(nullptr, path.c_str(), nullptr, row.password.c_str()));
      EXPECT_EQ(f.m_chStart, static_cast<char>(row.start));
      EXPECT_EQ(f.m_chStep, static_cast<char>(row.step));
      EXPECT_EQ(f.m_chModulus, static_cast<char>(row.modulus));
      // Write stores the bytes as given, without the line-end conversion of WriteString, so the
      // text already carries its CR LF pairs.
      f.Write(text.data(), static_cast<UINT>(text.size()));
      f.Close();
    }
    std::string bytes = ReadFileBytes(path);
    // The header is 21 bytes: one marker byte and 20 bytes tied to the key. The text here is 35
    // bytes, so the file is 56 bytes long.
    ASSERT_EQ(bytes.size(), 21 + text.size());
    EXPECT_GE(static_cast<unsigned char>(bytes[0]), 128) << "marker";
    // The marker's exact value is not predicted, only its range. The reference image is therefore
    // built with the marker that the writer put in the file.
    std::string expected = ReferenceProtected(row.password, text, bytes[0]);
    EXPECT_EQ(bytes, expected) << "the documented layout";
    // ReferenceCrypt advances the state through the pointer. Starting it at the row's start value
    // for byte 21 shows that the header does not use up any of the body's key sequence.
    int state = row.start;
    EXPECT_EQ(bytes.substr(21), ReferenceCrypt(text, &state, row.step, row.modulus));

    MX_CCryptFile g;
    ASSERT_TRUE(g.OpenProtected(path.c_str(), CFile::modeRead, nullptr, row.password.c_str(), 0));
    EXPECT_EQ(ReadLines(g), (std::vector<std::string>{"PROGRAM p", "  x := 1;", "END_PROGRAM"}));
  }
}

// Only the first 20 bytes of a password count, and a shorter one is padded. "abcdefg" and
// "abcdefgh" therefore differ at byte 7, while two passwords that differ only from the 21st byte
// on are the same key.
TEST(SourceCryptFile, PasswordsEqualInTwentyBytesOpenEachOthersFiles) {
  SettingsScope settings;
  struct Row {
    const char* what;
    const char* writer;
    const char* reader;
    BOOL opens;
  } rows[] = {
      {"differ after byte 20", "abcdefghijklmnopqrstUVW", "abcdefghijklmnopqrstXYZ", 1},
      {"20 and 25 bytes", "abcdefghijklmnopqrst", "abcdefghijklmnopqrst12345", 1},
      {"differ in byte 20", "abcdefghijklmnopqrsT", "abcdefghijklmnopqrst", 0},
      {"a prefix is another key", "abcdefgh", "abcdefg", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::string path = settings.dir().Write("f.st", ReferenceProtected(row.writer, "body\n"));
    MX_CCryptFile f;
    EXPECT_EQ(f.OpenProtected(path.c_str(), CFile::modeRead, nullptr, row.reader, 0), row.opens);
    if (row.opens) {
      CString line;
      EXPECT_TRUE(f.ReadString(line));
      EXPECT_STREQ(line, "body");
    }
  }
}

TEST(SourceCryptFile, OpenForReadingAcceptsOrRefuses) {
  SettingsScope settings;
  const auto& dir = settings.dir();
  // The first byte decides how a file is treated: 128 or more means protected, less means plain.
  // That is why plain-high counts as a protected file with a bad header. short20 is one byte short
  // of a full header, and header-only is exactly 21 bytes.
  struct File {
    const char* name;
    std::string bytes;
  } files[] = {
      {"prot-pw", ReferenceProtected("right-pass", "PROGRAM p\nx;\n")},
      {"prot-def", ReferenceProtected(kDefaultKey, "PROGRAM d\nx;\n")},
      {"plain", "PROGRAM q\nx;\n"},
      {"plain-high", "\xC9t\xE9: a plain file in an 8-bit code page\n"},
      {"short10", ReferenceProtected("right-pass", "PROGRAM p\n").substr(0, 10)},
      {"short20", ReferenceProtected("right-pass", "PROGRAM p\n").substr(0, 20)},
      {"header-only", ReferenceProtected("right-pass", "")},
      {"empty", ""},
  };
  for (const File& file : files) dir.Write(file.name, file.bytes);

  // A protected file opens only when the key in force matches its header, whatever acceptPlain
  // says. A plain file opens when no key is in force or when acceptPlain is set. An empty file
  // fails in both cases, since it has no first byte to judge by.
  struct Row {
    const char* what;
    const char* file;
    const char* password;
    bool defaultKey;
    BOOL acceptPlain;
    BOOL result;
    BOOL isProtected;       // when opened
    const char* firstLine;  // when opened; null: no line
  } rows[] = {
      {"protected, right password", "prot-pw", "right-pass", false, 0, 1, 1, "PROGRAM p"},
      {"protected, wrong password", "prot-pw", "wrong-pass", false, 0, 0, 0, nullptr},
      {"protected, no password, no default key", "prot-pw", nullptr, false, 0, 0, 0, nullptr},
      {"protected, no password, its default key", "prot-def", nullptr, true, 0, 1, 1, "PROGRAM d"},
      {"protected, no password, another default key", "prot-pw", nullptr, true, 0, 0, 0, nullptr},
      {"protected, empty password: no key", "prot-def", "", true, 0, 0, 0, nullptr},
      {"protected, accepting plain changes nothing", "prot-pw", "wrong", false, 1, 0, 0, nullptr},
      {"plain, password", "plain", "right-pass", false, 0, 0, 0, nullptr},
      {"plain, password, accepting plain", "plain", "right-pass", false, 1, 1, 0, "PROGRAM q"},
      {"plain, no password, no default key", "plain", nullptr, false, 0, 1, 0, "PROGRAM q"},
      {"plain, default key in force: refused", "plain", nullptr, true, 0, 0, 0, nullptr},
      {"plain, default key, accepting plain", "plain", nullptr, true, 1, 1, 0, "PROGRAM q"},
      {"plain, empty password: provider not asked", "plain", "", true, 0, 1, 0, "PROGRAM q"},
      {"plain, first byte 128 or more", "plain-high", nullptr, false, 0, 0, 0, nullptr},
      {"plain, first byte 128 or more, accepting", "plain-high", nullptr, false, 1, 0, 0, nullptr},
      {"protected, 10 bytes", "short10", "right-pass", false, 0, 0, 0, nullptr},
      {"protected, 20 bytes", "short20", "right-pass", false, 0, 0, 0, nullptr},
      {"protected, header only", "header-only", "right-pass", false, 0, 1, 1, nullptr},
      {"empty file", "empty", nullptr, false, 0, 0, 0, nullptr},
      {"empty file, accepting plain", "empty", nullptr, false, 1, 0, 0, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    if (row.defaultKey)
      settings.Write(kSettings);
    else
      settings.Remove();
    // Text mode is what a caller gets unless typeBinary is given, so modeRead alone and typeText
    // must both set the flag, while typeBinary clears it.
    for (UINT flags : {UINT{CFile::modeRead}, UINT{CFile::typeText}, UINT{CFile::typeBinary}}) {
      SCOPED_TRACE(flags);
      MX_CCryptFile f;
      BOOL result = f.OpenProtected(dir.File(row.file).c_str(), flags, nullptr, row.password,
                                    row.acceptPlain);
      EXPECT_EQ(result, row.result);
      // Checked before looking at the result, because the expected key, m_bHasKey and the text
      // mode are set even when the file is then refused.
      EXPECT_EQ(Expected(), ExpectedKey(row.password, row.defaultKey)) << "g_expectedPassword";
      // An empty password means no key, and it also keeps the default key from being used. Only a
      // null password lets the default key come into force.
      bool keyInForce = row.password ? *row.password != '\0' : row.defaultKey;
      EXPECT_EQ(f.m_bHasKey, keyInForce ? 1 : 0);
      EXPECT_EQ(f.m_bTextMode, (flags & CFile::typeBinary) ? 0 : 1);
      if (!result) {
        EXPECT_FALSE(f.IsOpen()) << "closed again";
        continue;
      }
      EXPECT_EQ(f.m_bProtected, row.isProtected);
      // The header has already been consumed when the open returns, so reading starts at body
      // offset 0 in protected and plain files alike.
      EXPECT_EQ(f.GetBodyPosition(), 0u);
      CString line;
      // A file that holds only a header opens successfully but has no line to give, so the first
      // ReadString already reports the end.
      EXPECT_EQ(f.ReadString(line), row.firstLine ? 1 : 0);
      if (row.firstLine) {
        EXPECT_STREQ(line, row.firstLine);
      }
    }
  }
}

TEST(SourceCryptFile, OpenFailureOfTheFileItself) {
  SettingsScope settings;
  MX_CCryptFile f;
  CFileException error;
  std::string missing = settings.dir().File("missing.st");
  // The key is recorded before the file is opened, so g_expectedPassword changes even though this
  // open fails. Callers cannot assume that a failed open leaves the earlier expected key in place.
  EXPECT_FALSE(f.OpenProtected(missing.c_str(), CFile::modeRead, &error, "secret-word", 0));
  EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
  EXPECT_EQ(Expected(), KeyBuffer("secret-word")) << "set before the open";
  char text[300];
  ASSERT_TRUE(error.GetErrorMessage(text, sizeof text));
  // Error text may be shown to users, so it must not carry the password that was passed to the
  // failed call.
  EXPECT_EQ(std::string(text).find("secret-word"), std::string::npos) << text;
  EXPECT_FALSE(f.OpenWithDefaultKey(missing.c_str(), &error));
  // The parent directory does not exist. CreateProtected does not make it, and reports the failure
  // with the same cause as a missing file.
  EXPECT_FALSE(f.CreateProtected(nullptr, settings.dir().File("no/dir.st").c_str(), &error, "k"));
  EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
}

// OpenWithDefaultKey, step by step through one process's life: its first branch until a
// default-key open succeeds, then the second.
TEST(SourceCryptFile, OpenWithDefaultKeyBothBranches) {
  SettingsScope settings;
  const auto& dir = settings.dir();
  dir.Write("prot-def", ReferenceProtected(kDefaultKey, "PROGRAM d\r\n"));
  dir.Write("prot-pw", ReferenceProtected("right-pass", "PROGRAM p\r\n"));
  dir.Write("plain", "PROGRAM q\r\n");
  dir.Write("empty", "");
  // The rows must run in this order, because g_bDefaultKeyPending is shared by the whole process.
  // It stays 1 through the two refusals, drops to 0 when the third row opens prot-def, and remains
  // 0 for the remaining rows.
  struct Row {
    const char* what;
    bool settingsFile;
    bool keyedObject;  // the object had a key in force from an earlier open
    const char* file;
    BOOL result;
    // The two branches differ after a refusal: the first closes the file, the second leaves it
    // open for the caller or the destructor to close. They also differ on success, since lines
    // read after the second branch keep their CR.
    bool openAfter;
    int pendingAfter;
    const char* firstLine;
  } rows[] = {
      {"1st branch: plain file refused under the default key", true, false, "plain", 0, false, 1,
       nullptr},
      {"1st branch: another key's file", true, false, "prot-pw", 0, false, 1, nullptr},
      {"1st branch: its file, text mode", true, false, "prot-def", 1, true, 0, "PROGRAM d"},
      {"2nd branch: provider not asked again", false, false, "prot-def", 1, true, 0, "PROGRAM d\r"},
      {"2nd branch: another key's file stays open", false, false, "prot-pw", 0, true, 0, nullptr},
      {"2nd branch: plain file, no key in force", false, false, "plain", 1, true, 0, "PROGRAM q\r"},
      {"2nd branch: plain file, key in force", false, true, "plain", 0, true, 0, nullptr},
      {"2nd branch: empty file stays open", false, false, "empty", 0, true, 0, nullptr},
      {"2nd branch: missing file", false, false, "missing", 0, false, 0, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    if (row.settingsFile)
      settings.Write(kSettings);
    else
      settings.Remove();
    int fd = -1;
    {
      MX_CCryptFile f;
      // Opening a plain file with a password and acceptPlain set leaves a key in force on the
      // object even after Close. This call also overwrites g_expectedPassword, which the second
      // branch depends on, so the shared bytes are saved before it and put back afterwards.
      if (row.keyedObject) {
        std::string saved = Expected();
        ASSERT_TRUE(f.OpenProtected(dir.File("plain").c_str(), CFile::modeRead, nullptr, "k", 1));
        f.Close();
        memcpy(g_expectedPassword, saved.data(), 20);
      }
      EXPECT_EQ(f.OpenWithDefaultKey(dir.File(row.file).c_str(), nullptr), row.result);
      EXPECT_EQ(f.IsOpen(), row.openAfter);
      EXPECT_EQ(g_bDefaultKeyPending, row.pendingAfter);
      // The descriptor is noted while the object still exists, so that after the scope ends fcntl
      // can show whether the destructor released it. Refused or missing files that are already
      // closed give a negative value and skip that check.
      fd = f.m_hFile;
      if (row.result) {
        CString line;
        ASSERT_TRUE(f.ReadString(line));
        EXPECT_STREQ(line, row.firstLine);
      }
    }
    if (fd >= 0) {
      EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "the destructor closed it";
    }
  }
}

TEST(SourceCryptFile, CreateProtectedKeys) {
  SettingsScope settings;
  settings.Write(kSettings);
  // A non-null password decides alone: it beats any key name, and an empty one is refused. With a
  // null password, a null or empty name selects the Default entry and another name is looked up
  // among the named keys. If no key is found, the call fails.
  struct Row {
    const char* what;
    const char* keyName;
    const char* password;
    bool settingsFile;
    BOOL result;
    const char* readKey;  // the key that opens the file written
  } rows[] = {
      {"password", nullptr, "my-pass", true, 1, "my-pass"},
      {"password wins over the key name", "plc7", "my-pass", true, 1, "my-pass"},
      {"empty password refused", nullptr, "", true, 0, nullptr},
      {"no password, no name: the default key", nullptr, nullptr, true, 1, kDefaultKey},
      {"no password, empty name: the default key", "", nullptr, true, 1, kDefaultKey},
      {"no password, a named key", "plc7", nullptr, true, 1, "named-key-plc7"},
      {"names ignore case", "PLC7", nullptr, true, 1, "named-key-plc7"},
      {"unknown name", "plc8", nullptr, true, 0, nullptr},
      {"no settings file", nullptr, nullptr, false, 0, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    if (row.settingsFile)
      settings.Write(kSettings);
    else
      settings.Remove();
    std::string path = settings.dir().File("new.st");
    // The path is reused by each row, so the previous row's file has to go first. Otherwise the
    // "<missing>" check could not tell a refused call from a leftover file.
    std::remove(path.c_str());
    // The fill byte 'E' and the text mode 7 below are values the class would not set itself, so a
    // write to either would be seen. Unlike OpenProtected, CreateProtected must leave both alone.
    memset(g_expectedPassword, 'E', 20);
    MX_CCryptFile f;
    f.m_bTextMode = 7;
    EXPECT_EQ(f.CreateProtected(row.keyName, path.c_str(), nullptr, row.password), row.result);
    EXPECT_EQ(Expected(), std::string(20, 'E')) << "g_expectedPassword untouched";
    EXPECT_EQ(f.m_bTextMode, 7) << "text mode untouched";
    if (!row.result) {
      EXPECT_FALSE(f.IsOpen());
      EXPECT_EQ(ReadFileBytes(path), "<missing>") << "nothing created";
      continue;
    }
    EXPECT_TRUE(f.m_bHasKey);
    EXPECT_TRUE(f.m_bProtected);
    f.WriteString("line\n");
    f.Close();
    std::string bytes = ReadFileBytes(path);
    // WriteString turned the single LF into CR LF before encryption, so the reference text is
    // "line\r\n". Matching the whole image also proves which key was chosen.
    EXPECT_EQ(bytes, ReferenceProtected(row.readKey, "line\r\n", bytes[0]));
  }
}

TEST(SourceCryptFile, OpenProtectedForWriting) {
  SettingsScope settings;
  // When writing, the key in force decides the format: with a key the file gets a header and an
  // encrypted body, without one it is written as plain text and nothing is reported as wrong.
  struct Row {
    const char* what;
    const char* password;
    bool settingsFile;
    bool protectedFile;
    const char* readKey;
  } rows[] = {
      {"password: protected", "w-pass-123", false, true, "w-pass-123"},
      {"default key: protected", nullptr, true, true, kDefaultKey},
      {"empty password: plain", "", true, false, nullptr},
      {"no key at all: plain", nullptr, false, false, nullptr},
  };
  // Mixes a bare LF, a CR LF pair and a last line with no line end. Both line ends are written as
  // CR LF, and nothing is added after "c".
  const std::string text = "a\nb\r\nc";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    if (row.settingsFile)
      settings.Write(kSettings);
    else
      settings.Remove();
    std::string path = settings.dir().File("w.st");
    {
      MX_CCryptFile f;
      ASSERT_TRUE(f.OpenProtected(path.c_str(), CFile::modeCreate | CFile::modeWrite, nullptr,
                                  row.password, 0));
      EXPECT_EQ(f.m_bProtected, row.protectedFile ? 1 : 0);
      f.WriteString(text.c_str());
    }  // the destructor closes and writes what is buffered
    std::string bytes = ReadFileBytes(path);
    const std::string written = "a\r\nb\r\nc";
    if (row.protectedFile)
      EXPECT_EQ(bytes, ReferenceProtected(row.readKey, written, bytes[0]));
    else
      EXPECT_EQ(bytes, written);
    MX_CCryptFile g;
    // Uses the same password and settings as the writer, so plain files open without acceptPlain
    // because no key is in force for them.
    ASSERT_TRUE(g.OpenProtected(path.c_str(), CFile::modeRead, nullptr, row.password, 0));
    EXPECT_EQ(ReadLines(g), (std::vector<std::string>{"a", "b", "c"}));
  }
}

TEST(SourceCryptFile, ReadStringSplitsLines) {
  SettingsScope settings;
  std::string longLine(70000, 'L');
  // Puts a CR at index 0 and at every 97th byte after it, 722 in all. Text mode must drop each of
  // them wherever it falls in the 70000 bytes, leaving 69278 characters, while binary mode keeps
  // the full length.
  for (size_t i = 0; i < longLine.size(); i += 97) longLine[i] = '\r';
  std::string longKept = longLine;
  std::string longDropped;
  for (char c : longLine)
    if (c != '\r') longDropped.push_back(c);
  using Lines = std::vector<std::string>;
  // A segment ended by LF is always a line, even an empty one. A last segment without LF counts
  // only if something is left in it: in "A\n\r" text mode drops the CR and finds no second line,
  // but binary mode returns "\r".
  struct Row {
    const char* what;
    std::string bytes;
    Lines text;    // read in text mode
    Lines binary;  // read in binary mode
  } rows[] = {
      {"CR LF", "A\r\n", {"A"}, {"A\r"}},
      {"last line without LF", "A\nB", {"A", "B"}, {"A", "B"}},
      {"empty last segment", "A\nB\n", {"A", "B"}, {"A", "B"}},
      {"empty lines", "\n\r\n\n", {"", "", ""}, {"", "\r", ""}},
      {"CR inside a line", "A\rB\n", {"AB"}, {"A\rB"}},
      {"only a CR after the last LF", "A\n\r", {"A"}, {"A", "\r"}},
      {"empty text (header only when protected)", "", {}, {}},
      {"NUL bytes kept",
       std::string("a\0b\n", 4),
       {std::string("a\0b", 3)},
       {std::string("a\0b", 3)}},
      {"a line longer than the buffers",
       longLine + "\nend",
       {longDropped, "end"},
       {longKept, "end"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    for (bool protectedFile : {false, true}) {
      SCOPED_TRACE(protectedFile ? "protected" : "plain");
      std::string path = settings.dir().Write(
          "r.st", protectedFile ? ReferenceProtected("abcdefgh-key", row.bytes) : row.bytes);
      for (bool binary : {false, true}) {
        MX_CCryptFile f;
        if (!protectedFile && row.bytes.empty()) {
          // No marker byte can be read: an empty plain file does not open.
          EXPECT_FALSE(f.OpenProtected(path.c_str(), CFile::typeText, nullptr, "", 0));
          continue;
        }
        ASSERT_TRUE(f.OpenProtected(path.c_str(), binary ? CFile::typeBinary : CFile::typeText,
                                    nullptr, protectedFile ? "abcdefgh-key" : "", 0));
        EXPECT_EQ(ReadLines(f), binary ? row.binary : row.text) << (binary ? "binary" : "text");
        // Filled beforehand so that the test sees ReadString empty the string at the end of the
        // file, not just leave it as it was.
        CString line("stale");
        EXPECT_FALSE(f.ReadString(line)) << "at the end";
        EXPECT_TRUE(line.IsEmpty()) << "emptied";
      }
    }
  }
}

TEST(SourceCryptFile, WriteStringWritesCrLfAndDropsCr) {
  SettingsScope settings;
  // Each CR in the input is dropped and each LF is written as CR LF. So "\r\r\n" gives one "\r\n",
  // and input that already has CR LF does not end up with a doubled CR.
  struct Row {
    const char* what;
    const char* input;
    std::string written;
  } rows[] = {
      {"LF becomes CR LF", "a\nb", "a\r\nb"},
      {"CR LF stays CR LF", "a\r\nb\r\n", "a\r\nb\r\n"},
      {"lone CR dropped", "x\ry\r", "xy"},
      {"CR CR LF", "\r\r\n", "\r\n"},
      {"empty", "", ""},
      {"null", nullptr, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    for (bool protectedFile : {false, true}) {
      std::string path = settings.dir().File("ws.st");
      {
        MX_CCryptFile f;
        ASSERT_TRUE(f.OpenProtected(path.c_str(), CFile::modeCreate | CFile::modeWrite, nullptr,
                                    protectedFile ? "ws-key-1" : "", 0));
        // For the null and empty rows nothing reaches the body: the plain file is then empty and
        // the protected one holds only its header.
        f.WriteString(row.input);
        f.Close();
      }
      std::string bytes = ReadFileBytes(path);
      if (protectedFile)
        EXPECT_EQ(bytes, ReferenceProtected("ws-key-1", row.written, bytes[0]));
      else
        EXPECT_EQ(bytes, row.written);
    }
  }
}

TEST(SourceCryptFile, WriteLeavesTheCallersBufferAlone) {
  SettingsScope settings;
  std::string path = settings.dir().File("wb.st");
  MX_CCryptFile f;
  ASSERT_TRUE(f.CreateProtected(nullptr, path.c_str(), nullptr, "buffer-key"));
  // Write takes the caller's data and must encrypt a copy of it, because encrypting in place would
  // change a buffer that the caller may use again.
  std::string data(10000, 'q');
  const std::string copy = data;
  f.Write(data.data(), static_cast<UINT>(data.size()));
  // A null pointer is ignored even with a non-zero length, and so is a zero length with a valid
  // pointer. The file must therefore end at 21 + 10000 = 10021 bytes.
  f.Write(nullptr, 5);
  f.Write(data.data(), 0);
  EXPECT_EQ(data, copy);
  f.Close();
  EXPECT_EQ(ReadFileBytes(path).size(), 21 + data.size()) << "null and empty wrote nothing";
}

TEST(SourceCryptFile, ReadReadCharAndBodyPositions) {
  SettingsScope settings;
  const std::string text = "line one\nline two\r\nline three\n";
  for (bool protectedFile : {false, true}) {
    SCOPED_TRACE(protectedFile ? "protected" : "plain");
    std::string path = settings.dir().Write(
        "pos.st", protectedFile ? ReferenceProtected("position-key", text) : text);
    MX_CCryptFile f;
    ASSERT_TRUE(f.OpenProtected(path.c_str(), CFile::modeRead, nullptr,
                                protectedFile ? "position-key" : nullptr, 0));
    char buf[8] = {};
    EXPECT_EQ(f.Read(buf, 5), 5u);
    EXPECT_EQ(std::string(buf, 5), "line ");
    EXPECT_EQ(f.GetBodyPosition(), 5u);
    // GetBodyPosition counts from the start of the text, GetPosition from the start of the file.
    // After five bytes of a protected file they give 5 and 21 + 5 = 26.
    EXPECT_EQ(f.GetPosition(), protectedFile ? 26u : 5u) << "the base class counts the header";
    char c = 0;
    EXPECT_EQ(f.ReadChar(&c), 1u);
    EXPECT_EQ(c, 'o');
    EXPECT_EQ(f.GetBodyPosition(), 6u);
    // SeekToBodyStart returns the position in the file, 21 or 0, whereas SeekBody returns the
    // offset in the body. The two results cannot be used interchangeably on a protected file.
    EXPECT_EQ(f.SeekToBodyStart(), protectedFile ? 21u : 0u);
    CString line;
    ASSERT_TRUE(f.ReadString(line));
    EXPECT_STREQ(line, "line one");
    EXPECT_EQ(f.GetBodyPosition(), 9u);
    EXPECT_EQ(f.SeekBody(0, CFile::begin), 0u);
    ASSERT_TRUE(f.ReadString(line));
    EXPECT_STREQ(line, "line one") << "the first line again";

    // Any origin other than begin returns 0 and moves nothing. As 0 is also what a successful seek
    // to the start returns, the result alone does not tell the two apart; the position stays at 9,
    // just after "line one\n".
    EXPECT_EQ(f.SeekBody(3, CFile::current), 0u) << "only from the beginning";
    EXPECT_EQ(f.SeekBody(3, CFile::end), 0u);
    EXPECT_EQ(f.GetBodyPosition(), 9u) << "nothing moved";

    // The text is 30 bytes, so this lands on offset 29, the final LF. One character can still be
    // read and the next call must report the end.
    f.SeekBody(static_cast<LONG>(text.size()) - 1, CFile::begin);
    EXPECT_EQ(f.ReadChar(&c), 1u);
    EXPECT_EQ(c, '\n');
    c = 'u';
    EXPECT_EQ(f.ReadChar(&c), 0u) << "end of file";
    EXPECT_EQ(c, 'u') << "unchanged at the end";
    EXPECT_EQ(f.Read(buf, 8), 0u);

    // Byte by byte from the start gives the text.
    f.SeekToBodyStart();
    std::string bytes;
    while (f.ReadChar(&c)) bytes.push_back(c);
    EXPECT_EQ(bytes, text);

    EXPECT_EQ(f.SeekBody(1000, CFile::begin), 1000u) << "past the end";
    EXPECT_FALSE(f.ReadString(line));
    // Must throw for protected files too, although body offset -1 would be file position 20, a
    // valid place inside the header.
    EXPECT_TRUE(Throws<CFileException>([&] { f.SeekBody(-1, CFile::begin); }));
  }
}

TEST(SourceCryptFile, SeekBodyThenReadStringMatchesReadingStraight) {
  SettingsScope settings;
  std::string text;
  // The fixed seed gives the same text on each run, so a failing offset can be reproduced.
  std::mt19937 rng(11);
  while (text.size() < 12000) {
    int n = static_cast<int>(rng() % 120);
    // The characters run from 32 to 121, so neither CR nor LF can turn up inside a line; line ends
    // come only from the statement after the loop.
    for (int i = 0; i < n; ++i) text.push_back(static_cast<char>(' ' + rng() % 90));
    text += rng() % 2 ? "\r\n" : "\n";
  }
  // States the text-mode rules independently of the class: cut at LF, drop each CR, and keep a
  // last piece only if it is not empty. An offset at the final LF gives one empty line, and an
  // offset at the end gives none.
  auto linesFrom = [&](size_t offset) {
    std::vector<std::string> lines;
    std::string cur;
    bool any = false;
    for (size_t i = offset; i < text.size(); ++i) {
      any = true;
      if (text[i] == '\n') {
        lines.push_back(cur);
        cur.clear();
        any = false;
      } else if (text[i] != '\r') {
        cur.push_back(text[i]);
      }
    }
    if (any && !cur.empty()) lines.push_back(cur);
    return lines;
  };
  // Covers the start, places within lines, both sides of 4096, the last LF and the very end. The
  // text is at least 12000 bytes long, so 11999 is always a valid offset.
  const size_t offsets[] = {0, 1, 57, 4095, 4096, 4097, 6000, 11999, text.size() - 1, text.size()};
  for (bool protectedFile : {false, true}) {
    SCOPED_TRACE(protectedFile ? "protected" : "plain");
    std::string path = settings.dir().Write(
        "seek.st", protectedFile ? ReferenceProtected("seek-key-77", text) : text);
    MX_CCryptFile f;
    ASSERT_TRUE(f.OpenProtected(path.c_str(), CFile::typeText, nullptr,
                                protectedFile ? "seek-key-77" : nullptr, 0));
    // Jump about in both directions; each jump must read as the text from there.
    for (size_t k = 0; k < 2 * std::size(offsets); ++k) {
      // 7 shares no factor with 10, so the 20 rounds visit each offset twice, in the index order
      // 0, 7, 4, 1, 8, 5, 2, 9, 6, 3. ReadLines runs to the end every time, so each later seek
      // must also recover from an exhausted file and set the key state for its offset.
      size_t offset = offsets[(k * 7) % std::size(offsets)];
      SCOPED_TRACE(offset);
      EXPECT_EQ(f.SeekBody(static_cast<LONG>(offset), CFile::begin), offset);
      EXPECT_EQ(f.GetBodyPosition(), offset);
      EXPECT_EQ(ReadLines(f), linesFrom(offset));
    }
  }
}

TEST(SourceCryptFile, WrittenFilesReadBackByteForByte) {
  SettingsScope settings;
  std::string data(300000, '\0');
  std::mt19937 rng(5);
  // Random bytes include NUL, CR, LF and values above 127, so a line-end conversion or an early
  // stop at zero would spoil the comparison.
  for (char& c : data) c = static_cast<char>(rng());
  struct Row {
    const char* what;
    bool create;  // CreateProtected, else OpenProtected for writing
    const char* password;
  } rows[] = {
      {"CreateProtected", true, "round-trip-key-number-one"},
      {"OpenProtected for writing", false, "rt2"},
      {"negative modulus key", true, "abcdefg\xC1"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::string path = settings.dir().File("rt.bin");
    {
      MX_CCryptFile f;
      if (row.create)
        ASSERT_TRUE(f.CreateProtected(nullptr, path.c_str(), nullptr, row.password));
      else
        ASSERT_TRUE(f.OpenProtected(path.c_str(),
                                    CFile::modeCreate | CFile::modeWrite | CFile::typeBinary,
                                    nullptr, row.password, 0));
      size_t pos = 0;
      for (size_t k = 0; pos < data.size(); ++k) {
        // The pieces are 1, 7920, 15839 bytes and so on, and the tenth is cut to the 14907 bytes
        // that remain. The result must equal one continuous encryption, so the key state has to
        // carry over from call to call.
        size_t n = std::min<size_t>(data.size() - pos, (k * 7919) % 90000 + 1);
        f.Write(data.data() + pos, static_cast<UINT>(n));
        pos += n;
      }
      f.Close();
    }
    std::string bytes = ReadFileBytes(path);
    EXPECT_EQ(bytes, ReferenceProtected(row.password, data, bytes[0]));
    MX_CCryptFile g;
    ASSERT_TRUE(g.OpenProtected(path.c_str(), CFile::typeBinary, nullptr, row.password, 0));
    std::string back;
    std::vector<char> buf(100000);
    for (size_t k = 0;; ++k) {
      // The added 1 keeps each request between 1 and 100000 bytes, within the buffer and never
      // zero. A return of 0 can then only mean the end of the file. These sizes do not match the
      // written pieces, so reading cannot depend on how the data was written.
      UINT n = g.Read(buf.data(), static_cast<UINT>((k * 104729) % 100000 + 1));
      if (n == 0) break;
      back.append(buf.data(), n);
    }
    EXPECT_EQ(back, data);
  }
}

TEST(SourceCryptFile, ReadErrorsPassAsFileExceptions) {
  // Reading /proc/self/mem at offset 0 (never mapped) fails with EIO.
  SettingsScope settings;
  MX_CCryptFile f;
  try {
    // The open itself succeeds and the failure comes when the header is read, so it arrives as an
    // exception and not as a FALSE result. A FALSE here means the file could not be opened at all,
    // and the test is skipped.
    if (!f.OpenProtected("/proc/self/mem", CFile::modeRead, nullptr, "mem-secret", 0))
      GTEST_SKIP() << "no /proc/self/mem";
    FAIL() << "no exception";
  } catch (CFileException* e) {
    EXPECT_EQ(e->m_cause, CFileException::hardIO);
    char text[300];
    ASSERT_TRUE(e->GetErrorMessage(text, sizeof text));
    EXPECT_EQ(std::string(text).find("mem-secret"), std::string::npos) << text;
    // MFC exceptions are thrown by pointer, and the handler that does not rethrow has to release
    // them with Delete.
    e->Delete();
  }
  EXPECT_TRUE(f.IsOpen()) << "not caught by the class; the destructor closes";
}

TEST(SourceCryptFile, SetFilePath) {
  MX_CCryptFile f;
  f.SetFilePath("/x/y.st");
  EXPECT_STREQ(f.GetFilePath(), "/x/y.st");
  // The call goes through a CFile reference, as code that knows only the base class would make it.
  // The rejected null must leave the stored path as it was.
  CFile& base = f;
  EXPECT_TRUE(Throws<CInvalidArgException>([&] { base.SetFilePath(nullptr); }));
  EXPECT_STREQ(f.GetFilePath(), "/x/y.st");
}

// One object opens two files in turn, so what the first key left behind could affect the second.
// With "xyz" after "abcdefgh" only the start is replaced, and the step and modulus must go back to
// 90 and 127.
TEST(SourceCryptFile, ReusedObjectReadsEachFileWithItsOwnKey) {
  SettingsScope settings;
  std::string text;
  for (int i = 0; i < 300; ++i) text += "line " + std::to_string(i) + " of the text\n";
  struct Row {
    const char* what;
    const char* first;
    const char* second;
  } rows[] = {
      // The second must not inherit the first's step and modulus.
      {"8-byte key, then a 3-byte key", "abcdefgh", "xyz"},
      // Step 33 and modulus 33 have several cycles: start 33 and start 34 run into
      // different ones.
      {"same step and modulus, another cycle", "ab!de!g!", "ab\"de!g!"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::string a = settings.dir().Write("a.st", ReferenceProtected(row.first, "first\n" + text));
    std::string b = settings.dir().Write("b.st", ReferenceProtected(row.second, "second\n" + text));
    MX_CCryptFile f;
    ASSERT_TRUE(f.OpenProtected(a.c_str(), CFile::modeRead, nullptr, row.first, 0));
    std::vector<std::string> lines = ReadLines(f);
    ASSERT_EQ(lines.size(), 301u);
    EXPECT_EQ(lines[0], "first");
    EXPECT_EQ(lines[300], "line 299 of the text");
    f.Close();
    ASSERT_TRUE(f.OpenProtected(b.c_str(), CFile::modeRead, nullptr, row.second, 0));
    lines = ReadLines(f);
    ASSERT_EQ(lines.size(), 301u);
    EXPECT_EQ(lines[0], "second");
    // The last of the 301 lines is checked as well as the first, because a wrong step or cycle
    // could still decrypt the opening bytes correctly and go astray only further on.
    EXPECT_EQ(lines[300], "line 299 of the text");
  }
}

}  // namespace
