/*
 * Compares the open library with one other library and copies patches or the mapping from that
 * other side into the current one. The other side is read from a file, from a folder of patch
 * files, or from a dump received from the preamp. m_sides holds both sides. Four side models read
 * it, each behind a DifferenceFilter, and feed two pairs of tables on a two-page stack: one page
 * for patches, one for the mapping. Signals of the library and the context refresh rows and the
 * status line, while setOther replaces the other side and refreshes everything. receive leases the
 * device input, and showReception gives it back, or closeEvent does if the window goes first.
 */
#include "ui/windows/frmCompare.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeData>
#include <QScrollBar>
#include <QShortcut>
#include <QShowEvent>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <array>
#include <functional>

#include "context/EditorContext.h"
#include "files/LibrarySource.h"
#include "files/PatchFolder.h"
#include "protocol/DumpReception.h"
#include "support/VqxError.h"
#include "ui/common/FileCommands.h"
#include "ui/common/Messages.h"
#include "ui/common/PatchDrag.h"
#include "ui/common/clsCommonDlg.h"
#include "ui/skin/Artwork.h"
#include "ui/skin/Twips.h"
#include "ui/widgets/ButtonEx.h"
#include "ui/widgets/LiquidDisplay.h"
#include "ui/windows/LibraryWindowParts.h"
#include "ui/windows/PanelKeys.h"

namespace vqx::ui {

namespace {

constexpr const char* kModule = "frmCompare";
constexpr const char* kPreampLabel = "Preamp";

// Top and height, in twips, of the stacked pages that hold both pairs of tables.
constexpr int kPagesTop = 1230;
constexpr int kPagesHeight = 6000;

using parts::Caption;
using parts::FootButton;
using parts::GroupFrame;
using parts::kButtonTop;
using parts::kCaptionTop;
using parts::ReadOut;

}  // namespace

// A table of one side: its own drags go through the patch drag, and drops, where the window
// takes them, land on the row under the mouse.
class CompareTable : public QTableView {
 public:
  explicit CompareTable(QWidget* parent) : QTableView(parent) {}
  // Both are set by the window. dragStarted runs the patch drag in place of Qt's own, and a null
  // dropped makes the table refuse every drop.
  std::function<void()> dragStarted;
  std::function<void(const QMimeData*, int row)> dropped;

  void setTakesDrops(bool on) {
    // Both the view and its viewport are set, since drops over the rows arrive at the viewport.
    setAcceptDrops(on);
    viewport()->setAcceptDrops(on);
  }

