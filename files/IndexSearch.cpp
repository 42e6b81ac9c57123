#include "files/IndexSearch.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include "files/PatchIndex.h"

namespace vqx {

IndexSearch::IndexSearch(std::function<QStringList()> roots, QObject* parent)
    : QObject(parent), m_rootsNow(std::move(roots)) {}

IndexSearch::~IndexSearch() = default;

void IndexSearch::request() {
  if (m_running) {
    m_again = true;
    return;
  }
  start();
}

void IndexSearch::start() {
  m_running = true;
  m_again = false;
  const QStringList roots = m_rootsNow();
  const QString cache = PatchIndex::CacheFileFor(roots);
  const bool fresh = roots != m_roots || !m_index;
  // Another editor, vqxtool or the user cut the cache file short, grew it, wrote over it or
  // replaced it since the index was read from it or written to it. The index in hand is whole
  // all the same (it holds what it read, nothing maps the file), but whatever the file is now
  // is read again and brought up to date, as on opening.
  const bool changed = !fresh && m_index->cacheChanged(cache);
  std::shared_ptr<PatchIndex> index = fresh ? std::make_shared<PatchIndex>() : std::move(m_index);
  m_index.reset();
  emit started(changed);
  QThreadPool::globalInstance()->start(
      [self = QPointer<IndexSearch>(this), index, roots, cache, load = fresh || changed] {
        try {
          if (load) index->load(cache);
          index->refresh(roots);
          // Without the cache only the next opening is slower; the answer stands.
          index->save(cache);
        } catch (...) {
        }
        QMetaObject::invokeMethod(
            qApp,
            [self, index, roots] {
              if (self) self->done(index, roots);
            },
            Qt::QueuedConnection);
      });
}

void IndexSearch::done(std::shared_ptr<PatchIndex> index, QStringList roots) {
  m_index = std::move(index);
  m_roots = std::move(roots);
  m_running = false;
  // A run asked for while this one went may have seen files change after the walk passed them.
  if (m_again || m_roots != m_rootsNow()) {
    start();
    return;
  }
  emit ready();
}

}  // namespace vqx
