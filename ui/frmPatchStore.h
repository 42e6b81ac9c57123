#pragma once

#include <QDialog>

class QScrollBar;

namespace vqx::ui {

class ButtonEx;
class DigitalDisplay;
class mdiMain;

// Stores the patch of the main window's strip under a patch number of the library.
class frmPatchStore : public QDialog {
  Q_OBJECT
 public:
  explicit frmPatchStore(mdiMain* main);

  DigitalDisplay* digWasPatch;
  DigitalDisplay* digToPatch;
  QScrollBar* scrPatch;
  ButtonEx* btnOK;
  ButtonEx* btnCancel;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void store();
  mdiMain* m_main;
};

}  // namespace vqx::ui