 protected:
  void startDrag(Qt::DropActions) override {
    if (dragStarted) dragStarted();
  }
  void dragEnterEvent(QDragEnterEvent* event) override {
    // Entry is taken without looking at the row; dragMoveEvent then refuses positions below the
    // last row.
    if (dropped && HasPatchDrag(event->mimeData())) {
      event->setDropAction(Qt::CopyAction);
      event->accept();
    } else {
      event->ignore();
    }
  }
  void dragMoveEvent(QDragMoveEvent* event) override {
    const QModelIndex at = indexAt(event->position().toPoint());
    if (dropped && at.isValid() && HasPatchDrag(event->mimeData())) {
      event->setDropAction(Qt::CopyAction);
      event->accept();
    } else {
      event->ignore();
    }
  }
  void dropEvent(QDropEvent* event) override {
    const QModelIndex at = indexAt(event->position().toPoint());
    if (!dropped || !at.isValid() || !HasPatchDrag(event->mimeData())) {
      event->ignore();
      return;
    }
    event->setDropAction(Qt::CopyAction);
    event->accept();
    // The row is a row of the filter, which dropOnCurrent maps to a patch number.
    dropped(event->mimeData(), at.row());
  }
};

frmCompare* frmCompare::Open(EditorContext& context, QWidget* owner) {
  // OpenOrRaise is given a factory that makes a new window; leave in closeEvent is what lets the
  // next call make a fresh one.
  return OpenOrRaise([&] { return new frmCompare(owner, context); });
}

frmCompare::frmCompare(QWidget* owner, EditorContext& context)
    : SkinnedWindow(owner, kModule, Qt::Tool | Qt::FramelessWindowHint),
      m_context(context),
      m_sides(context.library()) {
  setObjectName(QStringLiteral("frmCompare"));
  setWindowTitle(QStringLiteral("Compare Libraries"));
  setAccessibleName(QStringLiteral("Compare Libraries"));
  setAttribute(Qt::WA_DeleteOnClose);
  setAcceptDrops(true);
  becomeCurrent(this);
  // Building runs inside ErrorTrap under Form.Load; the connections below are made whatever
  // happens inside it.
  ErrorTrap("Form.Load", kModule, [&] {
    setFixedSize(Tw(15150), Tw(8700));
    Caption(this, QStringLiteral("Compare Libraries"), TwRect(300, 150, 6000, 330), art::kTitle, 10,
            Qt::AlignLeft | Qt::AlignVCenter);
    Caption(this, QStringLiteral("Current library"), TwRect(300, 540, 3000, 240), art::kLabel, 7.5,
            Qt::AlignLeft | Qt::AlignTop);
    Caption(this, QStringLiteral("Other library"), TwRect(7650, 540, 3000, 240), art::kLabel, 7.5,
            Qt::AlignLeft | Qt::AlignTop);
    liqCurrent = ReadOut(this, "liqCurrent", QStringLiteral("Current library"), 28,
                         TwRect(300, 780, 7050, 330));
    liqOther = ReadOut(this, "liqOther", QStringLiteral("Other library"), 28,
                       TwRect(7650, 780, 7200, 330));
    liqStatus =
        ReadOut(this, "liqStatus", QStringLiteral("Status"), 36, TwRect(6900, 150, 7950, 300));
    buildTables();
    buildButtons();
    // The window is centred on the owner's top-level window. With a frame at y 100 and 500 high, a
    // 580-high window gets max(0, -40) = 0, so its top lines up with the frame's.
    if (owner) {
      const QRect frame = owner->window()->geometry();
      move(frame.x() + (frame.width() - width()) / 2,
           frame.y() + std::max(0, (frame.height() - height()) / 2));
    }
    showAll();
  });

  const LibraryDocument& library = context.library();
  connect(&library, &LibraryDocument::patchChanged, this, [this](int n, PatchField) {
    // Row n is refreshed on both sides, since whether it differs depends on both; the changed
    // field is not used.
    m_current->rowsChanged(n, n);
    m_otherModel->rowsChanged(n, n);
    showStatus();
  });
  connect(&library, &LibraryDocument::mappingChanged, this, [this] {
    m_mapCurrent->allChanged();
    m_mapOther->allChanged();
    showStatus();
  });
  connect(&library, &LibraryDocument::libraryReplaced, this, &frmCompare::showAll);
  connect(&library, &LibraryDocument::fileNameChanged, this, &frmCompare::showStatus);
  connect(&library, &LibraryDocument::modifiedChanged, this, &frmCompare::showStatus);
  connect(&context, &EditorContext::receptionChanged, this, &frmCompare::showReception);
  // This matters only while a dump is awaited: the wait ends and Receive can be pressed again.
  connect(&context, &EditorContext::deviceLost, this, [this] {
    if (!m_receiving) return;
    m_receiving = false;
    liqStatus->setText(QStringLiteral("Device unavailable"));
    btnReceive->setEnabled(true);
  });
}

frmCompare::~frmCompare() = default;

CompareTable* frmCompare::makeTable(QWidget* page, QAbstractItemModel* model, const QString& name,
                                    const QString& spoken) {
  auto* table = new CompareTable(page);
  table->setObjectName(name);
  table->setAccessibleName(spoken);
  table->setStyleSheet(parts::TableStyle());
  table->setModel(model);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::ExtendedSelection);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Tab leaves the table for the window's focus chain instead of moving between cells.
  table->setTabKeyNavigation(false);
  table->setWordWrap(false);
  table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  table->verticalHeader()->hide();
  // Fixed 18-pixel rows on every table make a scroll value stand for the same rows on both sides.
  table->verticalHeader()->setDefaultSectionSize(18);
  table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table->horizontalHeader()->setHighlightSections(false);
  table->horizontalHeader()->setFixedHeight(22);
  table->setFont(art::CaptionFont(8));
  return table;
}

