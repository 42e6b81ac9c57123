#pragma once

#include <QPointer>

#include "ui/common/SingleWindow.h"
#include "ui/skin/Skin.h"

class QTextBrowser;

namespace vqx::ui {

class ButtonEx;

// The program's own help page: what each window and command does, the keys, and where the
// settings, the log and the recovery copy are kept. A window of its own, beside the editor.
class frmHelp : public SkinnedWindow, public SingleWindow<frmHelp> {
  Q_OBJECT
 public:
  // Opens the help beside `owner`, or brings the one already open to the front, with the
  // keyboard in the page.
  static frmHelp* Open(QWidget* owner);

  explicit frmHelp(QWidget* owner);

  QTextBrowser* txtHelp = nullptr;
  ButtonEx* cmdClose = nullptr;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
};

}  // namespace vqx::ui
