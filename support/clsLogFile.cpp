#include "support/clsLogFile.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QLocale>
#include <QStandardPaths>

#include "support/TextCodec.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#else
#include <QSaveFile>
#endif

namespace vqx {

namespace {

// A long run trims as it goes once the log has doubled, so that the bound also holds between
// two program ends.
constexpr qint64 kTrimWhileRunningBytes = 2 * clsLogFile::kMaxLogBytes;

constexpr std::array<const char*, 12> kMonths = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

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

// A month name as it reached the file through Windows-1252, folded for comparison. Empty when
// the conversion left "?" for letters Windows-1252 does not have: such names cannot be told
// apart.
QString storedMonthName(const QString& name) {
  const QString stored = FromAnsi(ToAnsi(name));
  if (stored.isEmpty() || stored.contains(QLatin1Char('?'))) return {};
  return stored.toCaseFolded();
}

void addMonthNames(QHash<QString, int>& table, const QLocale& locale) {
  for (int month = 1; month <= 12; ++month) {
    for (const QString& name : {locale.monthName(month, QLocale::ShortFormat),
                                locale.standaloneMonthName(month, QLocale::ShortFormat)}) {
      const QString key = storedMonthName(name);
      if (key.isEmpty()) continue;
      const auto it = table.constFind(key);
      // A name that means different months in different languages dates nothing.
      if (it == table.cend()) {
        table.insert(key, month);
      } else if (*it != month) {
        table[key] = 0;
      }
    }
  }
}

// Older versions wrote the month in the desktop's language. Every language Qt knows is asked
// once, when a line's month is neither English nor the present language's.
const QHash<QString, int>& everyLanguagesMonths() {
  static const QHash<QString, int> table = [] {
    QHash<QString, int> t;
    const auto locales =
        QLocale::matchingLocales(QLocale::AnyLanguage, QLocale::AnyScript, QLocale::AnyTerritory);
    for (const QLocale& locale : locales) addMonthNames(t, locale);
    return t;
  }();
  return table;
}

class MonthNames {
 public:
  MonthNames() {
    for (int m = 0; m < 12; ++m) {
      m_english.insert(QString::fromLatin1(kMonths[m]).toCaseFolded(), m + 1);
    }
    addMonthNames(m_local, QLocale());
  }

  // The month of a name as the file holds it. Neighbouring lines nearly always share one.
  int month(std::string_view stored) {
    if (!m_lastName.has_value() || *m_lastName != stored) {
      m_lastName = std::string(stored);
      m_lastMonth = month(FromAnsi(stored));
    }
    return m_lastMonth;
  }

  // 1 to 12, or 0 when no language gives the name exactly one month. English goes first since
  // it is what the log is written in now, then the desktop's own language, which settles a
  // name that other languages read differently.
  int month(const QString& name) const {
    // What Windows-1252 could not hold matches no language.
    if (name.contains(QLatin1Char('?'))) return 0;
    const QString folded = name.toCaseFolded();
    // Qt versions differ on whether some abbreviations end in a full stop ("Dez." or "Dez").
    const QString other =
        folded.endsWith(QLatin1Char('.')) ? folded.chopped(1) : folded + QLatin1Char('.');
    for (const QHash<QString, int>* table : {&m_english, &m_local}) {
      for (const QString& form : {folded, other}) {
        const int month = table->value(form);
        if (month != 0) return month;
      }
    }
    const QHash<QString, int>& every = everyLanguagesMonths();
    const int month = every.value(folded);
    return month != 0 ? month : every.value(other);
  }