void frmCompare::buildTables() {
  stkPages = new QStackedWidget(this);
  stkPages->setObjectName(QStringLiteral("stkPages"));
  stkPages->setGeometry(TwRect(225, kPagesTop, 14700, kPagesHeight));

  m_current = new PatchSideModel(m_sides, CompareSide::Current, this);
  m_otherModel = new PatchSideModel(m_sides, CompareSide::Other, this);
  m_mapCurrent = new MappingSideModel(m_sides, CompareSide::Current, this);
  m_mapOther = new MappingSideModel(m_sides, CompareSide::Other, this);
  // Index 0 filters the current side and index 1 the other, for both the patch models and the
  // mapping models.
  for (int s = 0; s < 2; ++s) {
    m_patchFilter[s] = new DifferenceFilter(m_sides, false, this);
    m_patchFilter[s]->setSourceModel(s == 0 ? static_cast<QAbstractItemModel*>(m_current)
                                            : m_otherModel);
    m_mapFilter[s] = new DifferenceFilter(m_sides, true, this);
    m_mapFilter[s]->setSourceModel(s == 0 ? static_cast<QAbstractItemModel*>(m_mapCurrent)
                                          : m_mapOther);
  }

  const int pageWidth = stkPages->width();
  const int pageHeight = stkPages->height();
  // With a page 980 wide, the left table gets (980 - 22) / 2 = 479. The right one starts at 484
  // and is 980 - 484 = 496 wide, which leaves room for its scroll bar.
  const int leftWidth = (pageWidth - 22) / 2;
  auto* patches = new QWidget(stkPages);
  auto* mapping = new QWidget(stkPages);
  stkPages->addWidget(patches);
  stkPages->addWidget(mapping);

  auto* current = makeTable(patches, m_patchFilter[0], QStringLiteral("tblCurrent"),
                            QStringLiteral("Current library patches"));
  auto* other = makeTable(patches, m_patchFilter[1], QStringLiteral("tblOther"),
                          QStringLiteral("Other library patches"));
  auto* mapCurrent = makeTable(mapping, m_mapFilter[0], QStringLiteral("tblMapCurrent"),
                               QStringLiteral("Current library mapping"));
  auto* mapOther = makeTable(mapping, m_mapFilter[1], QStringLiteral("tblMapOther"),
                             QStringLiteral("Other library mapping"));
  current->setGeometry(0, 0, leftWidth, pageHeight);
  other->setGeometry(leftWidth + 5, 0, pageWidth - leftWidth - 5, pageHeight);
  mapCurrent->setGeometry(0, 0, leftWidth, pageHeight);
  mapOther->setGeometry(leftWidth + 5, 0, pageWidth - leftWidth - 5, pageHeight);

  // What the columns need; the name takes what is left.
  std::array<int, PatchSideModel::kColumns> widths{28};
  // Column 0 keeps the 28 given above, and the rest come from FieldColumnWidth. Any column still
  // at zero gets leftWidth - 2 - fixed: with leftWidth 479 and fixed 300, that is 177.
  for (int c = 1; c < PatchSideModel::kColumns; ++c) widths[c] = parts::FieldColumnWidth(c - 1);
  int fixed = 0;
  for (int w : widths) fixed += w;
  // Both patch tables use the left side's widths; the right one's extra pixels go to its scroll
  // bar.
  for (QTableView* t : {static_cast<QTableView*>(current), static_cast<QTableView*>(other)}) {
    for (int c = 0; c < PatchSideModel::kColumns; ++c) {
      t->setColumnWidth(c, widths[c] ? widths[c] : leftWidth - 2 - fixed);
    }
  }
  for (QTableView* t : {static_cast<QTableView*>(mapCurrent), static_cast<QTableView*>(mapOther)}) {
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  }

  // The two sides scroll as one, by the bar on the right: their rows stand side by side.
  for (auto [left, right] : {std::pair<QTableView*, QTableView*>{current, other},
                             std::pair<QTableView*, QTableView*>{mapCurrent, mapOther}}) {
    left->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    right->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The two-way link does not loop, because a scroll bar emits valueChanged only when its value
    // actually changes.
    connect(left->verticalScrollBar(), &QScrollBar::valueChanged, right->verticalScrollBar(),
            &QScrollBar::setValue);
    connect(right->verticalScrollBar(), &QScrollBar::valueChanged, left->verticalScrollBar(),
            &QScrollBar::setValue);
  }

  // Only the patch tables start drags; the mapping tables have none.
  for (CompareTable* t : {current, other}) t->setDragEnabled(true);
  current->dragStarted = [this] {
    ErrorTrap("tblCurrent.OLEStartDrag", kModule, [&] {
      // The selection is read when the drag starts, through tblCurrent, which is set at the end of
      // this method before any drag can begin.
      RunPatchDrag(tblCurrent, dragOf(CompareSide::Current, selectedPatches(tblCurrent)));
    });
  };
  other->dragStarted = [this] {
    ErrorTrap("tblOther.OLEStartDrag", kModule, [&] {
      RunPatchDrag(tblOther, dragOf(CompareSide::Other, selectedPatches(tblOther)));
    });
  };
  current->dropped = [this](const QMimeData* data, int row) {
    ErrorTrap("tblCurrent.OLEDragDrop", kModule, [&] { dropOnCurrent(data, row); });
  };
  // Drops land only on the current side; the other side is only a source.
  current->setTakesDrops(true);
  other->setTakesDrops(false);

  tblCurrent = current;
  tblOther = other;
  tblMapCurrent = mapCurrent;
  tblMapOther = mapOther;
}

