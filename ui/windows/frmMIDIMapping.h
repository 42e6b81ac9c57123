#pragma once

#include <array>
#include <cstdint>

#include "core/PatchRecord.h"
#include "ui/common/SingleWindow.h"
#include "ui/skin/Skin.h"

class QFrame;
class QLabel;
class QScrollBar;

namespace vqx {
class EditorContext;
}

namespace vqx::ui {

class ButtonEx;
class LiquidDisplay;

// The preamp's MIDI mapping table as eight lines over its 128 entries: which patch each
// incoming program number recalls and which program number goes out. A double click edits a
// line; Store gives the table the edits. Entries not edited here follow the library.
class frmMIDIMapping : public SkinnedWindow, public SingleWindow<frmMIDIMapping> {
  Q_OBJECT
 public:
  static constexpr int kLines = 8;

  frmMIDIMapping(QWidget* area, EditorContext& context);

  // The table being edited; the library's changes only on Store.
  MappingTableTable WorkingMapping;

  // Shows entries `first` to `first` + 7; a number above 120 is lowered to 120, and the
  // lowered number is left in the caller's variable.
  void UpdateMapping(int16_t& first);
  void UpdateMapping(int first);

  // One line of the list: "005 05 005" for In 5, To 5, Out 5.
  static QString LineText(int in, const MappingEntry& entry);

  QLabel* lblIn = nullptr;
  QLabel* lblTo = nullptr;
  QLabel* lblOut = nullptr;
  QFrame* shaMapping(int i) const { return m_shaMapping[i]; }
  LiquidDisplay* digIn(int i) const { return m_digIn[i]; }
  QScrollBar* scrPatches = nullptr;
  ButtonEx* btnClose = nullptr;
  ButtonEx* btnCancel = nullptr;

 protected:
  // The wheel turned over the lines scrolls the list as it does over the bar.
  void wheelEvent(QWheelEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  // Enter stores, Escape cancels, where no control takes the key itself.
  void keyPressEvent(QKeyEvent* event) override;
  bool focusNextPrevChild(bool next) override;

 private:
  void edit(int line);
  void store();
  void follow();

  EditorContext& m_context;
  std::array<bool, kMappingCount> m_edited{};
  std::array<QFrame*, kLines> m_shaMapping{};
  std::array<LiquidDisplay*, kLines> m_digIn{};
};

}  // namespace vqx::ui
