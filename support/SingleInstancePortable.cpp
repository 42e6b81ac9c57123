// The hand-over where there are no Unix sockets to ask a caller's user of (Windows), on Qt's
// QLocalServer and QLocalSocket: a named pipe on Windows, a socket file elsewhere. The exchange
// and its bounds are the Linux build's (SingleInstanceLinux.cpp). What differs is who may come:
// the pipe is made for the editor's user alone (QLocalServer::UserAccessOption, an access list
// naming that user), which the system enforces; nothing asks a caller who it is, and a later
// start does not ask who made the pipe it reaches.
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

#include "support/FileName.h"
#include "support/HandOverRequest.h"
#include "support/SingleInstance.h"

namespace vqx {

namespace {

using Clock = std::chrono::steady_clock;

// The exchange's words, patience and grace (see HandOverRequest.h), by their short names here.
constexpr std::string_view kReady = kHandOverReady;
constexpr std::string_view kGo = kHandOverGo;
constexpr std::string_view kTaken = kHandOverTaken;
constexpr std::string_view kDone = kHandOverDone;
constexpr int kCallerPatienceMs = kHandOverPatienceMs;
constexpr auto kTakenGrace = kHandOverTakenGrace;

// The one editor lock a process holds; TakeEditorLock's number for it is 1.
std::unique_ptr<QLockFile>& editorLock() {
  static std::unique_ptr<QLockFile> lock;
  return lock;
}

void releaseEditorLock(int lock) {
  if (lock >= 0) editorLock().reset();
}

QString nameOf(const std::string& bytes) {
  return NameFromBytes(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

std::string bytesOf(const QString& name) {
  return NameBytes(name).toStdString();
}

int msLeft(Clock::time_point deadline) {
  const auto left =
      std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 1 << 30));
}

enum class Met { Done, Late, Gone };

Met sendAll(QLocalSocket& peer, std::string_view bytes, Clock::time_point deadline) {
  if (peer.write(bytes.data(), static_cast<qint64>(bytes.size())) !=
      static_cast<qint64>(bytes.size())) {
    return Met::Gone;
  }
  while (peer.bytesToWrite() > 0) {
    if (peer.waitForBytesWritten(msLeft(deadline))) continue;
    if (peer.state() != QLocalSocket::ConnectedState) return Met::Gone;
    if (msLeft(deadline) == 0) return Met::Late;
  }
  return Met::Done;
}

Met await(QLocalSocket& peer, std::string& heard, std::string_view word,
          Clock::time_point deadline) {
  for (;;) {
    if (heard.size() >= word.size()) {
      if (!heard.starts_with(word)) return Met::Gone;
      heard.erase(0, word.size());
      return Met::Done;
    }
    if (!word.starts_with(heard)) return Met::Gone;
    if (peer.bytesAvailable() > 0) {
      heard += peer.read(32).toStdString();
      continue;
    }
    if (peer.state() != QLocalSocket::ConnectedState) return Met::Gone;
    if (!peer.waitForReadyRead(msLeft(deadline))) {
      if (peer.bytesAvailable() > 0) continue;
      if (peer.state() != QLocalSocket::ConnectedState) return Met::Gone;
      if (msLeft(deadline) == 0) return Met::Late;
    }
  }
}

std::string seconds(int ms) {
  const int tenths = (ms + 50) / 100;
  return std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
}

}  // namespace

std::string EditorSocketPath(std::string* why) {
  // The temporary folder is the user's own here (under the profile on Windows, a private folder
  // on macOS); the name of the pipe or socket holds it, so each user's editor has its own.
  const QString folder = QDir::tempPath();
  if (folder.isEmpty()) {
    if (why) *why = "no temporary folder for the editor's socket";
    return {};
  }
  return bytesOf(QDir(folder).absoluteFilePath(QStringLiteral("vqx-editor.socket")));
}

int TakeEditorLock(const std::string& socket) {
  if (socket.empty() || editorLock()) return -1;
  auto lock = std::make_unique<QLockFile>(nameOf(socket + ".lock"));
  // Held for the editor's whole run: never taken over for its age, only when its process is
  // gone.
  lock->setStaleLockTime(0);
  if (!lock->tryLock(0)) return -1;
  editorLock() = std::move(lock);
  return 1;
}

namespace {

HandOff handOver(const std::string& socket, const std::vector<std::string>& files, int waitMs,
                 std::string* why) {
  const auto say = [why](HandOff result, std::string text) {
    if (why) *why = std::move(text);
    return result;
  };
  if (socket.empty()) return say(HandOff::NoEditor, "no socket to reach an editor by");
  std::string refusal;
  const std::string request = HandOverRequestBytes(files, &refusal);
  if (request.empty()) return say(HandOff::Failed, "the running editor is not handed " + refusal);

  const auto deadline = Clock::now() + std::chrono::milliseconds(waitMs);
  const std::string late = "the running editor did not answer within " + seconds(waitMs) + " s";
  QLocalSocket peer;
  bool crowded = false;
  for (;;) {
    peer.connectToServer(nameOf(socket));
    if (peer.waitForConnected(msLeft(deadline))) break;
    const QLocalSocket::LocalSocketError error = peer.error();
    const QString text = peer.errorString();
    peer.abort();
    // The editor that holds the lock may still be on its way to listening.
    if (error == QLocalSocket::SocketTimeoutError || error == QLocalSocket::SocketResourceError) {
      crowded = true;
    } else if (error != QLocalSocket::ServerNotFoundError &&
               error != QLocalSocket::ConnectionRefusedError) {
      return say(HandOff::Failed, "the running editor cannot be reached: " + text.toStdString());
    }
    if (msLeft(deadline) == 0) {
      if (crowded) return say(HandOff::NoAnswer, late + " (it takes no more callers)");
      return say(HandOff::NoEditor, "no editor listens on " + socket);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(std::min(20, msLeft(deadline))));
  }

  const std::string refused = "the running editor refused the files";
  std::string heard;
  const auto unmet = [&](Met met) {
    return met == Met::Late ? say(HandOff::NoAnswer, late) : say(HandOff::Failed, refused);
  };
  if (const Met met = sendAll(peer, request, deadline); met != Met::Done) return unmet(met);
  if (const Met met = await(peer, heard, kReady, deadline); met != Met::Done) return unmet(met);
  const auto taken = std::max(deadline, Clock::now() + kTakenGrace);
  if (sendAll(peer, kGo, taken) != Met::Done) return say(HandOff::Failed, refused);
  if (const Met met = await(peer, heard, kTaken, taken); met != Met::Done) return unmet(met);
  await(peer, heard, kDone, deadline);
  return say(HandOff::Handed, {});
}

}  // namespace

HandOff HandToRunningEditor(const std::string& socket, const std::vector<std::string>& files,
                            int waitMs, std::string* why) {
  // Qt's sockets want a thread with an event dispatcher, which a start's own thread lacks before
  // its application object exists: the exchange runs on a thread of Qt's.
  HandOff result = HandOff::Failed;
  const std::unique_ptr<QThread> thread(
      QThread::create([&] { result = handOver(socket, files, waitMs, why); }));
  thread->start();
  thread->wait();
  return result;
}

std::optional<std::string> AbsoluteFileName(const std::string& argument, std::string* why) {
  if (argument.empty()) {
    if (why) *why = "an empty name names no file";
    return std::nullopt;
  }
  const QString name = nameOf(argument);
  if (QDir::isAbsolutePath(name)) return argument;
  const QString folder = QDir::currentPath();
  if (folder.isEmpty() || !QDir::isAbsolutePath(folder)) {
    if (why) *why = "the current folder has no name here";
    return std::nullopt;
  }
  return bytesOf(QDir(folder).absoluteFilePath(name));
}

struct InstanceServer::Caller {
  enum class Stage { Request, Ready, Opening };
  QLocalSocket* socket = nullptr;
  Stage stage = Stage::Request;
  std::string bytes;
  std::vector<std::string> files;
  QTimer* patience = nullptr;
};

namespace {

// Into the socket's buffer and on towards the caller, without waiting for it.
bool answer(QLocalSocket* socket, std::string_view word) {
  const bool written = socket->write(word.data(), static_cast<qint64>(word.size())) ==
                       static_cast<qint64>(word.size());
  socket->flush();
  return written && socket->state() == QLocalSocket::ConnectedState;
}

}  // namespace

InstanceServer::InstanceServer(QObject* parent) : QObject(parent) {
  // Taking the callers that wait in the queue, once a place is free again.
  m_rest = new QTimer(this);
  m_rest->setSingleShot(true);
  connect(m_rest, &QTimer::timeout, this, [this] { accept(); });
}

InstanceServer::~InstanceServer() {
  while (!m_callers.empty()) drop(m_callers.back().get());
  if (m_server) m_server->close();
  releaseEditorLock(m_lock);
}

bool InstanceServer::listening() const {
  return m_server && m_server->isListening();
}

bool InstanceServer::listen(const std::string& socket, int lock) {
  if (lock < 0 || socket.empty()) {
    releaseEditorLock(lock);
    return false;
  }
  m_lock = lock;
  const QString name = nameOf(socket);
  // Holding the lock, a socket file at the name was left by an editor that ended.
  QLocalServer::removeServer(name);
  auto* server = new QLocalServer(this);
  server->setSocketOptions(QLocalServer::UserAccessOption);
  server->setMaxPendingConnections(static_cast<int>(kMostCallers));
  server->setListenBacklogSize(static_cast<int>(kMostCallers));
  if (!server->listen(name)) {
    delete server;
    return false;
  }
  m_server = server;
  m_socket = socket;
  connect(m_server, &QLocalServer::newConnection, this, [this] { accept(); });
  return true;
}

void InstanceServer::watchListening() {
  // The queue is looked at again once the callback that freed a place has returned.
  if (m_server && m_server->hasPendingConnections() && !m_rest->isActive()) m_rest->start(0);
}

bool InstanceServer::makeRoom() {
  // What callers sent may still wait in the system's buffer, where Qt has not read it yet:
  // taken in first, so that only a caller that holds its place without a request goes.
  std::vector<Caller*> waiting;
  for (const auto& c : m_callers) {
    if (c->stage == Caller::Stage::Request) waiting.push_back(c.get());
  }
  for (Caller* c : waiting) {
    c->socket->waitForReadyRead(0);
    read(c);
  }
  if (m_callers.size() < kMostCallers) return true;
  for (const auto& c : m_callers) {
    if (c->stage != Caller::Stage::Request) continue;
    drop(c.get());
    return true;
  }
  return false;
}

void InstanceServer::accept() {
  // Callers past kMostCallers wait in the server's queue, which holds as many more.
  while (m_server && m_server->hasPendingConnections()) {
    if (m_callers.size() >= kMostCallers && !makeRoom()) return;
    QLocalSocket* socket = m_server->nextPendingConnection();
    if (!socket) return;
    auto caller = std::make_unique<Caller>();
    Caller* c = caller.get();
    c->socket = socket;
    connect(socket, &QLocalSocket::readyRead, this, [this, c] { read(c); });
    // The caller went, or gave up, before its GO: its files are its own to open. Once they
    // are taken, the answer that they are open ends the call.
    connect(socket, &QLocalSocket::disconnected, this, [this, c] {
      if (c->stage != Caller::Stage::Opening) drop(c);
    });
    c->patience = new QTimer(this);
    c->patience->setSingleShot(true);
    connect(c->patience, &QTimer::timeout, this, [this, c] { drop(c); });
    c->patience->start(kCallerPatienceMs);
    m_callers.push_back(std::move(caller));
    read(c);
  }
}

void InstanceServer::read(Caller* c) {
  while (c->stage != Caller::Stage::Opening) {
    const QByteArray chunk = c->socket->read(4096);
    if (chunk.isEmpty()) return;
    c->bytes.append(chunk.constData(), static_cast<std::size_t>(chunk.size()));
    if (c->stage == Caller::Stage::Ready) {
      if (c->bytes.size() >= kGo.size()) {
        if (c->bytes != kGo) {
          drop(c);
        } else {
          take(c);
        }
        return;
      }
      if (!kGo.starts_with(c->bytes)) {
        drop(c);
        return;
      }
      continue;
    }
    HandOverRequest request = ReadHandOverRequest(c->bytes);
    if (request.state == HandOverRequest::State::Refused) {
      drop(c);
      return;
    }
    if (request.state == HandOverRequest::State::Complete) {
      if (!answer(c->socket, kReady)) {
        drop(c);
        return;
      }
      c->stage = Caller::Stage::Ready;
      c->files = std::move(request.files);
      c->bytes.clear();
      c->bytes.shrink_to_fit();
    }
  }
}

void InstanceServer::take(Caller* c) {
  c->stage = Caller::Stage::Opening;
  c->patience->stop();
  if (!answer(c->socket, kTaken)) {
    drop(c);
    return;
  }
  QStringList files;
  for (const std::string& file : c->files) files << nameOf(file);
  QTimer::singleShot(0, this, [this, c, files] {
    if (onFiles) onFiles(files);
    answer(c->socket, kDone);
    drop(c);
  });
}

void InstanceServer::drop(Caller* c) {
  const auto it = std::find_if(m_callers.begin(), m_callers.end(),
                               [c](const auto& held) { return held.get() == c; });
  if (it == m_callers.end()) return;
  // Later: this may run inside the socket's or the timer's own signal.
  c->socket->disconnect(this);
  c->patience->stop();
  c->patience->deleteLater();
  // What was answered last still goes out before the socket closes.
  QLocalSocket* socket = c->socket;
  connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
  socket->disconnectFromServer();
  if (socket->state() == QLocalSocket::UnconnectedState) socket->deleteLater();
  m_callers.erase(it);
  watchListening();
}

}  // namespace vqx