void frmCompare::buildButtons() {
  GroupFrame(this, 225, 4275);
  GroupFrame(this, 4650, 2700);
  GroupFrame(this, 7500, 4425);
  GroupFrame(this, 13125, 1800);
  btnOpen = FootButton(this, "btnOpen", ButtonEx::Picture::Load, 600, QStringLiteral("Open File"));
  btnFolder =
      FootButton(this, "btnFolder", ButtonEx::Picture::Path, 1950, QStringLiteral("Folder"));
  btnReceive =
      FootButton(this, "btnReceive", ButtonEx::Picture::Receive, 3300, QStringLiteral("Receive"));
  btnDifferences = FootButton(this, "btnDifferences", ButtonEx::Picture::Options, 5100,
                              QStringLiteral("Only Differences"));
  btnDifferences->setToggle(true);
  btnMapping =
      FootButton(this, "btnMapping", ButtonEx::Picture::Midi, 6450, QStringLiteral("Mapping"));
  btnMapping->setToggle(true);
  btnCopy = FootButton(this, "btnCopy", ButtonEx::Picture::Import, 7950, QStringLiteral("Copy"));
  btnCopyTo =
      FootButton(this, "btnCopyTo", ButtonEx::Picture::Proceed, 9300, QStringLiteral("Copy To"));
  spnTarget = parts::PatchNumberField(this, 9855);
  // The filter lets Enter in the number press Copy To instead of Copy.
  spnTarget->installEventFilter(this);
  btnSwap = FootButton(this, "btnSwap", ButtonEx::Picture::Sort, 11100, QStringLiteral("Swap"));
  btnClose = FootButton(this, "btnClose", ButtonEx::Picture::Close, 13830, QStringLiteral("Close"));

  connect(btnOpen, &ButtonEx::Click, this,
          [this] { ErrorTrap("btnOpen.Click", kModule, [&] { chooseFile(); }); });
  connect(btnFolder, &ButtonEx::Click, this,
          [this] { ErrorTrap("btnFolder.Click", kModule, [&] { chooseFolder(); }); });
  connect(btnReceive, &ButtonEx::Click, this,
          [this] { ErrorTrap("btnReceive.Click", kModule, [&] { receive(); }); });
  connect(btnDifferences, &ButtonEx::Click, this, [this] {
    ErrorTrap("btnDifferences.Click", kModule, [&] {
      // A latched toggle reads non-zero.
      const bool on = btnDifferences->value() != 0;
      // All four filters share the setting, so changing pages keeps it.
      for (DifferenceFilter* f :
           {m_patchFilter[0], m_patchFilter[1], m_mapFilter[0], m_mapFilter[1]}) {
        f->setOnlyDifferences(on);
      }
    });
  });
  connect(btnMapping, &ButtonEx::Click, this, [this] {
    ErrorTrap("btnMapping.Click", kModule, [&] {
      const bool mapping = btnMapping->value() != 0;
      stkPages->setCurrentIndex(mapping ? 1 : 0);
      // Single patches have no place in the mapping table.
      btnCopyTo->setEnabled(!mapping);
      spnTarget->setEnabled(!mapping);
      btnSwap->setEnabled(!mapping);
    });
  });
  connect(btnCopy, &ButtonEx::Click, this, [this] {
    ErrorTrap("btnCopy.Click", kModule, [&] {
      // On the mapping page, Copy takes the whole mapping table instead of the selected patches.
      if (stkPages->currentIndex() == 1) {
        copyMapping();
      } else {
        copy(false);
      }
    });
  });
  connect(btnCopyTo, &ButtonEx::Click, this,
          [this] { ErrorTrap("btnCopyTo.Click", kModule, [&] { copy(true); }); });
  connect(btnSwap, &ButtonEx::Click, this,
          [this] { ErrorTrap("btnSwap.Click", kModule, [&] { swap(); }); });
  connect(btnClose, &ButtonEx::Click, this,
          [this] { ErrorTrap("btnClose.Click", kModule, [&] { close(); }); });

  auto* copyKey = new QShortcut(QKeySequence::Copy, this);
  // The shortcut works while the focus is anywhere in this window, and it presses Copy as a click
  // would.
  copyKey->setContext(Qt::WidgetWithChildrenShortcut);
  connect(copyKey, &QShortcut::activated, btnCopy, &ButtonEx::click);

  // Tab follows the window: the two sides, then the buttons left to right.
  QWidget* const order[] = {tblCurrent, tblOther,   tblMapCurrent,  tblMapOther, btnOpen,
                            btnFolder,  btnReceive, btnDifferences, btnMapping,  btnCopy,
                            btnCopyTo,  spnTarget,  btnSwap,        btnClose};
  // The tab order is chained pair by pair, each setTabOrder placing order[i] right after order[i -
  // 1].
  for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
}

