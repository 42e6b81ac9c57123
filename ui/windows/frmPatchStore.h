#pragma once

#include <QDialog>

#include <cstdint>

namespace vqx {
class EditorContext;
}

namespace vqx::ui {

class ButtonEx;
class DigitalDisplay;
class SkinBar;

// Stores the patch of the main window's strip under a patch number of the library.
class frmPatchStore : public QDialog {
  Q_OBJECT
 public:
  frmPatchStore(QWidget* owner, EditorContext& context);

  // The number stored to, once the dialog was accepted.
  int16_t StorePatchNumber = 0;

  DigitalDisplay* digWasPatch;
  DigitalDisplay* digToPatch;
  SkinBar* scrPatch;
  ButtonEx* btnOK;
  ButtonEx* btnCancel;

 protected:
  void paintEvent(QPaintEvent* event) override;
  // Enter stores (or presses the focused button); Escape cancels, as in any dialog.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void store();
  EditorContext& m_context;
};

}  // namespace vqx::ui
