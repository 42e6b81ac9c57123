/*
 * Tests the error log kept by clsLogFile. They check the exact layout of an entry (date, 12-hour
 * time, module.procedure, text, CR LF) and the blanking of control characters in Windows-1252
 * output. They check trimming when a log that was in use is ended, and that an unwritable log
 * raises an alert instead of throwing. The ErrorLog fixture pins the clock to kNow and clears the
 * log around each test. The parameterized HostileLog suite runs each Case in a temporary folder of
 * its own and gathers alerts under a mutex. Cases that could hang, or that need separate
 * processes, run forked children whose standard error is piped back and which are killed at a
 * deadline.
 */
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <gtest/gtest.h>

#include "support/clsLogFile.h"
#include "tests/TestSupport.h"

#include <csignal>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vqx;

namespace {

// The fixed "now" of every ErrorLog test: 22:11:12 shows as "10:11:12 PM" in entries, and Dec 12
// 2004 is the day that trims measure against.
const QDateTime kNow(QDate(2004, 12, 12), QTime(22, 11, 12));

class ErrorLog : public ::testing::Test {
 protected:
  // The log is ended and cleared before the clock is pinned, so nothing a previous test left open
  // or wrote is seen here.
  void SetUp() override {
    EndErrorLog();
    test::ClearLog();
    clsLogFile::SetClock([] { return kNow; });
  }
  // Empty functions put back the real clock and the default alert handler before the log is ended
  // and cleared.
  void TearDown() override {
    clsLogFile::SetClock({});
    clsLogFile::SetAlertHandler({});
    EndErrorLog();
    test::ClearLog();
  }
  // The file is written directly, which does not put the log in use (see
  // TrimmingRunsOnlyWhenSomethingWasLogged). The bare oError() call does, so the following
  // EndErrorLog runs the trim on `content`.
  static void trim(const QByteArray& content) {
    test::WriteFile(clsLogFile::LogPath(), content);
    oError();
    EndErrorLog();
  }
};

}  // namespace

// Traced layout: an empty module becomes "Unspecified", and empty procedure and module passed to
// WriteLog become "Not Supplied". WriteLog without its last flag gives an undated ": continued"
// line. After the "Normal Exit" entry the expected text ends with a dated line of 82 asterisks
// between spaces.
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

// The CR LF inside the message turns into two spaces, and the two-byte UTF-8 letter is written as
// a single Windows-1252 byte, so the entry stays on one line.
TEST_F(ErrorLog, AnEntryIsOneWindowsAnsiLineWhateverItCarries) {
  oError().SimpleError(13, "bad \"x\r\ny\" in caf\xC3\xA9", "ReadVQX", "modFileHandling");
  EXPECT_EQ(
      test::ReadFile(clsLogFile::LogPath()),
      "Dec 12 2004 10:11:12 PMmodFileHandling.ReadVQX: Error: 13 - bad \"x  y\" in caf\xE9\r\n");
}

// The log is removed on each pass so that only this control's entry is checked. The last control
// is a C1 character given as two UTF-8 bytes, and it still becomes one space.
TEST_F(ErrorLog, EveryControlCharacterOfAMessageIsBlanked) {
  for (const char* control : {"\x1b", "\v", "\f", "\t", "\x7f", "\x01", "\xC2\x9B"}) {
    QFile::remove(clsLogFile::LogPath());
    oError().SimpleError(53, std::string("a") + control + "b", "ReadVQX", "modFileHandling");
    const QByteArray text = test::ReadFile(clsLogFile::LogPath());
    EXPECT_TRUE(text.endsWith("Error: 53 - a b\r\n")) << text.toStdString();
  }
}

// Hour 0 reads as 12 AM and hour 12 as 12 PM; hours and days are padded to two digits.
TEST_F(ErrorLog, TwelveHourClock) {
  EXPECT_EQ(clsLogFile::FormatTime(QTime(0, 5, 9)), "12:05:09 AM");
  EXPECT_EQ(clsLogFile::FormatTime(QTime(12, 0, 0)), "12:00:00 PM");
  EXPECT_EQ(clsLogFile::FormatTime(QTime(9, 30, 0)), "09:30:00 AM");
  EXPECT_EQ(clsLogFile::FormatDate(QDate(2026, 3, 1)), "Mar 01 2026");
}

