/*
 * Searches patch names, or groups of equal sounds, across the library folder and the folders the
 * user adds, and lists the hits so that one can be opened in the compare window, dragged elsewhere
 * or copied into the open library. Typing restarts a single-shot timer; its timeout and every
 * button lead to search(), which either works out the open library's duplicates at once or asks
 * the IndexSearch to run. Its ready signal leads to showResults(), which builds FindResult rows
 * and passes them to setResults(). The model reads m_results by reference, so the rows change only
 * inside the model's reset. Before a patch from a file leaves the window, currentPatch() reads the
 * file again and checks that the patch still matches the indexed one.
 */
#include "ui/windows/frmFind.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QBrush>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSettings>
#include <QShowEvent>
#include <QSpinBox>
#include <QTableView>

#include <algorithm>
#include <functional>

#include "context/EditorContext.h"
#include "core/PatchFields.h"
#include "files/IndexSearch.h"
#include "files/LibrarySource.h"
#include "files/PatchIndex.h"
#include "files/SameSounds.h"
#include "support/TextCodec.h"
#include "support/VqxError.h"
#include "ui/common/Messages.h"
#include "ui/common/PatchDrag.h"
#include "ui/common/clsCommonDlg.h"
#include "ui/skin/Artwork.h"
#include "ui/skin/Twips.h"
#include "ui/widgets/ButtonEx.h"
#include "ui/widgets/LiquidDisplay.h"
#include "ui/windows/LibraryWindowParts.h"
#include "ui/windows/PanelKeys.h"
#include "ui/windows/frmCompare.h"

namespace vqx::ui {

namespace {

// Names this window to the skin and in every ErrorTrap call, so a caught error can be traced to
// its handler.
constexpr const char* kModule = "frmFind";
// The added folders are stored under this key as one string list.
const QString kFoldersKey = QStringLiteral("Find Folders");

constexpr int kTableTop = 1560;
constexpr int kTableHeight = 5970;
// Typing on is not searched for until the keys pause this long.
constexpr int kTypingPause = 150;

const QString kFieldStyle = QStringLiteral(
    "QLineEdit, QListWidget { background: #0b0b0b; color: #ffc080; border: 1px solid #3c3c3c; "
    "border-radius: 3px; selection-background-color: #6a3a10; selection-color: #ffffff; }"
    "QLineEdit:focus, QListWidget:focus { border: 1px solid #ffc080; }");

// Every second group of equal sounds stands on a shade of its own, so that where one group ends
// and the next begins shows without reading the group numbers.
const QColor kGroupShade(0x24, 0x16, 0x0a);

// Kept as a list of its own beside the other settings; the library folder is the Options' and
// is never stored here.
QStringList addedFolders() {
  // Fallbacks are turned off, so only this application's value in the user scope is read, never a
  // value stored at a wider scope.
  QSettings s(QSettings::NativeFormat, QSettings::UserScope,
              QStringLiteral("Corvane Amplification"), QStringLiteral("VQX-Editor"));
  s.setFallbacksEnabled(false);
  return s.value(kFoldersKey).toStringList();
}

// Replaces the whole stored list; callers read it, change it and hand it back.
void keepAddedFolders(const QStringList& folders) {
  QSettings s(QSettings::NativeFormat, QSettings::UserScope,
              QStringLiteral("Corvane Amplification"), QStringLiteral("VQX-Editor"));
  s.setFallbacksEnabled(false);
  s.setValue(kFoldersKey, folders);
  // Written out at once rather than at some later point.
  s.sync();
}

// Makes a path absolute and drops "." parts, doubled separators and a trailing slash, so two
// spellings of one folder compare equal in the contains() checks that keep the lists free of
// repeats.
QString cleanFolder(const QString& path) {
  return QDir::cleanPath(QDir(path).absolutePath());
}

using parts::Caption;
using parts::FootButton;
using parts::GroupFrame;
using parts::kButtonTop;
using parts::kCaptionTop;
using parts::ReadOut;

// The file as found under one of the folders: its path from that folder on.
QString shownPath(const QString& path, const QStringList& roots) {
  // The first root that matches wins, and folders() puts the library folder first. For root "C:/P"
  // and path "C:/P/live/a.vqe" the result is "live/a.vqe".
  for (const QString& root : roots) {
    // The slash is added so that root "C:/P" does not match the path "C:/P2/x.vqe".
    const QString prefix = root.endsWith(QLatin1Char('/')) ? root : root + QLatin1Char('/');
    if (path.startsWith(prefix)) return path.mid(prefix.size());
  }
  // A path under none of the roots shows just its file name.
  return QFileInfo(path).fileName();
}

}  // namespace

// The results as the patch list shows patches: the number, the name and the values.
class FindResultsModel : public QAbstractTableModel {
 public:
  // The fields of the field table follow the number, the name first.
  enum Column { Group, File, Number, Name };
  // Group, File and Number come before Name, and Name is 3, so Name is also the index of field 0.
  // Column 5 therefore shows field 2, and the count is 3 plus the number of fields.
  static constexpr int kColumns = Name + static_cast<int>(kPatchFieldCount);

