// Protected-file conversions: probing a file, whole files and memory images converted both
// ways, faults at every step of a conversion, and what a protected file holds when read
// with the documented format alone.
#include "source/crypt_convert.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "crypt_test_support.h"
#include "source/crypt_file.h"
#include "support/env_scope.h"
#include "support/file_faults.h"
#include "support/random_bytes.h"

namespace {

using tarvel::FileStep;
using tarvel::testing::EnvScope;
using tarvel::testing::FileFaults;
using tarvel::testing::FileStepName;
using tarvel::testing::KeyBuffer;
using tarvel::testing::RandomBytes;
using tarvel::testing::ReadFileBytes;
using tarvel::testing::ReferenceCrypt;
using tarvel::testing::ReferenceProtected;
using tarvel::testing::SettingsScope;
using tarvel::testing::SignedByte;
using tarvel::testing::TempDir;

// The same key is spelled out in kDefaultSettings below; the two must change together.
constexpr char kDefaultKey[] = "default-key-1";
constexpr char kDefaultSettings[] = "[SourceKeys]\nDefault=default-key-1\n";

// Copies the global by length, since a key buffer can hold zero bytes that would end a C string
// early. It shows the key set by the latest call, so read it right after the call under test.
std::string Expected() { return std::string(g_expectedPassword, 20); }

// Reads a protected file with nothing but docs/protected-format.md: the marker's bit 7, the
// password block deciphered with the default keystream (start 49, step 90, modulus 127) and
// compared with the key buffer, then the body with key bytes 2, 5 and 7 in place of the
// defaults. False when the bytes are not a protected file under `password`.
bool ReadByTheFormat(const std::string& bytes, const std::string& password, std::string* text) {
  // The header is 1 marker byte plus 20 bytes of password block, so 21 bytes is the shortest
  // protected file, one with an empty text.
  if (bytes.size() < 21 || (static_cast<unsigned char>(bytes[0]) & 0x80) == 0) return false;
  int state = 49;
  const std::string block = ReferenceCrypt(bytes.substr(1, 20), &state, 90, 127);
  const std::string key = KeyBuffer(password);
  if (block != key) return false;
  // The body does not continue the block's keystream; it starts afresh from the key. A zero key
  // byte keeps the default, as with a password too short to reach that position. For "Pass-word
  // 8+" the bytes are 's', 'w' and 'r': start 115, step 119, modulus 114.
  state = key[2] ? SignedByte(key[2]) : 49;
  const int step = key[5] ? SignedByte(key[5]) : 90;
  const int modulus = key[7] ? SignedByte(key[7]) : 127;
  *text = ReferenceCrypt(bytes.substr(21), &state, step, modulus);
  return true;
}

// A test's own temporary folder as $TMPDIR, and a folder for the files converted; both must
// hold only what the test put there afterwards.
struct ConvertScope {
  TempDir tmp;
  TempDir work;
  SettingsScope settings;
  // Its initializer reads tmp, so it must stay declared after it. Members are destroyed in reverse
  // order, so the variable's scope also ends before the folder's.
  EnvScope tmpdir{"TMPDIR", tmp.path().c_str()};
};

// A set marker bit is enough for success, whatever the password. A plain file succeeds only when
// no key is in force or the caller accepts plain files, and an empty file fails even then.
TEST(SourceCryptConvert, ProbeTellsTheKindWithoutCheckingThePassword) {
  SettingsScope settings;
  const std::string text = "PROGRAM P\r\nEND_PROGRAM\r\n";
  settings.dir().Write("protected.st", ReferenceProtected("right", text));
  settings.dir().Write("plain.st", text);
  settings.dir().Write("empty.st", "");
  struct Row {
    const char* what;
    const char* file;
    const char* password;  // "<null>" for a null pointer
    bool defaultKey;       // the settings hold a default key
    BOOL acceptPlain;
    BOOL result;
    BOOL isProtected;
  } rows[] = {
      {"protected, right password", "protected.st", "right", false, FALSE, 1, 1},
      {"protected, wrong password", "protected.st", "wrong", false, FALSE, 1, 1},
      {"protected, empty password", "protected.st", "", false, FALSE, 1, 1},
      {"protected, no password nor default key", "protected.st", "<null>", false, FALSE, 1, 1},
      {"plain, no key", "plain.st", "", false, FALSE, 1, 0},
      {"plain, null password, no default key", "plain.st", "<null>", false, FALSE, 1, 0},
      {"plain, a password", "plain.st", "right", false, FALSE, 0, 0},
      {"plain, a password, plain accepted", "plain.st", "right", false, TRUE, 1, 0},
      {"plain, the default key", "plain.st", "<null>", true, FALSE, 0, 0},
      {"plain, the default key, plain accepted", "plain.st", "<null>", true, TRUE, 1, 0},
      {"empty", "empty.st", "", false, TRUE, 0, 0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    // Settings are written or removed for each row, so no row inherits the default key of the one
    // before.
    if (r.defaultKey) {
      settings.Write(std::string("[SourceKeys]\nDefault=") + kDefaultKey + "\n");
    } else {
      settings.Remove();
    }
    // A table of strings can't tell a null pointer from an empty password in a readable way, so
    // "<null>" stands for it and is turned into nullptr at the call.
    const bool null = strcmp(r.password, "<null>") == 0;
    MX_CCryptFile f;
    EXPECT_EQ(f.ProbeProtected(settings.dir().File(r.file).c_str(), CFile::modeRead, nullptr,
                               null ? nullptr : r.password, r.acceptPlain),
              r.result);
    EXPECT_EQ(f.m_bProtected, r.isProtected);
    EXPECT_FALSE(f.IsOpen());
    // The key is set even when the probe fails. Only a null password takes the default key, and
    // without one it gives the same key as an empty password.
    EXPECT_EQ(Expected(), KeyBuffer(null ? (r.defaultKey ? kDefaultKey : "") : r.password));
  }
}

TEST(SourceCryptConvert, ProbeOfAMissingFileFillsTheError) {
  SettingsScope settings;
  MX_CCryptFile f;
  CFileException error;
  EXPECT_EQ(f.ProbeProtected(settings.dir().File("missing.st").c_str(), CFile::modeRead, &error, "",
                             TRUE),
            FALSE);
  // The caller's exception object receives the cause; the probe itself returns FALSE and throws
  // nothing.
  EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
  EXPECT_FALSE(f.IsOpen());
}

TEST(SourceCryptConvert, ProbeForWritingReadsNothingAndClosesTheFile) {
  SettingsScope settings;
  const std::string image = ReferenceProtected("right", "abc");
  const std::string path = settings.dir().Write("protected.st", image);
  MX_CCryptFile f;
  // A file opened for writing only can't have its marker read, so the probe succeeds without
  // knowing the kind.
  EXPECT_EQ(f.ProbeProtected(path.c_str(), CFile::modeWrite, nullptr, "", FALSE), TRUE);
  // FALSE here means "not looked at": the file on disk is in fact protected.
  EXPECT_EQ(f.m_bProtected, FALSE);
  EXPECT_FALSE(f.IsOpen());
  EXPECT_EQ(tarvel::testing::ReadFileBytes(path), image);
}

TEST(SourceCryptConvert, MakeTempFilePathMakesANewFileInTmpdirEachTime) {
  ConvertScope scope;
  // Each result is copied into a string of its own at once, because the shared g_strTempFilePath
  // holds only the latest path, as checked below.
  const std::string a = MakeTempFilePath();
  const std::string b = MakeTempFilePath();
  ASSERT_NE(a, "");
  EXPECT_NE(a, b);
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(a.rfind(scope.tmp.path() + "/", 0), 0u);
  EXPECT_EQ(ReadFileBytes(b), "");
  EXPECT_EQ(*g_strTempFilePath, CString(b.c_str()));
  // Both files exist on disk: the call creates the file and does not merely choose a name.
  // Deleting it is left to the caller.
  EXPECT_EQ(scope.tmp.Names().size(), 2u);
  // A folder that does not exist: no file, and an empty path.
  EnvScope missing("TMPDIR", scope.tmp.File("missing").c_str());
  // A failure also clears the shared path, so the name of an earlier file can't be taken for the
  // new one.
  EXPECT_STREQ(MakeTempFilePath(), "");
  EXPECT_TRUE(g_strTempFilePath->IsEmpty());
}

// The sizes sit on and just past the edge of a copy block, where a loop could drop or repeat a
// block. Protecting an already protected file adds a second layer, and unprotecting once takes off
// only the outer one.
TEST(SourceCryptConvert, ProtectThenUnprotectRestoresTheBytes) {
  ConvertScope scope;
  struct Row {
    const char* what;
    std::string bytes;
  } rows[] = {
      {"empty file", ""},
      {"one byte", "x"},
      {"exactly one copy block", RandomBytes(kCopyBlockSize, 1)},
      {"one byte more", RandomBytes(kCopyBlockSize + 1, 2)},
      {"5 MB of random bytes", RandomBytes(5 << 20, 3)},
      {"a protected file, protected again", ReferenceProtected("inner", "text")},
  };
  const std::string password = "Pass-word 8+";  // changes start, step and modulus
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const std::string path = scope.work.Write("pou.st", r.bytes);
    // The conversion replaces the file, so the new one has to be given the old one's permissions;
    // 0640 makes a loss visible in the check below.
    chmod(path.c_str(), 0640);
    ASSERT_EQ(ProtectFile(path.c_str(), password.c_str()), TRUE);
    const std::string image = ReadFileBytes(path);
    std::string text;
    // Read back by a separate reader first. A round trip alone would also pass if both directions
    // shared the same departure from the format.
    ASSERT_TRUE(ReadByTheFormat(image, password, &text));
    EXPECT_TRUE(text == r.bytes);
    // The password is in the file only in enciphered form.
    EXPECT_EQ(image.find(password), std::string::npos);
    EXPECT_EQ(ReadFileBytes(path).size(), r.bytes.size() + 21);
    ASSERT_EQ(UnprotectFile(path.c_str(), password.c_str()), TRUE);
    EXPECT_TRUE(ReadFileBytes(path) == r.bytes);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask keeps the permission bits and drops the file type that st_mode also carries.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_EQ(scope.tmp.Names(), std::vector<std::string>{});
    EXPECT_EQ(scope.work.Names(), std::vector<std::string>{"pou.st"});
  }
}

// The default key is a second try after a wrong or empty password, not after a null one: null
// fails on a protected file even when the default key would open it. A plain file counts as
// already unprotected, except when a password is given and a default key is set.
TEST(SourceCryptConvert, UnprotectPasswordsAndTheDefaultKey) {
  ConvertScope scope;
  const std::string text = "PROGRAM P\r\nEND_PROGRAM\r\n";
  struct Row {
    const char* what;
    std::string file;      // the bytes before
    const char* password;  // "<null>" for a null pointer
    bool defaultKey;
    BOOL result;
  } rows[] = {
      {"right password", ReferenceProtected("right", text), "right", false, TRUE},
      {"wrong password, no default key", ReferenceProtected("right", text), "wrong", false, FALSE},
      {"wrong password, the default key opens it", ReferenceProtected(kDefaultKey, text), "wrong",
       true, TRUE},
      {"wrong password, the default key does not", ReferenceProtected("right", text), "wrong", true,
       FALSE},
      {"empty password, the default key opens it", ReferenceProtected(kDefaultKey, text), "", true,
       TRUE},
      {"null password on a protected file", ReferenceProtected(kDefaultKey, text), "<null>", true,
       FALSE},
      {"null password on a plain file", text, "<null>", true, TRUE},
      {"a password on a plain file, no default key", text, "right", false, TRUE},
      {"a password on a plain file, a default key", text, "right", true, FALSE},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    if (r.defaultKey) {
      scope.settings.Write(kDefaultSettings);
    } else {
      scope.settings.Remove();
    }
    const std::string path = scope.work.Write("pou.st", r.file);
    const bool null = strcmp(r.password, "<null>") == 0;
    EXPECT_EQ(UnprotectFile(path.c_str(), null ? nullptr : r.password), r.result);
    // After success the file holds the text, after failure its bytes from before. For the plain
    // rows the two are the same.
    EXPECT_TRUE(ReadFileBytes(path) == (r.result ? text : r.file));
    EXPECT_EQ(scope.tmp.Names(), std::vector<std::string>{});
    EXPECT_EQ(scope.work.Names(), std::vector<std::string>{"pou.st"});
  }
}

TEST(SourceCryptConvert, ProtectRefusalsLeaveTheFileAndNoTemporaryFile) {
  ConvertScope scope;
  scope.settings.Write(kDefaultSettings);  // a default key does not stand in for a password
  const std::string text = "PROGRAM P\r\nEND_PROGRAM\r\n";
  const std::string path = scope.work.Write("pou.st", text);
  EXPECT_EQ(ProtectFile(path.c_str(), nullptr), FALSE);
  EXPECT_EQ(ProtectFile(path.c_str(), ""), FALSE);
  EXPECT_EQ(ProtectFile(scope.work.File("missing.st").c_str(), "pw"), FALSE);
  // The path of a folder instead of a file.
  EXPECT_EQ(ProtectFile(scope.work.path().c_str(), "pw"), FALSE);
  EXPECT_EQ(ReadFileBytes(path), text);
  EXPECT_EQ(scope.tmp.Names(), std::vector<std::string>{});
  EXPECT_EQ(scope.work.Names(), std::vector<std::string>{"pou.st"});
  // No temporary folder to work in.
  EnvScope missing("TMPDIR", scope.tmp.File("missing").c_str());
  EXPECT_EQ(ProtectFile(path.c_str(), "pw"), FALSE);
  // The same call on a plain file succeeds when a temporary folder exists, so the refusal here
  // comes from the folder alone.
  EXPECT_EQ(UnprotectFile(path.c_str(), nullptr), FALSE);
  EXPECT_EQ(ReadFileBytes(path), text);
}

// A fault at every step of a conversion: whatever the step, the target keeps its bytes, no
// temporary file is left in $TMPDIR or beside the target, and the result is 0, or, for a
// read whose exception is not caught, the file exception reaches the caller.
TEST(SourceCryptConvert, FaultAtEveryStepLeavesTheTargetAndNoTemporaryFile) {
  ConvertScope scope;
  const std::string password = "fault-password";
  // More than four copy blocks, so reads and writes repeat and a fault can also strike in the
  // middle of a copy.
  const std::string plain = RandomBytes(4 * kCopyBlockSize + 100, 5);
  const std::string protectedBytes = ReferenceProtected(password, plain);
  struct Conversion {
    const char* what;
    const std::string& before;
    BOOL (*run)(const char*, const char*);
  } conversions[] = {
      {"protect", plain, ProtectFile},
      {"unprotect", protectedBytes, UnprotectFile},
  };
  for (const Conversion& c : conversions) {
    const std::string path = scope.work.Write("pou.st", c.before);
    FileFaults faults;
    // A run without faults comes first, to count how often each step happens; those counts set the
    // limits of the loops below.
    ASSERT_EQ(c.run(path.c_str(), password.c_str()), TRUE) << c.what;
    // Indexed by the numeric value of FileStep, so the size must grow if a step with a higher
    // value is added.
    int counts[7];
    for (FileStep step : tarvel::testing::kAllFileSteps)
      counts[static_cast<int>(step)] = faults.Count(step);
    // If the steps were not being counted, the loops below would run zero times and the test would
    // pass without testing anything.
    EXPECT_GT(counts[static_cast<int>(FileStep::kRead)], 3) << c.what;
    EXPECT_GT(counts[static_cast<int>(FileStep::kWrite)], 3) << c.what;
    for (FileStep step : tarvel::testing::kAllFileSteps) {
      for (int nth = 1; nth <= counts[static_cast<int>(step)]; ++nth) {
        SCOPED_TRACE(std::string(c.what) + ", " + FileStepName(step) + " #" + std::to_string(nth));
        // Puts the original bytes back, since the counting run has already converted the file.
        scope.work.Write("pou.st", c.before);
        faults.FailAt(step, nth, ENOSPC);
        bool threw = false;
        BOOL result = TRUE;
        try {
          result = c.run(path.c_str(), password.c_str());
        } catch (CFileException* e) {
          // An exception is allowed but must carry the injected error code. It is caught by
          // pointer, so Delete has to release it.
          threw = true;
          EXPECT_EQ(e->m_lOsError, ENOSPC);
          e->Delete();
        }
        // If the fault was never reached, the checks after it would prove nothing about this step.
        EXPECT_TRUE(faults.fired());
        EXPECT_TRUE(threw || result == FALSE);
        // Only reads throw past the conversion: the open's header read, or the copy's first.
        EXPECT_TRUE(!threw || step == FileStep::kRead);
        EXPECT_TRUE(ReadFileBytes(path) == c.before);
        EXPECT_EQ(scope.tmp.Names(), std::vector<std::string>{});
        EXPECT_EQ(scope.work.Names(), std::vector<std::string>{"pou.st"});
      }
    }
  }
}

// The replaced file goes to the disk before it takes the target's name; the temporary file,
// deleted right after, does not (its bytes reach the system only, so that a write error
// still shows in the copy).
TEST(SourceCryptConvert, OnlyTheReplacedFileIsFlushedToTheDisk) {
  ConvertScope scope;
  const std::string password = "flush-password";
  const std::string plain = RandomBytes(3 * kCopyBlockSize + 7, 11);
  const std::string path = scope.work.Write("pou.st", plain);
  // The order matters: the second run undoes the first on the same file, which is why the plain
  // bytes are expected at the end.
  for (BOOL (*run)(const char*, const char*) : {ProtectFile, UnprotectFile}) {
    // A fresh counter for each conversion, so the one flush expected belongs to that run alone.
    FileFaults faults;
    ASSERT_EQ(run(path.c_str(), password.c_str()), TRUE);
    EXPECT_EQ(faults.Count(FileStep::kFlush), 1);
  }
  EXPECT_TRUE(ReadFileBytes(path) == plain);
}

TEST(SourceCryptConvert, AnExceptionFromTheFirstReadOfTheCopyDeletesTheTemporaryFile) {
  ConvertScope scope;
  const std::string path = scope.work.Write("pou.st", "PROGRAM P\r\nEND_PROGRAM\r\n");
  FileFaults faults;
  faults.FailAt(FileStep::kRead, 1, EIO);  // protecting reads nothing before the copy
  try {
    ProtectFile(path.c_str(), "pw");
    ADD_FAILURE() << "the exception of the first read was caught";
  } catch (CFileException* e) {
    // The system's EIO arrives as the hardIO cause. Compare
    // CopyFileBlocksTurnsALaterFileErrorIntoZero, where a failing write is reported by the return
    // value.
    EXPECT_EQ(e->m_cause, CFileException::hardIO);
    e->Delete();
  }
  EXPECT_EQ(scope.tmp.Names(), std::vector<std::string>{});
}

TEST(SourceCryptConvert, CopyFileBlocksTurnsALaterFileErrorIntoZero) {
  ConvertScope scope;
  const std::string bytes = RandomBytes(3 * kCopyBlockSize, 9);
  const std::string from = scope.work.Write("from", bytes);
  // The target must exist beforehand, because modeWrite without modeCreate does not create a file.
  const std::string to = scope.work.Write("to", "");
  {
    // The inner block closes both files before the copy is read back, and again before they are
    // reopened for the failing run.
    CFile src(from.c_str(), CFile::modeRead), dst(to.c_str(), CFile::modeWrite);
    EXPECT_EQ(CopyFileBlocks(&src, &dst), TRUE);
  }
  EXPECT_TRUE(ReadFileBytes(to) == bytes);
  FileFaults faults;
  faults.FailAt(FileStep::kWrite, 1, ENOSPC);
  CFile src(from.c_str(), CFile::modeRead), dst(to.c_str(), CFile::modeWrite);
  EXPECT_EQ(CopyFileBlocks(&src, &dst), FALSE);
  EXPECT_TRUE(faults.fired());
}

// Protecting adds 21 bytes, so 10 become 31. A null password takes the default key if there is
// one. An empty password does not: protecting refuses it, and unprotecting uses it as it is.
TEST(SourceCryptConvert, MemoryImages) {
  SettingsScope settings;
  const std::string ten = "0123456789";
  const std::string image21 = ReferenceProtected("pw", "");
  const std::string image = ReferenceProtected("pw", ten);
  struct Row {
    const char* what;
    const char* data;      // ProtectBuffer's input, or null for UnprotectBuffer's
    std::string image;     // UnprotectBuffer's input
    const char* password;  // "<null>": a null pointer
    bool defaultKey;
    int result;
    // The expected text includes the zero byte after it, so its size is one more than the result.
    std::string out;  // *ppOut afterwards ("<null>": untouched)
  } rows[] = {
      {"protect 10 bytes", "0123456789", "", "pw", false, 31, "<image of ten>"},
      {"protect with the default key", "0123456789", "", "<null>", true, 31, "<image of ten>"},
      {"protect, null password, no default key", "0123456789", "", "<null>", false, 0, "<null>"},
      {"protect, empty password", "0123456789", "", "", true, 0, "<null>"},
      {"unprotect 31 bytes", nullptr, image, "pw", false, 10, ten + '\0'},
      {"unprotect a 21-byte image", nullptr, image21, "pw", false, 0, std::string(1, '\0')},
      {"unprotect, wrong password", nullptr, image, "pW", false, 0, "<null>"},
      {"unprotect with the default key", nullptr, ReferenceProtected(kDefaultKey, ten), "<null>",
       true, 10, ten + '\0'},
      {"unprotect, null password, no default key", nullptr, image, "<null>", false, 0, "<null>"},
      {"unprotect, empty password on a zero key", nullptr, ReferenceProtected("", ten), "", true,
       10, ten + '\0'},
      {"unprotect a plain image", nullptr, "plain text, long enough for a header", "pw", false, 0,
       "<null>"},
      {"unprotect 20 bytes", nullptr, image.substr(0, 20), "pw", false, 0, "<null>"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    if (r.defaultKey) {
      settings.Write(kDefaultSettings);
    } else {
      settings.Remove();
    }
    const bool null = strcmp(r.password, "<null>") == 0;
    const char* password = null ? nullptr : r.password;
    // A new object for each row, so no key or keystream is left from the row before.
    MX_CCryptFile f;
    char* out = nullptr;
    int result;
    if (r.data != nullptr) {
      result = f.ProtectBuffer(r.data, static_cast<int>(strlen(r.data)), &out, password);
    } else {
      result = f.UnprotectBuffer(r.image.data(), static_cast<UINT>(r.image.size()), &out, password);
    }
    // The buffer comes from new[] and belongs to the caller. On refusal the pointer is still null,
    // which unique_ptr accepts.
    std::unique_ptr<char[]> owned(out);
    EXPECT_EQ(result, r.result);
    // The result 0 alone is ambiguous: a refusal leaves the pointer null, while an image with an
    // empty text gives 0 and a buffer holding just the terminator.
    if (r.out == "<null>") {
      EXPECT_EQ(out, nullptr);
      continue;
    }
    ASSERT_NE(out, nullptr);
    const std::string key = KeyBuffer(null ? kDefaultKey : r.password);
    EXPECT_EQ(Expected(), key);
    if (r.out == "<image of ten>") {
      const std::string got(out, static_cast<size_t>(result));
      EXPECT_GE(static_cast<unsigned char>(got[0]), 128);
      // The marker varies from call to call, so the expected image is built with the marker found
      // in the result; the other 30 bytes must then match exactly.
      EXPECT_EQ(got, ReferenceProtected(null ? kDefaultKey : r.password, ten,
                                        static_cast<unsigned char>(got[0])));
    } else {
      EXPECT_EQ(std::string(out, r.out.size()), r.out);
    }
    // The object's keystream is the key's.
    EXPECT_EQ(f.m_chStart, key[2] ? key[2] : kCryptDefaultStart);
  }
}

TEST(SourceCryptConvert, MemoryImageSizesThatDoNotFitAreRefused) {
  SettingsScope settings;
  MX_CCryptFile f;
  // The first byte has bit 7 set, so the marker can't be the reason for a refusal.
  const char data[32] = {static_cast<char>(0x85)};
  struct Row {
    const char* what;
    bool protect;
    // Wide enough for INT_MIN and UINT_MAX alike; the calls below narrow it to the type each
    // function takes.
    long long size;
  } rows[] = {
      {"protect, length 0", true, 0},
      {"protect, a negative length", true, -1},
      {"protect, the most negative length", true, INT_MIN},
      {"protect, an image longer than an int", true, INT_MAX - 20},
      {"unprotect, size 0", false, 0},
      {"unprotect, size 20", false, 20},
      {"unprotect, a text longer than an int", false, static_cast<long long>(INT_MAX) + 22},
      {"unprotect, the largest size", false, UINT_MAX},
  };
  // The limits follow from the 21-byte header: INT_MAX - 20 + 21 is one more than an int holds,
  // and so is INT_MAX + 22 - 21. Sizes 0 and 20 are too short for a header.
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    char* out = nullptr;
    // The sizes are refused before any byte is read, so a small buffer serves.
    int result = r.protect ? f.ProtectBuffer(data, static_cast<int>(r.size), &out, "pw")
                           : f.UnprotectBuffer(data, static_cast<UINT>(r.size), &out, "pw");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(out, nullptr);
  }
  char* out = nullptr;
  // The lengths are valid here, so the null input alone causes the refusal.
  EXPECT_EQ(f.ProtectBuffer(nullptr, 10, &out, "pw"), 0);
  EXPECT_EQ(f.UnprotectBuffer(nullptr, 31, &out, "pw"), 0);
  EXPECT_EQ(out, nullptr);
}

}  // namespace