// Before the first recent dated line, only old dated entries and their ": " notes are dropped; the
// undated garbage line stays. From yesterday's line on, everything stays, including the Nov 01
// entry that follows it.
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
            "garbage without a date\r\n"
            "Dec 11 2004 01:00:00 AMyesterday.entry: Error: 1 - b\r\n"
            "Nov 01 2004 01:00:00 AMold.after: Error: 1 - c\r\n"
            ": note after\r\n"
            "Dec 12 2004 01:00:00 AMtoday.entry: Error: 1 - d\r\n");
  // The trim's copy took the log's place; none is left beside it.
  EXPECT_EQ(QDir(clsLogFile::Folder()).entryList({"error.tmp*"}, QDir::Files | QDir::System),
            QStringList{});
}

// With every dated line older than a day, the trim leaves the file in place but empty.
TEST_F(ErrorLog, TrimmingWithNothingRecentLeavesAnEmptyLog) {
  trim("Dec 10 2004 01:00:00 AMa.b: Error: 1 - old\r\n: more\r\n");
  EXPECT_TRUE(QFile::exists(clsLogFile::LogPath()));
  EXPECT_TRUE(test::LogText().isEmpty());
}

// A leftover error.tmp must not be appended to the trimmed log. The test removes it afterwards
// because it lives in the shared log folder.
TEST_F(ErrorLog, AStaleTemporaryFileIsNotCarriedIntoTheLog) {
  test::WriteFile(clsLogFile::Folder() + "/error.tmp", "left over\r\n");
  trim("Dec 12 2004 01:00:00 AMa.b: Error: 1 - today\r\n");
  EXPECT_EQ(test::LogText().toStdString(), "Dec 12 2004 01:00:00 AMa.b: Error: 1 - today\r\n");
  QFile::remove(clsLogFile::Folder() + "/error.tmp");
}

// The file was written without going through clsLogFile, so the log is not in use and EndErrorLog
// leaves the old entry untouched.
TEST_F(ErrorLog, TrimmingRunsOnlyWhenSomethingWasLogged) {
  test::WriteFile(clsLogFile::LogPath(), "Dec 01 2004 01:00:00 AMa.b: Error: 1 - old\r\n");
  EXPECT_FALSE(ErrorLogInUse());
  EndErrorLog();
  EXPECT_FALSE(test::LogText().isEmpty());
}

// The folder is pointed at a path that is then created as a regular file, so the log cannot be
// made inside it. The alert must start with the fixed heading and name the WriteLog procedure, and
// SimpleError must not throw.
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