  // Keeps a reference to the window's vector rather than a copy, so the vector must outlive the
  // model and change only inside reset().
  FindResultsModel(const std::vector<FindResult>& rows, QObject* parent)
      : QAbstractTableModel(parent), m_rows(rows) {}
  // beginResetModel runs before the change, so views drop their indexes before the rows under them
  // are replaced.
  void reset(const std::function<void()>& change) {
    beginResetModel();
    change();
    endResetModel();
  }
  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
  }
  int columnCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : kColumns;
  }
  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid()) return {};
    const FindResult& r = m_rows[static_cast<std::size_t>(index.row())];
    switch (role) {
      case Qt::DisplayRole:
        return text(r, index.column());
      case Qt::ToolTipRole:
        // Only results read from a file carry a path; rows from the open library have an empty
        // path and get no tooltip.
        if (index.column() == File && !r.path.isEmpty()) return QDir::toNativeSeparators(r.path);
        return {};
      case Qt::BackgroundRole:
        // Duplicate groups are numbered from 1, so groups 1, 3, 5 are shaded. Name-search rows all
        // have group 0 and stay unshaded.
        return r.group % 2 == 0 ? QVariant() : QVariant(QBrush(kGroupShade));
      case Qt::TextAlignmentRole:
        return index.column() == File || index.column() == Name
                   ? QVariant(Qt::AlignLeft | Qt::AlignVCenter)
                   : QVariant(Qt::AlignCenter);
      default:
        return {};
    }
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    // kTitles and kSpoken have Name entries, one for each column before the fields. Sections from
    // Name on are handed to the field helpers with field = section - Name.
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumns) return {};
    static const char* const kTitles[Name] = {"Group", "File", "No"};
    static const char* const kSpoken[Name] = {"Group", "File", "Patch"};
    if (role == Qt::DisplayRole) {
      return section < Name ? QString::fromLatin1(kTitles[section])
                            : parts::FieldColumn(section - Name);
    }
    if (role == Qt::ToolTipRole || role == Qt::AccessibleTextRole) {
      return section < Name ? QString::fromLatin1(kSpoken[section])
                            : parts::FieldCaption(section - Name);
    }
    return {};
  }
  Qt::ItemFlags flags(const QModelIndex& index) const override {
    // Without this flag the view starts no drag, and FindTable's startDrag is never reached.
    return QAbstractTableModel::flags(index) | Qt::ItemIsDragEnabled;
  }

 private:
  static QString text(const FindResult& r, int column) {
    const PatchRecord& p = r.patch;
    switch (column) {
      case Group:
        // Group 0 marks a plain name search, so that cell stays blank instead of showing 0.
        return r.group ? QString::number(r.group) : QString();
      case File:
        return r.shown;
      case Number:
        // Padded to two digits: patch 7 shows as "07".
        return QStringLiteral("%1").arg(r.number, 2, 10, QLatin1Char('0'));
      default:
        return parts::PatchFieldText(p, column - Name);
    }
  }

  const std::vector<FindResult>& m_rows;
};

