#include "support/SingleInstance.h"

#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "support/FileName.h"
#include "support/HandOverRequest.h"

namespace vqx {

namespace {

using Clock = std::chrono::steady_clock;

// The exchange's words, patience and grace (see HandOverRequest.h), by their short names here.
constexpr std::string_view kReady = kHandOverReady;
constexpr std::string_view kGo = kHandOverGo;
constexpr std::string_view kTaken = kHandOverTaken;
constexpr std::string_view kDone = kHandOverDone;
constexpr int kCallerPatienceMs = kHandOverPatienceMs;
// Out of descriptors, the listening socket is looked at again after this long.
constexpr int kRestMs = 250;
constexpr auto kTakenGrace = kHandOverTakenGrace;

std::string errorText(int error) {
  return std::strerror(error);
}

std::string modeText(mode_t mode) {
  char text[8];
  std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode & 07777));
  return text;
}

// Why `path` is no folder only we can enter (ours, not a link, nobody else's permissions), or
// nothing when it is one.
std::string notPrivate(const std::string& path) {
  struct stat s {};
  if (::lstat(path.c_str(), &s) != 0) return path + ": " + errorText(errno);
  if (S_ISLNK(s.st_mode)) return path + " is a link";
  if (!S_ISDIR(s.st_mode)) return path + " is no folder";
  if (s.st_uid != ::geteuid()) return path + " belongs to user " + std::to_string(s.st_uid);
  if ((s.st_mode & 077) != 0) return path + " is open to others (mode " + modeText(s.st_mode) + ")";
  return {};
}

// Why `path` may not lead to our folder, or nothing when it may: a folder (a link to one is
// fine: home folders often are) of ours or the system's that nobody else can write in, so that
// nobody can put another folder in the place of ours.
std::string notSafeOnTheWay(const std::string& path, bool systemsToo) {
  struct stat s {};
  if (::stat(path.c_str(), &s) != 0) return path + ": " + errorText(errno);
  if (!S_ISDIR(s.st_mode)) return path + " is no folder";
  if (s.st_uid != ::geteuid() && !(systemsToo && s.st_uid == 0)) {
    return path + " belongs to user " + std::to_string(s.st_uid);
  }
  if ((s.st_mode & 022) != 0) {
    return path + " is open to others (mode " + modeText(s.st_mode) + ")";
  }
  return {};
}

// Makes `path` a private folder when it is missing; says why when it is no private one then.
std::string privateFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return path + ": " + errorText(errno);
  return notPrivate(path);
}

std::string homeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home == '/') return home;
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir && *found->pw_dir == '/') {
    return found->pw_dir;
  }
  return {};
}

std::string parentOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// The user's own place when the shared temporary folder cannot be had: the cache folder, as
// Qt's generic cache location names it (no application object exists yet to ask).
std::string homeSocketFolder(std::string& why) {
  std::string cache;
  if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg == '/') {
    cache = xdg;
  } else {
    const std::string home = homeFolder();
    if (home.empty()) {
      why = "there is no home folder";
      return {};
    }
    cache = home + "/.cache";
  }
  while (cache.size() > 1 && cache.back() == '/') cache.pop_back();
  if (why = notSafeOnTheWay(parentOf(cache), true); !why.empty()) return {};
  if (::mkdir(cache.c_str(), 0700) != 0 && errno != EEXIST) {
    why = cache + ": " + errorText(errno);
    return {};
  }
  if (why = notSafeOnTheWay(cache, false); !why.empty()) return {};
  const std::string folder = cache + "/vqx-editor";
  if (why = privateFolder(folder); !why.empty()) return {};
  return folder;
}

bool fitsSocketAddress(const std::string& path) {
  return !path.empty() && path.size() < sizeof(sockaddr_un::sun_path);
}

sockaddr_un addressOf(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path.data(), path.size());
  return address;
}

int msLeft(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
}

// What a later start meets on its non-blocking socket.
enum class Met { Done, Late, Gone };

Met sendAll(int fd, std::string_view bytes, Clock::time_point deadline) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return Met::Gone;
    pollfd p{fd, POLLOUT, 0};
    const int left = msLeft(deadline);
    if (left == 0) return Met::Late;
    if (::poll(&p, 1, left) < 0 && errno != EINTR) return Met::Gone;
  }
  return Met::Done;
}