// What unlucky and hostile users did to the log: other languages, many programs failing at
// once, links and FIFOs in its place, a log grown huge. Each case runs in a folder of its own.
namespace {

// What logNewEntry writes under the pinned clock.
const QByteArray kNewEntry =
    "Dec 12 2004 10:11:12 PMfrmTools.btnLoad.Click: Error: 53 - File not found\r\n";

void logNewEntry() {
  oError().SimpleError(53, "File not found", "btnLoad.Click", "frmTools");
}

// A program run in a child process, for the cases where a run could hang or where separate
// processes are the point. Its standard error is collected until it ends.
struct Child {
  // Stays -1 when the pipe or fork failed; finishChild then returns a default ChildEnd without
  // waiting.
  pid_t pid = -1;
  // Read end of the pipe that carries the child's standard error.
  int err = -1;
};

// `ended` is true only if the child closed its standard error before the deadline and exited
// normally. `status` is -1 when it did not exit normally, for example when it was killed.
struct ChildEnd {
  bool ended = false;
  int status = -1;
  std::string said;
};

// In the child, standard error is moved onto the pipe and the body's result is passed to _exit,
// which skips the parent's atexit handlers and static destructors. The parent closes its copy of
// the write end so that a read sees end-of-file once the child is gone.
Child startChild(const std::function<int()>& body) {
  int fds[2];
  if (::pipe(fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(fds[0]);
    ::dup2(fds[1], STDERR_FILENO);
    ::close(fds[1]);
    // Alerts go where a command's go: to standard error.
    clsLogFile::SetAlertHandler({});
    ::_exit(body());
  }
  ::close(fds[1]);
  // When the fork fails, the read end is closed too and an invalid Child is returned.
  if (pid < 0) {
    ::close(fds[0]);
    return {};
  }
  return {pid, fds[0]};
}

// Waits until `deadline` for the child to end; one still running then is killed, as hung.
ChildEnd finishChild(const Child& child, const QDeadlineTimer& deadline) {
  // Reading goes on until end-of-file or a read error other than EINTR, or until the deadline
  // passes.
  ChildEnd end;
  if (child.pid < 0) return end;
  bool closed = false;
  while (!closed && !deadline.hasExpired()) {
    pollfd p{child.err, POLLIN, 0};
    // A timeout or an interrupted poll goes back to the loop test, which rechecks the deadline.
    if (::poll(&p, 1, static_cast<int>(deadline.remainingTime())) <= 0) continue;
    char buffer[4096];
    const ssize_t n = ::read(child.err, buffer, sizeof buffer);
    if (n > 0) {
      end.said.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      closed = true;
    }
  }
  ::close(child.err);
  // A child that never closed its standard error is counted as hung and killed. waitpid then reaps
  // it either way.
  if (!closed) ::kill(child.pid, SIGKILL);
  int status = 0;
  ::waitpid(child.pid, &status, 0);
  end.ended = closed && WIFEXITED(status);
  end.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return end;
}

// A command that fails, logs it, ends (which trims the log) and leaves with its own status.
constexpr int kOwnStatus = 3;
// Ten seconds is the bound after which the command counts as hung.
ChildEnd failingCommand() {
  const Child child = startChild([] {
    logNewEntry();
    EndErrorLog();
    return kOwnStatus;
  });
  return finishChild(child, QDeadlineTimer(10000));
}

// One program of a crowd failing at once: its entries, and a trim after every tenth, as at the
// end of a run.
void writeEntries(int writer, int count) {
  // With i % 10 == 9, the object is replaced after entries 9, 19, … 99, ten times per writer. Each
  // replacement destroys the previous clsLogFile.
  auto log = std::make_unique<clsLogFile>();
  for (int i = 0; i < count; ++i) {
    log->SimpleError(75, "entry " + std::to_string(writer) + "-" + std::to_string(i), "w", "crowd");
    if (i % 10 == 9) log = std::make_unique<clsLogFile>();
  }
}

constexpr int kWriters = 8;
constexpr int kEntriesEach = 100;

// Every nonempty line must be a crowd entry ending in '\r'. Each "writer-index" must appear
// exactly once, and up to about 60 characters of offending ids are collected for the message.
void expectEveryEntryOnce() {
  const QByteArray text = test::ReadFile(clsLogFile::LogPath());
  EXPECT_TRUE(text.endsWith("\r\n"));
  const QByteArray head = "Dec 12 2004 10:11:12 PMcrowd.w: Error: 75 - entry ";
  std::map<std::string, int> seen;
  int broken = 0;
  QByteArray firstBroken;
  for (const QByteArray& line : text.split('\n')) {
    if (line.isEmpty()) continue;
    if (!line.startsWith(head) || !line.endsWith('\r')) {
      if (broken++ == 0) firstBroken = line;
      continue;
    }
    // The key is what follows the fixed head, with the trailing '\r' chopped: "3-41" for writer
    // 3's entry 41.
    seen[line.mid(head.size()).chopped(1).toStdString()] += 1;
  }
  int missing = 0;
  int twice = 0;
  std::string some;
  for (int w = 0; w < kWriters; ++w) {
    for (int i = 0; i < kEntriesEach; ++i) {
      const std::string entry = std::to_string(w) + "-" + std::to_string(i);
      const auto it = seen.find(entry);
      const bool lost = it == seen.end();
      if (lost) ++missing;
      if (!lost && it->second > 1) ++twice;
      if ((lost || it->second > 1) && some.size() < 60) some += " " + entry;
    }
  }
  EXPECT_EQ(missing, 0) << "for example" << some;
  EXPECT_EQ(twice, 0) << "for example" << some;
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kWriters * kEntriesEach));
  EXPECT_EQ(broken, 0) << "first: " << firstBroken.data();
  // No copy of a trim is left behind.
  EXPECT_EQ(QDir(clsLogFile::Folder()).entryList(QDir::Files | QDir::System),
            QStringList{"error.log"});
}

