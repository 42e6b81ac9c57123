#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>

namespace vqx {

// The program's error log: one text file "error.log" to which every trapped failure is
// appended, trimmed of old entries when the program ends after a run that logged something.
// Any number of processes may write and trim it at once without losing an entry.
class clsLogFile {
 public:
  // The most the log keeps: its newest whole lines up to this size, some ten thousand entries.
  // Trimming reads no more than this much of the file's end, however large the file has grown.
  static constexpr std::int64_t kMaxLogBytes = std::int64_t(1) << 20;

  clsLogFile();
  // Trims entries older than DaysToKeep from the log.
  ~clsLogFile();
  clsLogFile(const clsLogFile&) = delete;
  clsLogFile& operator=(const clsLogFile&) = delete;

  void SimpleError(int32_t Errornumber, std::string ErrorDescription, std::string SubName,
                   std::string FormName);
  void WriteLog(const std::string& lstrMessage, const std::string& lstrProc = {},
                const std::string& lstrFile = {}, bool lboolNewEntry = false);

  int16_t DaysToKeep() const { return m_daysToKeep; }
  void setDaysToKeep(int16_t days) { m_daysToKeep = days; }

  // The folder that holds the log: the per-user application data folder unless set.
  static QString Folder();
  static void SetFolder(const QString& folder);
  static QString LogPath();

  // The clock that dates entries and decides their age; the wall clock unless set.
  static void SetClock(std::function<QDateTime()> clock);
  // Shown when the log itself cannot be written or trimmed (a message box in the editor,
  // standard error elsewhere). It may be called from any thread that logs.
  static void SetAlertHandler(std::function<void(const std::string&)> alert);

  // Formats a date and a time the way the log writes them ("Dec 12 2004", "10:11:12 PM"):
  // English month names and AM/PM whatever the desktop's language, so that every locale
  // writes plain ASCII and reads back what any other wrote.
  static QString FormatDate(const QDate& date);
  static QString FormatTime(const QTime& time);

 private:
  void RemoveOldLogEntries(int16_t Days);

  int16_t m_daysToKeep = 1;
};

// The one log object, created on the first logged failure.
clsLogFile& oError();
// True once the log object exists, that is, once something was logged in this run.
bool ErrorLogInUse();
// Destroys the log object if it exists, which trims the log. Called as the program ends.
void EndErrorLog();

}  // namespace vqx
