#pragma once

#include <array>
#include <cstdint>

#include "core/PatchParams.h"
#include "ui/skin/Skin.h"

namespace vqx {
class LibraryDocument;
class EditorContext;
}  // namespace vqx

class QFrame;
class QScrollBar;

namespace vqx::ui {

class ImageLamp;
class LiquidDisplay;

// The patch library as ten rows with a scroll bar over the 100 patches, following every change
// of the library. A double click asks for a row's patch in the main window's strip.
class frmPatches : public SkinnedWindow {
  Q_OBJECT
 public:
  static constexpr int kRows = 10;

  frmPatches(QWidget* area, EditorContext& context);

  // Fills the rows with patches `first` to `first` + 9; a number above 90 is lowered to 90,
  // and the lowered number is left in the caller's variable.
  void UpdatePatch(int16_t& first);
  void UpdatePatch(int first);

  QScrollBar* scrPatches() const { return m_scr; }
  LiquidDisplay* liqPatch(int row) const { return m_liqPatch[row]; }
  LiquidDisplay* liqEQ(int row) const { return m_liqEQ[row]; }
  ImageLamp* imgBassShift(int row) const { return m_imgBassShift[row]; }

 signals:
  // A row was double-clicked: its patch into the strip.
  void patchChosen(int n);

 protected:
  // The wheel turned over the rows scrolls the list as it does over the bar.
  void wheelEvent(QWheelEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void showRow(int row);
  void patchChanged(int n, vqx::PatchField field);

  const LibraryDocument& m_library;
  QScrollBar* m_scr;
  std::array<QFrame*, kRows> m_shaPatch{};
  std::array<LiquidDisplay*, kRows> m_liqPatch{};
  std::array<LiquidDisplay*, kRows> m_liqEQ{};
  std::array<ImageLamp*, kRows> m_imgBassShift{};
  std::array<QString, kRows> m_rowText;
  std::array<QString, kRows> m_toneText;
};

}  // namespace vqx::ui
