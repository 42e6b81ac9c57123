#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <string>

namespace vqx {

// The program's error log: one text file "error.log" to which every trapped failure is
// appended, trimmed of old entries when the program ends after a run that logged something.
class clsLogFile {
 public:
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
  // standard error elsewhere).
  static void SetAlertHandler(std::function<void(const std::string&)> alert);

  // Formats a date and a time the way the log writes them ("Dec 12 2004", "10:11:12 PM").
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
