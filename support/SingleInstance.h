#pragma once

#include <QObject>
#include <QStringList>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QLocalServer;
class QSocketNotifier;
class QTimer;

namespace vqx {

// One editor per user: the first start listens on a local socket in a private folder of the
// user's, and a later start hands its files to it and ends, as desktop editors do. The socket
// is reachable only by its owner (a private folder), and every caller's user is checked again.
//
// That is the Linux build (SingleInstanceLinux.cpp). Other systems build SingleInstancePortable.cpp
// on Qt's QLocalServer (a named pipe on Windows), with the same exchange and bounds; there the
// socket is made for its user alone (QLocalServer::UserAccessOption), and neither side asks who
// is at the other end.

// The folder and socket of this user's editor: $XDG_RUNTIME_DIR when it is a private folder of
// ours, else a private folder under the temporary folder, made when missing; when that one is
// not ours (another user made it first, it is a link, it is open to others), a private folder
// in the user's cache folder ($XDG_CACHE_HOME, or .cache in the home folder). Every start
// chooses the same way, so a later start finds the socket the first one listens on. Empty when
// there is no such folder, with the reason in `why`.
std::string EditorSocketPath(std::string* why = nullptr);

// Takes the lock that makes this start the user's editor, before the application object exists;
// -1 when a running editor holds it (or no lock can be had). Pass it on to InstanceServer.
int TakeEditorLock(const std::string& socket);

enum class HandOff {
  Handed,    // a running editor took the files
  NoEditor,  // nobody listens: this start is the editor
  NoAnswer,  // something listens but did not take the files in time (stopped, busy, flooded)
  Failed     // an editor is there but refused them, or they cannot be sent
};

// Gives `files` (absolute names, as bytes) to the editor that listens on `socket`, if any, and
// waits up to `waitMs` for it to take them; a little more once it took them, for them to be
// opened. An empty list asks it to come to the front. Only Handed means the files are the
// running editor's: with anything else they are still this start's to open, and `why` says
// what went wrong. Works without a Qt application object, so that a start that hands over
// stays small.
HandOff HandToRunningEditor(const std::string& socket, const std::vector<std::string>& files,
                            int waitMs, std::string* why = nullptr);

// The listening side, owned by the running editor. Holds a lock beside the socket for its whole
// life, so that two editors started at once do not both listen. It serves a few callers at
// once, each for a few seconds and a few file names' bytes, whatever comes at it; when all
// places are taken, the caller that has held one longest without its request gives it up.
class InstanceServer : public QObject {
  Q_OBJECT
 public:
  // Callers served at once; the listening queue holds as many more.
  static constexpr std::size_t kMostCallers = 16;

  explicit InstanceServer(QObject* parent = nullptr);
  ~InstanceServer() override;

  // Listens on `socket`, keeping `lock` (from TakeEditorLock) until it goes. False when
  // there is no lock or the socket cannot be made; the editor then simply runs on its own.
  bool listen(const std::string& socket, int lock);
  bool listening() const;
  // The callers held now, never more than kMostCallers.
  std::size_t callers() const { return m_callers.size(); }

  // Called with the files of a later start, on the user-interface thread, outside any socket
  // callback; the later start is told the files are open when it returns.
  std::function<void(const QStringList& files)> onFiles;

 private:
  struct Caller;
  void accept();
  bool makeRoom();
  void read(Caller* caller);
  void take(Caller* caller);
  void drop(Caller* caller);
  void watchListening();

  int m_lock = -1;
#ifdef VQX_PORTABLE_UNITS
  QLocalServer* m_server = nullptr;
#else
  int m_listen = -1;
  QSocketNotifier* m_notifier = nullptr;
#endif
  std::string m_socket;
  // Out of descriptors: the listening socket rests a moment instead of waking us at once.
  QTimer* m_rest = nullptr;
  std::vector<std::unique_ptr<Caller>> m_callers;
};

// An argument made an absolute file name, as bytes, against the current folder; nothing when
// it is relative and the current folder has no name any more (removed, or out of reach), with
// the reason in `why`.
std::optional<std::string> AbsoluteFileName(const std::string& argument,
                                            std::string* why = nullptr);

}  // namespace vqx