namespace {

// The results table: its drags carry the patch itself, as the other windows' drags do.
class FindTable : public QTableView {
 public:
  explicit FindTable(QWidget* parent) : QTableView(parent) {}
  // Takes the place of QTableView's own drag, which would build the drag from the model's mime
  // data. Here the window builds it from a freshly checked patch.
  std::function<void()> dragStarted;

 protected:
  // The offered drop actions are ignored; with no callback set, no drag starts at all.
  void startDrag(Qt::DropActions) override {
    if (dragStarted) dragStarted();
  }
};

}  // namespace

frmFind* frmFind::Open(EditorContext& context, QWidget* owner) {
  // Builds the window only when none is open; otherwise the open one is reused, and in both cases
  // the name field gets the focus.
  frmFind* window = OpenOrRaise([&] { return new frmFind(owner, context); });
  window->txtFind->setFocus(Qt::OtherFocusReason);
  return window;
}

frmFind::frmFind(QWidget* owner, EditorContext& context)
    : SkinnedWindow(owner, kModule, Qt::Tool | Qt::FramelessWindowHint), m_context(context) {
  setObjectName(QStringLiteral("frmFind"));
  setWindowTitle(QStringLiteral("Find Patches"));
  setAccessibleName(QStringLiteral("Find Patches"));
  setAttribute(Qt::WA_DeleteOnClose);
  becomeCurrent(this);
  // Every keystroke restarts this timer, so a search runs once, kTypingPause ms after the last
  // key.
  m_typing.setSingleShot(true);
  m_typing.setInterval(kTypingPause);
  connect(&m_typing, &QTimer::timeout, this,
          [this] { ErrorTrap("txtFind.Change", kModule, [&] { search(); }); });
  ErrorTrap("Form.Load", kModule, [&] {
    setFixedSize(Tw(15150), Tw(8700));
    buildControls();
    showFolders();
    if (owner) {
      // The window is centred on the owner's top-level window. The vertical offset is clamped at
      // 0, so a window taller than its owner lines up with the owner's top edge instead of rising
      // above it.
      const QRect frame = owner->window()->geometry();
      move(frame.x() + (frame.width() - width()) / 2,
           frame.y() + std::max(0, (frame.height() - height()) / 2));
    }
  });
  // Only "Duplicates" together with "In This Library" reads the open library; every other mode
  // reads files on disk, so library edits do not affect it.
  connect(&context.library(), &LibraryDocument::contentChanged, this, [this] {
    if (btnDuplicates->value() != 0 && btnThisLibrary->value() != 0) showLibraryDuplicates();
  });
  // Whatever the files did since the window was last open: the index catches up at once.
  startRefresh();
}

frmFind::~frmFind() = default;

// True while the index search is running or a typing pause has yet to run out, so results may
// still change.
bool frmFind::busy() const {
  return (m_search && m_search->running()) || m_typing.isActive();
}

