#include "twClib/twstring.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <string>

#include "tests/tempdir.h"
#include "tests/twclib/testalloc/twtestalloc.h"
#include "twClib/twerror.h"

namespace {

// The text of s for comparisons, with a null string shown as "<null>".
std::string Show(const twString& s) {
  const char* t = s;
  return t ? std::string("\"") + t + "\"" : std::string("<null>");
}

TEST(twString, NullAndEmptyAreDistinct) {
  twString null;
  twString empty("");
  twString fromNullPointer(static_cast<const char*>(nullptr));
  EXPECT_EQ(static_cast<const char*>(null), nullptr);
  EXPECT_EQ(static_cast<const char*>(fromNullPointer), nullptr);
  ASSERT_NE(static_cast<const char*>(empty), nullptr);
  EXPECT_STREQ(static_cast<const char*>(empty), "");
  EXPECT_EQ(strlen(null), 0);
  EXPECT_EQ(strlen(empty), 0);
  EXPECT_FALSE(null == empty);
  EXPECT_TRUE(null != "");
  EXPECT_TRUE(null == static_cast<const char*>(nullptr));
  EXPECT_TRUE(twString("ab") != static_cast<const char*>(nullptr));
  // Copies keep the distinction.
  EXPECT_EQ(Show(twString(null)), "<null>");
  EXPECT_EQ(Show(twString(empty)), "\"\"");
}

TEST(twString, CopiesOwnTheirText) {
  twString a("abc");
  twString b(a);
  b[0] = 'X';
  EXPECT_EQ(Show(a), "\"abc\"");
  EXPECT_EQ(Show(b), "\"Xbc\"");
  EXPECT_NE(static_cast<const char*>(a), static_cast<const char*>(b));
  twString c;
  c = a;
  c[1] = 'Y';
  EXPECT_EQ(Show(a), "\"abc\"");
  EXPECT_EQ(Show(c), "\"aYc\"");
}

TEST(twString, Joining) {
  struct Case {
    const char* left; // nullptr: a null string / pointer
    const char* right;
    const char* joined;
  } cases[] = {
      {nullptr, nullptr, ""}, {"ab", nullptr, "ab"}, {nullptr, "cd", "cd"},
      {"ab", "", "ab"},       {"ab", "cd", "abcd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.left ? c.left : "<null>") + " + " + (c.right ? c.right : "<null>"));
    const twString l(c.left), r(c.right);
    EXPECT_EQ(Show(l + r), std::string("\"") + c.joined + "\"");
    EXPECT_EQ(Show(l + c.right), std::string("\"") + c.joined + "\"");
    EXPECT_EQ(Show(c.left + r), std::string("\"") + c.joined + "\"");
    twString acc(c.left);
    acc += r;
    EXPECT_EQ(Show(acc), std::string("\"") + c.joined + "\"");
    twString acc2(c.left);
    acc2 += c.right;
    EXPECT_EQ(Show(acc2), std::string("\"") + c.joined + "\"");
  }
}

TEST(twString, AppendingToItselfDoublesTheText) {
  twString s("ab");
  s += s;
  EXPECT_EQ(Show(s), "\"abab\"");
  s += static_cast<const char*>(s) + 2; // a pointer into its own text
  EXPECT_EQ(Show(s), "\"ababab\"");
}

// Copying into a string from its own text keeps the text (the old text must
// not be released before the copy is made).
TEST(twString, CopyFromOwnTextKeepsTheText) {
  twString s("abcdef");
  s = s;
  EXPECT_EQ(Show(s), "\"abcdef\"");
  s = static_cast<const char*>(s) + 1;
  EXPECT_EQ(Show(s), "\"bcdef\"");
  strcpy(s, static_cast<const char*>(s) + 1);
  EXPECT_EQ(Show(s), "\"cdef\"");
  strncpy(s, s, 3u);
  EXPECT_EQ(Show(s), "\"cde\"");
  strncpy(s, static_cast<const char*>(s) + 1, 5u);
  EXPECT_EQ(Show(s), "\"de\"");
  strcpy(s, s);
  EXPECT_EQ(Show(s), "\"de\"");
}

// A text shortened in place through operator[] is the shorter text from then
// on: copies, joins and strncpy take the characters up to the terminator, not
// the length the string had when it was made.
TEST(twString, TextShortenedInPlaceIsCopiedAsShortened) {
  using Op = twString (*)(const twString&);
  struct Case {
    const char* name;
    Op op;
    const char* expect;
  } cases[] = {
      {"copy, then +=",
       [](const twString& s) {
         twString c(s);
         c += "x";
         return c;
       },
       "\"ax\""},
      {"assign, then +=",
       [](const twString& s) {
         twString c("old");
         c = s;
         c += "x";
         return c;
       },
       "\"ax\""},
      {"strncpy, then +=",
       [](const twString& s) {
         twString c;
         strncpy(c, s, 10u);
         c += "x";
         return c;
       },
       "\"ax\""},
      {"string + text", [](const twString& s) { return s + "x"; }, "\"ax\""},
      {"text + string", [](const twString& s) { return "x" + s; }, "\"xa\""},
      {"string + string", [](const twString& s) { return s + s; }, "\"aa\""},
      {"+= itself",
       [](const twString& s) {
         twString c(s);
         c += c;
         return c;
       },
       "\"aa\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    twString s("abc");
    s[1] = '\0';
    const twString result = c.op(s);
    EXPECT_EQ(Show(result), c.expect);
    EXPECT_EQ(strlen(result), static_cast<int>(std::strlen(c.expect)) - 2);
  }
  twString s("abc");
  s[1] = '\0';
  s += "y";
  EXPECT_EQ(Show(s), "\"ay\"");
}

TEST(twString, StrcpyAndStrncpyIntoStrings) {
  twString d("old");
  strcpy(d, static_cast<const char*>(nullptr));
  EXPECT_EQ(Show(d), "<null>");
  strcpy(d, twString("xy"));
  EXPECT_EQ(Show(d), "\"xy\"");

  strncpy(d, "abcdef", 3u);
  EXPECT_EQ(Show(d), "\"abc\"");
  strncpy(d, twString("abc"), 10u);
  EXPECT_EQ(Show(d), "\"abc\"");
  strncpy(d, twString(), 10u);
  EXPECT_EQ(Show(d), "<null>");
  strncpy(d, static_cast<const char*>(nullptr), 4u);
  EXPECT_EQ(Show(d), "\"\"");
  strncpy(d, "abc", 0u);
  EXPECT_EQ(Show(d), "\"\"");
}

TEST(twString, StrncpyIntoBuffers) {
  struct Case {
    const char* src; // nullptr: a null string
    int n;
    const char* expect; // the bytes written, as many as written
    int written;
  } cases[] = {
      {"abcdef", 3, "abc", 3},  // no terminator
      {"ab", 5, "ab\0\0\0", 5}, // zero filled
      {nullptr, 4, "\0", 1},    // one zero byte
      {"abc", 0, "", 0},        // no room: nothing written
      {nullptr, 0, "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.src ? c.src : "<null>") + " n=" + std::to_string(c.n));
    char buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(strncpy(buffer, twString(c.src), c.n), buffer);
    EXPECT_EQ(std::memcmp(buffer, c.expect, static_cast<size_t>(c.written)), 0);
    EXPECT_EQ(buffer[c.written], '#') << "wrote past the count";
  }
  // A size_t count (sizeof of a field) picks the string overload too.
  char field[4];
  strncpy(field, twString("abcdef"), sizeof field);
  EXPECT_EQ(std::memcmp(field, "abcd", 4), 0);

  char whole[8];
  std::memset(whole, '#', sizeof whole);
  strcpy(whole, twString("ab"));
  EXPECT_EQ(std::memcmp(whole, "ab\0#", 4), 0);
  strcpy(whole, twString());
  EXPECT_EQ(whole[0], '\0');
}

// Code that includes the string header keeps calling the C library's text
// functions with plain character pointers and any integer count: the string
// overloads must not compete with them (an ambiguity warning in every caller).
TEST(twString, CLibraryTextFunctionsStayUnambiguous) {
  TempDir dir("twstring");
  ASSERT_FALSE(dir.Path().empty());
  const std::string source = dir.File("use.cpp");
  std::ofstream(source)
      << "#include \"twClib/twstring.h\"\n"
         "void f(char* b, const char* s, int n, unsigned u, long l, const twString& t)\n"
         "{\n"
         "    char field[8];\n"
         "    strncpy(b, s, n); strncpy(b, s, 3); strncpy(b, s, u); strncpy(b, s, l);\n"
         "    strncpy(field, s, sizeof field); strcpy(b, s); (void)strlen(s);\n"
         "    strncpy(b, t, n); strncpy(field, t, sizeof field); strcpy(b, t); (void)strlen(t);\n"
         "}\n";
  const std::string command = std::string(TWCLIB_TEST_CXX) +
                              " -std=c++17 -Wall -Wextra -Werror -fsyntax-only -I'" + TWCLIB_TEST_SOURCE_DIR +
                              "' '" + source + "' 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char chunk[512];
  while (size_t n = fread(chunk, 1, sizeof chunk, pipe)) output.append(chunk, n);
  const int status = pclose(pipe);
  EXPECT_EQ(status, 0) << output;
}

TEST(twString, StrCmpWithNulls) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  } cases[] = {
      {nullptr, nullptr, 0}, {nullptr, "", -1}, {"", nullptr, 1}, {"a", "b", -1},
      {"b", "a", 1},         {"abc", "abc", 0}, {"A", "a", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a ? c.a : "<null>") + " vs " + (c.b ? c.b : "<null>"));
    const int r = StrCmp(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign);
  }
  EXPECT_EQ(StrCmp(nullptr, ""), -1);
  EXPECT_EQ(StrCmp("", nullptr), 1);
}

TEST(twString, CaseConversionTouchesLettersOnly) {
  twString a("AbC-9\xC4");
  tolower(a);
  EXPECT_EQ(Show(a), "\"abc-9\xC4\"");
  twString b("x_y");
  toupper(b);
  EXPECT_EQ(Show(b), "\"X_Y\"");
  twString n;
  tolower(n);
  EXPECT_EQ(Show(n), "<null>");
}

TEST(twString, Strpos) {
  struct Case {
    const char* text;
    int c;
    int pos;
  } cases[] = {
      {"a}b", '}', 1}, {"abc", 'x', -1}, {nullptr, 'a', -1},     {"abc", 0, 3},
      {"", 0, 0},      {"aXa", 'a', 0},  {"\xE9t\xE9", 0xE9, 0}, // compared as a character
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "<null>");
    EXPECT_EQ(strpos(c.text, c.c), c.pos);
  }
}

