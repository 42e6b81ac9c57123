#pragma once

#include <QDialog>

#include <functional>

namespace vqx::ui {

class ButtonEx;
class LiquidDisplay;

// Stands before real-time control of the preamp: Proceed asks for the preamp's dump first.
class frmWarning : public QDialog {
  Q_OBJECT
 public:
  explicit frmWarning(QWidget* owner);

  LiquidDisplay* liqWarning;
  ButtonEx* btnProceed;
  ButtonEx* btnCancel;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace vqx::ui
