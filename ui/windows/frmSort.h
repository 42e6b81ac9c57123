#pragma once

#include <array>
#include <cstdint>

#include "core/PatchRecord.h"
#include "ui/common/SingleWindow.h"
#include "ui/skin/Skin.h"

class QFrame;
class QScrollBar;

namespace vqx {
class EditorContext;
}

namespace vqx::ui {

class ButtonEx;
class ImageLamp;
class LiquidDisplay;

// One patch on its way to a new place: the number it had, and the patch itself.
struct SortEntry {
  int16_t Was = 0;
  PatchRecord Patch;
};

// Reorders the 100 patches: a selected patch moves up or down one place at a time, and Store
// gives the library the new order. A patch that changes in the library meanwhile keeps its new
// place and shows its new content.
class frmSort : public SkinnedWindow, public SingleWindow<frmSort> {
  Q_OBJECT
 public:
  static constexpr int kRows = 10;

  frmSort(QWidget* area, EditorContext& context);

  // The place of the selected patch. It outlives the window, so that the next sort in the
  // same run picks up where the last one ended.
  static inline int16_t SortSelection = 0;

  CheckedTable<SortEntry, kPatchCount> SortList;

  // Shows places `first` to `first` + 9; a number above 90 is lowered to 90, and the lowered
  // number is left in the caller's variable.
  void Update(int16_t& first);
  void Update(int first);

  QFrame* shaPatch(int r) const { return m_shaPatch[r]; }
  QFrame* shaMapping(int r) const { return m_shaMapping[r]; }
  LiquidDisplay* digPatch(int r) const { return m_digPatch[r]; }
  LiquidDisplay* digWas(int r) const { return m_digWas[r]; }
  ImageLamp* btnSelected(int r) const { return m_btnSelected[r]; }
  LiquidDisplay* digName(int r) const { return m_digName[r]; }
  QScrollBar* scrPatches = nullptr;
  ButtonEx* btnUp = nullptr;
  ButtonEx* btnDown = nullptr;
  ButtonEx* btnClose = nullptr;
  ButtonEx* btnCancel = nullptr;

 signals:
  // The library took the new order; `selection` is where the selected patch went.
  void sorted(int selection);

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  // Patches dragged here replace the ones shown in the rows they land on, in the library, so
  // that the order being built keeps them where they were dropped.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // The place shown in the row at `pos`, or -1 beside the rows.
  int placeAt(const QPoint& pos) const;
  void buildRows();
  void buildButtons();
  void select(int row);
  void moveSelectionTo(int to);
  void store();
  void follow();

  EditorContext& m_context;
  std::array<QFrame*, kRows> m_shaPatch{};
  std::array<QFrame*, kRows> m_shaMapping{};
  std::array<LiquidDisplay*, kRows> m_digPatch{};
  std::array<LiquidDisplay*, kRows> m_digWas{};
  std::array<ImageLamp*, kRows> m_btnSelected{};
  std::array<LiquidDisplay*, kRows> m_digName{};
};

}  // namespace vqx::ui
