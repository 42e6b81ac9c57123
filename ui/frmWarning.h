#pragma once

#include <QDialog>

#include <functional>

namespace vqx::ui {

class ButtonEx;
class LiquidDisplay;
class mdiMain;

// Stands before real-time control of the preamp: Proceed asks for the preamp's dump first.
class frmWarning : public QDialog {
  Q_OBJECT
 public:
  explicit frmWarning(mdiMain* main);

  LiquidDisplay* liqWarning;
  ButtonEx* btnProceed;
  ButtonEx* btnCancel;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  mdiMain* m_main;
};

}  // namespace vqx::ui
