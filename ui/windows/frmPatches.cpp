/*
 * Shows a page of library patches. Each row has a row-text display, a bass-shift lamp and a
 * tone-text display on a framed band, under a band of titles placed over the characters each field
 * fills. The scroll bar's value is the top row's patch number, so row r shows patch value + r.
 * showRow redraws a row, driven by the bar, the library's change and replace signals, and the
 * load. An event filter on the row parts sends wheel turns to the bar and starts patch drags, and
 * drops open files or place dragged patches at the row under the cursor.
 */
#include "ui/windows/frmPatches.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QFrame>
#include <QLabel>
#include <QScrollBar>
#include <QWheelEvent>

#include <optional>
#include <utility>
#include <vector>

#include "context/EditorContext.h"
#include "core/PatchFields.h"
#include "core/PatchListText.h"
#include "support/TextCodec.h"
#include "support/VqxError.h"
#include "ui/common/FileCommands.h"
#include "ui/common/Messages.h"
#include "ui/common/PatchDrag.h"
#include "ui/skin/Artwork.h"
#include "ui/skin/ImageLamp.h"
#include "ui/skin/Twips.h"
#include "ui/widgets/LiquidDisplay.h"

namespace vqx::ui {

namespace {

constexpr const char* kModule = "frmPatches";

// The column titles over the rows, left to right: the number's, then each field's over its
// characters (see ListPlace), the row text's fields first, the lamp, the tone text's.
struct Title {
  QString text;
  ListPlace::Part part;
  int first;
  int last;
};

std::vector<Title> columnTitles() {
  // The number's title spans the first two characters of the row text.
  std::vector<Title> titles = {{QStringLiteral("Patch"), ListPlace::RowText, 0, 1}};
  for (const ListPlace::Part part : {ListPlace::RowText, ListPlace::Lamp, ListPlace::ToneText}) {
    for (const PatchFieldInfo& f : kPatchFields) {
      if (f.list.part != part) continue;
      titles.push_back(
          {QString::fromLatin1(f.caption.data(), static_cast<qsizetype>(f.caption.size())), part,
           f.list.titleFirst, f.list.titleLast});
    }
  }
  return titles;
}

// The horizontal centre of characters first to last of a display, in its parent's coordinates.
qreal centreOf(const LiquidDisplay* display, int first, int last) {
  const QRectF glass = display->matrixRect();
  const qreal cell = glass.width() / display->columns();
  // The span's centre lies (first + last + 1) / 2 cells in: for characters 0 and 1 with 10-pixel
  // cells that is 10, the boundary between them.
  return display->x() + glass.left() + cell * (first + last + 1) / 2.0;
}

}  // namespace

frmPatches::frmPatches(QWidget* area, EditorContext& context)
    : SkinnedWindow(area, kModule), m_context(context), m_library(context.library()) {
  setObjectName(QStringLiteral("frmPatches"));
  setAcceptDrops(true);
  ErrorTrap("Form.Load", kModule, [&] {
    const int width = Tw(11010);

    // Title band: white bold column titles on black with a white rule under them.
    auto* band = new QFrame(this);
    band->setGeometry(TwRect(120, 120, 10335, 480));
    band->setStyleSheet(QStringLiteral(
        "QFrame { background: #000000; border: 1px solid #4a4a4a; border-radius: 4px; }"));
    band->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* rule = new QFrame(band);
    rule->setGeometry(TwRect(90, 360, 10155, 15));
    rule->setStyleSheet(QStringLiteral("background: #ffffff; border: none;"));

    // Row 0 as designed; rows 1 to 9 each 400 twips below the row above.
    const int frameTop = 720;
    for (int r = 0; r < kRows; ++r) {
      const int top = frameTop + r * 400;
      auto* frame = new QFrame(this);
      frame->setObjectName(QStringLiteral("shaPatch%1").arg(r));
      frame->setGeometry(TwRect(120, top, 10335, 350));
      frame->setStyleSheet(QStringLiteral(
          "QFrame { background: #0b0b0b; border: 1px solid #3c3c3c; border-radius: 3px; }"));
      frame->setAttribute(Qt::WA_TransparentForMouseEvents);
      m_shaPatch[r] = frame;

      auto* row = new LiquidDisplay(this, 32, 1);
      row->setObjectName(QStringLiteral("liqPatch%1").arg(r));
      row->setGeometry(TwRect(180, top + 30, 5010, 290));
      m_liqPatch[r] = row;

      auto* lamp = new ImageLamp(this);
      lamp->setObjectName(QStringLiteral("imgBassShift%1").arg(r));
      lamp->setGeometry(TwRect(5565, top + 25, 330, 300));
      lamp->setPicture(art::Lamp(false));
      lamp->setCaption(QStringLiteral("Bass Shift"));
      m_imgBassShift[r] = lamp;

      auto* tone = new LiquidDisplay(this, 19, 1);
      tone->setObjectName(QStringLiteral("liqEQ%1").arg(r));
      tone->setGeometry(TwRect(6420, top + 30, 3975, 290));
      m_liqEQ[r] = tone;

      for (QWidget* part :
           {static_cast<QWidget*>(row), static_cast<QWidget*>(lamp), static_cast<QWidget*>(tone)}) {
        // The window watches each part for wheel turns and presses; see eventFilter.
        part->installEventFilter(this);
      }

      // The top row is read when the double-click comes, so a scrolled list names the patch the
      // row shows now.
      auto choose = [this, r] { emit patchChosen(m_scr->value() + r); };
      connect(row, &LiquidDisplay::DblClick, this,
              [choose] { ErrorTrap("liqPatch.DblClick", kModule, choose); });
      connect(tone, &LiquidDisplay::DblClick, this,
              [choose] { ErrorTrap("liqEQ.DblClick", kModule, choose); });
      connect(lamp, &ImageLamp::DblClick, this,
              [choose] { ErrorTrap("imgBassShift.DblClick", kModule, choose); });
    }

    int previousRight = 0;
    for (const Title& t : columnTitles()) {
      auto* label = new QLabel(t.text, band);
      label->setFont(art::CaptionFont(7.5));
      label->setStyleSheet(
          QStringLiteral("color: #ffffff; background: transparent; border: none;"));
      label->adjustSize();
      // The lamp's title centres on the first row's lamp; every other title centres on its
      // characters in the first row's row or tone display.
      const qreal centre = t.part == ListPlace::Lamp
                               ? m_imgBassShift[0]->geometry().center().x()
                               : centreOf(t.part == ListPlace::RowText ? m_liqPatch[0] : m_liqEQ[0],
                                          t.first, t.last);
      // Titles stay inside the band and clear of each other.
      int x = qRound(centre - band->x() - label->width() / 2.0);
      // A label starts at least 6 pixels right of the previous one, then is held 4 pixels inside
      // each end of the band. With its centre at 100 and the band at x 8, a 40-pixel label starts
      // at 72, or at 76 if the previous label ended at 70.
      x = std::clamp(std::max(x, previousRight + 6), 4, band->width() - label->width() - 4);
      label->move(x, Tw(60));
      previousRight = x + label->width();
    }

    m_scr = new QScrollBar(Qt::Vertical, this);
    m_scr->setObjectName(QStringLiteral("scrPatches"));
    m_scr->setAccessibleName(QStringLiteral("Patches"));
    // The keys scroll the list from the bar; a click on it leaves the focus where it is.
    m_scr->setFocusPolicy(Qt::TabFocus);
    // The bar's value is the top row's patch number, from 0 to 90.
    m_scr->setRange(0, 90);
    m_scr->setPageStep(10);
    m_scr->setSingleStep(1);
    const int last = frameTop + (kRows - 1) * 400;
    m_scr->setGeometry(TwRect(10560, frameTop, 330, last - frameTop + 350));
    connect(m_scr, &QScrollBar::valueChanged, this, [this](int value) {
      ErrorTrap("ScrPatches.Change", kModule, [&] { UpdatePatch(value); });
    });
    // Dragging the thumb redraws the rows as it moves.
    connect(m_scr, &QScrollBar::sliderMoved, this, [this](int value) {
      ErrorTrap("scrPatches.Scroll", kModule, [&] { UpdatePatch(value); });
    });

    setFixedSize(width, Tw(last + 350 + 100));
    // Centred in the main window's inner area.
    move((area->width() - this->width()) / 2, std::max(0, (area->height() - height()) / 2));
    UpdatePatch(0);
  });
  // These are connected outside the load's trap, so the window still follows the library if the
  // load threw.
  connect(&m_library, &LibraryDocument::patchChanged, this, &frmPatches::patchChanged);
  connect(&m_library, &LibraryDocument::libraryReplaced, this, [this] {
    ErrorTrap("UpdatePatch", kModule, [&] {
      for (int r = 0; r < kRows; ++r) showRow(r);
    });
  });
}

void frmPatches::UpdatePatch(int first) {
  // Values outside int16_t's range are clamped first. The call below binds to the reference
  // overload, which is an exact match for an int16_t lvalue.
  int16_t n = static_cast<int16_t>(std::clamp(first, -32768, 32767));
  UpdatePatch(n);
}

void frmPatches::UpdatePatch(int16_t& first) {
  ErrorTrap("UpdatePatch", kModule, [&] {
    // Numbers above 90 are cut to 90 and written back through the reference, so the caller sees
    // the number actually shown.
    if (first > 90) first = 90;
    // Setting a new position runs this same update from the bar first.
    m_scr->setValue(first);
    // A number below the library fails here, as the rows would.
    m_library.patch(first);
    for (int r = 0; r < kRows; ++r) showRow(r);
  });
}

void frmPatches::wheelEvent(QWheelEvent* event) {
  PassWheel(event, m_scr);
}

bool frmPatches::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Wheel) {
    wheelEvent(static_cast<QWheelEvent*>(event));
    // Wheel turns on the row parts end here, so the displays never see them.
    return true;
  }
  // Every other event is checked for a drag and then goes on to the base filter.
  watchDrag(watched, event);
  return SkinnedWindow::eventFilter(watched, event);
}

