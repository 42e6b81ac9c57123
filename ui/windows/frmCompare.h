#pragma once

#include <QPointer>
#include <QString>

#include <optional>
#include <vector>

#include "context/InputLease.h"
#include "support/Outcome.h"
#include "ui/common/SingleWindow.h"
#include "ui/skin/Skin.h"
#include "ui/windows/CompareModels.h"

class QAbstractItemModel;
class QMimeData;
class QSpinBox;
class QStackedWidget;
class QTableView;

namespace vqx {
class EditorContext;
}

namespace vqx::ui {

class ButtonEx;
class LiquidDisplay;
class CompareTable;
struct PatchDrag;

// A second library beside the editor's own, patch by patch and entry by entry, with what
// differs marked, and the means to take patches or the mapping over from it. The left side is
// the editor's library as it stands at every moment; the right side is a file, a folder of
// single patches or the preamp's memory, and is never changed here.
class frmCompare : public SkinnedWindow, public SingleWindow<frmCompare> {
  Q_OBJECT
 public:
  // The one compare window, made on first use and raised on every later one.
  static frmCompare* Open(EditorContext& context, QWidget* owner);

  frmCompare(QWidget* owner, EditorContext& context);
  ~frmCompare() override;

  // A library, dump or single patch file as the right side; false (with a message) when it
  // cannot be read.
  bool openSource(const QString& path);
  // The single patch files (.vqe) of a folder as the right side.
  // Selects and shows patch `number` on the left (the current library) or the right.
  void showPatch(bool current, int number);
  void openFolder(const QString& dir);
  // Waits for the preamp's dump, which becomes the right side when it comes.
  void receive();
  // The same after a send: asks the user for the preamp's dump and tells whether the preamp
  // holds the library.
  void verify();
  static constexpr const char* kHoldsLibrary = "The VQX-1 holds the library";
  static constexpr const char* kPressDump = "Press Dump on the VQX-1";

  const OtherLibrary& other() const { return m_sides.other; }

  LiquidDisplay* liqCurrent = nullptr;
  LiquidDisplay* liqOther = nullptr;
  LiquidDisplay* liqStatus = nullptr;
  QStackedWidget* stkPages = nullptr;
  QTableView* tblCurrent = nullptr;
  QTableView* tblOther = nullptr;
  QTableView* tblMapCurrent = nullptr;
  QTableView* tblMapOther = nullptr;
  ButtonEx* btnOpen = nullptr;
  ButtonEx* btnFolder = nullptr;
  ButtonEx* btnReceive = nullptr;
  ButtonEx* btnDifferences = nullptr;
  ButtonEx* btnMapping = nullptr;
  ButtonEx* btnCopy = nullptr;
  ButtonEx* btnCopyTo = nullptr;
  QSpinBox* spnTarget = nullptr;
  ButtonEx* btnSwap = nullptr;
  ButtonEx* btnClose = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  // A file dropped from the file manager becomes the right side; a folder, its single patches.
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildTables();
  void buildButtons();
  CompareTable* makeTable(QWidget* page, QAbstractItemModel* model, const QString& name,
                          const QString& spoken);
  void setOther(OtherLibrary other);
  void showAll();
  void showStatus();
  void showReception();
  void chooseFile();
  void chooseFolder();
  void copy(bool toChosenNumber);
  void copyMapping();
  void swap();
  // The patches chosen on a side, lowest number first.
  std::vector<int> selectedPatches(const QTableView* table) const;
  PatchDrag dragOf(CompareSide side, const std::vector<int>& numbers) const;
  void dropOnCurrent(const QMimeData* data, int row);
  void showOutcome(const Outcome& outcome);

  EditorContext& m_context;
  CompareSides m_sides;
  PatchSideModel* m_current = nullptr;
  PatchSideModel* m_otherModel = nullptr;
  MappingSideModel* m_mapCurrent = nullptr;
  MappingSideModel* m_mapOther = nullptr;
  DifferenceFilter* m_patchFilter[2] = {};
  DifferenceFilter* m_mapFilter[2] = {};
  bool m_receiving = false;
  InputLease m_input;
};

}  // namespace vqx::ui
