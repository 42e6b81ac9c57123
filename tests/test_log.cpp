#include <QFile>

#include <gtest/gtest.h>

#include "support/clsLogFile.h"
#include "tests/TestSupport.h"

using namespace vqx;

namespace {

const QDateTime kNow(QDate(2004, 12, 12), QTime(22, 11, 12));

class ErrorLog : public ::testing::Test {
 protected:
  void SetUp() override {
    EndErrorLog();
    test::ClearLog();
    clsLogFile::SetClock([] { return kNow; });
  }
  void TearDown() override {
    clsLogFile::SetClock({});
    clsLogFile::SetAlertHandler({});
    EndErrorLog();
    test::ClearLog();
  }
  static void trim(const QByteArray& content) {
    test::WriteFile(clsLogFile::LogPath(), content);
    oError();
    EndErrorLog();
  }
};

}  // namespace

TEST_F(ErrorLog, EntryLinesAreLaidOutLetterForLetter) {
  oError().SimpleError(53, "File not found", "btnLoad.Click", "frmTools");
  oError().SimpleError(6, "Overflow", "scrGain.Change", "");
  oError().WriteLog("plain", "", "", true);
  oError().WriteLog("continued");
  oError().WriteLog("Normal Exit", "Main", "modMain", true);
  EXPECT_EQ(test::LogText().toStdString(),
            "Dec 12 2004 10:11:12 PMfrmTools.btnLoad.Click: Error: 53 - File not found\r\n"
            "Dec 12 2004 10:11:12 PMUnspecified.scrGain.Change: Error: 6 - Overflow\r\n"
            "Dec 12 2004 10:11:12 PMNot Supplied.Not Supplied: plain\r\n"
            ": continued\r\n"
            "Dec 12 2004 10:11:12 PMmodMain.Main: Normal Exit\r\n"
            "Dec 12 2004 10:11:12 PM " +
                std::string(82, '*') + " \r\n");
}

TEST_F(ErrorLog, AnEntryIsOneWindowsAnsiLineWhateverItCarries) {
  oError().SimpleError(13, "bad \"x\r\ny\" in caf\xC3\xA9", "ReadVQX", "modFileHandling");
  EXPECT_EQ(
      test::ReadFile(clsLogFile::LogPath()),
      "Dec 12 2004 10:11:12 PMmodFileHandling.ReadVQX: Error: 13 - bad \"x  y\" in caf\xE9\r\n");
}

TEST_F(ErrorLog, EveryControlCharacterOfAMessageIsBlanked) {
  for (const char* control : {"\x1b", "\v", "\f", "\t", "\x7f", "\x01", "\xC2\x9B"}) {
    QFile::remove(clsLogFile::LogPath());
    oError().SimpleError(53, std::string("a") + control + "b", "ReadVQX", "modFileHandling");
    const QByteArray text = test::ReadFile(clsLogFile::LogPath());
    EXPECT_TRUE(text.endsWith("Error: 53 - a b\r\n")) << text.toStdString();
  }
}

TEST_F(ErrorLog, TwelveHourClock) {
  EXPECT_EQ(clsLogFile::FormatTime(QTime(0, 5, 9)), "12:05:09 AM");
  EXPECT_EQ(clsLogFile::FormatTime(QTime(12, 0, 0)), "12:00:00 PM");
  EXPECT_EQ(clsLogFile::FormatTime(QTime(9, 30, 0)), "09:30:00 AM");
  EXPECT_EQ(clsLogFile::FormatDate(QDate(2026, 3, 1)), "Mar 01 2026");
}

TEST_F(ErrorLog, TrimmingKeepsEverythingFromTheFirstRecentLine) {
  // Today is Dec 12 2004 and one day is kept.
  trim(
      "Dec 01 2004 01:00:00 AMold.entry: Error: 1 - a\r\n"
      ": note of an old entry\r\n"
      "garbage without a date\r\n"
      "Dec 11 2004 01:00:00 AMyesterday.entry: Error: 1 - b\r\n"
      "Nov 01 2004 01:00:00 AMold.after: Error: 1 - c\r\n"
      ": note after\r\n"
      "Dec 12 2004 01:00:00 AMtoday.entry: Error: 1 - d\r\n");
  EXPECT_EQ(test::LogText().toStdString(),
            "Dec 11 2004 01:00:00 AMyesterday.entry: Error: 1 - b\r\n"
            "Nov 01 2004 01:00:00 AMold.after: Error: 1 - c\r\n"
            ": note after\r\n"
            "Dec 12 2004 01:00:00 AMtoday.entry: Error: 1 - d\r\n");
  EXPECT_FALSE(QFile::exists(clsLogFile::Folder() + "/error.tmp"));
}

TEST_F(ErrorLog, TrimmingWithNothingRecentLeavesAnEmptyLog) {
  trim("Dec 10 2004 01:00:00 AMa.b: Error: 1 - old\r\n: more\r\n");
  EXPECT_TRUE(QFile::exists(clsLogFile::LogPath()));
  EXPECT_TRUE(test::LogText().isEmpty());
}

TEST_F(ErrorLog, AStaleTemporaryFileIsNotCarriedIntoTheLog) {
  test::WriteFile(clsLogFile::Folder() + "/error.tmp", "left over\r\n");
  trim("Dec 12 2004 01:00:00 AMa.b: Error: 1 - today\r\n");
  EXPECT_EQ(test::LogText().toStdString(), "Dec 12 2004 01:00:00 AMa.b: Error: 1 - today\r\n");
}

TEST_F(ErrorLog, TrimmingRunsOnlyWhenSomethingWasLogged) {
  test::WriteFile(clsLogFile::LogPath(), "Dec 01 2004 01:00:00 AMa.b: Error: 1 - old\r\n");
  EXPECT_FALSE(ErrorLogInUse());
  EndErrorLog();
  EXPECT_FALSE(test::LogText().isEmpty());
}

TEST_F(ErrorLog, AnUnwritableLogAlertsTheUserAndNeverThrows) {
  std::string alerted;
  clsLogFile::SetAlertHandler([&](const std::string& text) { alerted = text; });
  const QString folder = clsLogFile::Folder();
  test::TempDir dir;
  clsLogFile::SetFolder(dir.path("log-is-a-file"));
  test::WriteFile(dir.path("log-is-a-file"), "x");
  EXPECT_NO_THROW(oError().SimpleError(53, "File not found", "p", "m"));
  clsLogFile::SetFolder(folder);
  EXPECT_EQ(alerted.rfind("Error in creating or editing the error.log file.\r\nError: ", 0), 0u)
      << alerted;
  EXPECT_NE(alerted.find("\r\nProgram File: classLogFileProcedure: Public Sub oError.WriteLog("),
            std::string::npos);
}