// Waits for `word` from the editor; `heard` keeps what came with it for the next word.
Met await(int fd, std::string& heard, std::string_view word, Clock::time_point deadline) {
  for (;;) {
    if (heard.size() >= word.size()) {
      if (!heard.starts_with(word)) return Met::Gone;
      heard.erase(0, word.size());
      return Met::Done;
    }
    if (!word.starts_with(heard)) return Met::Gone;
    char buffer[32];
    const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n > 0) {
      heard.append(buffer, static_cast<std::size_t>(n));
      continue;
    }
    if (n == 0) return Met::Gone;
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return Met::Gone;
    pollfd p{fd, POLLIN, 0};
    const int left = msLeft(deadline);
    if (left == 0) return Met::Late;
    if (::poll(&p, 1, left) < 0 && errno != EINTR) return Met::Gone;
  }
}

// A non-blocking connection that waits for the editor at most until `deadline`. A full
// listening queue makes connect() fail at once here instead of blocking without end.
int connectBy(const sockaddr_un& address, Clock::time_point deadline, int& error) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    error = errno;
    return -1;
  }
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
  error = errno;
  if (error == EINPROGRESS) {
    pollfd p{fd, POLLOUT, 0};
    int ready = 0;
    do {
      ready = ::poll(&p, 1, msLeft(deadline));
    } while (ready < 0 && errno == EINTR);
    socklen_t size = sizeof error;
    if (ready > 0 && ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0) {
      return fd;
    }
    if (ready == 0) error = EAGAIN;
  }
  ::close(fd);
  return -1;
}

// In seconds with one decimal, whatever the locale (a test has a Qt application, which sets it).
std::string seconds(int ms) {
  const int tenths = (ms + 50) / 100;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

}  // namespace

std::string EditorSocketPath(std::string* why) {
  std::string folder;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') {
    if (notPrivate(runtime).empty()) folder = runtime;
  }
  if (folder.empty()) {
    const char* temp = std::getenv("TMPDIR");
    const std::string shared = std::string(temp && *temp == '/' ? temp : "/tmp") + "/vqx-editor-" +
                               std::to_string(::geteuid());
    // Made private from the start; one that is there already must be private too, or someone
    // else could listen in our place. Anyone can make that name first in a shared folder, so
    // then the user's own folder serves, which every start of ours finds the same way.
    if (const std::string sharedWhy = privateFolder(shared); sharedWhy.empty()) {
      folder = shared;
    } else if (std::string homeWhy; (folder = homeSocketFolder(homeWhy)).empty()) {
      if (why) {
        *why = "no private folder for the editor's socket: " + sharedWhy + ", and " + homeWhy;
      }
      return {};
    }
  }
  const std::string socket = folder + "/vqx-editor.socket";
  if (!fitsSocketAddress(socket)) {
    if (why) *why = "the socket's name " + socket + " is too long for a local socket";
    return {};
  }
  return socket;
}

int TakeEditorLock(const std::string& socket) {
  if (socket.empty()) return -1;
  const std::string name = socket + ".lock";
  const int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

HandOff HandToRunningEditor(const std::string& socket, const std::vector<std::string>& files,
                            int waitMs, std::string* why) {
  const auto say = [why](HandOff result, std::string text) {
    if (why) *why = std::move(text);
    return result;
  };
  if (!fitsSocketAddress(socket)) return say(HandOff::NoEditor, "no socket to reach an editor by");
  std::string refusal;
  const std::string request = HandOverRequestBytes(files, &refusal);
  if (request.empty()) return say(HandOff::Failed, "the running editor is not handed " + refusal);

  const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
  const std::string late = "the running editor did not answer within " + seconds(waitMs) + " s";
  const sockaddr_un address = addressOf(socket);
  // The editor that holds the lock may still be on its way to listening.
  bool crowded = false;
  int fd = -1;
  for (;;) {
    int error = 0;
    fd = connectBy(address, deadline, error);
    if (fd >= 0) break;
    if (error == EAGAIN) {
      crowded = true;
    } else if (error != ENOENT && error != ECONNREFUSED) {
      return say(HandOff::Failed, "the running editor cannot be reached: " + errorText(error));
    }
    if (msLeft(deadline) == 0) {
      if (crowded) return say(HandOff::NoAnswer, late + " (it takes no more callers)");
      return say(HandOff::NoEditor, "no editor listens on " + socket);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(20, msLeft(deadline))));
  }
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{fd};

  // The files go only to an editor of this user: whoever listens at the place is asked who it
  // is, as the editor asks every caller.
  ucred listener{};
  socklen_t listenerSize = sizeof listener;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &listener, &listenerSize) != 0 ||
      listener.uid != ::geteuid()) {
    return say(HandOff::Failed, "the socket " + socket + " is not held by an editor of this user");
  }

  const std::string refused = "the running editor refused the files";
  std::string heard;
  // A step that is not met: an editor too slow did not answer, one that hung up refused.
  const auto unmet = [&](Met met) {
    return met == Met::Late ? say(HandOff::NoAnswer, late) : say(HandOff::Failed, refused);
  };
  if (const Met met = sendAll(fd, request, deadline); met != Met::Done) return unmet(met);
  if (const Met met = await(fd, heard, kReady, deadline); met != Met::Done) return unmet(met);
  // From here the editor opens them as soon as it reads on; it has just shown it is there.
  const auto taken = std::max(deadline, Clock::now() + kTakenGrace);
  if (sendAll(fd, kGo, taken) != Met::Done) return say(HandOff::Failed, refused);
  if (const Met met = await(fd, heard, kTaken, taken); met != Met::Done) return unmet(met);
  // The files are the editor's. Its answer that they are open ends the start on a painted
  // window; a question it asks first may keep it longer than we wait.
  await(fd, heard, kDone, deadline);
  return say(HandOff::Handed, {});
}

