#include "support/SingleInstance.h"

#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "support/FileName.h"

namespace vqx {

namespace {

// What a later start says before its names; anything else on the socket is not ours.
constexpr std::string_view kGreeting = "VQX-EDITOR OPEN 1\n";
constexpr std::string_view kDone = "OK\n";
// A request larger than this is no list of file names a desktop would pass.
constexpr std::size_t kMostRequestBytes = 1 << 20;
// A caller that says nothing for this long is let go.
constexpr int kCallerPatienceMs = 5000;

// A folder only we can enter: ours, not a link, nobody else's permissions.
bool privateFolder(const std::string& path) {
  struct stat s {};
  if (::lstat(path.c_str(), &s) != 0) return false;
  return S_ISDIR(s.st_mode) && s.st_uid == ::geteuid() && (s.st_mode & 077) == 0;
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

bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

std::string EditorSocketPath() {
  std::string folder;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    if (privateFolder(runtime)) folder = runtime;
  }
  if (folder.empty()) {
    const char* temp = std::getenv("TMPDIR");
    folder =
        std::string(temp && *temp ? temp : "/tmp") + "/vqx-editor-" + std::to_string(::geteuid());
    // Made private from the start; one that is there already must be private too, or someone
    // else could listen in our place.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
    if (!privateFolder(folder)) return {};
  }
  const std::string socket = folder + "/vqx-editor.socket";
  return fitsSocketAddress(socket) ? socket : std::string();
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
                            int waitMs) {
  if (!fitsSocketAddress(socket)) return HandOff::NoEditor;
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
  const sockaddr_un address = addressOf(socket);
  int fd = -1;
  // The editor that holds the lock may still be on its way to listening.
  for (;;) {
    fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return HandOff::Failed;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) break;
    const int error = errno;
    ::close(fd);
    fd = -1;
    if (error != ENOENT && error != ECONNREFUSED && error != EAGAIN) return HandOff::Failed;
    if (Clock::now() >= deadline) return HandOff::NoEditor;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  std::string request(kGreeting);
  for (const std::string& file : files) {
    request += file;
    request += '\0';
  }
  if (!writeAll(fd, request) || ::shutdown(fd, SHUT_WR) != 0) {
    ::close(fd);
    return HandOff::Failed;
  }
  // The answer comes once the files are open; a question the editor asks first may keep it
  // longer than we wait, and the files are the editor's all the same.
  std::string answer;
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;
    pollfd p{fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    char buffer[16];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Closed without the answer: it did not take them.
      ::close(fd);
      return answer.starts_with(kDone) ? HandOff::Handed : HandOff::Failed;
    }
    answer.append(buffer, static_cast<std::size_t>(n));
    if (answer.starts_with(kDone)) break;
  }
  ::close(fd);
  return HandOff::Handed;
}

std::string AbsoluteFileName(const std::string& argument) {
  if (argument.starts_with('/')) return argument;
  std::string folder(4096, '\0');
  while (!::getcwd(folder.data(), folder.size())) {
    if (errno != ERANGE) return argument;
    folder.resize(folder.size() * 2);
  }
  folder.resize(std::strlen(folder.c_str()));
  return folder + "/" + argument;
}

struct InstanceServer::Caller {
  int fd = -1;
  std::string bytes;
  QSocketNotifier* notifier = nullptr;
  QTimer* patience = nullptr;
};

InstanceServer::InstanceServer(QObject* parent) : QObject(parent) {}

InstanceServer::~InstanceServer() {
  while (!m_callers.empty()) drop(m_callers.back().get());
  if (m_listen >= 0) {
    ::close(m_listen);
    ::unlink(m_socket.c_str());
  }
  if (m_lock >= 0) ::close(m_lock);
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
      ::chmod(socket.c_str(), 0600) != 0 || ::listen(fd, 8) != 0) {
    ::close(fd);
    return false;
  }
  m_listen = fd;
  m_socket = socket;
  m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
  connect(m_notifier, &QSocketNotifier::activated, this, [this] { accept(); });
  return true;
}

void InstanceServer::accept() {
  for (;;) {
    const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR) continue;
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
  }
}

void InstanceServer::read(Caller* c) {
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::read(c->fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      if (errno != EAGAIN && errno != EWOULDBLOCK) drop(c);
      return;
    }
    if (n == 0) {
      finish(c);
      return;
    }
    c->bytes.append(buffer, static_cast<std::size_t>(n));
    if (c->bytes.size() > kMostRequestBytes) {
      drop(c);
      return;
    }
  }
}

void InstanceServer::finish(Caller* c) {
  c->notifier->setEnabled(false);
  c->patience->stop();
  if (!c->bytes.starts_with(kGreeting)) {
    drop(c);
    return;
  }
  QStringList files;
  std::string_view rest(c->bytes);
  rest.remove_prefix(kGreeting.size());
  while (!rest.empty()) {
    const std::size_t end = rest.find('\0');
    if (end == std::string_view::npos) break;
    if (end > 0) files << NameFromBytes(QByteArray(rest.data(), static_cast<qsizetype>(end)));
    rest.remove_prefix(end + 1);
  }
  // Out of the socket's callback: opening a file may ask a question and wait for the answer.
  QTimer::singleShot(0, this, [this, c, files] {
    if (onFiles) onFiles(files);
    writeAll(c->fd, kDone);
    drop(c);
  });
}

void InstanceServer::drop(Caller* c) {
  for (auto it = m_callers.begin(); it != m_callers.end(); ++it) {
    if (it->get() != c) continue;
    delete c->notifier;
    delete c->patience;
    ::close(c->fd);
    m_callers.erase(it);
    return;
  }
}

}  // namespace vqx