void frmFind::buildControls() {
  Caption(this, QStringLiteral("Find Patches"), TwRect(300, 150, 6000, 330), art::kTitle, 10,
          Qt::AlignLeft | Qt::AlignVCenter);
  liqStatus =
      ReadOut(this, "liqStatus", QStringLiteral("Status"), 36, TwRect(6900, 150, 7950, 300));

  Caption(this, QStringLiteral("Name"), TwRect(300, 540, 3000, 240), art::kLabel, 7.5,
          Qt::AlignLeft | Qt::AlignTop);
  txtFind = new QLineEdit(this);
  txtFind->setObjectName(QStringLiteral("txtFind"));
  txtFind->setAccessibleName(QStringLiteral("Find patch name"));
  txtFind->setPlaceholderText(QStringLiteral("Part of a patch name"));
  txtFind->setClearButtonEnabled(true);
  txtFind->setStyleSheet(kFieldStyle);
  txtFind->setFont(art::CaptionFont(9));
  txtFind->setGeometry(TwRect(300, 780, 6000, 360));
  // Return and Enter in the name field are handled in eventFilter.
  txtFind->installEventFilter(this);
  // Only the timer is restarted here; search() runs when it fires.
  connect(txtFind, &QLineEdit::textChanged, this, [this] { m_typing.start(); });

  lblUnreadable = new QLabel(this);
  lblUnreadable->setObjectName(QStringLiteral("lblUnreadable"));
  lblUnreadable->setFont(art::CaptionFont(7.5));
  lblUnreadable->setStyleSheet(QStringLiteral("color: #ff4028; background: transparent;"));
  lblUnreadable->setGeometry(TwRect(300, 1200, 6000, 270));

  Caption(this, QStringLiteral("Folders"), TwRect(6600, 540, 3000, 240), art::kLabel, 7.5,
          Qt::AlignLeft | Qt::AlignTop);
  lstFolders = new QListWidget(this);
  lstFolders->setObjectName(QStringLiteral("lstFolders"));
  lstFolders->setAccessibleName(QStringLiteral("Folders searched"));
  lstFolders->setStyleSheet(kFieldStyle);
  lstFolders->setFont(art::CaptionFont(7.5));
  lstFolders->setGeometry(TwRect(6600, 780, 8250, 690));
  connect(lstFolders, &QListWidget::currentRowChanged, this,
          [this](int row) { btnRemoveFolder->setEnabled(row >= 1); });

  auto* table = new FindTable(this);
  tblResults = table;
  // Built over m_results, which stays the same object for the window's lifetime.
  m_model = new FindResultsModel(m_results, this);
  table->setObjectName(QStringLiteral("tblResults"));
  table->setAccessibleName(QStringLiteral("Found patches"));
  table->setStyleSheet(parts::TableStyle());
  table->setModel(m_model);
  table->setGeometry(TwRect(225, kTableTop, 14700, kTableHeight));
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  // selected() reads only the first selected row; with single selection that row is the only one.
  table->setSelectionMode(QAbstractItemView::SingleSelection);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Tab leaves the table instead of walking its cells, so focus moves on through
  // focusNextPrevChild.
  table->setTabKeyNavigation(false);
  table->setWordWrap(false);
  table->setDragEnabled(true);
  table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  table->verticalHeader()->hide();
  table->verticalHeader()->setDefaultSectionSize(18);
  table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // The File column takes whatever width the fixed columns leave.
  table->horizontalHeader()->setSectionResizeMode(FindResultsModel::File, QHeaderView::Stretch);
  table->horizontalHeader()->setHighlightSections(false);
  table->horizontalHeader()->setFixedHeight(22);
  table->setFont(art::CaptionFont(8));
  // A width of 0 is skipped by the loop below, so the stretching File column is never given a
  // fixed width.
  constexpr int kWidths[FindResultsModel::Name] = {44, 0, 28};
  for (int c = 0; c < FindResultsModel::kColumns; ++c) {
    const int field = c - FindResultsModel::Name;
    const int width = c < FindResultsModel::Name ? kWidths[c]
                      : field == 0               ? 130
                                                 : parts::FieldColumnWidth(field);
    if (width) table->setColumnWidth(c, width);
  }
  // The group number means something only for equal sounds, so the column appears only while
  // Duplicates is on.
  table->setColumnHidden(FindResultsModel::Group, true);
  table->installEventFilter(this);
  table->dragStarted = [this] {
    ErrorTrap("tblResults.OLEStartDrag", kModule, [&] { dragSelected(); });
  };
  connect(table, &QTableView::doubleClicked, this,
          [this] { ErrorTrap("tblResults.DblClick", kModule, [&] { openInCompare(); }); });
  connect(table->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    // A newly chosen result puts its own number into the target field, so "Copy to Library" fills
    // the same slot unless the user changes it.
    if (const FindResult* r = selected()) spnTarget->setValue(r->number);
  });

  GroupFrame(this, 225, 2850);
  GroupFrame(this, 3225, 2850);
  GroupFrame(this, 7500, 4425);
  GroupFrame(this, 13125, 1800);
  btnAddFolder =
      FootButton(this, "btnAddFolder", ButtonEx::Picture::Path, 600, QStringLiteral("Add Folder"));
  btnRemoveFolder = FootButton(this, "btnRemoveFolder", ButtonEx::Picture::Cancel, 1950,
                               QStringLiteral("Remove Folder"));
  btnRemoveFolder->setEnabled(false);
  btnDuplicates = FootButton(this, "btnDuplicates", ButtonEx::Picture::Sort, 3600,
                             QStringLiteral("Duplicates"));
  btnDuplicates->setToggle(true);
  btnThisLibrary = FootButton(this, "btnThisLibrary", ButtonEx::Picture::Options, 4950,
                              QStringLiteral("In This Library"));
  btnThisLibrary->setToggle(true);
  // "In This Library" narrows the duplicate search, so it is enabled only once Duplicates is
  // switched on.
  btnThisLibrary->setEnabled(false);
  btnCompare = FootButton(this, "btnCompare", ButtonEx::Picture::Load, 8100,
                          QStringLiteral("Open in Compare"));
  btnCopy = FootButton(this, "btnCopy", ButtonEx::Picture::Import, 9750,
                       QStringLiteral("Copy to Library"));
  spnTarget = parts::PatchNumberField(this, 10950);
  spnTarget->installEventFilter(this);
  btnClose = FootButton(this, "btnClose", ButtonEx::Picture::Close, 13830, QStringLiteral("Close"));

  connect(btnAddFolder, &ButtonEx::Click, this,
          [this] { ErrorTrap("btnAddFolder.Click", kModule, [&] { addFolder(); }); });
  connect(btnRemoveFolder, &ButtonEx::Click, this,
          [this] { ErrorTrap("btnRemoveFolder.Click", kModule, [&] { removeFolder(); }); });
  connect(btnDuplicates, &ButtonEx::Click, this, [this] {
    ErrorTrap("btnDuplicates.Click", kModule, [&] {
      const bool on = btnDuplicates->value() != 0;
      btnThisLibrary->setEnabled(on);
      // Turning Duplicates off also ends "In This Library" mode, since search() checks both
      // buttons.
      tblResults->setColumnHidden(FindResultsModel::Group, !on);
      search();
    });
  });
  connect(btnThisLibrary, &ButtonEx::Click, this,
          [this] { ErrorTrap("btnThisLibrary.Click", kModule, [&] { search(); }); });
  connect(btnCompare, &ButtonEx::Click, this,
          [this] { ErrorTrap("btnCompare.Click", kModule, [&] { openInCompare(); }); });
  connect(btnCopy, &ButtonEx::Click, this,
          [this] { ErrorTrap("btnCopy.Click", kModule, [&] { copyToLibrary(); }); });
  connect(btnClose, &ButtonEx::Click, this,
          [this] { ErrorTrap("btnClose.Click", kModule, [&] { close(); }); });

  QWidget* const order[] = {txtFind,         tblResults,    lstFolders,     btnAddFolder,
                            btnRemoveFolder, btnDuplicates, btnThisLibrary, btnCompare,
                            btnCopy,         spnTarget,     btnClose};
  // Chains every neighbouring pair, so Tab follows the order of the array.
  for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
}

