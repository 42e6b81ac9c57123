#pragma once

#include <QObject>
#include <QString>

#include <array>
#include <cstddef>
#include <deque>
#include <string_view>
#include <vector>

#include "core/PatchFields.h"
#include "core/PatchParams.h"
#include "core/PatchRecord.h"

namespace vqx {

// The preamp's memory as the editor holds it: the 100 patches and the mapping table, the file
// they came from and whether they changed since. Reads are const; every change goes through a
// method here, which tells the views what changed and keeps the step for undo and redo.
class LibraryDocument : public QObject {
  Q_OBJECT
 public:
  // More than a gig's evening of edits; the oldest steps go beyond it.
  static constexpr std::size_t kHistoryLimit = 2000;

  explicit LibraryDocument(QObject* parent = nullptr);

  const PatchLibraryTable& PatchLibrary() const { return m_patches; }
  const MappingTableTable& MappingTable() const { return m_mapping; }
  const PatchRecord& patch(int n) const { return m_patches[n]; }

  // The changes. Each one that changes something is a step of the history of its own, unless
  // a step is open (beginStep), which then gathers everything until endStep.
  void setPatch(int n, const PatchRecord& patch, const QString& step);
  // A numeric parameter, the channel (0 to 3) or Bass Shift (on -1, off 0).
  void setValue(int n, PatchField field, int value, const QString& step = QString());
  void setName(int n, std::string_view name, const QString& step = QString());
  void setMappingEntry(int in, const MappingEntry& entry, const QString& step);
  void setMapping(const MappingTableTable& mapping, const QString& step);
  // The whole library replaced: a sort, an imported or received dump.
  void replace(const PatchLibraryTable& patches, const MappingTableTable& mapping,
               const QString& step);
  // A library file read: replaced as above, and from now on it is that file's, unchanged.
  void load(const PatchLibraryTable& patches, const MappingTableTable& mapping,
            const QString& fileName, const QString& step);
  // Restored from a recovery copy: the library as it was, still changed against `fileName`.
  void restore(const PatchLibraryTable& patches, const MappingTableTable& mapping,
               const QString& fileName);

  // Gathers the changes until the matching endStep into one step (one drag of a bar).
  void beginStep(const QString& step);
  void endStep();

  // Changes made between beginLive and endLive are the real-time strip's, which the preamp
  // follows as they happen; undo and redo of them are live again. Everything else is not.
  void beginLive() { ++m_liveDepth; }
  void endLive() {
    if (m_liveDepth > 0) --m_liveDepth;
  }
  // Asked while a change is being announced: whether it is a live one.
  bool changeIsLive() const { return m_liveDepth > 0 || m_announcingLive; }

  bool canUndo() const { return m_applied > 0; }
  bool canRedo() const { return m_applied < m_history.size(); }
  QString undoText() const;
  QString redoText() const;
  void undo();
  void redo();
  std::size_t historySize() const { return m_history.size(); }
  // What the history keeps, in bytes (for the benchmarks).
  std::size_t historyBytes() const;

  // The file the library belongs to (empty: none yet) and whether it changed since it was
  // read or written.
  const QString& fileName() const { return m_fileName; }
  bool isModified() const { return m_applied != m_clean || m_openUsed; }
  // The file name without its folder, or "Untitled".
  QString displayName() const;
  // The library was written to `fileName`: this state is the file's.
  void setSaved(const QString& fileName);

 signals:
  void patchChanged(int n, vqx::PatchField field);
  void mappingChanged();
  void libraryReplaced();
  void modifiedChanged(bool modified);
  void fileNameChanged(const QString& fileName);
  void historyChanged();
  // After any change of the content, whatever its kind.
  void contentChanged();

 private:
  // A patch as the history keeps it: the fifteen name bytes and a byte for each other field.
  struct PackedPatch {
    std::array<char, kNameLength> name{};
    std::array<uint8_t, kPackedFieldCount> values{};
    static PackedPatch Of(const PatchRecord& p);
    PatchRecord record() const;
    bool operator==(const PackedPatch&) const = default;
  };
  // Each change keeps the one version of a patch or entry that the library does not hold at
  // the moment: before the change while the step is done, after it once it is undone. Undo
  // and redo both swap it with the library's.
  struct PatchDelta {
    int16_t n;
    PackedPatch other;
  };
  struct MappingDelta {
    uint8_t in;
    MappingEntry other;
  };
  struct Step {
    QString label;
    std::vector<PatchDelta> patches;
    std::vector<MappingDelta> mapping;
    bool whole = false;
    bool fileChange = false;
    QString otherFile;
    // The one field a step changed, when it changed one field of one patch.
    PatchField field = PatchField::All;
    // Whether it holds live changes, and changes of any other kind.
    bool live = false;
    bool other = false;
  };
  static constexpr std::size_t kUnreachable = static_cast<std::size_t>(-1);
  enum class Mark { Keep, Clean, Unreachable };

  void changePatch(int n, const PatchRecord& after, PatchField field, const QString& label);
  void changeWhole(const PatchLibraryTable& patches, const MappingTableTable& mapping,
                   const QString& label, bool fileChange, const QString& fileName, Mark mark);
  void notePatch(Step& step, int n, const PatchRecord& before);
  void noteMapping(Step& step, int in, const MappingEntry& before);
  void closeStep();
  void push(Step step);
  void swap(Step& step);
  void announce(const Step& step);
  void noteState(bool wasModified, const QString& oldFile);

  PatchLibraryTable m_patches;
  MappingTableTable m_mapping;
  QString m_fileName;
  std::deque<Step> m_history;
  std::size_t m_applied = 0;
  std::size_t m_clean = 0;
  int m_openDepth = 0;
  bool m_openUsed = false;
  Step m_open;
  int m_liveDepth = 0;
  bool m_announcingLive = false;
};

}  // namespace vqx