void frmCompare::showEvent(QShowEvent* event) {
  SkinnedWindow::showEvent(event);
  // A show that the system sends, such as a restore, leaves the focus where it was.
  if (event->spontaneous()) return;
  // A show from code takes the keys and puts the focus on the other side's table, or on Open while
  // there is nothing to compare.
  activateWindow();
  (m_sides.other.open ? static_cast<QWidget*>(tblOther) : btnOpen)->setFocus(Qt::OtherFocusReason);
}

void frmCompare::closeEvent(QCloseEvent* event) {
  // Going: the next Open makes a new window instead of raising this one.
  leave(this);
  ErrorTrap("Form.Unload", kModule, [&] {
    // An open wait gives the device input back; without one there is nothing to release.
    if (!m_receiving) return;
    m_receiving = false;
    m_input.release();
  });
  event->accept();
}

void frmCompare::keyPressEvent(QKeyEvent* event) {
  // Enter that no control took presses Copy, and Escape presses Close.
  if (PanelKey(event, btnCopy, btnClose)) return;
  SkinnedWindow::keyPressEvent(event);
}

bool frmCompare::eventFilter(QObject* watched, QEvent* event) {
  // Enter in the number copies to it; anywhere else it copies to the same numbers.
  if (watched == spnTarget && event->type() == QEvent::KeyPress) {
    // Other keys in the number go on to the base class filter.
    if (PanelKey(static_cast<QKeyEvent*>(event), btnCopyTo, btnClose)) return true;
  }
  return SkinnedWindow::eventFilter(watched, event);
}

bool frmCompare::focusNextPrevChild(bool next) {
  return CycleFocus(this, next);
}

void frmCompare::showAll() {
  // Refreshes every patch row on both sides, 0 to kPatchCount - 1, then both mapping tables and
  // the status.
  m_current->rowsChanged(0, kPatchCount - 1);
  m_otherModel->rowsChanged(0, kPatchCount - 1);
  m_mapCurrent->allChanged();
  m_mapOther->allChanged();
  showStatus();
}

void frmCompare::showStatus() {
  const LibraryDocument& library = m_context.library();
  liqCurrent->setText(library.displayName() +
                      (library.isModified() ? QStringLiteral(" *") : QString()));
  const OtherLibrary& other = m_sides.other;
  liqOther->setText(other.open ? other.label : QStringLiteral("No library open"));
  // While a dump is awaited, the status line belongs to the reception, so only the two names are
  // refreshed.
  if (m_receiving) return;
  if (!other.open) {
    liqStatus->setText(QStringLiteral("Open a library to compare"));
    return;
  }
  int patches = 0;
  int entries = 0;
  // Counts the differing patches and mapping entries: 3 and 0 read "3 patches, 0 entries differ".
  for (int n = 0; n < kPatchCount; ++n) patches += m_sides.patchDiffers(n) ? 1 : 0;
  for (int m = 0; m < kMappingCount; ++m) entries += m_sides.mappingDiffers(m) ? 1 : 0;
  // A side without names, as showReception makes, gets kHoldsLibrary in place of No differences
  // when nothing differs.
  const bool preamp = !other.hasNames;
  liqStatus->setText(
      patches == 0 && entries == 0
          ? (preamp ? QString::fromLatin1(kHoldsLibrary) : QStringLiteral("No differences"))
          : QStringLiteral("%1 patches, %2 entries differ").arg(patches).arg(entries));
}

