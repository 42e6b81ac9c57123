#pragma once

#include <QPointer>

#include <memory>

#include "ui/common/SingleWindow.h"
#include "ui/skin/Skin.h"
#include "ui/windows/clsEgg.h"

namespace vqx::ui {

class ButtonEx;
class LiquidDisplay;

// The version, the components this build includes, and the way to their About dialogs.
class frmAbout : public SkinnedWindow, public SingleWindow<frmAbout> {
  Q_OBJECT
 public:
  explicit frmAbout(QWidget* owner);

  LiquidDisplay* liqVersion;
  LiquidDisplay* liqInclude;
  LiquidDisplay* liqMidi;
  LiquidDisplay* liqToolkit;
  LiquidDisplay* liqButtonEx;
  LiquidDisplay* liqDigitalDisplay;
  LiquidDisplay* liqLiquidDisplay;
  LiquidDisplay* liqExcelClass;
  LiquidDisplay* liqLogFile;
  ButtonEx* cmdClose;
  // The empty window behind the hidden keyword, once it was opened.
  QPointer<QWidget> easterEgg;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  void showEvent(QShowEvent* event) override;

 private:
  void keyDown(int key);
  QWidget* m_owner;
  std::unique_ptr<clsEgg> m_egg;
};

// The empty window of the hidden keyword.
class frmEasterEgg : public QWidget {
 public:
  explicit frmEasterEgg(QWidget* owner);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace vqx::ui
