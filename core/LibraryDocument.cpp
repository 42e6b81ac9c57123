/*
 * Keeps the patches and the mapping table with an undo history of Steps, each holding, for every
 * patch or entry it touched, the version the library does not hold right now. Each change either
 * becomes a step of its own or joins m_open while beginStep nesting is above zero; it then emits
 * its signal and noteState reports any change of file name or modified state. m_applied counts the
 * steps in effect, and m_clean is the m_applied value that matches the file, or kUnreachable. Undo
 * and redo swap a step's versions with the library's.
 */
#include "core/LibraryDocument.h"

#include <QFileInfo>

#include <algorithm>

#include "support/VqxError.h"

namespace vqx {

namespace {

// Gives the caption used in default step labels; All has no entry in the table, so it becomes
// "Patch".
QString fieldText(PatchField field) {
  const PatchFieldInfo* f = FindField(field);
  if (!f) return QStringLiteral("Patch");
  return QString::fromLatin1(f->caption.data(), static_cast<int>(f->caption.size()));
}

}  // namespace

// Puts the name first, padded with blanks or cut to kNameLength, then one byte per field in table
// order with a switch as 1 or 0. The constexpr branches leave out the name, whose member is text.
LibraryDocument::PackedPatch LibraryDocument::PackedPatch::Of(const PatchRecord& p) {
  PackedPatch packed;
  packed.name.fill(' ');
  std::copy_n(p.strName.begin(), std::min(p.strName.size(), kNameLength), packed.name.begin());
  std::size_t k = 0;
  ForEachField([&](auto i) {
    constexpr const PatchFieldInfo& f = kPatchFields[i];
    if constexpr (f.member.byte != nullptr) {
      packed.values[k++] = p.*(f.member.byte);
    } else if constexpr (f.member.flag != nullptr) {
      packed.values[k++] = p.*(f.member.flag) != kOff ? 1 : 0;
    }
  });
  return packed;
}

// Reads the bytes back in the same order as Of, so k must advance exactly as it does there. The
// name comes back as all kNameLength characters, blanks included.
PatchRecord LibraryDocument::PackedPatch::record() const {
  PatchRecord p;
  p.strName.assign(name.begin(), name.end());
  std::size_t k = 0;
  ForEachField([&](auto i) {
    constexpr const PatchFieldInfo& f = kPatchFields[i];
    if constexpr (f.member.byte != nullptr) {
      p.*(f.member.byte) = values[k++];
    } else if constexpr (f.member.flag != nullptr) {
      p.*(f.member.flag) = values[k++] ? kOn : kOff;
    }
  });
  return p;
}

// With no history, m_applied and m_clean are both 0, so a new document is not modified.
LibraryDocument::LibraryDocument(QObject* parent) : QObject(parent) {
  SetDefaults(m_patches, m_mapping);
}

void LibraryDocument::setPatch(int n, const PatchRecord& patch, const QString& step) {
  changePatch(n, patch, PatchField::All, step);
}

void LibraryDocument::setValue(int n, PatchField field, int value, const QString& step) {
  const PatchFieldInfo* f = FindField(field);
  // The name (a text member) and All (no entry) are refused; a byte field must fit 0 to 255,
  // otherwise the call throws before anything changes.
  if (!f || f->member.text) throw VqxError(err::kInvalidCall);
  if (f->member.byte && (value < 0 || value > 255)) throw VqxError(err::kOverflow);
  PatchRecord after = m_patches[n];
  f->set(after, value);
  changePatch(n, after, field, step);
}

void LibraryDocument::setName(int n, std::string_view name, const QString& step) {
  PatchRecord after = m_patches[n];
  after.setName(name);
  changePatch(n, after, PatchField::Name, step);
}

void LibraryDocument::setMappingEntry(int in, const MappingEntry& entry, const QString& step) {
  // Changes one entry in a copy of the table, so the step and its signals come from setMapping.
  MappingTableTable after = m_mapping;
  after[in] = entry;
  setMapping(after, step);
}

void LibraryDocument::setMapping(const MappingTableTable& mapping, const QString& step) {
  // An unchanged table returns here with no step and no signal.
  if (mapping == m_mapping) return;
  const bool wasModified = isModified();
  Step s;
  s.label = step.isEmpty() ? QStringLiteral("Mapping") : step;
  // into is either the open step or the local one, so the same notes serve both cases.
  Step& into = m_openDepth > 0 ? m_open : s;
  into.other = true;
  for (int in = 0; in < kMappingCount; ++in) {
    if (!(mapping[in] == m_mapping[in])) noteMapping(into, in, m_mapping[in]);
  }
  m_mapping = mapping;
  // Inside an open step the change only marks m_open as used, which already makes isModified true.
  if (m_openDepth > 0) {
    m_openUsed = true;
  } else {
    push(std::move(s));
  }
  emit mappingChanged();
  emit contentChanged();
  noteState(wasModified, m_fileName);
}

void LibraryDocument::replace(const PatchLibraryTable& patches, const MappingTableTable& mapping,
                              const QString& step) {
  changeWhole(patches, mapping, step, false, m_fileName, Mark::Keep);
}

void LibraryDocument::load(const PatchLibraryTable& patches, const MappingTableTable& mapping,
                           const QString& fileName, const QString& step) {
  changeWhole(patches, mapping, step, true, fileName, Mark::Clean);
}

void LibraryDocument::restore(const PatchLibraryTable& patches, const MappingTableTable& mapping,
                              const QString& fileName) {
  // Neither this state nor any before it is what a file holds.
  changeWhole(patches, mapping, QStringLiteral("Restore"), true, fileName, Mark::Unreachable);
}

// When a patch changes twice within one step, the version saved first, the one before the step, is
// kept. For example, a bar dragged from 3 to 5 to 7 keeps 3, so undo returns straight to 3.
void LibraryDocument::notePatch(Step& step, int n, const PatchRecord& before) {
  // Within one step only the first change of a patch keeps the version before it.
  for (const PatchDelta& d : step.patches) {
    if (d.n == n) return;
  }
  step.patches.push_back({static_cast<int16_t>(n), PackedPatch::Of(before)});
}

void LibraryDocument::noteMapping(Step& step, int in, const MappingEntry& before) {
  for (const MappingDelta& d : step.mapping) {
    if (d.in == in) return;
  }
  step.mapping.push_back({static_cast<uint8_t>(in), before});
}

void LibraryDocument::changePatch(int n, const PatchRecord& after, PatchField field,
                                  const QString& label) {
  const PatchRecord before = m_patches[n];
  if (before == after) return;
  const bool wasModified = isModified();
  m_patches[n] = after;
  // The open step keeps the first change's field only while every change hits that same single
  // patch and field. For example, repeated Gain changes on patch 4 keep Gain, and a later Bass
  // change makes the step All.
  if (m_openDepth > 0) {
    const bool first = m_open.patches.empty() && m_open.mapping.empty() && !m_open.whole;
    const bool samePatch = m_open.patches.size() == 1 && m_open.patches.front().n == n;
    if (first) {
      m_open.field = field;
    } else if (!samePatch || m_open.field != field) {
      m_open.field = PatchField::All;
    }
    notePatch(m_open, n, before);
    (m_liveDepth > 0 ? m_open.live : m_open.other) = true;
    m_openUsed = true;
  } else {
    Step s;
    s.label =
        label.isEmpty() ? QStringLiteral("%1 of patch %2").arg(fieldText(field)).arg(n) : label;
    s.field = field;
    s.live = m_liveDepth > 0;
    s.other = !s.live;
    notePatch(s, n, before);
    push(std::move(s));
  }
  emit patchChanged(n, field);
  emit contentChanged();
  noteState(wasModified, m_fileName);
}

void LibraryDocument::changeWhole(const PatchLibraryTable& patches,
                                  const MappingTableTable& mapping, const QString& label,
                                  bool fileChange, const QString& fileName, Mark mark) {
  const bool wasModified = isModified();
  const QString oldFile = m_fileName;
  // Only load and restore can move the document to another file, and only when they name a
  // different one.
  const bool newFile = fileChange && fileName != m_fileName;
  Step s;
  s.label = label;
  s.whole = true;
  Step& into = m_openDepth > 0 ? m_open : s;
  into.other = true;
  std::size_t changes = 0;
  for (int n = 0; n < kPatchCount; ++n) {
    if (!(patches[n] == m_patches[n])) {
      notePatch(into, n, m_patches[n]);
      ++changes;
    }
  }
  for (int in = 0; in < kMappingCount; ++in) {
    if (!(mapping[in] == m_mapping[in])) {
      noteMapping(into, in, m_mapping[in]);
      ++changes;
    }
  }
  if (changes == 0 && !newFile) {
    // The same library again: a load of it still makes it the file's.
    if (mark == Mark::Clean && m_openDepth == 0) m_clean = m_applied;
    noteState(wasModified, oldFile);
    return;
  }
  if (newFile) {
    // Across several whole changes within one step, the name from before the first one is kept, so
    // undo returns to it.
    if (!into.fileChange) into.otherFile = m_fileName;
    into.fileChange = true;
    m_fileName = fileName;
  }
  m_patches = patches;
  m_mapping = mapping;
  if (m_openDepth > 0) {
    m_open.whole = true;
    m_open.field = PatchField::All;
    m_openUsed = true;
  } else {
    // The vectors are trimmed because up to kHistoryLimit steps stay, and historyBytes counts
    // capacity.
    s.patches.shrink_to_fit();
    s.mapping.shrink_to_fit();
    push(std::move(s));
    // Set before anyone hears of the change, so that nobody sees the loaded library modified.
    if (mark == Mark::Clean) m_clean = m_applied;
  }
  // Set after push so that no history position can match the file; the document stays modified
  // until it is saved.
  if (mark == Mark::Unreachable) m_clean = kUnreachable;
  emit libraryReplaced();
  emit contentChanged();
  noteState(wasModified, oldFile);
}

void LibraryDocument::beginStep(const QString& step) {
  // Only the outermost beginStep resets m_open and sets its label; the labels of nested calls are
  // ignored.
  if (m_openDepth++ > 0) return;
  m_open = Step();
  m_open.label = step;
  m_openUsed = false;
}

void LibraryDocument::endStep() {
  // A surplus endStep is ignored, and only the outermost one closes the step.
  if (m_openDepth == 0) return;
  if (--m_openDepth > 0) return;
  closeStep();
}

void LibraryDocument::closeStep() {
  const bool wasModified = isModified();
  Step s = std::move(m_open);
  m_open = Step();
  // m_openUsed is cleared before the step is pushed, so if every delta cancels out and nothing is
  // pushed, isModified falls back to m_applied against m_clean and may report a change.
  m_openUsed = false;
  // A drag that came back to where it began changed nothing.
  std::erase_if(s.patches,
                [this](const PatchDelta& d) { return d.other == PackedPatch::Of(m_patches[d.n]); });
  std::erase_if(s.mapping, [this](const MappingDelta& d) { return d.other == m_mapping[d.in]; });
  const bool fileChanged = s.fileChange && s.otherFile != m_fileName;
  if (!s.patches.empty() || !s.mapping.empty() || fileChanged) {
    // A field survives only for a step holding one patch and no mapping entries.
    if (s.patches.size() != 1 || !s.mapping.empty()) s.field = PatchField::All;
    s.patches.shrink_to_fit();
    s.mapping.shrink_to_fit();
    push(std::move(s));
  }
  noteState(wasModified, m_fileName);
}

void LibraryDocument::push(Step step) {
  // Drops the redo steps. If the clean position was among them, no position can match the file any
  // more.
  if (m_applied < m_history.size()) {
    m_history.erase(m_history.begin() + static_cast<std::ptrdiff_t>(m_applied), m_history.end());
    if (m_clean != kUnreachable && m_clean > m_applied) m_clean = kUnreachable;
  }
  m_history.push_back(std::move(step));
  ++m_applied;
  while (m_history.size() > kHistoryLimit) {
    m_history.pop_front();
    --m_applied;
    // Dropping the oldest step shifts every position down by one. A clean mark at 0, which is the
    // state before that step, can no longer be reached.
    if (m_clean != kUnreachable) m_clean = m_clean == 0 ? kUnreachable : m_clean - 1;
  }
  emit historyChanged();
}

// Exchanges each held version with the library's current one, and the file name likewise. Doing
// this twice restores both sides, which is why undo and redo share it.
void LibraryDocument::swap(Step& step) {
  for (PatchDelta& d : step.patches) {
    const PackedPatch held = PackedPatch::Of(m_patches[d.n]);
    m_patches[d.n] = d.other.record();
    d.other = held;
  }
  for (MappingDelta& d : step.mapping) std::swap(m_mapping[d.in], d.other);
  if (step.fileChange) std::swap(m_fileName, step.otherFile);
}

void LibraryDocument::announce(const Step& step) {
  // The flag lets changeIsLive answer true during the signals below; Reset clears it even if a
  // slot throws.
  m_announcingLive = step.live && !step.other;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{m_announcingLive};
  if (step.whole) {
    emit libraryReplaced();
  } else {
    const PatchField field = step.patches.size() == 1 ? step.field : PatchField::All;
    for (const PatchDelta& d : step.patches) emit patchChanged(d.n, field);
    if (!step.mapping.empty()) emit mappingChanged();
  }
  emit contentChanged();
}

QString LibraryDocument::undoText() const {
  return canUndo() ? m_history[m_applied - 1].label : QString();
}

QString LibraryDocument::redoText() const {
  return canRedo() ? m_history[m_applied].label : QString();
}

void LibraryDocument::undo() {
  while (m_openDepth > 0) endStep();
  if (!canUndo()) return;
  const bool wasModified = isModified();
  const QString oldFile = m_fileName;
  // The step at index m_applied-1 becomes the first redo step. The reference points into the
  // deque, which a later push can erase.
  Step& step = m_history[--m_applied];
  swap(step);
  // A copy: whoever hears of the change may start a new step, which drops this one.
  const Step done = step;
  announce(done);
  noteState(wasModified, oldFile);
  emit historyChanged();
}

void LibraryDocument::redo() {
  while (m_openDepth > 0) endStep();
  if (!canRedo()) return;
  const bool wasModified = isModified();
  const QString oldFile = m_fileName;
  // The step at index m_applied is applied, and m_applied then counts it as in effect.
  Step& step = m_history[m_applied++];
  swap(step);
  const Step done = step;
  announce(done);
  noteState(wasModified, oldFile);
  emit historyChanged();
}

std::size_t LibraryDocument::historyBytes() const {
  // Sums each step's size plus the capacity of its vectors and strings; the deque's own blocks and
  // allocator overhead are left out.
  std::size_t bytes = 0;
  for (const Step& s : m_history) {
    bytes += sizeof(Step) + s.patches.capacity() * sizeof(PatchDelta) +
             s.mapping.capacity() * sizeof(MappingDelta) +
             static_cast<std::size_t>(s.label.capacity() + s.otherFile.capacity()) * sizeof(QChar);
  }
  return bytes;
}

QString LibraryDocument::displayName() const {
  return m_fileName.isEmpty() ? QStringLiteral("Untitled") : QFileInfo(m_fileName).fileName();
}

void LibraryDocument::setSaved(const QString& fileName) {
  while (m_openDepth > 0) endStep();
  const bool wasModified = isModified();
  const QString oldFile = m_fileName;
  m_fileName = fileName;
  // Marks the current position as clean, so later undo or redo away from it shows the document as
  // modified.
  m_clean = m_applied;
  noteState(wasModified, oldFile);
}

void LibraryDocument::noteState(bool wasModified, const QString& oldFile) {
  // Compares against the values the caller captured before changing anything, so only real
  // transitions are signalled.
  if (oldFile != m_fileName) emit fileNameChanged(m_fileName);
  if (wasModified != isModified()) emit modifiedChanged(isModified());
}

}  // namespace vqx
