#pragma once

#include <QDialog>

namespace vqx::ui {

// The small About dialog of one of our display controls: a picture of the control, its name,
// who made it, what it does and where to read more, and OK.
class AboutControlDialog : public QDialog {
 public:
  AboutControlDialog(QWidget* owner, const QString& caption, const QString& title, QWidget* sample,
                     const QString& description);
};

class frmAboutButtonEx : public AboutControlDialog {
 public:
  explicit frmAboutButtonEx(QWidget* owner);
};

class frmAboutDigitalDisplay : public AboutControlDialog {
 public:
  explicit frmAboutDigitalDisplay(QWidget* owner);
};

class frmAboutLiquidDisplay : public AboutControlDialog {
 public:
  explicit frmAboutLiquidDisplay(QWidget* owner);
};

}  // namespace vqx::ui