int frmPatches::rowOf(const QObject* part) const {
  for (int r = 0; r < kRows; ++r) {
    if (part == m_liqPatch[r] || part == m_liqEQ[r] || part == m_imgBassShift[r]) return r;
  }
  return -1;
}

int frmPatches::rowAt(const QPoint& pos) const {
  for (int r = 0; r < kRows; ++r) {
    // A row reaches down to the next one, so that a drop in the gap between two is not lost.
    QRect band = m_shaPatch[r]->geometry();
    // A row's band reaches to one pixel above the next frame; the last row ends at its own frame.
    // With frames 350 twips tall every 400, each 50-twip gap belongs to the row above.
    if (r + 1 < kRows) band.setBottom(m_shaPatch[r + 1]->geometry().top() - 1);
    if (band.contains(pos)) return r;
  }
  return -1;
}

void frmPatches::watchDrag(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::MouseButtonPress: {
      auto* e = static_cast<QMouseEvent*>(event);
      // Only a left press on a row part arms a drag; any other press disarms it.
      m_pressRow = e->button() == Qt::LeftButton ? rowOf(watched) : -1;
      m_pressAt = e->globalPosition().toPoint();
      break;
    }
    case QEvent::MouseMove: {
      auto* e = static_cast<QMouseEvent*>(event);
      if (m_pressRow < 0 || !(e->buttons() & Qt::LeftButton)) return;
      // The drag starts once the pointer has moved the system's drag distance, measured in
      // Manhattan length from the press.
      if ((e->globalPosition().toPoint() - m_pressAt).manhattanLength() <
          QApplication::startDragDistance()) {
        return;
      }
      // The row is disarmed before the drag starts, so one press starts at most one drag however
      // many moves follow.
      const int n = m_scr->value() + std::exchange(m_pressRow, -1);
      ErrorTrap("liqPatch.OLEStartDrag", kModule, [&] {
        PatchDrag drag;
        drag.source = m_library.displayName();
        drag.fromCurrent = true;
        drag.patches.push_back({n, m_library.patch(n)});
        RunPatchDrag(this, drag);
      });
      break;
    }
    case QEvent::MouseButtonRelease:
      m_pressRow = -1;
      break;
    default:
      break;
  }
}

