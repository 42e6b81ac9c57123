#pragma once

#include <QPointer>

#include <cstdint>

#include "ui/common/SingleWindow.h"
#include "ui/skin/Skin.h"

class QCloseEvent;

#include "core/PatchParams.h"

namespace vqx {
class EditorContext;
class RealTimeSender;
}  // namespace vqx

namespace vqx::ui {

class ButtonEx;
class PatchStrip;

// Real-time editing: one library patch on a strip like the main window's, where every move of
// a bar, every lamp click changes the library at once, and the library's change goes to the
// preamp as a block message followed by the current program change. The strip shows its patch
// as the library holds it, whoever changed it. It floats above the middle of the main window;
// the virtual MIDI board floats below.
class frmVQXEdit : public SkinnedWindow, public SingleWindow<frmVQXEdit> {
  Q_OBJECT
 public:
  frmVQXEdit(QWidget* owner, EditorContext& context);
  ~frmVQXEdit() override;

  // Current() is the strip that is loaded, or null: the MIDI board hands its program changes
  // to it.

  // Shows library patch `n` (0 to 99). Each bar that has to move sends its parameter.
  void EditPatches(int16_t n);
  RealTimeSender* sender() const;

  // The Bass Shift switch as the lamp shows it: on (-1) or off (0).
  int16_t ShownBassShift = 0;

  // The strip's controls, for tests.
  PatchStrip* patchStrip() const { return m_strip; }
  ButtonEx* btnClose = nullptr;

 signals:
  // The strip went: the patch list and the main strip come back.
  void closed();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void buildControls();
  void barChanged(PatchField field, int value);
  void channelClicked(int channel);
  void bassShiftClicked();
  void nameEdited(const QString& name);
  void orderTabs();
  void setBusy(bool busy);
  void unload();
  int16_t patchNumber() const;
  // Shows the library's patch as it is now; sends nothing.
  void showPatch();

  EditorContext& m_context;
  PatchStrip* m_strip = nullptr;
  bool m_unloaded = false;
};

}  // namespace vqx::ui
