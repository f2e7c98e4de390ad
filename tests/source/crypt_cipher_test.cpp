// The cipher primitives: the keystream against values worked out by hand, the fast path
// against the per-byte rule, argument checks, the defaults, the marker.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "crypt_test_support.h"
#include "source/crypt_file.h"

namespace {

using tarvel::testing::ReferenceCrypt;

// XOR with zero changes nothing, so enciphering n zero bytes leaves the bare keystream in the
// output. The output starts as 0x55 so that a byte the cipher failed to write shows up as a
// mismatch instead of passing as a zero.
std::string Keystream(int start, int step, int modulus, int n) {
  std::string zeros(static_cast<size_t>(n), '\0');
  std::string out(zeros.size(), '\x55');
  char state = static_cast<char>(start);
  CryptBuffer(zeros.data(), out.data(), n, &state, static_cast<char>(step),
              static_cast<char>(modulus));
  return out;
}

// Takes a list of numbers rather than a string literal, so zero bytes count towards the length;
// values above 127, such as 0x8B, become the char with the same bits.
std::string Bytes(std::initializer_list<int> values) {
  std::string s;
  for (int v : values) s.push_back(static_cast<char>(v));
  return s;
}

// Each step adds, wraps the sum to a signed 8-bit value and only then takes the remainder, which
// keeps the sign of the wrapped sum. The rows pick the places where another order or an unsigned
// reading would give other bytes.
TEST(SourceCrypt, KeystreamMatchesValuesWorkedOutByHand) {
  struct Row {
    const char* what;
    int start, step, modulus;
    std::string expected;  // the first six keystream bytes
  } rows[] = {
      // 49+90 = 139 wraps to -117, -117 % 127 = -117 (0x8B); -117+90 = -27 (0xE5); 63; ...
      {"the defaults", 49, 90, 127, Bytes({0x8B, 0xE5, 0x3F, 0x99, 0xF3, 0x4D})},
      // -7 % 5 = -2; -9 % 5 = -4; -11 % 5 = -1; -8 % 5 = -3; -10 % 5 = 0; -7 % 5 = -2
      {"negative step", 0, -7, 5, Bytes({0xFE, 0xFC, 0xFF, 0xFD, 0x00, 0xFE})},
      // 150 wraps to -106, % -3 = -1; 49 % -3 = 1; 51 % -3 = 0; 50 % -3 = 2; 52 % -3 = 1; 51: 0
      {"negative modulus", 100, 50, -3, Bytes({0xFF, 0x01, 0x00, 0x02, 0x01, 0x00})},
      // 100; 200 wraps to -56; 44; 144 wraps to -112; -12; 88
      {"modulus -128", 0, 100, -128, Bytes({0x64, 0xC8, 0x2C, 0x90, 0xF4, 0x58})},
      // 127+1 wraps to -128, % 127 = -1; then 0, 1, 2, 3, 4
      {"sum wraps at 127", 127, 1, 127, Bytes({0xFF, 0x00, 0x01, 0x02, 0x03, 0x04})},
      // -128 % -1 is 0: no overflow
      {"-128 by -1", -128, 0, -1, Bytes({0, 0, 0, 0, 0, 0})},
      {"modulus 1 gives zeros", 5, 3, 1, Bytes({0, 0, 0, 0, 0, 0})},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(Keystream(row.start, row.step, row.modulus, 6), row.expected);
  }
}

TEST(SourceCrypt, FirstByteUsesTheStateAfterOneStep) {
  // With start 10, step 1, modulus 100 the first byte is XORed with 11, never with 10.
  char state = 10;
  char in = 0, out = 0;
  CryptBuffer(&in, &out, 1, &state, 1, 100);
  EXPECT_EQ(out, 11);
  // The state handed back is the last one used, not one step ahead: the next call would begin with
  // 12. This is what lets a stream be cut into several calls.
  EXPECT_EQ(state, 11);
}

TEST(SourceCrypt, FastKeystreamEqualsThePerByteRule) {
  // Every modulus, a spread of starts and steps, lengths on both sides of the fast path's
  // threshold and of its 4096-byte blocks, in place and not, in one piece and in two.
  const int starts[] = {-128, -1, 0, 1, 49, 127};
  const int steps[] = {-128, -97, -45, -1, 0, 1, 2, 63, 90, 127};
  const int lengths[] = {1023, 1024, 1500, 4096 + 300, 9001};
  // A fixed seed gives the same data on every run, so a reported round can be repeated.
  std::mt19937 rng(20261222);
  // As long as the largest entry of lengths, so substr below always yields the full length asked
  // for.
  std::string data(9001, '\0');
  for (char& c : data) c = static_cast<char>(rng());
  int round = 0;
  for (int modulus = -128; modulus <= 127; ++modulus) {
    // There is no remainder by 0; the cipher refuses that modulus, which InvalidArgumentsDoNothing
    // covers.
    if (modulus == 0) continue;
    for (int start : starts) {
      for (int step : steps) {
        ++round;
        // Length goes by round modulo 5 and the way of calling by round modulo 3, so any 15 rounds
        // in a row pair each length with each way of calling. There are 255 * 6 * 10 = 15300
        // rounds.
        int len = lengths[round % 5];
        std::string in = data.substr(0, static_cast<size_t>(len));
        int refState = start;
        std::string expected = ReferenceCrypt(in, &refState, step, modulus);
        std::string out(in.size(), '\0');
        char state = static_cast<char>(start);
        if (round % 3 == 0) {
          out = in;  // in place
          CryptBuffer(out.data(), out.data(), len, &state, static_cast<char>(step),
                      static_cast<char>(modulus));
        } else if (round % 3 == 1) {
          CryptBuffer(in.data(), out.data(), len, &state, static_cast<char>(step),
                      static_cast<char>(modulus));
        } else {
          // For 9001 bytes the pieces are 3000 and 6001 long; for 1023 they are 341 and 682. The
          // second call gets the state as the first left it.
          int first = len / 3;  // two calls carry the state over
          CryptBuffer(in.data(), out.data(), first, &state, static_cast<char>(step),
                      static_cast<char>(modulus));
          CryptBuffer(in.data() + first, out.data() + first, len - first, &state,
                      static_cast<char>(step), static_cast<char>(modulus));
        }
        // The state is read as signed char because plain char may be unsigned on some platforms,
        // where -1 would compare as 255.
        if (out != expected || static_cast<signed char>(state) != refState) {
          ADD_FAILURE() << "start " << start << " step " << step << " modulus " << modulus
                        << " length " << len << " round " << round;
          // Stops at the first mismatch: a broken keystream would otherwise report thousands of
          // rounds.
          return;
        }
      }
    }
  }
}

TEST(SourceCrypt, LongBuffersEqualThePerByteRule) {
  // Past a megabyte a copy is written with streaming stores: any alignment, any tail.
  std::mt19937 rng(99);
  // One megabyte plus 4173 bytes; the odd 77 at the end leaves a tail that no block or vector size
  // divides.
  std::string data((1 << 20) + 4096 + 77, '\0');
  for (char& c : data) c = static_cast<char>(rng());
  struct Row {
    const char* what;
    int start, step, modulus;
    // Bytes to skip at the start of the output buffer, to shift the destination's alignment.
    size_t outOffset;
  } rows[] = {
      {"defaults, aligned", 49, 90, 127, 0},
      {"negative modulus, misaligned", 7, -45, -33, 3},
      {"short cycle, misaligned", 0, 1, 2, 13},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    int refState = row.start;
    std::string expected = ReferenceCrypt(data, &refState, row.step, row.modulus);
    // The 16 spare bytes leave room for the largest offset, 13.
    std::vector<char> out(data.size() + 16);
    char state = static_cast<char>(row.start);
    CryptBuffer(data.data(), out.data() + row.outOffset, static_cast<int>(data.size()), &state,
                static_cast<char>(row.step), static_cast<char>(row.modulus));
    // Compared inside EXPECT_TRUE so that a failure does not print two strings of a megabyte each.
    EXPECT_TRUE(std::string(out.data() + row.outOffset, data.size()) == expected);
    EXPECT_EQ(static_cast<signed char>(state), refState);
  }
}

// XOR with the same keystream undoes itself, so one function serves both directions. The last
// row's step and modulus are key bytes read as signed: 0xE9 is -23 and 0xF0 is -16.
TEST(SourceCrypt, EncipheringTwiceRestoresTheData) {
  struct Row {
    const char* what;
    int start, step, modulus;
    int len;
  } rows[] = {
      {"defaults, short", 49, 90, 127, 20},
      {"defaults, long", 49, 90, 127, 100000},
      {"negative step and modulus", -3, -77, -41, 5000},
      {"key bytes above 127", 'c', static_cast<signed char>(0xE9), static_cast<signed char>(0xF0),
       3000},
  };
  std::mt19937 rng(7);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::string data(static_cast<size_t>(row.len), '\0');
    for (char& c : data) c = static_cast<char>(rng());
    std::string work = data;
    char state = static_cast<char>(row.start);
    CryptBuffer(work.data(), work.data(), row.len, &state, static_cast<char>(row.step),
                static_cast<char>(row.modulus));
    // Without this check a cipher that changed nothing would pass the round trip.
    EXPECT_NE(work, data);
    // The first call left the state at the end of its stream; deciphering must begin from the same
    // start value again.
    state = static_cast<char>(row.start);
    CryptBuffer(work.data(), work.data(), row.len, &state, static_cast<char>(row.step),
                static_cast<char>(row.modulus));
    EXPECT_EQ(work, data);
  }
}

