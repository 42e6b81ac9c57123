#pragma once

#include <QStringList>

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
  // Files from the file manager were dropped on the list: open them.
  void filesDropped(const QStringList& files);

 protected:
  // The wheel turned over the rows scrolls the list as it does over the bar.
  void wheelEvent(QWheelEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // Patches dragged from the compare window (or from this list) are copied where they drop.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  void showRow(int row);
  void patchChanged(int n, vqx::PatchField field);
  // The row at `pos` in the window's coordinates, or -1 between and beside the rows.
  int rowAt(const QPoint& pos) const;
  // The row whose display or lamp `part` is, or -1.
  int rowOf(const QObject* part) const;
  // A press on a row that a move may turn into a drag of its patch.
  void watchDrag(QObject* watched, QEvent* event);

  EditorContext& m_context;
  const LibraryDocument& m_library;
  int m_pressRow = -1;
  QPoint m_pressAt;
  QScrollBar* m_scr;
  std::array<QFrame*, kRows> m_shaPatch{};
  std::array<LiquidDisplay*, kRows> m_liqPatch{};
  std::array<LiquidDisplay*, kRows> m_liqEQ{};
  std::array<ImageLamp*, kRows> m_imgBassShift{};
  std::array<QString, kRows> m_rowText;
  std::array<QString, kRows> m_toneText;
};

}  // namespace vqx::ui
