/*
 * Holds a patch number, the copy the strip shows and the library version that copy is measured
 * against (the base); pending means copy and base differ. Every change goes through set. Library
 * signals about this number, or a whole replacement, call follow.
 */
#include "context/WorkingPatch.h"

namespace vqx {

WorkingPatch::WorkingPatch(LibraryDocument& library, QObject* parent)
    : QObject(parent), m_library(library), m_patch(library.patch(0)), m_base(m_patch) {
  connect(&library, &LibraryDocument::patchChanged, this, [this](int n, PatchField) {
    if (n == m_number) follow();
  });
  connect(&library, &LibraryDocument::libraryReplaced, this, &WorkingPatch::follow);
}

void WorkingPatch::show(int n) {
  const PatchRecord& p = m_library.patch(n);
  set(n, p, p);
}

void WorkingPatch::take(int n, const PatchRecord& patch) {
  set(n, patch, m_library.patch(n));
}

// The base stays as it was, so the edit counts as pending until the copy equals that library
// version again.
void WorkingPatch::edit(const PatchRecord& patch) {
  set(m_number, patch, m_base);
}

// The base is reread from the library; once the store has reached patch n it equals the copy, so
// pending turns false.
void WorkingPatch::stored(int n) {
  set(n, m_patch, m_library.patch(n));
}

void WorkingPatch::follow() {
  const PatchRecord& now = m_library.patch(m_number);
  // Edits of the strip stay; what the library changed shows where the strip holds none.
  set(m_number, pending() ? m_patch : now, now);
}

void WorkingPatch::set(int n, const PatchRecord& patch, const PatchRecord& base) {
  const bool wasPending = pending();
  const bool same = n == m_number && patch == m_patch;
  m_number = n;
  m_patch = patch;
  m_base = base;
  // changed fires only when the number or the copy differs; a change of the base alone is reported
  // through pendingChanged.
  if (!same) emit changed();
  if (wasPending != pending()) emit pendingChanged(pending());
}

}  // namespace vqx