TEST(twString, Streams) {
  std::ostringstream out;
  out << twString() << "|" << twString("ab");
  EXPECT_EQ(out.str(), "(nil)|ab");
  std::istringstream in("word");
  twString s("keep");
  in >> s;
  EXPECT_EQ(Show(s), "\"keep\"");
}

// Allocation failures (riri3Z's allocator yields null when memory runs out).
TEST(twString, ConstructionRaisesWhenNoStorage) {
  for (int nth : {1, 2}) { // the representation, then the text block
    SCOPED_TRACE(nth);
    bool raised = false;
    {
      twtestalloc::Watch watch;
      twtestalloc::FailNth(nth);
      try {
        twString s("abc");
      } catch (const twString_Alloc& e) {
        raised = true;
      }
      EXPECT_EQ(twtestalloc::LiveBlocks(), 0);
    }
    EXPECT_TRUE(raised);
  }
  twtestalloc::Start();
  twtestalloc::FailNth(1);
  try {
    twString s("abc");
    ADD_FAILURE() << "no error";
  } catch (const twString_Alloc& e) {
    twtestalloc::Stop();
    EXPECT_EQ(e.GetCode(), 8);
    EXPECT_EQ(e.GetFacility(), 11);
    EXPECT_STREQ(static_cast<const char*>(e.GetMessage()), "Unable to allocate space for twString");
  }
  twtestalloc::Stop();
}

