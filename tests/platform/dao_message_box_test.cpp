// AfxMessageBox and its handler; the DAO exception and its error information.
#include <gtest/gtest.h>

#include <string>

#include "platform/dao.h"
#include "platform/message_box.h"
#include "support/shown_messages.h"
#include "support/throws.h"

namespace {

using tarvel::testing::RecordMessageBox;
using tarvel::testing::ShownMessages;

class PlatformMessageBox : public ::testing::Test {
 protected:
  // The handler stays registered after a test body returns, while the ShownMessages it was given
  // is a local of that body. Clearing both here, which also happens after a failed check, keeps a
  // later message box from writing to a dead object.
  void TearDown() override { tarvel::SetMessageBoxHandler(nullptr, nullptr); }
};

TEST_F(PlatformMessageBox, HandsTextTypeAndHelpContextToTheHandler) {
  ShownMessages shown;
  // 7 differs from IDOK, the answer given when no handler is set, so getting 7 back proves the
  // result came from the handler.
  shown.result = 7;
  tarvel::SetMessageBoxHandler(&RecordMessageBox, &shown);
  EXPECT_EQ(AfxMessageBox("Table not found."), 7) << "the handler's result";
  EXPECT_EQ(shown.calls, 1);
  EXPECT_EQ(shown.text, "Table not found.");
  EXPECT_EQ(shown.type, MB_OK);
  EXPECT_EQ(shown.help, 0u);

  // The values differ from the MB_OK and 0 of the first call, so they can only have come from
  // these arguments.
  EXPECT_EQ(AfxMessageBox(nullptr, 0x31, 4711), 7);
  EXPECT_EQ(shown.calls, 2);
  EXPECT_EQ(shown.text, "") << "a null text is shown as an empty one";
  EXPECT_EQ(shown.type, 0x31u);
  EXPECT_EQ(shown.help, 4711u);
}

TEST_F(PlatformMessageBox, WithoutHandlerTheTextGoesToStandardError) {
  ShownMessages shown;
  tarvel::SetMessageBoxHandler(&RecordMessageBox, &shown);
  // The context is passed again on purpose: a null handler alone must select the default output,
  // and shown.calls staying 0 proves it.
  tarvel::SetMessageBoxHandler(nullptr, &shown);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(AfxMessageBox("Disk full.", MB_OK, 0), IDOK);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Disk full.\n");
  EXPECT_EQ(shown.calls, 0);

  // The stderr handler with a program name, as tarvel-print sets it.
  char program[] = "tarvel-print";
  tarvel::SetMessageBoxHandler(&tarvel::WriteMessageToStderr, program);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(AfxMessageBox("Disk full."), IDOK);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "tarvel-print: Disk full.\n");
}

TEST(PlatformDaoException, MessageIsTheDescriptionAndDeleteFreesTheErrorInfo) {
  CDaoException* e = new CDaoException;
  EXPECT_TRUE(e->IsKindOf(RUNTIME_CLASS(CException)));
  EXPECT_STREQ(e->GetRuntimeClass()->m_lpszClassName, "CDaoException");
  // The text and the 99 below are markers: the failing call must still overwrite them with an
  // empty string and 0.
  char buffer[64] = "untouched";
  UINT help = 99;
  EXPECT_FALSE(e->GetErrorMessage(buffer, sizeof buffer, &help)) << "no error information";
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(help, 0u);

  // The exception owns this object from here on and frees it in Delete, so the test must not
  // delete it.
  e->m_pErrorInfo = new CDaoErrorInfo;
  e->m_pErrorInfo->m_lErrorCode = 3078;
  e->m_pErrorInfo->m_strDescription = "The table 'Project' does not exist.";
  EXPECT_TRUE(e->GetErrorMessage(buffer, sizeof buffer));
  EXPECT_STREQ(buffer, "The table 'Project' does not exist.");
  // Ten bytes hold the nine characters of "The table" and the NUL. A cut message still counts as
  // success.
  char small[10];
  EXPECT_TRUE(e->GetErrorMessage(small, sizeof small));
  EXPECT_STREQ(small, "The table") << "cut to the buffer, NUL included";
  // With no room even for the NUL the result is FALSE, although a description exists.
  EXPECT_FALSE(e->GetErrorMessage(nullptr, 0));

  // Thrown and caught as any platform exception; Delete frees it with its error information
  // (the sanitizer build checks nothing leaks and nothing is freed twice).
  EXPECT_TRUE(tarvel::testing::Throws<CException>([e] { throw e; }));
}

}  // namespace
