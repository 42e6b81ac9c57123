#include "support/clsLogFile.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QStandardPaths>

#include "support/TextCodec.h"

#include <cstdio>
#include <filesystem>
#include <memory>

namespace vqx {

namespace {

QString& folderOverride() {
  static QString folder;
  return folder;
}

std::function<QDateTime()>& clock() {
  static std::function<QDateTime()> c;
  return c;
}

std::function<void(const std::string&)>& alertHandler() {
  static std::function<void(const std::string&)> a;
  return a;
}

std::unique_ptr<clsLogFile>& instance() {
  static std::unique_ptr<clsLogFile> log;
  return log;
}

QDateTime now() {
  return clock() ? clock()() : QDateTime::currentDateTime();
}

void alert(const std::string& text) {
  if (alertHandler()) {
    alertHandler()(text);
  } else {
    std::fprintf(stderr, "%s\n", text.c_str());
  }
}

// The date at the head of a log line, read back in the locale it was written in.
QDate lineDate(const QString& line) {
  static const QRegularExpression head(QStringLiteral("^(\\S+) (\\d{2}) (\\d{4})"));
  const auto m = head.match(line);
  if (!m.hasMatch()) return {};
  return QLocale().toDate(m.captured(0), QStringLiteral("MMM dd yyyy"));
}

}  // namespace

clsLogFile::clsLogFile() = default;

clsLogFile::~clsLogFile() {
  RemoveOldLogEntries(m_daysToKeep);
}

QString clsLogFile::Folder() {
  if (!folderOverride().isEmpty()) return folderOverride();
  const QByteArray env = qgetenv("VQX_LOG_DIR");
  if (!env.isEmpty()) return QString::fromLocal8Bit(env);
  // The program's own folder is often not writable, so the log lives with the user's data.
  QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  if (base.isEmpty()) base = QDir::homePath();
  return base + QStringLiteral("/Corvane Amplification/VQX-Editor");
}

void clsLogFile::SetFolder(const QString& folder) {
  folderOverride() = folder;
}

QString clsLogFile::LogPath() {
  return Folder() + QStringLiteral("/error.log");
}

void clsLogFile::SetClock(std::function<QDateTime()> c) {
  clock() = std::move(c);
}

void clsLogFile::SetAlertHandler(std::function<void(const std::string&)> a) {
  alertHandler() = std::move(a);
}

QString clsLogFile::FormatDate(const QDate& date) {
  const QLocale locale;
  return locale.monthName(date.month(), QLocale::ShortFormat) + QLatin1Char(' ') +
         QStringLiteral("%1 %2")
             .arg(date.day(), 2, 10, QLatin1Char('0'))
             .arg(date.year(), 4, 10, QLatin1Char('0'));
}

QString clsLogFile::FormatTime(const QTime& time) {
  const QLocale locale;
  int hour = time.hour() % 12;
  if (hour == 0) hour = 12;
  const QString designator = time.hour() < 12 ? locale.amText() : locale.pmText();
  return QStringLiteral("%1:%2:%3 %4")
      .arg(hour, 2, 10, QLatin1Char('0'))
      .arg(time.minute(), 2, 10, QLatin1Char('0'))
      .arg(time.second(), 2, 10, QLatin1Char('0'))
      .arg(designator);
}

void clsLogFile::SimpleError(int32_t Errornumber, std::string ErrorDescription, std::string SubName,
                             std::string FormName) {
  try {
    if (SubName.empty()) SubName = "Unspecified";
    if (FormName.empty()) FormName = "Unspecified";
    const std::string message = "Error: " + std::to_string(Errornumber) + " - " + ErrorDescription;
    WriteLog(message, SubName, FormName, true);
  } catch (...) {
    // Reporting a failure must never fail towards the caller.
  }
}

void clsLogFile::WriteLog(const std::string& lstrMessage, const std::string& lstrProc,
                          const std::string& lstrFile, bool lboolNewEntry) {
  const QDateTime stamp = now();
  const QString date = FormatDate(stamp.date());
  const QString time = FormatTime(stamp.time());
  QString line;
  if (lboolNewEntry) {
    const QString file =
        lstrFile.empty() ? QStringLiteral("Not Supplied") : QString::fromStdString(lstrFile);
    const QString proc =
        lstrProc.empty() ? QStringLiteral("Not Supplied") : QString::fromStdString(lstrProc);
    line = date + QLatin1Char(' ') + time + file + QLatin1Char('.') + proc + QStringLiteral(": ") +
           QString::fromStdString(lstrMessage);
  } else {
    line = QStringLiteral(": ") + QString::fromStdString(lstrMessage);
  }
  // One entry is one line of plain text, whatever a message carries: no line break, and no
  // escape or other control that a terminal showing the log would act on.
  for (QChar& c : line) {
    if (c.category() == QChar::Other_Control) c = QLatin1Char(' ');
  }
  line += QStringLiteral("\r\n");
  if (lstrMessage == "Normal Exit") {
    line += date + QLatin1Char(' ') + time + QLatin1Char(' ') + QString(82, QLatin1Char('*')) +
            QStringLiteral(" \r\n");
  }

  QDir().mkpath(Folder());
  QFile file(LogPath());
  const std::string ansi = ToAnsi(line);
  const QByteArray bytes(ansi.data(), static_cast<qsizetype>(ansi.size()));
  bool ok = file.open(QIODevice::WriteOnly | QIODevice::Append);
  ok = ok && file.write(bytes) == bytes.size();
  if (file.isOpen()) file.close();
  ok = ok && file.error() == QFileDevice::NoError;
  if (!ok) {
    const int number = file.error() == QFileDevice::OpenError ? 75 : 61;
    alert("Error in creating or editing the error.log file.\r\nError: " + std::to_string(number) +
          " - " + file.errorString().toStdString() +
          "\r\nProgram File: classLogFileProcedure: Public Sub oError.WriteLog(lstrMessage As "
          "String, Optional lstrProc As String, Optional lstrFile As String, Optional "
          "lboolNewEntry As Boolean)");
  }
}

void clsLogFile::RemoveOldLogEntries(int16_t Days) {
  const QString logPath = LogPath();
  if (!QFile::exists(logPath)) return;
  const QString tmpPath = Folder() + QStringLiteral("/error.tmp");
  QFile log(logPath);
  if (!log.open(QIODevice::ReadOnly)) {
    alert("Error: 75 - " + log.errorString().toStdString());
    return;
  }
  const QByteArray all = log.readAll();
  log.close();

  const QDate today = now().date();
  QByteArray kept;
  bool keeping = false;
  qsizetype start = 0;
  while (start < all.size()) {
    qsizetype end = all.indexOf('\n', start);
    const qsizetype next = end < 0 ? all.size() : end + 1;
    if (!keeping) {
      QByteArray raw = all.mid(start, (end < 0 ? all.size() : end) - start);
      if (raw.endsWith('\r')) raw.chop(1);
      const QDate date = lineDate(FromAnsi(std::string_view(raw.constData(), raw.size())));
      keeping = date.isValid() && date.daysTo(today) <= Days;
    }
    if (keeping) kept += all.mid(start, next - start);
    start = next;
  }

  // A stale error.tmp from an interrupted trim is replaced, never appended to.
  QFile tmp(tmpPath);
  bool ok = tmp.open(QIODevice::WriteOnly | QIODevice::Truncate);
  ok = ok && tmp.write(kept) == kept.size();
  if (tmp.isOpen()) tmp.close();
  ok = ok && tmp.error() == QFileDevice::NoError;
  if (!ok) {
    alert("Error: 75 - " + tmp.errorString().toStdString());
    return;
  }
  // Renaming over the old log replaces it in one step, so a failure leaves it as it was.
  std::error_code ec;
  std::filesystem::rename(QFile::encodeName(tmpPath).toStdString(),
                          QFile::encodeName(logPath).toStdString(), ec);
  if (ec) alert("Error: 75 - Path/File access error: " + ec.message());
}

clsLogFile& oError() {
  auto& log = instance();
  if (!log) log = std::make_unique<clsLogFile>();
  return *log;
}

bool ErrorLogInUse() {
  return instance() != nullptr;
}

void EndErrorLog() {
  instance().reset();
}

}  // namespace vqx
