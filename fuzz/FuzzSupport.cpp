#include "fuzz/FuzzSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <memory>

#include "support/clsLogFile.h"

namespace vqxfuzz {

const Memory& Untouched() {
  static const Memory memory = [] {
    Memory m;
    vqx::SetDefaults(m.library, m.mapping);
    for (vqx::PatchRecord& p : m.library) p.setName("~untouched~");
    return m;
  }();
  return memory;
}

namespace {

constexpr qint64 kLogBytesKept = 1 << 20;
constexpr unsigned kInputsBetweenLogChecks = 4096;

std::unique_ptr<QTemporaryDir>& folder() {
  static std::unique_ptr<QTemporaryDir> dir;
  return dir;
}

}  // namespace

void Broken(const char* property, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: broken: %s\n", file, line, property);
  std::abort();
}

void Prepare() {
  auto& dir = folder();
  if (dir) return;
  dir = std::make_unique<QTemporaryDir>(QDir::tempPath() + QStringLiteral("/vqx-fuzz-XXXXXX"));
  if (!dir->isValid()) {
    std::fprintf(stderr, "no private folder in %s: %s\n", qPrintable(QDir::tempPath()),
                 qPrintable(dir->errorString()));
    std::exit(1);
  }
  vqx::clsLogFile::SetFolder(dir->path());
  // The log object must go before the Qt statics it uses, which main() ensures by calling
  // EndErrorLog. libFuzzer leaves through exit(), so a handler does it here, registered after
  // a first entry has made those statics: handlers run in the reverse order.
  vqx::oError().WriteLog("fuzzing starts");
  std::atexit([] { vqx::EndErrorLog(); });
}

QString WriteInput(const QString& name, std::string_view bytes) {
  Prepare();
  const QString path = folder()->filePath(name);
  QFile file(path);
  const auto size = static_cast<qint64>(bytes.size());
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      file.write(bytes.data(), size) != size) {
    std::fprintf(stderr, "cannot write %s: %s\n", qPrintable(path), qPrintable(file.errorString()));
    std::exit(1);
  }
  return path;
}

void TrimLogNowAndThen() {
  static unsigned inputs = 0;
  if (++inputs % kInputsBetweenLogChecks != 0) return;
  const QString log = vqx::clsLogFile::LogPath();
  if (QFileInfo(log).size() > kLogBytesKept) QFile::remove(log);
}

}  // namespace vqxfuzz