void frmCompare::setOther(OtherLibrary other) {
  // Whatever was passed in, the side is marked open here.
  other.open = true;
  m_sides.other = std::move(other);
  // The old selection named patches of the side just replaced.
  tblOther->clearSelection();
  // The filter hides rows by what differs, which has just changed everywhere.
  for (DifferenceFilter* f : {m_patchFilter[0], m_patchFilter[1], m_mapFilter[0], m_mapFilter[1]}) {
    f->invalidate();
  }
  showAll();
}

namespace {

// What a drop from the file manager would open here: the first library, dump or patch file, or
// else the first folder.
QString droppedSource(const QMimeData* data) {
  // Files come first, so a drop holding both a file and a folder opens the file.
  if (const QStringList files = OpenableFiles(data); !files.isEmpty()) return files.first();
  if (!data || !data->hasUrls()) return {};
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isDir()) return url.toLocalFile();
  }
  return {};
}

}  // namespace

void frmCompare::dragEnterEvent(QDragEnterEvent* event) {
  // Only drops that would open something are taken; the rest are refused on entry and while
  // moving.
  if (droppedSource(event->mimeData()).isEmpty()) return event->ignore();
  event->acceptProposedAction();
}

void frmCompare::dragMoveEvent(QDragMoveEvent* event) {
  if (droppedSource(event->mimeData()).isEmpty()) return event->ignore();
  event->acceptProposedAction();
}

void frmCompare::dropEvent(QDropEvent* event) {
  const QString source = droppedSource(event->mimeData());
  if (source.isEmpty()) return event->ignore();
  event->acceptProposedAction();
  // After the drop has ended: a file that cannot be read says so in a message box.
  QTimer::singleShot(0, this, [this, source] {
    ErrorTrap("Form.OLEDragDrop", kModule, [&] {
      // A folder is read as patch files; anything else is read as a library, dump or patch file.
      if (QFileInfo(source).isDir()) {
        openFolder(source);
      } else {
        openSource(source);
      }
    });
  });
}

bool frmCompare::openSource(const QString& path) {
  LoadedLibrary read;
  const Outcome outcome = LoadLibrarySource(path, read);
  // On failure the message names the path, and the other side stays as it was.
  if (!outcome) {
    ShowFileFailure(this, path, outcome.message);
    return false;
  }
  OtherLibrary other;
  other.label = QFileInfo(path).fileName();
  other.patches = read.patches;
  other.mapping = read.mapping;
  other.hasMapping = read.hasMapping;
  // Only the numbers the source filled are present. A file of 10 patches marks 0 to 9, and one
  // with more than kPatchCount patches stops at kPatchCount - 1.
  for (int n = 0; n < read.patchCount && n < kPatchCount; ++n) {
    other.present[static_cast<std::size_t>(n)] = true;
  }
  setOther(std::move(other));
  return true;
}

void frmCompare::openFolder(const QString& dir) {
  PatchFolder read = ReadPatchFolder(dir);
  // An empty folder leaves the other side as it was.
  if (read.files == 0) {
    ShowMessage(this, MessageKind::Information,
                QStringLiteral("There are no patch files (*.vqe) in %1.")
                    .arg(QDir::toNativeSeparators(dir)));
    return;
  }
  OtherLibrary other;
  other.label = read.label;
  // Patch files carry no mapping, so Copy on the mapping page refuses this side.
  other.hasMapping = false;
  other.patches = read.patches;
  other.present = read.present;
  setOther(std::move(other));
  // Notes from the reading come after the side is shown, so the user sees both.
  if (const QString notes = read.notes(); !notes.isEmpty()) {
    ShowMessage(this, MessageKind::Information, notes);
  }
}

