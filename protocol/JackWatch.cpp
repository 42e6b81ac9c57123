#include "protocol/JackWatch.h"

#include <QFileInfo>
#include <QMetaObject>

#ifdef Q_OS_LINUX
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#endif

#ifdef VQX_HAVE_JACK
#include <jack/jack.h>
#endif

#include "support/clsLogFile.h"

namespace vqx {

namespace {
constexpr int kDeviceUnavailable = 68;
}  // namespace

bool JackServerMayListen(const QString& shmDir, const QString& runtimeDir) {
#ifndef Q_OS_LINUX
  // Elsewhere the servers keep their sockets in places of their own: the library is asked.
  static_cast<void>(shmDir);
  static_cast<void>(runtimeDir);
  return true;
#else
  // A PipeWire that stands in for JACK keeps no sockets where JACK's servers do.
  if (std::getenv("PIPEWIRE_REMOTE") || std::getenv("PIPEWIRE_RUNTIME_DIR")) return true;
  if (!runtimeDir.isEmpty() && QFileInfo::exists(runtimeDir + QStringLiteral("/pipewire-0")))
    return true;
  DIR* dir = ::opendir(shmDir.toLocal8Bit().constData());
  // Nothing to go by: the library is asked.
  if (!dir) return true;
  const std::string olderServer = "jack-" + std::to_string(::getuid());
  bool may = false;
  while (const dirent* entry = ::readdir(dir)) {
    const char* name = entry->d_name;
    if (std::strncmp(name, "jack", 4) != 0) continue;
    // A server of the current kind listens on sockets named jack_SERVER_UID_N; the older kind
    // keeps its sockets in a folder jack-UID. What else is named so (the metadata database a
    // client leaves behind, semaphores) stays when no server runs.
    if (olderServer == name) {
      may = true;
      break;
    }
    struct stat st {};
    if (std::strncmp(name, "jack_", 5) == 0 && ::fstatat(::dirfd(dir), name, &st, 0) == 0 &&
        S_ISSOCK(st.st_mode)) {
      may = true;
      break;
    }
  }
  ::closedir(dir);
  return may;
#endif
}

JackWatch::JackWatch() {
#ifdef VQX_HAVE_JACK
  // The JACK library prints every failed connection attempt (some ten lines when no server
  // runs) and chatter about its clients on standard error, for the MIDI library's clients as
  // well as ours: the handlers are the process's, and this is made before any JACK client.
  jack_set_error_function([](const char*) {});
  jack_set_info_function([](const char*) {});
#endif
}

JackWatch& JackWatch::instance() {
  // Never destroyed: a notice may still come from JACK's thread while the program ends.
  static JackWatch* watch = new JackWatch;
  return *watch;
}

int JackWatch::watch() {
#ifdef VQX_HAVE_JACK
  // A client from before a loss is dead already, and the JACK library frees it under us with
  // the next client it opens: let it go untouched.
  if (m_client && m_clientEra != m_era.load()) m_client = nullptr;
  if (!m_client && !m_knownMissing) {
    const int era = m_era.load();
    jack_client_t* client = nullptr;
    if (JackServerMayListen(QStringLiteral("/dev/shm"),
                            QString::fromLocal8Bit(qgetenv("XDG_RUNTIME_DIR")))) {
      client = jack_client_open("VQX-Editor Watch", JackNoStartServer, nullptr);
    }
    if (client) {
      jack_on_info_shutdown(
          client,
          [](jack_status_t code, const char* reason, void* self) {
            shutdown(static_cast<int>(code), reason, self);
          },
          this);
      m_client = client;
      m_clientEra = era;
    } else {
      m_knownMissing = true;
      QMetaObject::invokeMethod(
          this, [this] { m_knownMissing = false; }, Qt::QueuedConnection);
    }
  }
#endif
  return m_era.load();
}

int JackWatch::cycleMs() const {
#ifdef VQX_HAVE_JACK
  if (!m_client || m_clientEra != m_era.load()) return 0;
  auto* client = static_cast<jack_client_t*>(m_client);
  const jack_nframes_t rate = jack_get_sample_rate(client);
  if (rate == 0) return 0;
  return static_cast<int>((jack_get_buffer_size(client) * 1000 + rate - 1) / rate);
#else
  return 0;
#endif
}

bool JackWatch::serverRunning(bool askAgain) {
#ifdef VQX_HAVE_JACK
  if (askAgain) m_knownMissing = false;
  watch();
  return m_client != nullptr;
#else
  // Without JACK's own library nothing can be asked; the MIDI library finds out for itself.
  static_cast<void>(askAgain);
  return true;
#endif
}

void JackWatch::shutdown(int, const char* reason, void* self) {
  // On JACK's notification thread: count the loss at once, so that a port asked to send from now
  // on already knows, and tell the user-interface thread.
  auto* watch = static_cast<JackWatch*>(self);
  watch->m_era.fetch_add(1);
  const QString text = QString::fromLocal8Bit(reason ? reason : "");
  QMetaObject::invokeMethod(
      watch, [watch, text] { watch->lost(text); }, Qt::QueuedConnection);
}

void JackWatch::lost(const QString& reason) {
  m_reason = reason;
  std::string text = "Device unavailable: the JACK server has stopped";
  if (!reason.isEmpty()) text += " (" + reason.toStdString() + ")";
  oError().SimpleError(kDeviceUnavailable, text, "JackServer.Shutdown", "mdiMain");
  emit serverLost(reason);
}

}  // namespace vqx
