// CFile: opening and its errors, buffered reading and writing, seeking, lengths, closing,
// read and write errors, and the static helpers.
#include "platform/file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "support/temp_dir.h"
#include "support/throws.h"

namespace {

using tarvel::testing::ReadFileBytes;
using tarvel::testing::TempDir;

using tarvel::testing::Throws;

// Reads from the current position to the end and leaves the file there. Only a count of 0 ends the
// loop, so a short read is not taken for the end, and a read error passes through as an exception.
std::string ReadAll(CFile& f) {
  std::string out;
  char buf[1000];
  UINT n;
  while ((n = f.Read(buf, sizeof buf)) > 0) out.append(buf, n);
  return out;
}

TEST(PlatformFile, OpenFailuresFillTheException) {
  TempDir dir;
  std::string plain = dir.Write("plain.txt", "x");
  struct Row {
    const char* what;
    std::string path;
    // One row passes 3, which is none of the access modes, and must be refused although the file
    // exists.
    UINT flags;
    // The cause does not follow from errno alone: ENOENT gives fileNotFound for a missing file but
    // badPath for an empty name. Both are therefore checked.
    int cause;
    int osError;
  } rows[] = {
      {"missing file", dir.File("missing.txt"), CFile::modeRead, CFileException::fileNotFound,
       ENOENT},
      {"missing folder", dir.File("no/such.txt"), CFile::modeRead, CFileException::fileNotFound,
       ENOENT},
      {"a file used as a folder", plain + "/x", CFile::modeRead, CFileException::badPath, ENOTDIR},
      {"a folder", dir.path(), CFile::modeRead, CFileException::accessDenied, EISDIR},
      {"a folder for writing", dir.path(), CFile::modeWrite, CFileException::accessDenied, EISDIR},
      {"no access mode", plain, 3, CFileException::genericException, EINVAL},
      {"empty name", "", CFile::modeRead, CFileException::badPath, ENOENT},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    CFile f;
    CFileException error;
    EXPECT_FALSE(f.Open(row.path.c_str(), row.flags, &error));
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(error.m_cause, row.cause);
    EXPECT_EQ(error.m_lOsError, row.osError);
    EXPECT_STREQ(error.m_strFileName, row.path.c_str());
    // Without an exception object the failure is reported by the result alone; nothing is thrown.
    EXPECT_FALSE(f.Open(row.path.c_str(), row.flags, nullptr)) << "no exception object";
  }
}

TEST(PlatformFile, ThrowingConstructorAndNullPath) {
  TempDir dir;
  std::string missing = dir.File("missing");
  try {
    // A constructor has no result to return, so the failure that Open reports as FALSE is thrown
    // here, and no object is left to close.
    CFile f(missing.c_str(), CFile::modeRead);
    FAIL() << "no exception";
  } catch (CFileException* e) {
    EXPECT_EQ(e->m_cause, CFileException::fileNotFound);
    char text[200];
    EXPECT_TRUE(e->GetErrorMessage(text, sizeof text));
    EXPECT_NE(std::string(text).find(missing), std::string::npos) << text;
    e->Delete();
  }
  CFile f;
  EXPECT_FALSE(f.Open(nullptr, CFile::modeRead));
  // A null path is treated differently here: Open above just fails, while SetFilePath throws.
  EXPECT_TRUE(Throws<CInvalidArgException>([&] { f.SetFilePath(nullptr); }));
}

TEST(PlatformFile, CreateTruncatesUnlessNoTruncate) {
  TempDir dir;
  std::string path = dir.Write("a.txt", "old content");
  struct Row {
    const char* what;
    UINT flags;
    // Three bytes written over the eleven of "old content" give "new content" where the file is
    // not truncated, and "new" where it is.
    const char* expected;
  } rows[] = {
      {"create truncates", CFile::modeCreate | CFile::modeWrite, "new"},
      {"no-truncate keeps the rest", CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite,
       "new content"},
      {"write alone keeps the rest", CFile::modeWrite, "new content"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    dir.Write("a.txt", "old content");
    CFile f;
    ASSERT_TRUE(f.Open(path.c_str(), row.flags));
    f.Write("new", 3);
    // Needed before the check, since the written bytes may still be in the object's buffer.
    f.Close();
    EXPECT_EQ(ReadFileBytes(path), row.expected);
  }
  CFile f;
  ASSERT_TRUE(f.Open(dir.File("fresh.bin").c_str(),
                     CFile::modeCreate | CFile::modeReadWrite | CFile::typeBinary));
  EXPECT_EQ(f.GetLength(), 0u);
}

TEST(PlatformFile, ReadsWritesAndSeeksThroughTheBuffer) {
  TempDir dir;
  std::string path = dir.File("rw.bin");
  CFile f;
  ASSERT_TRUE(f.Open(path.c_str(), CFile::modeCreate | CFile::modeReadWrite));
  f.Write("hello world", 11);
  EXPECT_EQ(f.GetPosition(), 11u);
  EXPECT_EQ(f.GetLength(), 11u) << "bytes still buffered count";
  EXPECT_EQ(f.Seek(0, CFile::begin), 0u);
  char buf[16] = {};
  EXPECT_EQ(f.Read(buf, 5), 5u);
  EXPECT_EQ(std::string(buf, 5), "hello");
  // Counts from the position the caller sees, 5, and gives 6. The descriptor's own offset may be
  // further on because of reading ahead.
  EXPECT_EQ(f.Seek(1, CFile::current), 6u);
  f.Write("W", 1);  // write after read, in the middle
  EXPECT_EQ(f.GetPosition(), 7u);
  // The write at 6 moved the position to 7, leaving four of the eleven bytes; the read must
  // continue behind the written byte.
  EXPECT_EQ(f.Read(buf, 16), 4u) << "read after write";
  EXPECT_EQ(std::string(buf, 4), "orld");
  EXPECT_EQ(f.Read(buf, 16), 0u) << "end of file";
  // Counted back from the end: 11 - 5 = 6, where the "W" was written.
  EXPECT_EQ(f.Seek(-5, CFile::end), 6u);
  EXPECT_EQ(f.Read(buf, 1), 1u);
  EXPECT_EQ(buf[0], 'W');
  EXPECT_EQ(f.Seek(20, CFile::begin), 20u) << "past the end is allowed";
  EXPECT_EQ(f.GetLength(), 11u);
  // The seek alone left the length at 11. One byte written at 20 makes it 21, and the gap from 11
  // to 19 reads as zeros.
  f.Write("!", 1);
  EXPECT_EQ(f.GetLength(), 21u);
  f.SeekToBegin();
  EXPECT_EQ(f.GetPosition(), 0u);
  EXPECT_EQ(f.SeekToEnd(), 21u);
  f.SetLength(5);
  EXPECT_EQ(f.GetLength(), 5u);
  f.SeekToBegin();
  EXPECT_EQ(ReadAll(f), "hello");
  // A position before the start and an unknown origin are both errors. The check after Close shows
  // that neither damages the content.
  EXPECT_TRUE(Throws<CFileException>([&] { f.Seek(-1, CFile::begin); }));
  EXPECT_TRUE(Throws<CFileException>([&] { f.Seek(0, 7); }));
  f.Close();
  EXPECT_EQ(ReadFileBytes(path), "hello");
}

TEST(PlatformFile, LargeAndSmallPiecesGiveTheSameBytes) {
  TempDir dir;
  std::string path = dir.File("big.bin");
  std::string data;
  // Fixed bytes that repeat only after 2048, so a piece shifted by one place shows. The largest
  // product, 299999 * 7919, still fits 32 bits.
  for (unsigned i = 0; i < 300000; ++i) data.push_back(static_cast<char>((i * 7919u) >> 3));
  {
    CFile f(path.c_str(), CFile::modeCreate | CFile::modeWrite);
    // Mixed sizes: single bytes, pieces across the buffer's end, pieces larger than it.
    size_t pos = 0;
    size_t sizes[] = {1, 1, 3, 70000, 5, 65536, 100, 131072};
    for (size_t k = 0; pos < data.size(); ++k) {
      size_t n = sizes[k % 8];
      // Cuts the last piece. The eight sizes add up to 266718, the next three to 266723, so the
      // second 70000 becomes 33277.
      if (n > data.size() - pos) n = data.size() - pos;
      f.Write(data.data() + pos, static_cast<UINT>(n));
      pos += n;
    }
    f.Close();
  }
  ASSERT_EQ(ReadFileBytes(path), data);
  CFile f(path.c_str(), CFile::modeRead);
  std::string back;
  // The first two reads end exactly at 65536 and the third crosses it. In the second round 65535
  // bytes are asked for with 34454 left, so a short count is met before the final 0.
  size_t sizes[] = {1, 65535, 2, 200000, 7};
  // As large as the biggest size read.
  char* buf = new char[200000];
  for (size_t k = 0;; ++k) {
    UINT n = f.Read(buf, static_cast<UINT>(sizes[k % 5]));
    if (n == 0) break;
    back.append(buf, n);
  }
  delete[] buf;
  EXPECT_EQ(back, data);
  EXPECT_EQ(f.GetPosition(), data.size());
}

TEST(PlatformFile, ReadsAreBufferedNotOneCallPerByte) {
  // Once a block has been read, bytes changed behind the object's back are not seen until
  // the object reads from the file again: the buffer serves single-byte reads.
  TempDir dir;
  std::string path = dir.Write("b.txt", "abcdef");
  CFile f(path.c_str(), CFile::modeRead);
  char c;
  // Fills the buffer with the whole six-byte file, although only one byte is asked for. It must
  // come before the change below.
  ASSERT_EQ(f.Read(&c, 1), 1u);
  EXPECT_EQ(c, 'a');
  int fd = open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  // Writes at offset 1 through a second descriptor, so the file becomes "aXYZef" without the
  // object knowing.
  ASSERT_EQ(pwrite(fd, "XYZ", 3, 1), 3);
  close(fd);
  ASSERT_EQ(f.Read(&c, 1), 1u);
  EXPECT_EQ(c, 'b') << "served from the buffer";
  f.Seek(100, CFile::begin);  // leaves the buffer
  f.Seek(1, CFile::begin);
  ASSERT_EQ(f.Read(&c, 1), 1u);
  EXPECT_EQ(c, 'X') << "read again after a seek outside the buffer";
}

TEST(PlatformFile, ReadErrorThrowsFileException) {
  // Reading /proc/self/mem at offset 0 (never mapped) fails with EIO.
  CFile f;
  // Opening succeeds here; the error arises only at the first read, so the constructor and Open
  // paths are not involved.
  if (!f.Open("/proc/self/mem", CFile::modeRead)) GTEST_SKIP() << "no /proc/self/mem";
  char c;
  try {
    f.Read(&c, 1);
    FAIL() << "no exception";
  } catch (CFileException* e) {
    EXPECT_EQ(e->m_cause, CFileException::hardIO);
    EXPECT_EQ(e->m_lOsError, EIO);
    EXPECT_STREQ(e->m_strFileName, "/proc/self/mem");
    e->Delete();
  }
}

TEST(PlatformFile, WriteErrorsThrowAtFlushCloseOrLargeWrite) {
  struct Row {
    const char* what;
    int how;  // 0 Close, 1 Flush, 2 a write larger than the buffer
  } rows[] = {{"close", 0}, {"flush", 1}, {"large write", 2}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    CFile f;
    // This device can be opened, but every write to it fails with ENOSPC, as on a full disk.
    if (!f.Open("/dev/full", CFile::modeWrite)) GTEST_SKIP() << "no /dev/full";
    // Ten bytes more than the buffer can hold, so Write has to reach the device and fails by
    // itself.
    std::string big(CFile::kBufferSize + 10, 'x');
    try {
      if (row.how == 2) {
        f.Write(big.data(), static_cast<UINT>(big.size()));
      } else {
        f.Write("abc", 3);  // buffered: no error yet
        if (row.how == 0)
          f.Close();
        else
          f.Flush();
      }
      FAIL() << "no exception";
    } catch (CFileException* e) {
      EXPECT_EQ(e->m_cause, CFileException::diskFull);
      EXPECT_EQ(e->m_lOsError, ENOSPC);
      e->Delete();
    }
    if (row.how == 0) {
      EXPECT_FALSE(f.IsOpen()) << "closed even though the flush failed";
    }
    // Must not throw even where written bytes could not be stored, and must also accept the object
    // that Close has already closed.
    f.Abort();
    EXPECT_FALSE(f.IsOpen());
  }
}

TEST(PlatformFile, DestructorFlushesAndCloses) {
  TempDir dir;
  std::string path = dir.File("d.txt");
  int fd;
  {
    CFile f(path.c_str(), CFile::modeCreate | CFile::modeWrite);
    f.Write("kept", 4);
    // Kept so that the descriptor can be examined after the object is gone.
    fd = f.m_hFile;
  }
  // fcntl fails on a closed descriptor. This comes before any other file is opened, as a new file
  // could receive the same number.
  EXPECT_EQ(fcntl(fd, F_GETFD), -1) << "descriptor closed";
  EXPECT_EQ(ReadFileBytes(path), "kept");
  CFile g(path.c_str(), CFile::modeRead);
  g.Close();
  EXPECT_FALSE(g.IsOpen());
  g.Close();  // a second close does nothing
  g.Abort();
}

TEST(PlatformFile, PathNamesDuplicateRemoveAndRename) {
  TempDir dir;
  std::string path = dir.Write("report.final.st", "0123456789");
  CFile f(path.c_str(), CFile::modeRead);
  EXPECT_STREQ(f.GetFilePath(), path.c_str());
  EXPECT_STREQ(f.GetFileName(), "report.final.st");
  // Only the last extension is dropped.
  EXPECT_STREQ(f.GetFileTitle(), "report.final");
  // Changes the stored names only: the reads below still come from the file opened above. The
  // backslash counts as a separator too.
  f.SetFilePath("C:\\proj\\a.st");
  EXPECT_STREQ(f.GetFileName(), "a.st");
  EXPECT_STREQ(f.GetFileTitle(), "a");
  // 0 tells the caller that the buffer cannot be accessed directly.
  EXPECT_EQ(f.GetBufferPtr(CFile::bufferCheck), 0u);

  char buf[4];
  f.Read(buf, 3);
  // The copy starts where the caller stands, at 3, and not where reading ahead has left the
  // descriptor; hence the "34" below. It is a new object that the caller must delete.
  CFile* copy = f.Duplicate();
  EXPECT_EQ(copy->GetPosition(), 3u);
  EXPECT_EQ(copy->Read(buf, 2), 2u);
  EXPECT_EQ(std::string(buf, 2), "34");
  delete copy;
  f.Close();

  std::string moved = dir.File("moved.st");
  CFile::Rename(path.c_str(), moved.c_str());
  EXPECT_EQ(ReadFileBytes(moved), "0123456789");
  CFile::Remove(moved.c_str());
  EXPECT_EQ(ReadFileBytes(moved), "<missing>");
  try {
    CFile::Remove(moved.c_str());
    FAIL() << "no exception";
  } catch (CFileException* e) {
    EXPECT_EQ(e->m_cause, CFileException::fileNotFound);
    e->Delete();
  }
  // The source was removed above, so Rename reports its failure by throwing, as Remove does.
  EXPECT_TRUE(Throws<CFileException>([&] { CFile::Rename(moved.c_str(), path.c_str()); }));
}

TEST(PlatformFile, LockRangeAndClosedFileUse) {
  TempDir dir;
  std::string path = dir.Write("l.txt", "0123456789");
  CFile f(path.c_str(), CFile::modeReadWrite);
  f.LockRange(0, 5);
  f.UnlockRange(0, 5);
  f.Close();
  char c;
  // After Close, calls that need the file throw instead of returning 0 bytes or a length of 0,
  // which could pass for an empty file.
  EXPECT_TRUE(Throws<CFileException>([&] { f.Read(&c, 1); }));
  EXPECT_TRUE(Throws<CFileException>([&] { f.Write("x", 1); }));
  EXPECT_TRUE(Throws<CFileException>([&] { f.GetLength(); }));
}

}  // namespace
