#pragma once

#include <QObject>

#include "core/LibraryDocument.h"

namespace vqx {

// The main window's patch strip: a working copy of one library patch, which reaches the
// library only through Store. While the copy holds no edits of its own it follows every change
// of its library patch, so that it never shows (and never stores back) an old value.
class WorkingPatch : public QObject {
  Q_OBJECT
 public:
  explicit WorkingPatch(LibraryDocument& library, QObject* parent = nullptr);

  int number() const { return m_number; }
  const PatchRecord& patch() const { return m_patch; }
  // The copy holds edits that the library patch does not have.
  bool pending() const { return !(m_patch == m_base); }

  // Library patch `n`, without edits.
  void show(int n);
  // A patch from elsewhere (a single-patch file) under number `n`: an edit of the strip.
  void take(int n, const PatchRecord& patch);
  // An edit on the strip.
  void edit(const PatchRecord& patch);
  // The copy went into the library as patch `n`.
  void stored(int n);

 signals:
  void changed();
  void pendingChanged(bool pending);

 private:
  void follow();
  void set(int n, const PatchRecord& patch, const PatchRecord& base);

  LibraryDocument& m_library;
  int m_number = 0;
  PatchRecord m_patch;
  PatchRecord m_base;
};

}  // namespace vqx
