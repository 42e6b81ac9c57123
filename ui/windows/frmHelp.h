#pragma once

#include <QPointer>

#include "ui/skin/Skin.h"

class QTextBrowser;

namespace vqx::ui {

class ButtonEx;

// The program's own help page: what each window and command does, the keys, and where the
// settings, the log and the recovery copy are kept. A window of its own, beside the editor.
class frmHelp : public SkinnedWindow {
  Q_OBJECT
 public:
  // Opens the help beside `owner`, or brings the one already open to the front, with the
  // keyboard in the page.
  static frmHelp* Show(QWidget* owner);
  // The help that is open, or null.
  static frmHelp* Open() { return s_open.data(); }

  explicit frmHelp(QWidget* owner);

  QTextBrowser* txtHelp = nullptr;
  ButtonEx* cmdClose = nullptr;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  static inline QPointer<frmHelp> s_open;
};

}  // namespace vqx::ui