 private:
  QHash<QString, int> m_english;
  QHash<QString, int> m_local;
  std::optional<std::string> m_lastName;
  int m_lastMonth = 0;
};

bool isDigit(char c) {
  return c >= '0' && c <= '9';
}

// The date at the head of a line, "Dec 12 2004 10:11:12 PM...": a month name (which in lines
// of older versions may be more than one word, as Vietnamese "thg 12"), the day and the year.
// Invalid when the head is anything else.
QDate lineDate(const char* line, qsizetype size, MonthNames& months) {
  constexpr qsizetype kLongestMonthName = 24;
  for (qsizetype p = 1; p <= kLongestMonthName && p + 8 <= size; ++p) {
    const char* d = line + p;
    if (d[0] != ' ' || !isDigit(d[1]) || !isDigit(d[2]) || d[3] != ' ' || !isDigit(d[4]) ||
        !isDigit(d[5]) || !isDigit(d[6]) || !isDigit(d[7])) {
      continue;
    }
    if (p + 8 < size && d[8] != ' ') continue;
    const int month = months.month(std::string_view(line, static_cast<std::size_t>(p)));
    if (month == 0) return {};
    const int day = (d[1] - '0') * 10 + (d[2] - '0');
    const int year = (d[4] - '0') * 1000 + (d[5] - '0') * 100 + (d[6] - '0') * 10 + (d[7] - '0');
    return QDate(year, month, day);
  }
  return {};
}

// The lines of `text` from `from` on that a trim keeps.
//
// The log is written in order, so everything from the first line dated within the kept days
// on stays, also an older date after it (a clock set back). Before that line, a dated entry
// that is too old goes, and with it the ": " lines that continue it. A line that cannot be
// dated (damage, another program's text, or a month name an older version wrote in a script
// Windows-1252 has no letters for, which reached the file as "?") is never a reason to lose
// anything: it stays where it is, with the ": " lines that follow it, and so does a ": " line
// at the head whose entry is no longer there.
QByteArray keptLines(const QByteArray& text, qsizetype from, const QDate& today, int days) {
  MonthNames months;
  QByteArray kept;
  kept.reserve(text.size() - from);
  bool entryKept = true;
  qsizetype start = from;
  while (start < text.size()) {
    const qsizetype newline = text.indexOf('\n', start);
    const qsizetype next = newline < 0 ? text.size() : newline + 1;
    const char* line = text.constData() + start;
    const qsizetype length = next - start;
    if (length >= 2 && line[0] == ':' && line[1] == ' ') {
      // A continuation shares its entry's fate.
    } else if (const QDate date = lineDate(line, length, months); date.isValid()) {
      if (date.daysTo(today) <= days) break;
      entryKept = false;
    } else {
      entryKept = true;
    }
    if (entryKept) kept.append(line, length);
    start = next;
  }
  kept.append(text.constData() + start, text.size() - start);
  return kept;
}

// The whole lines of a log's end: `text` begins one byte before the cut when `cutInside`, so
// that a line beginning exactly at the cut is seen to be whole.
qsizetype firstWholeLine(const QByteArray& text, bool cutInside) {
  if (!cutInside) return 0;
  const qsizetype newline = text.indexOf('\n');
  return newline < 0 ? text.size() : newline + 1;
}

#ifdef Q_OS_UNIX

std::string systemReason(int error) {
  return qt_error_string(error).toStdString();
}

// A descriptor closed when it goes; closing it also gives up its lock.
class Fd {
 public:
  explicit Fd(int fd = -1) : m_fd(fd) {}
  ~Fd() { reset(); }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return m_fd; }
  void reset(int fd = -1) {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = fd;
  }

