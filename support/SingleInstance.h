#pragma once

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QSocketNotifier;

namespace vqx {

// One editor per user: the first start listens on a local socket in the user's own runtime
// folder, and a later start hands its files to it and ends, as desktop editors do. The socket
// is reachable only by its owner (a private folder), and every caller's user is checked again.

// The folder and socket of this user's editor: $XDG_RUNTIME_DIR when it is a private folder of
// ours, else a private folder under the temporary folder, made when missing. Empty when no
// such folder can be had (another user owns the place, it is a link, it is open to others).
std::string EditorSocketPath();

// Takes the lock that makes this start the user's editor, before the application object exists;
// -1 when a running editor holds it (or no lock can be had). Pass it on to InstanceServer.
int TakeEditorLock(const std::string& socket);

enum class HandOff {
  Handed,    // a running editor took the files
  NoEditor,  // nobody listens: this start is the editor
  Failed     // an editor is there but did not take them
};

// Gives `files` (absolute names, as bytes) to the editor that listens on `socket`, if any, and
// waits up to `waitMs` for it to have opened them. An empty list asks it to come to the front.
// Works without a Qt application object, so that a start that hands over stays small.
HandOff HandToRunningEditor(const std::string& socket, const std::vector<std::string>& files,
                            int waitMs);

// The listening side, owned by the running editor. Holds a lock beside the socket for its whole
// life, so that two editors started at once do not both listen.
class InstanceServer : public QObject {
  Q_OBJECT
 public:
  explicit InstanceServer(QObject* parent = nullptr);
  ~InstanceServer() override;

  // Listens on `socket`, keeping `lock` (from TakeEditorLock) until it goes. False when
  // there is no lock or the socket cannot be made; the editor then simply runs on its own.
  bool listen(const std::string& socket, int lock);
  bool listening() const { return m_listen >= 0; }

  // Called with the files of a later start, on the user-interface thread, outside any socket
  // callback; the later start is answered when it returns.
  std::function<void(const QStringList& files)> onFiles;

 private:
  struct Caller;
  void accept();
  void read(Caller* caller);
  void finish(Caller* caller);
  void drop(Caller* caller);

  int m_lock = -1;
  int m_listen = -1;
  std::string m_socket;
  QSocketNotifier* m_notifier = nullptr;
  std::vector<std::unique_ptr<Caller>> m_callers;
};

// An argument made an absolute file name, as bytes, against the current folder.
std::string AbsoluteFileName(const std::string& argument);

}  // namespace vqx
