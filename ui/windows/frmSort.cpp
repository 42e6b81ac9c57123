#include "ui/windows/frmSort.h"

#include <QDragEnterEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollBar>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "context/EditorContext.h"
#include "support/TextCodec.h"
#include "support/VqxError.h"
#include "ui/common/Caption.h"
#include "ui/common/Messages.h"
#include "ui/common/PatchDrag.h"
#include "ui/skin/Artwork.h"
#include "ui/skin/ImageLamp.h"
#include "ui/skin/Twips.h"
#include "ui/widgets/ButtonEx.h"
#include "ui/widgets/LiquidDisplay.h"
#include "ui/windows/PanelKeys.h"

namespace vqx::ui {

namespace {

constexpr const char* kModule = "frmSort";

constexpr int kFrameTop = 120;
constexpr int kFrameHeight = 360;
constexpr int kRowStep = 410;
constexpr int kLastFirst = kPatchCount - frmSort::kRows;

QFrame* frame(QWidget* parent, const QString& name, const QRect& rect, const QString& style) {
  auto* f = new QFrame(parent);
  f->setObjectName(name);
  f->setGeometry(rect);
  f->setStyleSheet(style);
  // A press on a frame reaches the window, which drags itself.
  f->setAttribute(Qt::WA_TransparentForMouseEvents);
  return f;
}

// A button with its caption at its right.
ButtonEx* button(QWidget* parent, const char* name, ButtonEx::Picture picture, int left,
                 const QString& text, int textWidth) {
  auto* b = new ButtonEx(parent, picture);
  b->setObjectName(QString::fromLatin1(name));
  b->setGeometry(TwRect(left, 4320, 435, 480));
  b->setCaption(text);
  Caption(parent, text, TwRect(left + 510, 4410, textWidth, 300), art::kLabel, 8,
          Qt::AlignLeft | Qt::AlignVCenter);
  return b;
}

}  // namespace

frmSort::frmSort(QWidget* area, EditorContext& context)
    : SkinnedWindow(area, kModule), m_context(context) {
  setObjectName(QStringLiteral("frmSort"));
  setAccessibleName(QStringLiteral("Sort Patches"));
  setAttribute(Qt::WA_DeleteOnClose);
  becomeCurrent(this);
  setAcceptDrops(true);
  ErrorTrap("Form.Load", kModule, [&] {
    setFixedSize(Tw(5445), Tw(4995));
    const PatchLibraryTable& library = context.library().PatchLibrary();
    for (int p = 0; p < kPatchCount; ++p) {
      SortList[p].Was = static_cast<int16_t>(p);
      SortList[p].Patch = library[p];
    }
    buildRows();
    buildButtons();
    QWidget::move((area->width() - width()) / 2, std::max(0, (area->height() - height()) / 2));
    Update(0);
  });
  connect(&context.library(), &LibraryDocument::patchChanged, this, &frmSort::follow);
  connect(&context.library(), &LibraryDocument::libraryReplaced, this, &frmSort::follow);
}

void frmSort::follow() {
  ErrorTrap("Update", kModule, [&] {
    const PatchLibraryTable& library = m_context.library().PatchLibrary();
    for (SortEntry& entry : SortList) entry.Patch = library[entry.Was];
    int16_t first = static_cast<int16_t>(scrPatches->value());
    Update(first);
  });
}

void frmSort::buildRows() {
  const QString rowFrame = QStringLiteral(
      "QFrame { background: #0b0b0b; border: 1px solid #3c3c3c; border-radius: 3px; }");
  for (int r = 0; r < kRows; ++r) {
    const int top = kFrameTop + r * kRowStep;
    m_shaPatch[r] = frame(this, QStringLiteral("shaPatch%1").arg(r),
                          TwRect(150, top, 570, kFrameHeight), rowFrame);
    m_shaMapping[r] = frame(this, QStringLiteral("shaMapping%1").arg(r),
                            TwRect(810, top, 4110, kFrameHeight), rowFrame);

    m_digPatch[r] = new LiquidDisplay(this, 2, 1);
    m_digPatch[r]->setObjectName(QStringLiteral("digPatch%1").arg(r));
    m_digPatch[r]->setCaption(QStringLiteral("Patch"));
    m_digPatch[r]->setGeometry(TwRect(225, top + 35, 420, 290));

    m_digWas[r] = new LiquidDisplay(this, 2, 1);
    m_digWas[r]->setObjectName(QStringLiteral("digWas%1").arg(r));
    m_digWas[r]->setCaption(QStringLiteral("Was"));
    m_digWas[r]->setGeometry(TwRect(885, top + 35, 420, 290));

    // The lamps are the rows' controls: Tab goes down them, Space or Enter selects.
    m_btnSelected[r] = new ImageLamp(this);
    m_btnSelected[r]->setObjectName(QStringLiteral("btnSelected%1").arg(r));
    m_btnSelected[r]->setGeometry(TwRect(1425, top + 30, 330, 300));
    m_btnSelected[r]->setPicture(art::Lamp(false));
    m_btnSelected[r]->setFocusPolicy(Qt::StrongFocus);

    m_digName[r] = new LiquidDisplay(this, static_cast<int>(kNameLength), 1);
    m_digName[r]->setObjectName(QStringLiteral("digName%1").arg(r));
    m_digName[r]->setCaption(QStringLiteral("Name"));
    m_digName[r]->setGeometry(TwRect(1875, top + 35, 2970, 290));

    connect(m_btnSelected[r], &ImageLamp::Click, this,
            [this, r] { ErrorTrap("btnSelected.Click", kModule, [&] { select(r); }); });
  }

  // The window handed the focus passes it on to the first row.
  setFocusProxy(m_btnSelected[0]);

  scrPatches = new QScrollBar(Qt::Vertical, this);
  scrPatches->setObjectName(QStringLiteral("scrPatches"));
  scrPatches->setAccessibleName(QStringLiteral("Patches"));
  // After the lamps, before the buttons; a click on the bar leaves the focus where it is.
  scrPatches->setFocusPolicy(Qt::TabFocus);
  scrPatches->setRange(0, kLastFirst);
  scrPatches->setPageStep(kRows);
  scrPatches->setSingleStep(1);
  const int bottom = kFrameTop + (kRows - 1) * kRowStep + kFrameHeight;
  scrPatches->setGeometry(TwRect(5040, kFrameTop, 255, bottom - kFrameTop));
  connect(scrPatches, &QScrollBar::valueChanged, this,
          [this](int value) { ErrorTrap("scrPatches.Change", kModule, [&] { Update(value); }); });
  // The rows follow the thumb while it is dragged, not only once it is let go.
  connect(scrPatches, &QScrollBar::sliderMoved, this,
          [this](int value) { ErrorTrap("scrPatches.Scroll", kModule, [&] { Update(value); }); });
}

void frmSort::buildButtons() {
  const QString group = QStringLiteral(
      "QFrame { background: transparent; border: 1px solid #4a4a4a; border-radius: 5px; }");
  frame(this, QStringLiteral("fraMove"), TwRect(150, 4260, 2535, 600), group);
  frame(this, QStringLiteral("fraStore"), TwRect(2760, 4260, 2535, 600), group);

  // No picture shows an arrow up or down; the arrows into and out of the list read as
  // "towards the top" and "towards the bottom" beside their captions.
  btnUp = button(this, "btnUp", ButtonEx::Picture::Up, 270, QStringLiteral("Up"), 540);
  btnDown = button(this, "btnDown", ButtonEx::Picture::Down, 1410, QStringLiteral("Down"), 700);
  btnClose = button(this, "btnClose", ButtonEx::Picture::Store, 2880, QStringLiteral("Store"), 700);
  btnCancel =
      button(this, "btnCancel", ButtonEx::Picture::Cancel, 4020, QStringLiteral("Cancel"), 720);

  connect(btnUp, &ButtonEx::Click, this, [this] {
    ErrorTrap("btnUp.Click", kModule,
              [&] { moveSelectionTo(SortSelection == 0 ? kPatchCount - 1 : SortSelection - 1); });
  });
  connect(btnDown, &ButtonEx::Click, this, [this] {
    ErrorTrap("btnDown.Click", kModule,
              [&] { moveSelectionTo(SortSelection == kPatchCount - 1 ? 0 : SortSelection + 1); });
  });
  connect(btnClose, &ButtonEx::Click, this,
          [this] { ErrorTrap("btnClose.Click", kModule, [&] { store(); }); });
  connect(btnCancel, &ButtonEx::Click, this,
          [this] { ErrorTrap("btnCancel.Click", kModule, [&] { close(); }); });
}

void frmSort::showEvent(QShowEvent* event) {
  SkinnedWindow::showEvent(event);
  // A main window coming back from the task bar shows its windows again: the focus stays.
  if (event->spontaneous()) return;
  // Opened from the Tools panel, the keys still go there: they come here with the window.
  window()->activateWindow();
  m_btnSelected[0]->setFocus(Qt::OtherFocusReason);
}

void frmSort::keyPressEvent(QKeyEvent* event) {
  if (PanelKey(event, btnClose, btnCancel)) return;
  SkinnedWindow::keyPressEvent(event);
}

bool frmSort::focusNextPrevChild(bool next) {
  return CycleFocus(this, next);
}

int frmSort::placeAt(const QPoint& pos) const {
  const int left = Tw(150);
  const int right = Tw(150 + 570 + 90 + 4110);
  if (pos.x() < left || pos.x() >= right) return -1;
  const int offset = pos.y() - Tw(kFrameTop);
  if (offset < 0) return -1;
  const int r = offset / Tw(kRowStep);
  if (r >= kRows) return -1;
  return scrPatches->value() + r;
}

void frmSort::dragEnterEvent(QDragEnterEvent* event) {
  if (!HasPatchDrag(event->mimeData())) return event->ignore();
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

void frmSort::dragMoveEvent(QDragMoveEvent* event) {
  if (!HasPatchDrag(event->mimeData()) || placeAt(event->position().toPoint()) < 0) {
    return event->ignore();
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

void frmSort::dropEvent(QDropEvent* event) {
  const int place = placeAt(event->position().toPoint());
  const std::optional<PatchDrag> drag = DecodePatchDrag(event->mimeData());
  if (place < 0 || !drag) return event->ignore();
  event->setDropAction(Qt::CopyAction);
  event->accept();
  ErrorTrap("Form.OLEDragDrop", kModule, [&] {
    const std::vector<int> places = FollowingNumbers(place, drag->patches.size());
    if (places.empty()) {
      ShowMessage(this, MessageKind::Information, NoRoomText(drag->patches.size(), place));
      return;
    }
    // The rows show the library's patches in the order being built: each dropped patch goes
    // to the patch its row shows, and the sort follows the library as it always does.
    std::vector<int> targets;
    for (int p : places) targets.push_back(SortList[p].Was);
    const Outcome placed = PlacePatches(m_context.library(), *drag, targets);
    if (!placed) ShowMessage(this, MessageKind::Information, placed.message);
  });
}

void frmSort::Update(int first) {
  int16_t n = static_cast<int16_t>(std::clamp(first, -32768, 32767));
  Update(n);
}

void frmSort::Update(int16_t& first) {
  ErrorTrap("Update", kModule, [&] {
    if (first > kLastFirst) first = kLastFirst;
    // A new position runs this same update from the bar first; the rows come out the same.
    scrPatches->setValue(first);
    for (int r = 0; r < kRows; ++r) {
      const int p = first + r;
      const SortEntry& entry = SortList[p];
      m_digPatch[r]->setText(QString::number(p));
      m_digWas[r]->setText(QString::number(entry.Was));
      m_digName[r]->setText(FromAnsi(entry.Patch.strName));
      m_btnSelected[r]->setPicture(art::Lamp(p == SortSelection));
      m_btnSelected[r]->setCaption(QStringLiteral("Select patch %1").arg(p));
    }
  });
}

void frmSort::select(int row) {
  for (int r = 0; r < kRows; ++r) m_btnSelected[r]->setPicture(art::Lamp(r == row));
  SortSelection = static_cast<int16_t>(m_digPatch[row]->text().toInt());
}

void frmSort::moveSelectionTo(int to) {
  std::swap(SortList[SortSelection], SortList[to]);
  SortSelection = static_cast<int16_t>(to);
  // The page that holds the patch, so it stays in view wherever it went.
  int16_t first = static_cast<int16_t>(to - to % kRows);
  Update(first);
}

void frmSort::store() {
  LibraryDocument& library = m_context.library();
  PatchLibraryTable sorted;
  for (int p = 0; p < kPatchCount; ++p) sorted[p] = SortList[p].Patch;
  library.replace(sorted, library.MappingTable(), QStringLiteral("Sort"));
  emit this->sorted(SortSelection);
  close();
}

}  // namespace vqx::ui
