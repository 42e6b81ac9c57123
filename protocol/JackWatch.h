#pragma once

#include <QObject>
#include <QString>

#include <atomic>

namespace vqx {

// Whether a JACK server could be listening for this user, told from the places servers leave
// their sockets, without the JACK library: false only when none can be (no JACK server socket in
// `shmDir`, no older server's folder there, no PipeWire in `runtimeDir`). The library's own try
// costs a client, its metadata database and some milliseconds when nothing is there.
bool JackServerMayListen(const QString& shmDir, const QString& runtimeDir);

// Notices the JACK server going away, which the MIDI library's JACK ports never tell: their sends
// pile up in a buffer that nobody empties any more (and once it is full, a send waits forever),
// and every JACK client made before the loss is freed by the JACK library as soon as any new
// client is opened, so an object made before the loss must never be called again.
//
// The watch is one client of its own, never activated: it costs the server nothing per cycle and
// this program no thread time, and its shutdown notice is the one news of the loss.
//
// The JACK library's own messages are kept off the terminal: a missing server is an ordinary
// state here, which the ports report in their own way.
class JackWatch : public QObject {
  Q_OBJECT
 public:
  // The one watch, living on the thread that first asks for it (the user-interface thread).
  static JackWatch& instance();

  // Makes sure the server that new JACK clients of this process meet is watched; call it before
  // anything that may open a JACK client. Returns era().
  int watch();
  // Whether a server is there to be watched. Once one was found missing, that answer holds until
  // the watch's thread gets back to its event loop, or until asked again on purpose (a port being
  // made): whatever one command asks in a row costs a single try, and the next command (the user
  // opening a device list again) tries afresh.
  bool serverRunning(bool askAgain = false);
  // How many losses were noticed so far; an object made in an earlier era has lost its server.
  // Counted as soon as the news comes, on JACK's own thread.
  int era() const { return m_era.load(); }
  // How long one cycle of the watched server lasts, in milliseconds, rounded up; 0 when no
  // server is watched.
  int cycleMs() const;
  // The JACK library's own words for the last loss.
  QString lastReason() const { return m_reason; }

 signals:
  // Once for each loss, on the user-interface thread, after era() has moved on.
  void serverLost(const QString& reason);

 private:
  JackWatch();
  void lost(const QString& reason);
  static void shutdown(int code, const char* reason, void* self);

  void* m_client = nullptr;
  int m_clientEra = 0;
  bool m_knownMissing = false;
  std::atomic<int> m_era{0};
  QString m_reason;
};

}  // namespace vqx