void frmCompare::chooseFile() {
  clsCommonDlg dialog;
  dialog.hOwner = this;
  dialog.DialogTitle = QStringLiteral("Open Library to Compare");
  dialog.Filter = QStringLiteral(
      "Libraries|*.vqx;*.syx;*.vqe|VQX-Editor-File|*.vqx|SysEx File|*.syx|VQE-Editor-File|*.vqe|"
      "All files|*.*");
  dialog.InitDir = m_context.settings().LibraryPath;
  dialog.flags = 4;
  dialog.ShowOpen();
  // An empty name is a cancel.
  if (!dialog.FileName.isEmpty()) openSource(dialog.FileName);
}

void frmCompare::chooseFolder() {
  clsCommonDlg dialog;
  dialog.hOwner = this;
  dialog.DialogPrompt = QStringLiteral("Folder of patch files to compare");
  // The dialog starts in SelDir and answers in InitDir, which a cancel leaves empty.
  dialog.SelDir = m_context.settings().LibraryPath;
  dialog.ShowFolder();
  if (!dialog.InitDir.isEmpty()) openFolder(dialog.InitDir);
}

void frmCompare::receive() {
  // On the device the settings name now: they may have changed since the last wait.
  m_input = m_context.leaseInput();
  try {
    m_input.listen();
  } catch (const std::exception&) {
    liqStatus->setText(QStringLiteral("Device unavailable"));
    // The error goes on to the button's ErrorTrap; m_receiving stays false and Receive stays
    // enabled.
    throw;
  }
  m_receiving = true;
  liqStatus->setText(QString::fromLatin1(DumpReception::kWaiting));
  // Receive stays disabled until the dump arrives or the device is lost.
  btnReceive->setEnabled(false);
}

void frmCompare::verify() {
  // Starts the wait when none is running; the waiting text that receive sets is then replaced.
  if (!m_receiving) receive();
  // The preamp sends its memory only when its own Dump is pressed.
  liqStatus->setText(QString::fromLatin1(kPressDump));
  liqStatus->setToolTip(
      QStringLiteral("The VQX-1's memory is compared with the library as soon "
                     "as its dump arrives"));
}

void frmCompare::showReception() {
  // Reception changes are ignored while this window is not waiting for a dump.
  if (!m_receiving) return;
  const DumpReception& reception = m_context.reception();
  liqStatus->setText(reception.status());
  // Until the reception offers OK, only its status is shown.
  if (!reception.okOffered()) return;
  m_receiving = false;
  btnReceive->setEnabled(true);
  // The input is released before the dump is read, so a dump that cannot be read still ends the
  // wait.
  m_input.release();
  const QByteArray dump = reception.dump();
  LoadedLibrary read;
  const Outcome outcome =
      ReadLibraryBytes(std::string_view(dump.constData(), static_cast<std::size_t>(dump.size())),
                       LibraryKind::SysEx, read);
  // An unreadable dump leaves the other side as it was.
  if (!outcome) {
    ShowMessage(this, MessageKind::Critical, outcome.message);
    return;
  }
  // A dump received in this run: from now on the program knows what the preamp holds.
  m_context.recordDump(SysExBytes(dump.begin(), dump.end()), true);
  liqStatus->setToolTip(QString());
  OtherLibrary other;
  other.label = QString::fromLatin1(kPreampLabel);
  other.patches = read.patches;
  other.mapping = read.mapping;
  other.hasMapping = true;
  other.hasNames = false;
  // A dump holds every patch number and a mapping table, but no names.
  other.present.fill(true);
  setOther(std::move(other));
}

std::vector<int> frmCompare::selectedPatches(const QTableView* table) const {
  std::vector<int> numbers;
  // The table's model is the filter, so its rows are mapped to source rows, which are the patch
  // numbers.
  const auto* filter = static_cast<const QSortFilterProxyModel*>(table->model());
  for (const QModelIndex& index : table->selectionModel()->selectedRows()) {
    numbers.push_back(filter->mapToSource(index).row());
  }
  // The numbers come out sorted and without repeats: rows selected as 7 then 3 give 3, 7.
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  return numbers;
}

PatchDrag frmCompare::dragOf(CompareSide side, const std::vector<int>& numbers) const {
  PatchDrag drag;
  if (side == CompareSide::Current) {
    const LibraryDocument& library = m_context.library();
    drag.source = library.displayName();
    drag.fromCurrent = true;
    for (int n : numbers) drag.patches.push_back({n, library.patch(n)});
  } else {
    drag.source = m_sides.other.label;
    for (int n : numbers) {
      // Numbers the other side does not hold are left out: 2 and 5, with 5 absent, give one patch.
      if (m_sides.other.present[static_cast<std::size_t>(n)]) {
        drag.patches.push_back({n, m_sides.other.patches[n]});
      }
    }
  }
  return drag;
}