void frmPatches::dragEnterEvent(QDragEnterEvent* event) {
  if (!OpenableFiles(event->mimeData()).isEmpty()) {
    event->acceptProposedAction();
    return;
  }
  // Patch drags are let in anywhere; dragMoveEvent then allows them only over a row.
  if (!HasPatchDrag(event->mimeData())) return event->ignore();
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

void frmPatches::dragMoveEvent(QDragMoveEvent* event) {
  // A file opens wherever it is dropped.
  if (!OpenableFiles(event->mimeData()).isEmpty()) {
    event->acceptProposedAction();
    return;
  }
  // A patch drag over the title band, the scroll bar or anywhere outside the rows' bands is
  // refused.
  if (!HasPatchDrag(event->mimeData()) || rowAt(event->position().toPoint()) < 0) {
    return event->ignore();
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
}

void frmPatches::dropEvent(QDropEvent* event) {
  if (const QStringList files = OpenableFiles(event->mimeData()); !files.isEmpty()) {
    event->acceptProposedAction();
    emit filesDropped(files);
    return;
  }
  const int row = rowAt(event->position().toPoint());
  // The drag is decoded in full here. A drop the decoder rejects, or one outside every row, is
  // refused.
  const std::optional<PatchDrag> drag = DecodePatchDrag(event->mimeData());
  if (row < 0 || !drag) return event->ignore();
  event->setDropAction(Qt::CopyAction);
  event->accept();
  ErrorTrap("Form.OLEDragDrop", kModule, [&] {
    // Placement starts at the patch shown in the row dropped on. A failed placement is reported as
    // information, not as an error.
    const Outcome placed = PlacePatchesFrom(m_context.library(), *drag, m_scr->value() + row);
    if (!placed) ShowMessage(this, MessageKind::Information, placed.message);
  });
}

void frmPatches::showRow(int r) {
  const int n = m_scr->value() + r;
  const PatchRecord& p = m_library.patch(n);
  m_rowText[r] = FromAnsi(PatchRowText(n, p));
  for (const PatchFieldInfo& f : kPatchFields) {
    // If several fields are placed on the lamp, the last of them sets it.
    if (f.list.part == ListPlace::Lamp) m_imgBassShift[r]->setPicture(art::Lamp(f.isOn(p)));
  }
  m_toneText[r] = FromAnsi(PatchToneText(p));
  m_liqPatch[r]->setText(m_rowText[r]);
  m_liqEQ[r]->setText(m_toneText[r]);
}

void frmPatches::patchChanged(int n, PatchField) {
  // Only visible rows are redrawn: with the top at 40, patch 45 is row 5, while patch 38 gives −2
  // and nothing happens.
  const int r = n - m_scr->value();
  if (r >= 0 && r < kRows) ErrorTrap("UpdatePatch", kModule, [&] { showRow(r); });
}

}  // namespace vqx::ui
