// The run-time calls that must give Windows' results: "%lx" into a 32-bit long, isalnum of
// a byte in the "C" locale, and opening regular files only.
#include "platform/crt.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>

#include "support/temp_dir.h"

namespace {

// Pins down three helpers whose results must not depend on the host's own run-time library.
// Scanning and opening are driven by tables that check the return value together with its side
// effect, the stored number or errno. The byte test goes through all 256 values instead.
TEST(PlatformCrt, ScanHexLongReadsA32BitWord) {
  struct Row {
    const char* what;
    const char* text;
    int result;
    LONG value;  // -99: left as it was
  } rows[] = {
      {"eight digits", "0x1234abCD", 1, 0x1234ABCD},
      {"all ones is -1 in a 32-bit long", "0xffffffff", 1, -1},
      {"more digits keep the low 32 bits", "0x123456789", 1, 0x23456789},
      {"up to the first byte that is no digit", "0x12g4", 1, 0x12},
      {"0x alone reads 0", "0x", 1, 0},
      {"0x and no digit reads 0", "0x-1", 1, 0},
      {"without the prefix", "ff", 1, 255},
      {"blanks and a sign first", "  -0x10", 1, -16},
      {"no digit at all", "zz", 0, -99},
      {"empty", "", 0, -99},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Preset to a value no successful row yields, so a failed scan that wrote something would
    // show.
    LONG value = -99;
    EXPECT_EQ(tarvel::ScanHexLong(row.text, &value), row.result);
    EXPECT_EQ(value, row.value);
  }
  LONG value = 5;
  // A null text or a null target counts as nothing scanned.
  EXPECT_EQ(tarvel::ScanHexLong(nullptr, &value), 0);
  EXPECT_EQ(tarvel::ScanHexLong("1", nullptr), 0);
}

TEST(PlatformCrt, IsAlnumByteTakesTheCLocalesLettersAndDigits) {
  int count = 0;
  // Each accepted byte must add exactly 1 for the sum to be a count: 10 digits and twice 26
  // letters make 62.
  for (int c = 0; c < 256; ++c) count += tarvel::IsAlnumByte(static_cast<unsigned char>(c));
  EXPECT_EQ(count, 62);
  EXPECT_TRUE(tarvel::IsAlnumByte('0'));
  EXPECT_TRUE(tarvel::IsAlnumByte('z'));
  EXPECT_FALSE(tarvel::IsAlnumByte(' '));
  EXPECT_FALSE(tarvel::IsAlnumByte('_'));
  EXPECT_FALSE(tarvel::IsAlnumByte(0xE9)) << "no letter above 127";
}

TEST(PlatformCrt, OpensRegularFilesOnly) {
  tarvel::testing::TempDir dir;
  dir.Write("f", "ab");
  std::filesystem::create_directories(dir.File("d"));
  // Opening a FIFO for reading normally waits for a writer. None exists here, so a plain open
  // would hang the test.
  ASSERT_EQ(mkfifo(dir.File("p").c_str(), 0600), 0);
  FILE* f = tarvel::OpenRegularFileForReading(dir.File("f").c_str());
  ASSERT_NE(f, nullptr);
  // Zero-filled and larger than the file, so the two bytes read end in a NUL for the string
  // comparison.
  char buf[4] = {};
  EXPECT_EQ(fread(buf, 1, sizeof buf, f), 2u);
  EXPECT_STREQ(buf, "ab");
  fclose(f);
  struct Row {
    const char* what;
    std::string path;
    int error;
  } rows[] = {
      {"a folder", dir.File("d"), EISDIR},
      {"a FIFO, without blocking", dir.File("p"), EINVAL},
      {"missing", dir.File("none"), ENOENT},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Cleared so that a value left by the previous row cannot pass for this row's error.
    errno = 0;
    EXPECT_EQ(tarvel::OpenRegularFileForReading(row.path.c_str()), nullptr);
    EXPECT_EQ(errno, row.error);
  }
}

}  // namespace