// Lists the library folder first, then each added folder that is not already there once cleaned.
// An added folder equal to the library folder is therefore searched only once.
QStringList frmFind::folders() const {
  QStringList roots;
  const QString library = m_context.settings().LibraryPath;
  if (!library.isEmpty()) roots << cleanFolder(library);
  for (const QString& f : addedFolders()) {
    const QString clean = cleanFolder(f);
    if (!roots.contains(clean)) roots << clean;
  }
  return roots;
}

void frmFind::showFolders() {
  lstFolders->clear();
  // The head row is added even without a library folder, so row i from 1 on is always
  // addedFolders()[i - 1], which removeFolder relies on.
  const QString library = m_context.settings().LibraryPath;
  // The library folder belongs to the Options; it heads the list so that the rows below it are
  // exactly the added folders.
  auto* head = new QListWidgetItem(library.isEmpty()
                                       ? QStringLiteral("(no library folder)")
                                       : QStringLiteral("%1  (library folder)")
                                             .arg(QDir::toNativeSeparators(cleanFolder(library))),
                                   lstFolders);
  head->setToolTip(QStringLiteral("The library folder is set in the Options"));
  for (const QString& f : addedFolders()) {
    new QListWidgetItem(QDir::toNativeSeparators(cleanFolder(f)), lstFolders);
  }
  // Rebuilding the list may leave no row current, so the Remove button is set again from the
  // current row.
  btnRemoveFolder->setEnabled(lstFolders->currentRow() >= 1);
}