// Bytes this process has read so far, from any file.
qint64 bytesReadSoFar() {
  // Returns the rchar count of /proc/self/io, or -1 where that file has no such line, which the
  // huge-log case treats as a reason to skip.
  const QByteArray io = test::ReadFile(QStringLiteral("/proc/self/io"));
  for (const QByteArray& line : io.split('\n')) {
    if (line.startsWith("rchar:")) return line.mid(6).trimmed().toLongLong();
  }
  return -1;
}

QByteArray fillLine(int n) {
  return "Dec 12 2004 01:00:00 AMbig.fill: Error: 1 - line " +
         QByteArray::number(n).rightJustified(6, '0') + "\r\n";
}

void appendFill(const QString& path, int lines) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
  QByteArray fill;
  for (int n = 0; n < lines; ++n) fill += fillLine(n);
  ASSERT_EQ(file.write(fill), fill.size());
}

// `name` becomes the parameterized test's name; `run` receives the alerts the fixture collected.
struct Case {
  std::string name;
  std::function<void(std::vector<std::string>& alerts)> run;
};

// A log written before, a failure in the given language on the given day, and what the trim
// at the end of that run leaves.
Case trimCase(std::string name, const char* locale, QDateTime when, QByteArray before,
              QByteArray after) {
  // The default locale and the clock are set inside the lambda, so each case applies its own.
  // Afterwards the file must equal `after` exactly and no alert may have been raised.
  return {std::move(name), [=](std::vector<std::string>& alerts) {
            QLocale::setDefault(QLocale(QString::fromLatin1(locale)));
            clsLogFile::SetClock([when] { return when; });
            test::WriteFile(clsLogFile::LogPath(), before);
            logNewEntry();
            EndErrorLog();
            EXPECT_EQ(test::ReadFile(clsLogFile::LogPath()), after);
            EXPECT_TRUE(alerts.empty());
          }};
}

// Text an older version wrote in a language whose month names and AM/PM Windows-1252 cannot
// hold: it reached the file as question marks.
QByteArray unwritableScript(const char* month, const char* pm) {
  // The day is the 11th, the day before kNow.
  return QByteArray(month) + " 11 2004 09:00:00 " + pm +
         "frmMain.Form_Load: Error: 75 - from yesterday\r\n";
}

const QByteArray kOldEnglish = "Nov 30 2004 09:00:00 AMmodMain.Main: Error: 6 - Overflow\r\n";