void frmCompare::showOutcome(const Outcome& outcome) {
  // Only failures are shown, as information.
  if (!outcome) ShowMessage(this, MessageKind::Information, outcome.message);
}

void frmCompare::copy(bool toChosenNumber) {
  if (!m_sides.other.open) {
    ShowMessage(this, MessageKind::Information, QStringLiteral("Open a library to copy from."));
    return;
  }
  const PatchDrag drag = dragOf(CompareSide::Other, selectedPatches(tblOther));
  if (drag.patches.empty()) {
    ShowMessage(this, MessageKind::Information,
                QStringLiteral("Select the patches to copy in the other library."));
    return;
  }
  if (toChosenNumber) {
    // Copy To places the patches from the number in the field onward.
    showOutcome(PlacePatchesFrom(m_context.library(), drag, spnTarget->value()));
    return;
  }
  std::vector<int> same;
  // Plain Copy puts each patch back under its own number.
  for (const DraggedPatch& d : drag.patches) same.push_back(d.number);
  showOutcome(PlacePatches(m_context.library(), drag, same));
}

void frmCompare::copyMapping() {
  const OtherLibrary& other = m_sides.other;
  if (!other.open || !other.hasMapping) {
    ShowMessage(this, MessageKind::Information,
                other.open ? QStringLiteral("%1 holds no mapping table.").arg(other.label)
                           : QStringLiteral("Open a library to copy from."));
    return;
  }
  // Replaces the whole mapping table, with a description that names the source.
  m_context.library().setMapping(other.mapping,
                                 QStringLiteral("Copy the mapping from %1").arg(other.label));
}

void frmCompare::swap() {
  const std::vector<int> chosen = selectedPatches(tblCurrent);
  // Exactly two distinct patches are needed: selecting 4 and 9 gives patch 4 what 9 held and patch
  // 9 what 4 held.
  if (chosen.size() != 2) {
    ShowMessage(this, MessageKind::Information,
                QStringLiteral("Select two patches of the current library to swap."));
    return;
  }
  LibraryDocument& library = m_context.library();
  // Both are copied before either is written, so the second write does not read the first.
  const PatchRecord first = library.patch(chosen[0]);
  const PatchRecord second = library.patch(chosen[1]);
  // The two writes form one step, and endStep runs even when a write throws, so the step is always
  // closed.
  library.beginStep(QStringLiteral("Swap patches %1 and %2").arg(chosen[0]).arg(chosen[1]));
  try {
    library.setPatch(chosen[0], second, QString());
    library.setPatch(chosen[1], first, QString());
  } catch (...) {
    library.endStep();
    throw;
  }
  library.endStep();
}

void frmCompare::dropOnCurrent(const QMimeData* data, int row) {
  const std::optional<PatchDrag> drag = DecodePatchDrag(data);
  if (!drag) return;
  // The drop row is a row of the filter. An index the filter cannot map gives row -1, and the drop
  // is then ignored.
  const int first = m_patchFilter[0]->mapToSource(m_patchFilter[0]->index(row, 0)).row();
  if (first < 0) return;
  // The dropped patches are placed from that number onward.
  showOutcome(PlacePatchesFrom(m_context.library(), *drag, first));
}

}  // namespace vqx::ui

namespace vqx::ui {

// Finds a patch by the number shown in column 0, then selects, centres and focuses its row. A
// patch the filter hides is not found, and nothing happens.
void frmCompare::showPatch(bool current, int number) {
  QTableView* table =
      current ? static_cast<QTableView*>(tblCurrent) : static_cast<QTableView*>(tblOther);
  QAbstractItemModel* model = table->model();
  // Rows may be filtered: the row is found by the number it shows.
  for (int row = 0; row < model->rowCount(); ++row) {
    const QModelIndex at = model->index(row, 0);
    if (at.data().toString().toInt() != number) continue;
    table->selectRow(row);
    table->scrollTo(at, QAbstractItemView::PositionAtCenter);
    table->setFocus(Qt::OtherFocusReason);
    return;
  }
}

}  // namespace vqx::ui