void frmFind::addFolder() {
  clsCommonDlg dialog;
  dialog.hOwner = this;
  dialog.DialogPrompt = QStringLiteral("Folder to search for patches");
  dialog.SelDir = m_context.settings().LibraryPath;
  dialog.ShowFolder();
  // An empty InitDir after the dialog means no folder was chosen, and nothing changes.
  if (dialog.InitDir.isEmpty()) return;
  const QString folder = cleanFolder(dialog.InitDir);
  QStringList added = addedFolders();
  // Checked against folders(), so neither the library folder nor a folder already added is stored
  // twice. The list and the results are refreshed in any case.
  if (!folders().contains(folder)) {
    added << folder;
    keepAddedFolders(added);
  }
  showFolders();
  search();
}

void frmFind::removeFolder() {
  const int row = lstFolders->currentRow();
  QStringList added = addedFolders();
  // Row 0 is the library folder. A row past the stored list can occur if the setting changed after
  // the list was last shown; both are ignored.
  if (row < 1 || row > added.size()) return;
  added.removeAt(row - 1);
  keepAddedFolders(added);
  showFolders();
  search();
}

void frmFind::search() {
  // Stopping the timer keeps a pending pause from starting the same search again.
  m_typing.stop();
  if (btnDuplicates->value() != 0 && btnThisLibrary->value() != 0) {
    showLibraryDuplicates();
    return;
  }
  // Otherwise the results arrive later through the ready signal. m_search is null only until
  // startRefresh has run.
  if (m_search) m_search->request();
}

void frmFind::startRefresh() {
  // The folder list is handed over as a function, not as a list, so the roots come from folders()
  // whenever IndexSearch calls it.
  m_search = new IndexSearch([this] { return folders(); }, this);
  connect(m_search, &IndexSearch::started, this, [this](bool rebuilding) {
    liqStatus->setText(rebuilding ? QStringLiteral("Index changed on disk: rebuilding…")
                                  : QStringLiteral("Indexing…"));
  });
  connect(m_search, &IndexSearch::ready, this,
          [this] { ErrorTrap("Index.Refresh", kModule, [&] { showResults(); }); });
  // Another library folder in the Options heads the list and is searched at once.
  connect(&m_context, &EditorContext::settingsChanged, this, [this] {
    ErrorTrap("Settings.Change", kModule, [&] {
      // settingsChanged fires for any option; unless the searched roots differ from folders(),
      // nothing is redone.
      if (m_search->roots() == folders()) return;
      showFolders();
      search();
    });
  });
  m_search->request();
}

