#include "core/LibraryDocument.h"

#include <QFileInfo>

#include <algorithm>

#include "support/VqxError.h"

namespace vqx {

namespace {

QString fieldText(PatchField field) {
  if (const PatchParam* p = FindParam(field)) return QString::fromLatin1(p->key.data(), static_cast<int>(p->key.size()));
  switch (field) {
    case PatchField::Name:
      return QStringLiteral("Name");
    case PatchField::Channel:
      return QStringLiteral("Channel");
    case PatchField::BassShift:
      return QStringLiteral("Bass Shift");
    default:
      return QStringLiteral("Patch");
  }
}

}  // namespace

LibraryDocument::LibraryDocument(QObject* parent) : QObject(parent) {
  SetDefaults(m_patches, m_mapping);
}

void LibraryDocument::setPatch(int n, const PatchRecord& patch, const QString& step) {
  changePatch(n, patch, PatchField::All, step);
}

void LibraryDocument::setValue(int n, PatchField field, int value, const QString& step) {
  PatchRecord after = m_patches[n];
  if (const PatchParam* p = FindParam(field)) {
    if (value < 0 || value > 255) throw VqxError(err::kOverflow);
    after.*(p->member) = static_cast<uint8_t>(value);
  } else if (field == PatchField::Channel) {
    if (value < 0 || value > 255) throw VqxError(err::kOverflow);
    after.bytChannel = static_cast<uint8_t>(value);
  } else if (field == PatchField::BassShift) {
    after.bolBassShift = value != kOff ? kOn : kOff;
  } else {
    throw VqxError(err::kInvalidCall);
  }
  changePatch(n, after, field, step);
}

void LibraryDocument::setName(int n, std::string_view name, const QString& step) {
  PatchRecord after = m_patches[n];
  after.setName(name);
  changePatch(n, after, PatchField::Name, step);
}

void LibraryDocument::setMappingEntry(int in, const MappingEntry& entry, const QString& step) {
  MappingTableTable after = m_mapping;
  after[in] = entry;
  setMapping(after, step);
}

void LibraryDocument::setMapping(const MappingTableTable& mapping, const QString& step) {
  if (mapping == m_mapping) return;
  const bool wasModified = isModified();
  Step s;
  s.label = step.isEmpty() ? QStringLiteral("Mapping") : step;
  for (int in = 0; in < kMappingCount; ++in) {
    if (!(mapping[in] == m_mapping[in])) s.mapping.push_back({in, m_mapping[in], mapping[in]});
  }
  m_mapping = mapping;
  if (m_openDepth > 0) {
    for (const MappingDelta& d : s.mapping) {
      auto it = std::find_if(m_open.mapping.begin(), m_open.mapping.end(),
                             [&](const MappingDelta& o) { return o.in == d.in; });
      if (it == m_open.mapping.end()) {
        m_open.mapping.push_back(d);
      } else {
        it->after = d.after;
      }
    }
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
  changeWhole(patches, mapping, step, false, m_fileName);
}

void LibraryDocument::load(const PatchLibraryTable& patches, const MappingTableTable& mapping,
                           const QString& fileName, const QString& step) {
  changeWhole(patches, mapping, step, true, fileName);
  const bool wasModified = isModified();
  // A step still open would hold changes the file does not have.
  if (m_openDepth == 0) m_clean = m_applied;
  noteState(wasModified, m_fileName);
}

void LibraryDocument::restore(const PatchLibraryTable& patches, const MappingTableTable& mapping,
                              const QString& fileName) {
  const bool wasModified = isModified();
  changeWhole(patches, mapping, QStringLiteral("Restore"), true, fileName);
  // Neither this state nor any before it is what a file holds.
  m_clean = kUnreachable;
  noteState(wasModified, m_fileName);
}

void LibraryDocument::changePatch(int n, const PatchRecord& after, PatchField field,
                                  const QString& label) {
  const PatchRecord before = m_patches[n];
  if (before == after) return;
  const bool wasModified = isModified();
  m_patches[n] = after;
  if (m_openDepth > 0) {
    auto it = std::find_if(m_open.patches.begin(), m_open.patches.end(),
                           [&](const PatchDelta& d) { return d.n == n; });
    if (it == m_open.patches.end()) {
      m_open.field = m_open.patches.empty() && !m_open.whole ? field : PatchField::All;
      m_open.patches.push_back({n, before, after});
    } else {
      if (m_open.field != field) m_open.field = PatchField::All;
      it->after = after;
    }
    m_openUsed = true;
  } else {
    Step s;
    s.label = label.isEmpty() ? QStringLiteral("%1 of patch %2").arg(fieldText(field)).arg(n)
                              : label;
    s.field = field;
    s.patches.push_back({n, before, after});
    push(std::move(s));
  }
  emit patchChanged(n, field);
  emit contentChanged();
  noteState(wasModified, m_fileName);
}

void LibraryDocument::changeWhole(const PatchLibraryTable& patches,
                                  const MappingTableTable& mapping, const QString& label,
                                  bool fileChange, const QString& fileName) {
  const bool wasModified = isModified();
  const QString oldFile = m_fileName;
  Step s;
  s.label = label;
  s.whole = true;
  for (int n = 0; n < kPatchCount; ++n) {
    if (!(patches[n] == m_patches[n])) s.patches.push_back({n, m_patches[n], patches[n]});
  }
  for (int in = 0; in < kMappingCount; ++in) {
    if (!(mapping[in] == m_mapping[in])) s.mapping.push_back({in, m_mapping[in], mapping[in]});
  }
  s.fileChange = fileChange && fileName != m_fileName;
  s.fileBefore = m_fileName;
  s.fileAfter = fileName;
  if (s.patches.empty() && s.mapping.empty() && !s.fileChange) return;
  m_patches = patches;
  m_mapping = mapping;
  if (s.fileChange) m_fileName = fileName;
  if (m_openDepth > 0) {
    for (const PatchDelta& d : s.patches) {
      auto it = std::find_if(m_open.patches.begin(), m_open.patches.end(),
                             [&](const PatchDelta& o) { return o.n == d.n; });
      if (it == m_open.patches.end()) {
        m_open.patches.push_back(d);
      } else {
        it->after = d.after;
      }
    }
    for (const MappingDelta& d : s.mapping) {
      auto it = std::find_if(m_open.mapping.begin(), m_open.mapping.end(),
                             [&](const MappingDelta& o) { return o.in == d.in; });
      if (it == m_open.mapping.end()) {
        m_open.mapping.push_back(d);
      } else {
        it->after = d.after;
      }
    }
    if (s.fileChange) {
      if (!m_open.fileChange) m_open.fileBefore = s.fileBefore;
      m_open.fileChange = true;
      m_open.fileAfter = s.fileAfter;
    }
    m_open.whole = true;
    m_open.field = PatchField::All;
    m_openUsed = true;
  } else {
    push(std::move(s));
  }
  emit libraryReplaced();
  emit contentChanged();
  noteState(wasModified, oldFile);
}

void LibraryDocument::beginStep(const QString& step) {
  if (m_openDepth++ > 0) return;
  m_open = Step();
  m_open.label = step;
  m_openUsed = false;
}

void LibraryDocument::endStep() {
  if (m_openDepth == 0) return;
  if (--m_openDepth > 0) return;
  closeStep();
}

void LibraryDocument::closeStep() {
  const bool wasModified = isModified();
  Step s = std::move(m_open);
  m_open = Step();
  m_openUsed = false;
  // A drag that came back to where it began changed nothing.
  std::erase_if(s.patches, [](const PatchDelta& d) { return d.before == d.after; });
  std::erase_if(s.mapping, [](const MappingDelta& d) { return d.before == d.after; });
  if (!s.patches.empty() || !s.mapping.empty() || (s.fileChange && s.fileBefore != s.fileAfter)) {
    if (s.patches.size() != 1 || !s.mapping.empty()) s.field = PatchField::All;
    push(std::move(s));
  }
  noteState(wasModified, m_fileName);
}

void LibraryDocument::push(Step step) {
  if (m_applied < m_history.size()) {
    m_history.erase(m_history.begin() + static_cast<std::ptrdiff_t>(m_applied), m_history.end());
    if (m_clean != kUnreachable && m_clean > m_applied) m_clean = kUnreachable;
  }
  m_history.push_back(std::move(step));
  ++m_applied;
  while (m_history.size() > kHistoryLimit) {
    m_history.pop_front();
    --m_applied;
    if (m_clean != kUnreachable) m_clean = m_clean == 0 ? kUnreachable : m_clean - 1;
  }
  emit historyChanged();
}

void LibraryDocument::apply(const Step& step, bool forward) {
  for (const PatchDelta& d : step.patches) m_patches[d.n] = forward ? d.after : d.before;
  for (const MappingDelta& d : step.mapping) m_mapping[d.in] = forward ? d.after : d.before;
  if (step.fileChange) m_fileName = forward ? step.fileAfter : step.fileBefore;
}

void LibraryDocument::announce(const Step& step) {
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
  // A copy: whoever hears of the change may start a new step, which drops this one.
  const Step step = m_history[--m_applied];
  apply(step, false);
  announce(step);
  noteState(wasModified, oldFile);
  emit historyChanged();
}

void LibraryDocument::redo() {
  while (m_openDepth > 0) endStep();
  if (!canRedo()) return;
  const bool wasModified = isModified();
  const QString oldFile = m_fileName;
  const Step step = m_history[m_applied++];
  apply(step, true);
  announce(step);
  noteState(wasModified, oldFile);
  emit historyChanged();
}

std::size_t LibraryDocument::historyBytes() const {
  std::size_t bytes = 0;
  for (const Step& s : m_history) {
    bytes += sizeof(Step) + s.patches.capacity() * sizeof(PatchDelta) +
             s.mapping.capacity() * sizeof(MappingDelta) +
             static_cast<std::size_t>(s.label.capacity() + s.fileBefore.capacity() +
                                      s.fileAfter.capacity()) *
                 sizeof(QChar);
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
  m_clean = m_applied;
  noteState(wasModified, oldFile);
}

void LibraryDocument::noteState(bool wasModified, const QString& oldFile) {
  if (oldFile != m_fileName) emit fileNameChanged(m_fileName);
  if (wasModified != isModified()) emit modifiedChanged(isModified());
}

}  // namespace vqx
