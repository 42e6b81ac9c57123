#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace vqx {

class PatchIndex;

// Keeps the index of a set of folders up to date on a worker thread, for a window that shows
// what it finds. The index goes to the worker and comes back whole: nobody touches it
// meanwhile, and it is only handed out between runs. A run asked for while one is on its way
// follows it, since the files may have changed after the walk passed them.
class IndexSearch : public QObject {
  Q_OBJECT
 public:
  // `roots` gives the folders as they are asked for now.
  explicit IndexSearch(std::function<QStringList()> roots, QObject* parent = nullptr);
  ~IndexSearch() override;

  // Brings the index up to date with the folders; ready() follows.
  void request();
  bool running() const { return m_running; }
  // The index as the last run left it, and the folders it holds; null while a run is on.
  const PatchIndex* index() const { return m_running ? nullptr : m_index.get(); }
  const QStringList& roots() const { return m_roots; }

 signals:
  // A run began; `rebuilding`: the cache file changed on disk since it was read or written, and
  // whatever it is now is read again.
  void started(bool rebuilding);
  // The index is up to date with the folders as they were asked for last.
  void ready();

 private:
  void start();
  void done(std::shared_ptr<PatchIndex> index, QStringList roots);

  std::function<QStringList()> m_rootsNow;
  // Owned here while no worker has it.
  std::shared_ptr<PatchIndex> m_index;
  QStringList m_roots;
  bool m_running = false;
  bool m_again = false;
};

}  // namespace vqx
