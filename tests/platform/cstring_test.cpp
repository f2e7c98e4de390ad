// CString: sharing, copy-on-write, searching, slicing, editing and formatting.
#include "platform/cstring.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "platform/mbcs.h"

namespace {

// Exercises the string class from sharing and editing to searching, formatting and memory use.
// Several tests compare GetString() pointers, since an equal address shows that characters are
// shared or have not moved. Searching and case changes depend on the process code page, so tests
// needing a particular page hold one of these guards, which restores the former page on every way
// out of the scope. Guards may be nested, as the inner one puts back what the outer one set.
class CodePageGuard {
 public:
  // The old page is read in the initialiser, before the body replaces it. _setmbcp returns 0 on
  // success, so a page the platform refuses fails here and not in a puzzling search result.
  explicit CodePageGuard(int cp) : m_old(_getmbcp()) { EXPECT_EQ(_setmbcp(cp), 0); }
  ~CodePageGuard() { _setmbcp(m_old); }

 private:
  int m_old;
};

TEST(PlatformCString, CopiesShareUntilWritten) {
  CString a("hello");
  CString b = a;
  EXPECT_EQ(a.GetString(), b.GetString()) << "a copy shares the characters";
  // Writing must first give b characters of its own, or a would change with it.
  b += "!";
  EXPECT_NE(a.GetString(), b.GetString());
  EXPECT_STREQ(a, "hello");
  EXPECT_STREQ(b, "hello!");

  CString c = a;
  c.SetAt(0, 'j');
  EXPECT_STREQ(a, "hello");
  EXPECT_STREQ(c, "jello");

  CString d = a;
  d.MakeUpper();
  EXPECT_STREQ(a, "hello");
  EXPECT_STREQ(d, "HELLO");
}

TEST(PlatformCString, EmptyStatesAndNull) {
  // The cast selects the constructor from a character pointer; null is taken as an empty string.
  CString fromNull(static_cast<const char*>(nullptr));
  CString def;
  EXPECT_TRUE(fromNull.IsEmpty());
  EXPECT_EQ(def.GetLength(), 0);
  EXPECT_STREQ(def, "");
  CString s("x");
  s.Empty();
  EXPECT_TRUE(s.IsEmpty());
  EXPECT_EQ(CString('a', 3), "aaa");
  // With an explicit length, the NUL in the middle is an ordinary byte and the two letters behind
  // it are kept.
  EXPECT_EQ(CString("ab\0cd", 5).GetLength(), 5);
}

// In each edit the source lies in the string's own characters. An edit that freed or shifted them
// before reading the source would copy wrong bytes.
TEST(PlatformCString, SelfReferencingEdits) {
  CString s("abc");
  s += s;
  EXPECT_EQ(s, "abcabc");
  // Takes "bc" from offset 1 of "abcabc".
  s.Append(s.GetString() + 1, 2);
  EXPECT_EQ(s, "abcabcbc");
  // Offset 6 is the closing "bc". It goes in after the first letter, although the insertion moves
  // that very tail.
  s.Insert(1, s.GetString() + 6);
  EXPECT_EQ(s, "abcbcabcbc");
  // Assigns the string its own tail, dropping the first two characters.
  s = s.GetString() + 2;
  EXPECT_EQ(s, "cbcabcbc");
}

TEST(PlatformCString, FindTable) {
  struct Row {
    const char* what;
    const char* text;
    const char* needle;  // one byte: character search
    // A match at the start itself counts, and a negative start acts as 0. An empty needle is found
    // at the start, while a character sought from the very end gives -1.
    int start;
    int expected;
  } rows[] = {
      {"first match", "a;b;c", ";", 0, 1},
      {"from the match itself", "a;b;c", ";", 1, 1},
      {"past the first", "a;b;c", ";", 2, 3},
      {"none after start", "a;b;c", ";", 4, -1},
      {"start at end", "abc", "c", 3, -1},
      {"negative start", "abc", "a", -5, 0},
      {"substring", "END_FUNCTION_BLOCK", "FUNCTION", 0, 4},
      {"substring from position", "abab", "ab", 1, 2},
      {"substring missing", "abab", "ba", 3, -1},
      {"empty substring", "abc", "", 2, 2},
      {"CR", "x\r\ny\r\n", "\r", 1, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    CString s(r.text);
    // One-byte needles go through both the character and the substring overload, which must agree.
    if (strlen(r.needle) == 1) {
      EXPECT_EQ(s.Find(r.needle[0], r.start), r.expected);
    }
    EXPECT_EQ(s.Find(r.needle, r.start), r.expected);
  }
}

TEST(PlatformCString, FindStepsOverDoubleByteCharacters) {
  CodePageGuard cp(932);
  // 0x95 0x5C is one Shift-JIS character whose trail byte is a backslash.
  CString s("\x95\x5C" "a\\b");
  // The bytes are 95 5C 'a' 5C 'b'. The 5C at index 1 belongs to the first character, so the first
  // real backslash is at 3.
  EXPECT_EQ(s.Find('\\'), 3);
  EXPECT_EQ(s.Find("\\"), 3);
  EXPECT_EQ(s.Find('\\', 1), 3) << "a start inside a character still skips the trail";
  EXPECT_EQ(s.ReverseFind('\\'), 3);
  // A substring never matches from a trail byte.
  CString t("\x81\x81\x81\x81");
  // Two characters of equal bytes: from index 1 the bytes 81 81 match at once, but they straddle
  // both characters. The answer is 2, where the second one begins.
  EXPECT_EQ(t.Find("\x81\x81", 1), 2);
  {
    // Changes the page for this block only; 932 is back once it closes.
    CodePageGuard sb(1252);
    EXPECT_EQ(s.Find('\\'), 1) << "in 1252 every byte is a character";
  }
}

TEST(PlatformCString, BytesBelowTheTrailRangeAfterALeadByteAreFound) {
  CodePageGuard cp(932);
  // 0x88 and 0xE9 are lead bytes of 932; no trail byte lies below 0x40, so the lead byte
  // before such a byte stands alone and the byte is a character of its own.
  struct Row {
    const char* what;
    const char* text;
    const char* needle;
    int expected;
  } rows[] = {
      {"a CR after a lone lead byte", "a\x88\r\nb", "\r", 2},
      {"CR LF after a lone lead byte", "a\x88\r\nb", "\r\n", 2},
      {"a Latin-1 letter before CR LF", "caf\xE9\r\n", "\r", 4},
      {"a blank after a lone lead byte", "\x88 x", " ", 1},
      {"a semicolon after a lone lead byte", "\xE9;", ";", 1},
      {"a tab after a lone lead byte", "\x88\tx", "\t", 1},
      {"a real trail byte is still skipped", "\x88\x40@", "@", 2},
      {"the character after a lone lead byte starts a double-byte one", "\x88\r\x88\x72r", "r",
       4},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    CString s(r.text);
    if (strlen(r.needle) == 1) {
      EXPECT_EQ(s.Find(r.needle[0]), r.expected);
      // One expected index serves both directions because each needle occurs just once as a
      // character of its own.
      EXPECT_EQ(s.ReverseFind(r.needle[0]), r.expected);
    }
    EXPECT_EQ(s.Find(r.needle), r.expected);
  }
  CString j("\x82" "\x3B" "A");  // a lone lead byte, ';', then a letter
  j.MakeLower();
  EXPECT_EQ(j, "\x82" "\x3B" "a") << "the letter after a lone lead byte is a letter";
}

// Windows' searches are strchr and strstr at heart: under every code page they end at the
// first NUL after the start, so a marker behind a NUL is never found.
TEST(PlatformCString, SearchesEndAtTheFirstNulUnderEveryCodePage) {
  // The length 10 takes in the NUL that ends the literal as well as the one at index 2; the two
  // '#' are at 3 and 8.
  const CString s("ab\0#info#", 10);
  // A single-byte, a double-byte and a UTF-8 page, since the searches must stop at the NUL in the
  // same way however characters are divided.
  for (int cp : {1252, 932, 65001}) {
    SCOPED_TRACE(cp);
    CodePageGuard guard(cp);
    EXPECT_EQ(s.Find("#info"), -1);
    EXPECT_EQ(s.Find('#'), -1);
    EXPECT_EQ(s.ReverseFind('#'), -1);
    EXPECT_EQ(s.Find('\0'), -1) << "a NUL is never found";
    // Index 3 is the first byte behind the NUL, so nothing lies in the way of this search.
    EXPECT_EQ(s.Find("#info", 3), 3) << "a search that starts past the NUL goes on";
    EXPECT_EQ(s.Find('#', 4), 8);
  }
}

TEST(PlatformCString, Utf8SearchesAndCaseChanges) {
  CodePageGuard cp(65001);
  // U+00E9 is C3 A9, U+00C9 is C3 89; A9 alone is a bad byte, a character of its own.
  struct Row {
    const char* what;
    const char* text;
    const char* needle;
    int start;
    int expected;
  } rows[] = {
      {"a byte inside a character is not found", "x\xC3\xA9", "\xA9", 0, -1},
      {"a bad byte is found", "x\xC3\xA9\xA9", "\xA9", 0, 3},
      {"a start inside a character skips the rest of it", "\xC3\xA9\xA9", "\xA9", 1, 2},
      {"a whole character", "ab\xC3\xA9", "\xC3\xA9", 0, 2},
      {"a substring never starts inside a character", "\xE2\x82\xAC\x82\xAC", "\x82\xAC", 0, 3},
      {"a CR after a truncated sequence", "\xE2\x82\r\n", "\r", 0, 2},
      {"a delimiter after a lead byte", "\xC3;", ";", 0, 1},
      {"far from the start", "aaaaaaaa\xF0\x9F\x98\x80\x98", "\x98", 5, 12},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    CString s(r.text);
    if (strlen(r.needle) == 1) {
      EXPECT_EQ(s.Find(r.needle[0], r.start), r.expected);
      // ReverseFind takes no start, so it is comparable only in rows that search the whole string.
      // The last row, for one, starts at 5: its 98 at index 10 is inside the four-byte character,
      // and the one at 12 is found.
      if (r.start == 0) {
        EXPECT_EQ(s.ReverseFind(r.needle[0]), r.expected);
      }
    }
    EXPECT_EQ(s.Find(r.needle, r.start), r.expected);
  }
  CString t("\xC3\xA9t\xC3\x89\x80z");
  t.MakeUpper();
  EXPECT_EQ(t, "\xC3\xA9T\xC3\x89\x80Z") << "only ASCII letters change";
  // Lowering brings back the first text, because raising it changed only 't' and 'z' and left the
  // accented letters and the bad byte alone.
  t.MakeLower();
  EXPECT_EQ(t, "\xC3\xA9t\xC3\x89\x80z");
}

// Positions and counts outside the string are cut to what exists, and a negative count gives an
// empty string; none of them is an error.
TEST(PlatformCString, SlicesTable) {
  CString s("abcdef");
  struct Row {
    const char* what;
    CString got;
    const char* expected;
  } rows[] = {
      {"Left", s.Left(2), "ab"},
      {"Left past end", s.Left(99), "abcdef"},
      {"Left negative", s.Left(-1), ""},
      {"Mid to end", s.Mid(4), "ef"},
      {"Mid count", s.Mid(1, 3), "bcd"},
      {"Mid clamped", s.Mid(5, 9), "f"},
      {"Mid past end", s.Mid(9), ""},
      {"Right", s.Right(2), "ef"},
      {"Right past length", s.Right(10), "abcdef"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(r.got, r.expected);
  }
  // Equal addresses show that taking everything from position 0 copies no characters.
  EXPECT_EQ(s.Mid(0).GetString(), s.GetString()) << "a whole slice shares";
}

TEST(PlatformCString, DeleteInsertLowerTrim) {
  CString s("abcdef");
  // Delete and Insert return the new length: six less two is 4.
  EXPECT_EQ(s.Delete(1, 2), 4);
  EXPECT_EQ(s, "adef");
  // A count beyond the end removes only what is there, here two characters.
  EXPECT_EQ(s.Delete(2, 99), 2);
  EXPECT_EQ(s, "ad");
  EXPECT_EQ(s.Insert(0, 'x'), 3);
  // An index beyond the end appends.
  EXPECT_EQ(s.Insert(99, "yz"), 5);
  EXPECT_EQ(s, "xadyz");

  CString m("Hello WORLD 123");
  m.MakeLower();
  EXPECT_EQ(m, "hello world 123");
  {
    CodePageGuard cp(932);
    CString j("\x82" "A" "B");  // lead byte 0x82, trail 'A', then 'B'
    j.MakeLower();
    EXPECT_EQ(j, "\x82" "A" "b") << "a trail byte is not a letter";
  }
  CString t(" \t x y \r\n");
  // The blank between x and y stays; only the run at the end is removed.
  t.TrimRight();
  EXPECT_EQ(t, " \t x y");
  t.TrimLeft();
  EXPECT_EQ(t, "x y");
}

TEST(PlatformCString, FormatTable) {
  struct Row {
    const char* what;
    CString got;
    const char* expected;
  } rows[] = {
      {"request key", [] { CString k; k.Format("%d_%ld_%ld_%ld_%ld", 3, 10L, -1L, 0L, 42L); return k; }(), "3_10_-1_0_42"},
      {"extremes", [] { CString k; k.Format("%d_%ld", INT_MIN, static_cast<long>(INT_MAX)); return k; }(), "-2147483648_2147483647"},
      {"gutter", [] { CString k; k.Format("%d", 12); CString g; g.Format("%s  ", k.GetString()); return g; }(), "12  "},
      {"hex and unsigned", [] { CString k; k.Format("%lx %u %5d|", 0xABCDEFUL, 7u, 42); return k; }(), "abcdef 7    42|"},
      {"append", [] { CString k("n="); k.AppendFormat("%d", 5); return k; }(), "n=5"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(r.got, r.expected);
  }
  CString big;
  // The result is far longer than the table's, so a formatter with a small fixed buffer would cut
  // it short.
  big.Format("%s", std::string(1000, 'q').c_str());
  EXPECT_EQ(big.GetLength(), 1000);
}

TEST(PlatformCString, BuffersAndComparison) {
  CString s("abc");
  // Gives writable room for 20 characters; the text copied in needs 11 and its NUL.
  char* p = s.GetBuffer(20);
  strcpy(p, "longer text");
  // Without a count, the length is taken from the first NUL. Until this call the string does not
  // know its new length.
  s.ReleaseBuffer();
  EXPECT_EQ(s, "longer text");
  s.GetBufferSetLength(3);
  // An explicit count sets the length directly: of the three characters "lon", two remain.
  s.ReleaseBuffer(2);
  EXPECT_EQ(s, "lo");
  EXPECT_TRUE(CString("a") < CString("b"));
  EXPECT_EQ(CString("ab").Compare("ab"), 0);
  EXPECT_EQ(CString("AB").CompareNoCase("ab"), 0);
  EXPECT_EQ(CString("x") + "y" + CString("z") + '!', "xyz!");
}

TEST(PlatformCString, AppendingByteByByteStaysCheap) {
  CString s;
  const char* last = nullptr;
  int moves = 0;
  for (int i = 0; i < 100000; ++i) {
    s += 'a';
    // The first append counts as a move too, since no earlier address exists. Doubling from one
    // byte passes 100000 after 17 steps, whereas growing by a fixed small amount would take
    // thousands.
    if (s.GetString() != last) ++moves;
    last = s.GetString();
  }
  EXPECT_EQ(s.GetLength(), 100000);
  EXPECT_LT(moves, 64) << "the buffer grows geometrically";
}

TEST(PlatformCString, ReservationSurvivesEveryAppend) {
  // Appending to a reserved empty string, by every kind of append, writes into the room
  // reserved: the characters never move, the first append included.
  const CString line("line := 1;");
  struct Row {
    const char* what;
    void (*append)(CString& s, const CString& line);
  } rows[] = {
      {"+= CString", [](CString& s, const CString& l) { s += l; }},
      {"+= const char*", [](CString& s, const CString& l) { s += l.GetString(); }},
      {"Append", [](CString& s, const CString& l) { s.Append(l.GetString(), l.GetLength()); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    CString body;
    // The line has 10 characters and CR LF adds 2, so 100 rounds fill exactly the 1200 reserved.
    body.Preallocate(100 * (line.GetLength() + 2));
    // Taken before the first append, because that is where an empty string might take over the
    // other's characters and lose its reservation.
    const char* reserved = body.GetString();
    for (int i = 0; i < 100; ++i) {
      row.append(body, line);
      body += "\r\n";
      ASSERT_EQ(body.GetString(), reserved) << "append " << i;
    }
    EXPECT_EQ(body.GetLength(), 100 * (line.GetLength() + 2));
    EXPECT_EQ(CString(body.GetString(), line.GetLength() + 2), line + "\r\n");
    EXPECT_STREQ(line, "line := 1;") << "the appended string is left as it was";
  }
  // Without room of its own, an empty string still shares what is appended.
  CString empty;
  // The opposite case: with nothing reserved, sharing saves the copy, and the equal address shows
  // it.
  empty += line;
  EXPECT_EQ(empty.GetString(), line.GetString());
}

// The call gives up the memory of a string's used-up front while the length and all positions stay
// valid. This suits a long text that is read from front to back.
TEST(PlatformCString, ReleaseConsumedGivesBackWholePagesOfAStringItHoldsAlone) {
  const int size = 4 << 20;
  CString s('x', size);
  const int cut = 3 << 20;
  EXPECT_EQ(tarvel::ReleaseConsumed(s, 0), 0u);
  const size_t released = tarvel::ReleaseConsumed(s, cut);
  // Only whole pages can go, so a partial page at either end may stay. The check allows 65536
  // bytes for each: of 3145728 bytes, more than 3014656 must be released.
  EXPECT_GT(released, static_cast<size_t>(cut) - 2 * 65536);
  EXPECT_LE(released, static_cast<size_t>(cut));
  // Past the count every byte is as it was, and so is the length.
  EXPECT_EQ(s.GetLength(), size);
  EXPECT_EQ(CString(s.GetString() + cut, size - cut), CString('x', size - cut));
  // Given back: zeros; a shared string is left whole.
  EXPECT_EQ(s[cut / 2], '\0');
  CString shared('y', size);
  // The copy shares the characters, so releasing them through one string would also wipe the
  // other; the call must return 0 and change nothing.
  CString other = shared;
  EXPECT_EQ(tarvel::ReleaseConsumed(shared, cut), 0u);
  EXPECT_EQ(shared, CString('y', size));
}

}  // namespace