std::optional<std::string> AbsoluteFileName(const std::string& argument, std::string* why) {
  if (argument.starts_with('/')) return argument;
  if (argument.empty()) {
    if (why) *why = "an empty name names no file";
    return std::nullopt;
  }
  std::string folder(4096, '\0');
  while (!::getcwd(folder.data(), folder.size())) {
    const int error = errno;
    if (error == ERANGE) {
      folder.resize(folder.size() * 2);
      continue;
    }
    // Another folder of the same name, or the running editor's own, would be the wrong one.
    if (why) {
      *why = error == ENOENT ? "the current folder is gone"
                             : "the current folder has no name here (" + errorText(error) + ")";
    }
    return std::nullopt;
  }
  folder.resize(std::strlen(folder.c_str()));
  if (!folder.starts_with('/')) {
    if (why) *why = "the current folder has no name here";
    return std::nullopt;
  }
  return (folder == "/" ? std::string() : folder) + "/" + argument;
}

struct InstanceServer::Caller {
  enum class Stage { Request, Ready, Opening };
  int fd = -1;
  Stage stage = Stage::Request;
  std::string bytes;
  std::vector<std::string> files;
  QSocketNotifier* notifier = nullptr;
  QTimer* patience = nullptr;
};

namespace {

// One try: the answers are a few bytes, and the user-interface thread never waits on a caller.
bool answer(int fd, std::string_view word) {
  return ::send(fd, word.data(), word.size(), MSG_NOSIGNAL | MSG_DONTWAIT) ==
         static_cast<ssize_t>(word.size());
}

}  // namespace

InstanceServer::InstanceServer(QObject* parent) : QObject(parent) {
  m_rest = new QTimer(this);
  m_rest->setSingleShot(true);
  connect(m_rest, &QTimer::timeout, this, [this] { watchListening(); });
}

InstanceServer::~InstanceServer() {
  while (!m_callers.empty()) drop(m_callers.back().get());
  if (m_listen >= 0) {
    ::close(m_listen);
    ::unlink(m_socket.c_str());
  }
  if (m_lock >= 0) ::close(m_lock);
}

bool InstanceServer::listening() const {
  return m_listen >= 0;
}

bool InstanceServer::listen(const std::string& socket, int lock) {
  if (lock < 0 || !fitsSocketAddress(socket)) {
    if (lock >= 0) ::close(lock);
    return false;
  }
  m_lock = lock;
  // Holding the lock, whatever is at the socket's name was left by an editor that ended.
  ::unlink(socket.c_str());
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  const sockaddr_un address = addressOf(socket);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      ::chmod(socket.c_str(), 0600) != 0 || ::listen(fd, static_cast<int>(kMostCallers)) != 0) {
    ::close(fd);
    return false;
  }
  m_listen = fd;
  m_socket = socket;
  m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
  connect(m_notifier, &QSocketNotifier::activated, this, [this] { accept(); });
  return true;
}

