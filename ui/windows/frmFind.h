#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <optional>
#include <vector>

#include "core/PatchRecord.h"
#include "ui/common/PatchDrag.h"
#include "ui/common/SingleWindow.h"
#include "ui/skin/Skin.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QSpinBox;
class QTableView;

namespace vqx {
class EditorContext;
class IndexSearch;
}  // namespace vqx

namespace vqx::ui {

class ButtonEx;
class LiquidDisplay;
class FindResultsModel;

// One row of the results: a patch of a file under the folders, or of the editor's own library.
struct FindResult {
  QString path;   // the file, absolute; empty for the editor's own library
  QString shown;  // the file as the table shows it, from the folder it was found under
  int number = 0;
  PatchRecord patch;
  int group = 0;  // from 1 in the duplicate lists, 0 otherwise
};

// Finds patches by name in every library, dump and patch file under the library folder and the
// folders the user adds, and lists the patches that sound alike. The files are indexed on a
// worker thread; results are only ever shown from an index brought up to date after the
// question was asked, so that a changed or removed file never answers as it was.
class frmFind : public SkinnedWindow, public SingleWindow<frmFind> {
  Q_OBJECT
 public:
  // The one find window, made on first use and raised on every later one.
  static frmFind* Open(EditorContext& context, QWidget* owner);

  frmFind(QWidget* owner, EditorContext& context);
  ~frmFind() override;

  // The folders searched: the Options' library folder first, then the added ones.
  QStringList folders() const;
  const std::vector<FindResult>& results() const { return m_results; }
  // Whether results are on their way: typing not yet searched, or the index being brought up
  // to date for them.
  bool busy() const;

  LiquidDisplay* liqStatus = nullptr;
  QLabel* lblUnreadable = nullptr;
  QLineEdit* txtFind = nullptr;
  QListWidget* lstFolders = nullptr;
  QTableView* tblResults = nullptr;
  ButtonEx* btnAddFolder = nullptr;
  ButtonEx* btnRemoveFolder = nullptr;
  ButtonEx* btnDuplicates = nullptr;
  ButtonEx* btnThisLibrary = nullptr;
  ButtonEx* btnCompare = nullptr;
  ButtonEx* btnCopy = nullptr;
  QSpinBox* spnTarget = nullptr;
  ButtonEx* btnClose = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void buildControls();
  void showFolders();
  void addFolder();
  void removeFolder();
  // Asks for the results anew: the index is refreshed first, the results follow it.
  void search();
  // Sets up the index of the folders, which catches up with the files at once.
  void startRefresh();
  void showResults();
  void showLibraryDuplicates();
  void setResults(std::vector<FindResult> results, const QString& status);
  const FindResult* selected() const;
  // The selected result as its file holds it now; nothing (and a new search) when the file
  // changed or went since the results were made.
  std::optional<PatchRecord> currentPatch(const FindResult& result);
  void openInCompare();
  // The result as the file holds it now; nothing (and a word to the user) when it changed.
  std::optional<PatchDrag> patchOf(const FindResult& result);
  void copyToLibrary();
  void dragSelected();

  EditorContext& m_context;
  FindResultsModel* m_model = nullptr;
  std::vector<FindResult> m_results;
  QTimer m_typing;
  IndexSearch* m_search = nullptr;
  bool m_selectFirst = false;
};

}  // namespace vqx::ui