// When memory stays exhausted the error that reports it cannot get texts of
// its own. It is raised all the same, with null texts, instead of failing to
// be made (each attempt raising the next one, without end).
TEST(twString, ExhaustedMemoryStillRaisesAnAllocationError) {
  using Op = void (*)();
  struct Case {
    const char* name;
    Op op;
    int code;
  } cases[] = {
      {"string", [] { twString s("abc"); }, twString_Alloc::kCode},
      {"join",
       [] {
         twString s;
         s += "abc";
       },
       twString_Alloc::kCode},
      {"list entry", [] { throw twList_Alloc("twList", 1); }, twList_Alloc::kCode},
      {"program error", [] { throw AppMsgError_c("grid", 2, 10, 19, "mismatch"); }, 19},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int code = -1;
    bool textless = false;
    twtestalloc::Start();
    twtestalloc::FailAll(true);
    try {
      c.op();
    } catch (const twError& e) {
      code = e.GetCode();
      textless = static_cast<const char*>(e.GetFile()) == nullptr &&
                 static_cast<const char*>(e.GetMessage()) == nullptr;
    }
    const long live = twtestalloc::LiveBlocks();
    twtestalloc::Stop();
    EXPECT_EQ(code, c.code);
    EXPECT_TRUE(textless);
    EXPECT_EQ(live, 0);
  }
  // With memory back, errors have their texts again.
  try {
    throw twList_Alloc("twList", 1);
  } catch (const twError& e) {
    EXPECT_EQ(Show(e.GetMessage()), "\"Unable to allocate space for twList\"");
    EXPECT_EQ(Show(e.GetFile()), "\"twList\"");
  }
}

