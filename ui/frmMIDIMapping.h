#pragma once

#include <array>
#include <cstdint>

#include "core/PatchRecord.h"
#include "ui/Skin.h"

class QCloseEvent;
class QFrame;
class QLabel;
class QScrollBar;

namespace vqx::ui {

class ButtonEx;
class LiquidDisplay;
class mdiMain;

// The preamp's MIDI mapping table as eight lines over its 128 entries: which patch each
// incoming program number recalls and which program number goes out. A double click edits a
// line; Store gives the table the edits.
class frmMIDIMapping : public SkinnedWindow {
  Q_OBJECT
 public:
  static constexpr int kLines = 8;

  explicit frmMIDIMapping(mdiMain* main);
  ~frmMIDIMapping() override;

  // The table being edited; the shared one changes only on Store.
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
  void closeEvent(QCloseEvent* event) override;

 private:
  void edit(int line);
  void store();

  mdiMain* m_main;
  std::array<QFrame*, kLines> m_shaMapping{};
  std::array<LiquidDisplay*, kLines> m_digIn{};
  bool m_unloaded = false;
};

}  // namespace vqx::ui