 private:
  int m_fd;
};

std::string notAFile(const QByteArray& path) {
  return "Path/File access error (" + path.toStdString() + " is not a regular file)";
}

// Opens the log or a copy of it only as a plain file: a symbolic link put in its place is not
// followed (it could point at any file the user may write), and a FIFO or a device is not
// waited on. Gives -1 and the reason otherwise; `missing` tells that nothing has the name.
int openPlainFile(const QByteArray& path, int flags, std::string& reason, bool& missing) {
  int fd;
  do {
    fd = ::open(path.constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  struct stat st {};
  if (fd < 0) {
    const int error = errno;
    missing = error == ENOENT;
    const bool special = ::lstat(path.constData(), &st) == 0 && !S_ISREG(st.st_mode);
    reason = special ? notAFile(path) : systemReason(error);
    return -1;
  }
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    reason = notAFile(path);
    return -1;
  }
  return fd;
}

// Waits a bounded time for a lock, so that a process stuck while holding one cannot keep
// another from ending. A file system without locks is written as if locked.
bool lockWithin(int fd, int operation) {
  constexpr long kPauseNs = 500'000;
  constexpr long long kMaxWaitNs = 5'000'000'000;
  for (long long waited = 0;;) {
    if (::flock(fd, operation | LOCK_NB) == 0) return true;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return true;
    if (waited >= kMaxWaitNs) return false;
    const timespec pause{0, kPauseNs};
    ::nanosleep(&pause, nullptr);
    waited += kPauseNs;
  }
}

// True while `fd` is still the file the log's name stands for; a trim that finished while we
// waited for the lock has put a new file in its place.
bool stillTheLog(int fd, const QByteArray& path) {
  struct stat open {};
  struct stat named {};
  return ::fstat(fd, &open) == 0 && ::lstat(path.constData(), &named) == 0 &&
         open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

enum class Opened { Locked, Busy, Missing, Failed };

// Opens the log and locks it, then makes sure the locked file is still the log.
Opened openLocked(const QByteArray& path, int flags, int lock, Fd& fd, std::string& reason) {
  // Each retry needs another trim to finish in between; this many means something else is
  // replacing the file on purpose.
  constexpr int kAttempts = 1000;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    bool missing = false;
    fd.reset(openPlainFile(path, flags, reason, missing));
    if (fd.get() < 0) return missing ? Opened::Missing : Opened::Failed;
    if (!lockWithin(fd.get(), lock)) {
      reason = "Path/File access error (" + path.toStdString() + " is locked by another program)";
      return Opened::Busy;
    }
    if (stillTheLog(fd.get(), path)) return Opened::Locked;
  }
  reason = "Path/File access error (" + path.toStdString() + " keeps being replaced)";
  return Opened::Failed;
}

bool writeAll(int fd, const QByteArray& bytes) {
  qsizetype done = 0;
  while (done < bytes.size()) {
    const ssize_t n =
        ::write(fd, bytes.constData() + done, static_cast<std::size_t>(bytes.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    done += n;
  }
  return true;
}

// Appends one entry. It goes in one write() to a file opened for appending, so the entries of
// processes failing at the same moment land one after another, never inside each other. The
// shared lock keeps entries out of a trim's way while it copies the log and puts the copy in
// its place.
bool appendEntry(const QString& logPath, const QByteArray& bytes, qint64& sizeAfter, int& number,
                 std::string& reason) {
  const QByteArray path = QFile::encodeName(logPath);
  Fd fd;
  const Opened opened = openLocked(path, O_WRONLY | O_APPEND | O_CREAT, LOCK_SH, fd, reason);
  // A lock held too long is not worth losing the entry for: it goes in unlocked.
  if (opened != Opened::Locked && opened != Opened::Busy) {
    number = 75;
    return false;
  }
  ssize_t written;
  do {
    written = ::write(fd.get(), bytes.constData(), static_cast<std::size_t>(bytes.size()));
  } while (written < 0 && errno == EINTR);
  if (written != bytes.size()) {
    number = 61;
    reason = systemReason(written < 0 ? errno : ENOSPC);
    return false;
  }
  struct stat st {};
  sizeAfter = ::fstat(fd.get(), &st) == 0 ? st.st_size : 0;
  return true;
}

#else

bool appendEntry(const QString& logPath, const QByteArray& bytes, qint64& sizeAfter, int& number,
                 std::string& reason) {
  QFile file(logPath);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
    number = 75;
    reason = file.errorString().toStdString();
    return false;
  }
  if (file.write(bytes) != bytes.size()) {
    number = 61;
    reason = file.errorString().toStdString();
    return false;
  }
  sizeAfter = file.size();
  return true;
}

#endif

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
  const int month = date.month();
  const QLatin1String name(month >= 1 && month <= 12 ? kMonths[static_cast<std::size_t>(month - 1)]
                                                     : "");
  return name + QLatin1Char(' ') +
         QStringLiteral("%1 %2")
             .arg(date.day(), 2, 10, QLatin1Char('0'))
             .arg(date.year(), 4, 10, QLatin1Char('0'));
}

QString clsLogFile::FormatTime(const QTime& time) {
  int hour = time.hour() % 12;
  if (hour == 0) hour = 12;
  return QStringLiteral("%1:%2:%3 %4")
      .arg(hour, 2, 10, QLatin1Char('0'))
      .arg(time.minute(), 2, 10, QLatin1Char('0'))
      .arg(time.second(), 2, 10, QLatin1Char('0'))
      .arg(time.hour() < 12 ? QLatin1String("AM") : QLatin1String("PM"));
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
  const std::string ansi = ToAnsi(line);
  const QByteArray bytes(ansi.data(), static_cast<qsizetype>(ansi.size()));
  qint64 size = 0;
  int number = 0;
  std::string reason;
  if (!appendEntry(LogPath(), bytes, size, number, reason)) {
    alert("Error in creating or editing the error.log file.\r\nError: " + std::to_string(number) +
          " - " + reason +
          "\r\nProgram File: classLogFileProcedure: Public Sub oError.WriteLog(lstrMessage As "
          "String, Optional lstrProc As String, Optional lstrFile As String, Optional "
          "lboolNewEntry As Boolean)");
    return;
  }
  if (size > kTrimWhileRunningBytes) RemoveOldLogEntries(m_daysToKeep);
}

#ifdef Q_OS_UNIX

void clsLogFile::RemoveOldLogEntries(int16_t Days) {
  const QByteArray path = QFile::encodeName(LogPath());
  Fd log;
  std::string reason;
  switch (openLocked(path, O_RDONLY, LOCK_EX, log, reason)) {
    case Opened::Missing:
      return;
    case Opened::Busy:
    case Opened::Failed:
      alert("Error: 75 - " + reason);
      return;
    case Opened::Locked:
      break;
  }
  struct stat st {};
  if (::fstat(log.get(), &st) != 0) {
    alert("Error: 75 - " + systemReason(errno));
    return;
  }
  // Only the end of the file is read, so that a failing run costs the same whatever size the
  // log has grown to (through an older version, or another program).
  const qint64 size = st.st_size;
  const qint64 cut = std::max<qint64>(0, size - kMaxLogBytes);
  const qint64 readFrom = cut > 0 ? cut - 1 : 0;
  QByteArray text(static_cast<qsizetype>(size - readFrom), Qt::Uninitialized);
  qsizetype got = 0;
  while (got < text.size()) {
    const ssize_t n =
        ::pread(log.get(), text.data() + got, static_cast<std::size_t>(text.size() - got),
                static_cast<off_t>(readFrom + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      alert("Error: 75 - " + systemReason(errno));
      return;
    }
    if (n == 0) break;
    got += n;
  }
  text.truncate(got);
  const QByteArray kept = keptLines(text, firstWholeLine(text, cut > 0), now().date(), Days);
  text = QByteArray();

  // A name of its own for every trim: two processes trimming at once never share a copy, and
  // whatever an older run left under a fixed name (a file, a link, a FIFO) is never opened.
  QByteArray tempPath = QFile::encodeName(Folder()) + "/error.tmp.XXXXXX";
  Fd temp(::mkstemp(tempPath.data()));
  if (temp.get() < 0) {
    alert("Error: 75 - " + systemReason(errno));
    return;
  }
  ::fcntl(temp.get(), F_SETFD, FD_CLOEXEC);
  ::fchmod(temp.get(), st.st_mode & 0777);
  const bool written = writeAll(temp.get(), kept) && ::fdatasync(temp.get()) == 0;
  const int error = errno;
  temp.reset();
  if (!written) {
    ::unlink(tempPath.constData());
    alert("Error: 75 - " + systemReason(error));
    return;
  }
  // Renaming over the log replaces it in one step, so a failure leaves it as it was. The lock
  // is held until the new file has the name; appenders waiting on the old one then see it has
  // been replaced and open the new one.
  if (::rename(tempPath.constData(), path.constData()) != 0) {
    const int renameError = errno;
    ::unlink(tempPath.constData());
    alert("Error: 75 - Path/File access error: " + systemReason(renameError));
  }
}

#else

void clsLogFile::RemoveOldLogEntries(int16_t Days) {
  QFile log(LogPath());
  if (!log.exists()) return;
  if (!log.open(QIODevice::ReadOnly)) {
    alert("Error: 75 - " + log.errorString().toStdString());
    return;
  }
  const qint64 size = log.size();
  const qint64 cut = std::max<qint64>(0, size - kMaxLogBytes);
  const qint64 readFrom = cut > 0 ? cut - 1 : 0;
  QByteArray text;
  if (log.seek(readFrom)) text = log.read(size - readFrom);
  log.close();
  const QByteArray kept = keptLines(text, firstWholeLine(text, cut > 0), now().date(), Days);

  QSaveFile out(LogPath());
  bool ok = out.open(QIODevice::WriteOnly);
  ok = ok && out.write(kept) == kept.size();
  ok = ok && out.commit();
  if (!ok) alert("Error: 75 - " + out.errorString().toStdString());
}

#endif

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