void InstanceServer::watchListening() {
  if (!m_notifier || m_rest->isActive()) return;
  m_notifier->setEnabled(m_callers.size() < kMostCallers ||
                         std::any_of(m_callers.begin(), m_callers.end(), [](const auto& c) {
                           return c->stage == Caller::Stage::Request;
                         }));
}

bool InstanceServer::makeRoom() {
  // The caller that has kept its request back longest goes; a later start sends its request
  // with its connection, so only a caller that holds a place without using it is let go.
  for (const auto& c : m_callers) {
    if (c->stage != Caller::Stage::Request) continue;
    drop(c.get());
    return true;
  }
  return false;
}

void InstanceServer::accept() {
  // A few at a time, so that callers streaming in cannot keep the window from its events; the
  // notifier calls again for the rest.
  for (std::size_t n = 0; n < kMostCallers; ++n) {
    const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      const int error = errno;
      if (error == EINTR || error == ECONNABORTED) continue;
      if (error != EAGAIN && error != EWOULDBLOCK) {
        // Out of descriptors (or kernel memory): the caller stays queued, and a notifier that
        // woke us for it again at once would keep a core busy. Looked at again in a moment.
        m_notifier->setEnabled(false);
        m_rest->start(kRestMs);
      }
      return;
    }
    // The folder is private already; a caller of another user is refused all the same.
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::geteuid()) {
      ::close(fd);
      continue;
    }
    auto caller = std::make_unique<Caller>();
    Caller* c = caller.get();
    c->fd = fd;
    c->notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(c->notifier, &QSocketNotifier::activated, this, [this, c] { read(c); });
    c->patience = new QTimer(this);
    c->patience->setSingleShot(true);
    connect(c->patience, &QTimer::timeout, this, [this, c] { drop(c); });
    c->patience->start(kCallerPatienceMs);
    m_callers.push_back(std::move(caller));
    // Its request is mostly there already: read at once, a caller that sent it is past the
    // stage that makes room for newcomers.
    read(c);
    if (m_callers.size() > kMostCallers) makeRoom();
    if (m_callers.size() >= kMostCallers) {
      watchListening();
      if (!m_notifier->isEnabled()) return;
    }
  }
}

void InstanceServer::read(Caller* c) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::recv(c->fd, buffer, sizeof buffer, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n <= 0) {
      // The caller went, or gave up, before its GO: its files are its own to open.
      drop(c);
      return;
    }
    c->bytes.append(buffer, static_cast<std::size_t>(n));
    if (c->stage == Caller::Stage::Ready) {
      if (c->bytes.size() >= kGo.size()) {
        if (c->bytes != kGo) {
          drop(c);
        } else {
          take(c);
        }
        return;
      }
      if (!kGo.starts_with(c->bytes)) drop(c);
      continue;
    }
    HandOverRequest request = ReadHandOverRequest(c->bytes);
    if (request.state == HandOverRequest::State::Refused) {
      drop(c);
      return;
    }
    if (request.state == HandOverRequest::State::Complete) {
      if (!answer(c->fd, kReady)) {
        drop(c);
        return;
      }
      c->stage = Caller::Stage::Ready;
      c->files = std::move(request.files);
      c->bytes.clear();
      c->bytes.shrink_to_fit();
      watchListening();
    }
  }
}

void InstanceServer::take(Caller* c) {
  c->stage = Caller::Stage::Opening;
  c->notifier->setEnabled(false);
  c->patience->stop();
  // A caller that gave up in the meantime opens its files itself.
  if (!answer(c->fd, kTaken)) {
    drop(c);
    return;
  }
  QStringList files;
  for (const std::string& file : c->files) {
    files << NameFromBytes(QByteArray(file.data(), static_cast<qsizetype>(file.size())));
  }
  // Out of the socket's callback: opening a file may ask a question and wait for the answer.
  QTimer::singleShot(0, this, [this, c, files] {
    if (onFiles) onFiles(files);
    // The caller is ours until answered; only the end of the server drops it before.
    answer(c->fd, kDone);
    drop(c);
  });
}

void InstanceServer::drop(Caller* c) {
  const auto it = std::find_if(m_callers.begin(), m_callers.end(),
                               [c](const auto& held) { return held.get() == c; });
  if (it == m_callers.end()) return;
  // Later: this may run inside the notifier's or the timer's own signal.
  c->notifier->setEnabled(false);
  c->notifier->deleteLater();
  c->patience->stop();
  c->patience->deleteLater();
  ::close(c->fd);
  m_callers.erase(it);
  watchListening();
}

}  // namespace vqx