void frmFind::showResults() {
  // The index may finish after the user has switched to library duplicates; its results must not
  // replace that view.
  if (btnDuplicates->value() != 0 && btnThisLibrary->value() != 0) {
    showLibraryDuplicates();
    return;
  }
  const PatchIndex& index = *m_search->index();
  const QStringList& roots = m_search->roots();
  const auto& files = index.files();
  QStringList unreadable;
  for (const PatchIndex::File& f : files) {
    // Files that failed to read are counted on the label and listed one per line in its tooltip.
    if (!f.problem.isEmpty()) {
      unreadable << QStringLiteral("%1: %2").arg(QDir::toNativeSeparators(f.path), f.problem);
    }
  }
  lblUnreadable->setText(unreadable.isEmpty() ? QString()
                         : unreadable.size() == 1
                             ? QStringLiteral("1 file could not be read")
                             : QStringLiteral("%1 files could not be read").arg(unreadable.size()));
  lblUnreadable->setToolTip(unreadable.join(QLatin1Char('\n')));

  const auto row = [&](const PatchIndex::Hit& h, int group) {
    FindResult r;
    // h.file indexes the index's file list and h.index is the patch number within that file.
    r.path = files[h.file].path;
    r.shown = QDir::toNativeSeparators(shownPath(r.path, roots));
    r.number = h.index;
    r.patch = index.patch(h);
    r.group = group;
    return r;
  };
  std::vector<FindResult> rows;
  QString status;
  if (btnDuplicates->value() != 0) {
    const auto groups = index.duplicates();
    for (std::size_t g = 0; g < groups.size(); ++g) {
      // Groups are numbered from 1 so that 0 stays free for "no group".
      for (const PatchIndex::Hit& h : groups[g]) rows.push_back(row(h, static_cast<int>(g) + 1));
    }
    status = groups.empty() ? QStringLiteral("No equal sounds")
                            : QStringLiteral("%1 groups of equal sounds").arg(groups.size());
  } else if (txtFind->text().trimmed().isEmpty()) {
    status = QStringLiteral("Type a name to find");
  } else {
    for (const PatchIndex::Hit& h : index.find(txtFind->text())) rows.push_back(row(h, 0));
    status = rows.empty()       ? QStringLiteral("No patch found")
             : rows.size() == 1 ? QStringLiteral("1 patch found")
                                : QStringLiteral("%1 patches found").arg(rows.size());
  }
  setResults(std::move(rows), status);
}

void frmFind::showLibraryDuplicates() {
  const LibraryDocument& library = m_context.library();
  // Grouped from the open library alone. These rows have an empty path, which the other methods
  // use to tell library results from file results.
  const auto groups = LibraryDuplicates(library.PatchLibrary());
  std::vector<FindResult> rows;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    for (const int n : groups[g]) {
      FindResult r;
      r.shown = library.displayName();
      r.number = n;
      r.patch = library.patch(n);
      r.group = static_cast<int>(g) + 1;
      rows.push_back(std::move(r));
    }
  }
  // No files were read for this view, so any note about unreadable files is cleared.
  lblUnreadable->clear();
  lblUnreadable->setToolTip({});
  setResults(std::move(rows), groups.empty()
                                  ? QStringLiteral("No equal sounds")
                                  : QStringLiteral("%1 groups of equal sounds").arg(groups.size()));
}

void frmFind::setResults(std::vector<FindResult> results, const QString& status) {
  // The vector is replaced inside the reset, because the model holds a reference to m_results.
  m_model->reset([&] { m_results = std::move(results); });
  liqStatus->setText(status);
  // m_selectFirst is set when Enter was pressed before the results came. It is cleared by the next
  // result set, even an empty one.
  if (m_selectFirst && !m_results.empty()) {
    tblResults->setFocus(Qt::OtherFocusReason);
    tblResults->selectRow(0);
  }
  m_selectFirst = false;
}

// Returns a pointer into m_results that lasts only until the next setResults.
const FindResult* frmFind::selected() const {
  const QModelIndexList rows = tblResults->selectionModel()->selectedRows();
  if (rows.isEmpty()) return nullptr;
  const int row = rows.front().row();
  if (row < 0 || row >= static_cast<int>(m_results.size())) return nullptr;
  return &m_results[static_cast<std::size_t>(row)];
}

// A library result is read straight from the open library. A file result is used only if the file
// loads, the number is within its patch count and the patch still equals the indexed record.
std::optional<PatchRecord> frmFind::currentPatch(const FindResult& result) {
  if (result.path.isEmpty()) return m_context.library().patch(result.number);
  LoadedLibrary read;
  const Outcome outcome = LoadLibrarySource(result.path, read);
  if (outcome && result.number < read.patchCount && read.patches[result.number] == result.patch) {
    return read.patches[result.number];
  }
  ShowMessage(this, MessageKind::Information,
              QStringLiteral("%1 changed since it was searched; the results are shown anew.")
                  .arg(QFileInfo(result.path).fileName()));
  // The search runs again and may replace m_results, so `result` must not point into them when
  // this is called.
  search();
  return std::nullopt;
}