TEST(SourceCrypt, InvalidArgumentsDoNothing) {
  char in[4] = {1, 2, 3, 4};
  struct Row {
    const char* what;
    bool nullIn, nullOut, nullState;
    int len;
    char modulus;
  } rows[] = {
      {"null input", true, false, false, 4, 127},
      {"null output", false, true, false, 4, 127},
      {"null state", false, false, true, 4, 127},
      {"zero length", false, false, false, 0, 127},
      {"negative length", false, false, false, -1, 127},
      {"modulus 0", false, false, false, 4, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The 9s here and the 5 in the state are sentinels: a refused call must leave both as they
    // are.
    char out[4] = {9, 9, 9, 9};
    char state = 5;
    CryptBuffer(row.nullIn ? nullptr : in, row.nullOut ? nullptr : out, row.len,
                row.nullState ? nullptr : &state, 3, row.modulus);
    EXPECT_EQ(std::string(out, 4), std::string("\x09\x09\x09\x09"));
    EXPECT_EQ(state, 5);
  }
}

TEST(SourceCrypt, DefaultsAreTheDocumentedOnes) {
  char start = 0, step = 0, modulus = 0;
  GetDefaultCryptParams(&start, &step, &modulus);
  EXPECT_EQ(start, tarvel::testing::kDocStart);
  EXPECT_EQ(step, tarvel::testing::kDocStep);
  EXPECT_EQ(modulus, tarvel::testing::kDocModulus);
  GetDefaultCryptParams(nullptr, nullptr, nullptr);  // nothing to store, no crash

  // CryptWithDefaults starts a fresh stream on each call.
  std::string key = "password\0\0\0\0\0\0\0\0\0\0\0\0";
  // Building a string from a literal stops at its first zero byte, which leaves the 8 characters
  // of the word; resize puts the zero padding back, up to 20 bytes.
  key.resize(20);
  char a[20], b[20];
  CryptWithDefaults(key.data(), a, 20);
  MX_CCryptFile::CryptWithDefaults(key.data(), b, 20);
  int state = tarvel::testing::kDocStart;
  EXPECT_EQ(std::string(a, 20), ReferenceCrypt(key, &state, 90, 127));
  // The second call yields the same bytes as the first, so no state is kept between them, and the
  // member function agrees with the free one.
  EXPECT_EQ(std::string(b, 20), std::string(a, 20));
}

TEST(SourceCrypt, MarkerFollowsTheRunTimeGenerator) {
  // srand(seed), rand() dropped, r = rand(): seed 1 gives 41 then 18467 (the generator's
  // well-known start), 18467 / 32767 * 127 + 128 = 199.57.
  struct Row {
    const char* what;
    uint32_t seed;
    int expected;
  } rows[] = {
      {"seed 0: r = 7719", 0, 157},
      {"seed 1: r = 18467", 1, 199},
      {"seed 2: r = 29216", 2, 241},
      {"seed 12345: r = 19164", 12345, 202},
      {"seed 2^32-1: r = 29739", 0xFFFFFFFFu, 243},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // The fraction is cut off, not rounded: seed 0 gives 7719 / 32767 * 127 + 128 = 157.9 and the
    // marker 157.
    EXPECT_EQ(tarvel::MarkerForSeed(row.seed), row.expected);
  }
  // The factor spreads 5000 seeds from 0 up to 39587081. No r can give less than 128, so bit 7 is
  // set in each marker.
  for (uint32_t seed = 0; seed < 5000; ++seed) ASSERT_GE(tarvel::MarkerForSeed(seed * 7919u), 128);
  // The seed is not passed in here, so only the lower bound can be checked, not a value.
  EXPECT_GE(MakeMarker(), 128);
  EXPECT_GE(MX_CCryptFile::MakeMarker(), 128);
}

// 0x7F has every bit but the top one set and still counts as plain, while 0x80 has only that bit
// and counts as protected. ASCII text therefore never looks protected by its first byte.
TEST(SourceCrypt, MarkerTestLooksAtBitSevenOnly) {
  struct Row {
    BYTE by;
    int expected;
  } rows[] = {{0x00, 0}, {0x0A, 0}, {0x7F, 0}, {0x80, 1}, {0xA5, 1}, {0xFF, 1}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.by);
    EXPECT_EQ(IsProtectedMarker(row.by), row.expected);
    EXPECT_EQ(MX_CCryptFile::IsProtectedMarker(row.by), row.expected);
  }
}

}  // namespace
