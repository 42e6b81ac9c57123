#pragma once

#include <QDialog>

class QScrollBar;

namespace vqx::ui {

class ButtonEx;
class DigitalDisplay;
class mdiMain;

// Edits one entry of the mapping table: the patch an incoming program number recalls and the
// program number sent on. It works on the shared entry buffer and answers in DialogResult.
class frmMappingStore : public QDialog {
  Q_OBJECT
 public:
  explicit frmMappingStore(mdiMain* main);

  DigitalDisplay* digIn = nullptr;
  DigitalDisplay* digTo = nullptr;
  DigitalDisplay* digOut = nullptr;
  QScrollBar* scrTo = nullptr;
  QScrollBar* scrOut = nullptr;
  ButtonEx* btnOK = nullptr;
  ButtonEx* btnCancel = nullptr;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace vqx::ui