TEST(twString, FailedReplacementKeepsTheOldText) {
  using Op = void (*)(twString&);
  struct Case {
    const char* name;
    Op op;
  } cases[] = {
      {"assign text", [](twString& s) { s = "new"; }},
      {"assign string", [](twString& s) { s = twString("new"); }},
      {"strcpy", [](twString& s) { strcpy(s, "new"); }},
      {"strncpy", [](twString& s) { strncpy(s, "new", 2u); }},
      {"+= text", [](twString& s) { s += "new"; }},
      {"+= string", [](twString& s) { s += twString("new"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    twString s("old");
    bool raised = false;
    for (int nth : {1, 2}) {
      twtestalloc::Start();
      // "assign string" builds its argument first (two blocks).
      twtestalloc::FailNth(std::string(c.name) == "assign string" ? nth + 2 : nth);
      try {
        c.op(s);
      } catch (const twString_Alloc&) {
        raised = true;
      }
      twtestalloc::Stop();
      EXPECT_TRUE(raised);
      EXPECT_EQ(Show(s), "\"old\"");
    }
  }
}

// The checks stop the process: these run in the optimised build too, where a
// plain store of the dead mark would be dropped.
TEST(twStringDeathTest, UseAfterDestroyAborts) {
  alignas(twString) unsigned char storage[sizeof(twString)];
  twString* s = new (storage) twString("abc");
  s->~twString();
  EXPECT_DEATH(strlen(*s), "twString: Bad check value \\(7958043\\)");
}

TEST(twStringDeathTest, BitwiseCopyAborts) {
  twString original("abc");
  alignas(twString) unsigned char storage[sizeof(twString)];
  std::memcpy(static_cast<void*>(storage), static_cast<const void*>(&original), sizeof(twString));
  const twString* copy = reinterpret_cast<const twString*>(storage);
  EXPECT_DEATH(copy->CheckIt(), "twString: Inconsistent This value \\(may have been bitwise copied\\)");
  EXPECT_DEATH(twString another(*copy), "Inconsistent This value");
}

} // namespace

TEST(twString, TextOfANeverSetStringIsEmpty) {
  twString never;
  EXPECT_EQ(static_cast<const char*>(never), nullptr);
  EXPECT_EQ(TextOf(never), "");
  EXPECT_EQ(TextOf(twString("wind")), "wind");
}
