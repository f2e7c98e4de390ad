// The YTE stand-in as the module calls it: what the host entered comes back per POU, cut to
// the module's 52-byte buffer, and nothing is written for attributes 3 and 4.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "workbench/yte.h"

namespace {

TEST(HostYte, HandsOutWhatWasEnteredPerPou) {
  YTEClearPOUEnteredAttributes();
  const std::string longPassword(60, 'p');
  ASSERT_EQ(YTESetPOUEnteredAttributes(1, "short", kYteProtected), 1);
  ASSERT_EQ(YTESetPOUEnteredAttributes(2, longPassword.c_str(), kYteProtected), 1);
  ASSERT_EQ(YTESetPOUEnteredAttributes(3, "ignored", kYteNoPasswordEntered), 1);
  ASSERT_EQ(YTESetPOUEnteredAttributes(4, "ignored", kYtePasswordRefused), 1);
  ASSERT_EQ(YTESetPOUEnteredAttributes(5, nullptr, kYteUnprotected), 1);
  struct Row {
    const char* what;
    LONG pou;
    int result;
    int attribute;
    std::string buffer;  // what the buffer holds afterwards, up to its first NUL
  } rows[] = {
      {"a protected POU", 1, 1, kYteProtected, "short"},
      {"a password longer than the buffer is cut to 51 bytes", 2, 1, kYteProtected,
       std::string(51, 'p')},
      {"attribute 3 writes no password", 3, 1, kYteNoPasswordEntered, "untouched"},
      {"attribute 4 writes no password", 4, 1, kYtePasswordRefused, "untouched"},
      {"a null password counts as empty", 5, 1, kYteUnprotected, ""},
      {"a POU the host said nothing about", 6, 0, -7, "untouched"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    char buffer[kYtePasswordBufferSize + 8];
    memset(buffer, '#', sizeof buffer);
    strcpy(buffer, "untouched");
    int attribute = -7;
    EXPECT_EQ(YTEGetPOUEnteredAttributes(nullptr, row.pou, buffer, &attribute), row.result);
    EXPECT_EQ(attribute, row.attribute);
    EXPECT_EQ(std::string(buffer), row.buffer);
    for (size_t i = kYtePasswordBufferSize; i < sizeof buffer; ++i) {
      EXPECT_EQ(buffer[i], '#') << "written past the buffer at " << i;
    }
  }
  YTEClearPOUEnteredAttributes();
  int attribute = -7;
  char buffer[kYtePasswordBufferSize] = {};
  EXPECT_EQ(YTEGetPOUEnteredAttributes(nullptr, 1, buffer, &attribute), 0) << "cleared";
}

}  // namespace