void frmFind::openInCompare() {
  const FindResult* chosen = selected();
  if (!chosen) {
    ShowMessage(this, MessageKind::Information, QStringLiteral("Select a patch first."));
    return;
  }
  const FindResult result = *chosen;
  frmCompare* compare = frmCompare::Open(m_context, parentWidget());
  // The editor's own library is the compare window's left side already.
  if (!result.path.isEmpty() && !compare->openSource(result.path)) return;
  // An empty path means the patch is in the open library, the left side.
  compare->showPatch(result.path.isEmpty(), result.number);
}

std::optional<PatchDrag> frmFind::patchOf(const FindResult& result) {
  // A copy of the result, not a reference: reading the file again may renew the results.
  const FindResult chosen = result;
  const std::optional<PatchRecord> patch = currentPatch(chosen);
  if (!patch) return std::nullopt;
  PatchDrag drag;
  drag.fromCurrent = chosen.path.isEmpty();
  drag.source =
      drag.fromCurrent ? m_context.library().displayName() : QFileInfo(chosen.path).fileName();
  drag.patches.push_back({chosen.number, *patch});
  return drag;
}

void frmFind::copyToLibrary() {
  const FindResult* chosen = selected();
  if (!chosen) {
    ShowMessage(this, MessageKind::Information, QStringLiteral("Select a patch to copy."));
    return;
  }
  const std::optional<PatchDrag> drag = patchOf(*chosen);
  if (!drag) return;
  // The patch goes into the slot in spnTarget, which selecting a result sets to that result's own
  // number.
  const Outcome outcome = PlacePatches(m_context.library(), *drag, {spnTarget->value()});
  if (!outcome) ShowMessage(this, MessageKind::Information, outcome.message);
}

void frmFind::dragSelected() {
  const FindResult* chosen = selected();
  if (!chosen) return;
  // No drag starts when the file changed since the search; currentPatch has then already told the
  // user and searched again.
  if (const std::optional<PatchDrag> drag = patchOf(*chosen)) RunPatchDrag(tblResults, *drag);
}

void frmFind::showEvent(QShowEvent* event) {
  SkinnedWindow::showEvent(event);
  // Spontaneous show events, such as a restore from minimised, leave the focus where it was.
  if (event->spontaneous()) return;
  activateWindow();
  txtFind->setFocus(Qt::OtherFocusReason);
}

void frmFind::closeEvent(QCloseEvent* event) {
  leave(this);
  event->accept();
}

void frmFind::keyPressEvent(QKeyEvent* event) {
  if (PanelKey(event, nullptr, btnClose)) return;
  SkinnedWindow::keyPressEvent(event);
}

bool frmFind::focusNextPrevChild(bool next) {
  return CycleFocus(this, next);
}

bool frmFind::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return SkinnedWindow::eventFilter(watched, event);
  auto* key = static_cast<QKeyEvent*>(event);
  const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
  // Enter in the name field never reaches the line edit; the filter takes it whether or not there
  // are results.
  if (watched == txtFind && enter) {
    // Results still on their way get the selection when they come.
    if (m_typing.isActive() || (m_search && m_search->running())) {
      m_selectFirst = true;
      if (m_typing.isActive()) search();
    } else if (!m_results.empty()) {
      tblResults->setFocus(Qt::OtherFocusReason);
      tblResults->selectRow(0);
    }
    return true;
  }
  // Enter on a result opens it in the compare window, as a double-click does.
  if (watched == tblResults && enter) {
    ErrorTrap("tblResults.KeyPress", kModule, [&] { openInCompare(); });
    return true;
  }
  if (watched == spnTarget && PanelKey(key, btnCopy, btnClose)) return true;
  return SkinnedWindow::eventFilter(watched, event);
}

}  // namespace vqx::ui