std::vector<Case> cases() {
  std::vector<Case> all;
  // For each language, the English Nov 30 entry is dropped, and the line written in that script
  // and dated the 11th is kept ahead of the new entry.
  for (const auto& [name, locale, month, pm] :
       std::vector<std::tuple<const char*, const char*, const char*, const char*>>{
           {"Japanese", "ja_JP", "12?", "??"},
           {"Chinese", "zh_CN", "12?", "??"},
           {"Greek", "el_GR", "???", "?.?."},
           {"Ukrainian", "uk_UA", "?????.", "??"}}) {
    const QByteArray yesterday = unwritableScript(month, pm);
    all.push_back(trimCase(std::string("WrittenAndReadIn") + name, locale, kNow,
                           kOldEnglish + yesterday, yesterday + kNewEntry));
  }
  // The German locale still reads English month names: Dec 01 goes and Dec 12 stays.
  all.push_back(trimCase("EnglishEntriesOfTheDayReadInGerman", "de_DE", kNow,
                         "Dec 01 2004 01:00:00 AMold.entry: Error: 1 - a\r\n"
                         "Dec 12 2004 01:00:00 AMtoday.entry: Error: 1 - b\r\n",
                         "Dec 12 2004 01:00:00 AMtoday.entry: Error: 1 - b\r\n" + kNewEntry));
  // The English locale reads the German "Dez." abbreviations: Dez. 01 and its note go, Dez. 11
  // stays.
  all.push_back(trimCase("GermanEntriesReadInEnglish", "en_US", kNow,
                         "Dez. 01 2004 01:00:00 AMold.entry: Error: 1 - a\r\n"
                         ": Anmerkung\r\n"
                         "Dez. 11 2004 01:00:00 PMyesterday.entry: Error: 1 - b\r\n",
                         "Dez. 11 2004 01:00:00 PMyesterday.entry: Error: 1 - b\r\n" + kNewEntry));
  // The clock moves to Mar 03 2026, so the entry of the 1st goes, the entry of the 2nd stays, and
  // the new entry carries 09:30:00 AM.
  all.push_back(trimCase("GermanStandaloneAbbreviation", "en_US",
                         QDateTime(QDate(2026, 3, 3), QTime(9, 30, 0)),
                         "M\xE4r 01 2026 08:00:00 AMold.entry: Error: 1 - a\r\n"
                         "M\xE4r 02 2026 08:00:00 AMyesterday.entry: Error: 1 - b\r\n",
                         "M\xE4r 02 2026 08:00:00 AMyesterday.entry: Error: 1 - b\r\n"
                         "Mar 03 2026 09:30:00 AMfrmTools.btnLoad.Click: Error: 53 - File not "
                         "found\r\n"));
  // French abbreviations read under the German locale: nov. 30 goes and the entry of the 11th
  // stays.
  all.push_back(trimCase("FrenchEntriesReadInGerman", "de_DE", kNow,
                         "nov. 30 2004 09:00:00 AMold.entry: Error: 1 - a\r\n"
                         "d\xE9"
                         "c. 11 2004 09:00:00 AMyesterday.entry: Error: 1 - b\r\n",
                         "d\xE9"
                         "c. 11 2004 09:00:00 AMyesterday.entry: Error: 1 - b\r\n" +
                             kNewEntry));
  // Lines that cannot be dated, and their notes, stay even before any recent entry. Only the Nov
  // 01 and Nov 02 entries, with Nov 01's note, are dropped.
  all.push_back(trimCase("UndatableLinesAreNeverTheReasonToLoseOne", "en_US", kNow,
                         ": a note whose entry is gone\r\n"
                         "?? 12 2004 09:00:00 ??x.y: Error: 1 - head\r\n"
                         ": its note\r\n"
                         "Nov 01 2004 01:00:00 AMold.entry: Error: 1 - a\r\n"
                         ": note of the old entry\r\n"
                         "no date at all\r\n"
                         ": its note too\r\n"
                         "Nov 02 2004 01:00:00 AMold.again: Error: 1 - c\r\n"
                         "Dec 12 2004 01:00:00 AMtoday.entry: Error: 1 - d\r\n",
                         ": a note whose entry is gone\r\n"
                         "?? 12 2004 09:00:00 ??x.y: Error: 1 - head\r\n"
                         ": its note\r\n"
                         "no date at all\r\n"
                         ": its note too\r\n"
                         "Dec 12 2004 01:00:00 AMtoday.entry: Error: 1 - d\r\n" +
                             kNewEntry));

  // Eight threads each write 100 entries and replace their log object every ten entries, all
  // against one file.
  all.push_back({"ThreadsWritingAndTrimmingAtOnceLoseNothing", [](auto& alerts) {
                   std::vector<std::thread> threads;
                   for (int w = 0; w < kWriters; ++w) {
                     threads.emplace_back(writeEntries, w, kEntriesEach);
                   }
                   for (std::thread& t : threads) t.join();
                   expectEveryEntryOnce();
                   EXPECT_TRUE(alerts.empty()) << alerts.front();
                 }});
  // All eight children share one 60-second deadline. Each must exit with 0 and write nothing to
  // standard error, where an alert would appear.
  all.push_back({"ProcessesWritingAndTrimmingAtOnceLoseNothing", [](auto&) {
                   std::vector<Child> children;
                   for (int w = 0; w < kWriters; ++w) {
                     children.push_back(startChild([w] {
                       writeEntries(w, kEntriesEach);
                       return 0;
                     }));
                   }
                   // One deadline for all children, so a single hang cannot stretch the wait
                   // eightfold.
                   const QDeadlineTimer deadline(60000);
                   for (const Child& child : children) {
                     const ChildEnd end = finishChild(child, deadline);
                     EXPECT_TRUE(end.ended);
                     EXPECT_EQ(end.status, 0);
                     EXPECT_EQ(end.said, "");
                   }
                   expectEveryEntryOnce();
                 }});

  // A link or a FIFO where the log or a trim's copy would be: the command says so on standard
  // error, ends with its own status, and writes nothing through the link.
  for (const bool fifo : {false, true}) {
    // The failing command runs in a child because opening a FIFO could block. Its standard error
    // must name the path as not a regular file, the outside file must be unchanged, and lstat must
    // still find the link or FIFO in place.
    all.push_back(
        {fifo ? "LogThatIsAFifoIsRefused" : "LogThatIsALinkIsRefused", [fifo](auto&) {
           test::TempDir outside;
           const QString target = outside.path("precious.txt");
           test::WriteFile(target, "precious\n");
           const QByteArray log = QFile::encodeName(clsLogFile::LogPath());
           if (fifo) {
             ASSERT_EQ(::mkfifo(log.constData(), 0600), 0);
           } else {
             ASSERT_TRUE(QFile::link(target, clsLogFile::LogPath()));
           }
           const ChildEnd end = failingCommand();
           EXPECT_TRUE(end.ended) << "hung";
           EXPECT_EQ(end.status, kOwnStatus);
           EXPECT_NE(end.said.find(log.toStdString() + " is not a regular file"), std::string::npos)
               << end.said;
           EXPECT_EQ(end.said.rfind("Error in creating or editing the error.log file.", 0), 0u)
               << end.said;
           EXPECT_EQ(test::ReadFile(target), "precious\n");
           struct stat st {};
           ASSERT_EQ(::lstat(log.constData(), &st), 0);
           EXPECT_EQ(fifo, S_ISFIFO(st.st_mode));
           EXPECT_EQ(!fifo, S_ISLNK(st.st_mode));
         }});
    // A link or FIFO left as error.tmp must neither block the command nor be written through. The
    // command ends silently with its status, and the log stays a regular file holding today's line
    // and the new entry.
    all.push_back({fifo ? "StaleCopyThatIsAFifoIsNotWaitedOn" : "StaleCopyThatIsALinkIsNotFollowed",
                   [fifo](auto&) {
                     test::TempDir outside;
                     const QString target = outside.path("precious.txt");
                     test::WriteFile(target, "precious\n");
                     const QString copy = clsLogFile::Folder() + "/error.tmp";
                     if (fifo) {
                       ASSERT_EQ(::mkfifo(QFile::encodeName(copy).constData(), 0600), 0);
                     } else {
                       ASSERT_TRUE(QFile::link(target, copy));
                     }
                     const QByteArray today = "Dec 12 2004 01:00:00 AMa.b: Error: 1 - today\r\n";
                     test::WriteFile(clsLogFile::LogPath(), today);
                     const ChildEnd end = failingCommand();
                     EXPECT_TRUE(end.ended) << "hung";
                     EXPECT_EQ(end.status, kOwnStatus);
                     EXPECT_EQ(end.said, "");
                     EXPECT_EQ(test::ReadFile(target), "precious\n");
                     EXPECT_FALSE(QFileInfo(clsLogFile::LogPath()).isSymLink());
                     EXPECT_EQ(test::ReadFile(clsLogFile::LogPath()), today + kNewEntry);
                   }});
  }

  // A log that an older version let grow: the run's failure and its trim read only the end of
  // it, and leave the newest whole lines within the bound.
  all.push_back({"HugeLogCostsAFailingRunOnlyItsEnd", [](auto& alerts) {
                   // Without rchar, the number of bytes read cannot be measured.
                   if (bytesReadSoFar() < 0) GTEST_SKIP() << "no /proc/self/io here";
                   const QString path = clsLogFile::LogPath();
                   {
                     QFile file(path);
                     ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                     // 300 << 20 is 300 MiB of zero bytes, to which the 30000 dated lines are then
                     // appended.
                     ASSERT_TRUE(file.resize(300LL << 20));
                   }
                   constexpr int kLines = 30000;
                   appendFill(path, kLines);
                   const qint64 before = bytesReadSoFar();
                   logNewEntry();
                   EndErrorLog();
                   // The failing run and its trim together may read less than four times the
                   // bound, far below the 300 MiB the file holds.
                   EXPECT_LT(bytesReadSoFar() - before, 4 * clsLogFile::kMaxLogBytes);
                   const QByteArray text = test::ReadFile(path);
                   EXPECT_LE(text.size(), clsLogFile::kMaxLogBytes);
                   // The newest whole lines, none cut and none missing.
                   const int first =
                       text.mid(text.indexOf("line ") + 5, 6).toInt();  // the oldest line kept
                   QByteArray expected;
                   for (int n = first; n < kLines; ++n) expected += fillLine(n);
                   EXPECT_EQ(text, expected + kNewEntry);
                   // One more 57-byte line would not have fit, so the trim keeps as many of the
                   // newest lines as the bound allows.
                   EXPECT_GT(text.size() + fillLine(0).size(), clsLogFile::kMaxLogBytes);
                   EXPECT_TRUE(alerts.empty());
                 }});
  // Three bounds' worth of 57-byte lines; a single entry, with no EndErrorLog, must already bring
  // the file within the bound.
  all.push_back({"LongRunKeepsTheLogBoundedAsItGoes", [](auto&) {
                   const QString path = clsLogFile::LogPath();
                   appendFill(path, 3 * static_cast<int>(clsLogFile::kMaxLogBytes) /
                                        static_cast<int>(fillLine(0).size()));
                   logNewEntry();
                   const QByteArray text = test::ReadFile(path);
                   EXPECT_LE(text.size(), clsLogFile::kMaxLogBytes);
                   EXPECT_TRUE(text.endsWith(kNewEntry));
                 }});
  return all;
}

// SetUp points the log folder at the temporary directory before the base SetUp clears the log, so
// clearing happens there. The alert handler is installed afterwards, because the cases inspect
// `m_alerts`.
class HostileLog : public ErrorLog, public ::testing::WithParamInterface<Case> {
 protected:
  void SetUp() override {
    m_folder = clsLogFile::Folder();
    clsLogFile::SetFolder(m_dir.path());
    ErrorLog::SetUp();
    clsLogFile::SetAlertHandler([this](const std::string& text) {
      const std::lock_guard<std::mutex> lock(m_alertLock);
      m_alerts.push_back(text);
    });
  }
  // The base TearDown ends the log inside the temporary folder. Only then are the en_US locale and
  // the previous folder restored.
  void TearDown() override {
    ErrorLog::TearDown();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    clsLogFile::SetFolder(m_folder);
  }

  // Appended to only while `m_alertLock` is held, since writer threads can alert at the same time.
  std::vector<std::string> m_alerts;

 private:
  test::TempDir m_dir;
  QString m_folder;
  std::mutex m_alertLock;
};

}  // namespace

// Runs the case with the alerts gathered during it.
TEST_P(HostileLog, LosesNothingAndHarmsNothing) {
  GetParam().run(m_alerts);
}

// Each case's name becomes its test name, so it must be a valid test identifier.
INSTANTIATE_TEST_SUITE_P(ErrorLog, HostileLog, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           return info.param.name;
                         });
