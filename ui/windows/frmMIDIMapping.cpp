/*
 * Edits a working copy of the library's MIDI mapping table through eight display lines and a
 * scroll bar. The constructor copies the table into WorkingMapping and shows entries 0 to 7.
 * UpdateMapping writes the lines from the copy and sets the bar, and the bar's signals call
 * UpdateMapping back, so the list and the bar stay in step. A double click opens frmMappingStore
 * on one entry and marks that entry edited; follow recopies only unedited entries when the library
 * changes. Store hands the whole copy to the library and closes, while Cancel just closes and the
 * edits are dropped.
 */
#include "ui/windows/frmMIDIMapping.h"

#include <QCoreApplication>
#include <QFrame>
#include <QLabel>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

#include "context/EditorContext.h"
#include "support/VqxError.h"
#include "ui/common/Caption.h"
#include "ui/skin/Artwork.h"
#include "ui/skin/Twips.h"
#include "ui/widgets/ButtonEx.h"
#include "ui/widgets/LiquidDisplay.h"
#include "ui/windows/PanelKeys.h"
#include "ui/windows/frmMappingStore.h"

namespace vqx::ui {

namespace {

constexpr const char* kModule = "frmMIDIMapping";

constexpr int kLineTop = 450;
constexpr int kLineHeight = 360;
constexpr int kLineStep = 410;
// The highest first entry that still fills all eight lines: with 128 entries it is 120, which
// shows 120 to 127. The bar's range and UpdateMapping both stop there.
constexpr int kLastFirst = kMappingCount - frmMIDIMapping::kLines;
// Characters on each line, matching LineText's ten: In takes 0 to 2, To takes 4 and 5, and Out
// takes 7 to 9.
constexpr int kColumns = 10;

// Centres a caption over characters `first` to `last` of a line.
void placeOver(QLabel* label, const LiquidDisplay* line, int first, int last) {
  // The centre comes from the display's character matrix, not its whole widget. For characters 0
  // to 2 it lies 1.5 cells from the matrix's left edge, the middle of the three. The label is then
  // widened by 8 pixels and set in the band above the first line.
  const QRectF glass = line->matrixRect();
  const qreal cell = glass.width() / line->columns();
  const qreal centre = line->x() + glass.left() + cell * (first + last + 1) / 2.0;
  label->adjustSize();
  const int width = label->width() + 8;
  label->setGeometry(qRound(centre - width / 2.0), Tw(150), width, Tw(240));
}

QString twoDigits(int value) {
  // Pads only below 10: 7 gives "07", 42 gives "42", and 100 or more keeps all its digits.
  return value < 10 ? QStringLiteral("0%1").arg(value) : QString::number(value);
}

}  // namespace

frmMIDIMapping::frmMIDIMapping(QWidget* area, EditorContext& context)
    : SkinnedWindow(area, kModule), m_context(context) {
  setObjectName(QStringLiteral("frmMIDIMapping"));
  setAttribute(Qt::WA_DeleteOnClose);
  becomeCurrent(this);
  ErrorTrap("Form.Load", kModule, [&] {
    setFixedSize(Tw(2820), Tw(4575));
    // A copy: edits stay here until store, and the library's later changes reach it only through
    // follow.
    WorkingMapping = context.library().MappingTable();

    const QString lineFrame = QStringLiteral(
        "QFrame { background: #0b0b0b; border: 1px solid #3c3c3c; border-radius: 3px; }");
    for (int i = 0; i < kLines; ++i) {
      const int top = kLineTop + i * kLineStep;
      auto* frame = new QFrame(this);
      frame->setObjectName(QStringLiteral("shaMapping%1").arg(i));
      frame->setGeometry(TwRect(240, top, 1950, kLineHeight));
      frame->setStyleSheet(lineFrame);
      // A press on a frame reaches the window, which drags itself.
      frame->setAttribute(Qt::WA_TransparentForMouseEvents);
      m_shaMapping[i] = frame;

      auto* line = new LiquidDisplay(this, kColumns, 1);
      line->setObjectName(QStringLiteral("digIn%1").arg(i));
      line->setGeometry(TwRect(315, top + 35, 1800, 290));
      m_digIn[i] = line;
      // A wheel turned over a line reaches eventFilter, which scrolls the list instead.
      line->installEventFilter(this);
      // The lines are the list's controls: Tab goes down them, Enter edits as a double click.
      line->setFocusPolicy(Qt::StrongFocus);
      // The lambda passes the line's index, not an entry number; edit adds the bar's value.
      connect(line, &LiquidDisplay::DblClick, this,
              [this, i] { ErrorTrap("digIn.DblClick", kModule, [&] { edit(i); }); });
    }

    lblIn = Caption(this, QStringLiteral("In"), QRect(), art::kLabel, 8, Qt::AlignCenter);
    lblIn->setObjectName(QStringLiteral("lblIn"));
    lblTo = Caption(this, QStringLiteral("To"), QRect(), art::kLabel, 8, Qt::AlignCenter);
    lblTo->setObjectName(QStringLiteral("lblTo"));
    lblOut = Caption(this, QStringLiteral("Out"), QRect(), art::kLabel, 8, Qt::AlignCenter);
    lblOut->setObjectName(QStringLiteral("lblOut"));
    placeOver(lblIn, m_digIn[0], 0, 2);
    placeOver(lblTo, m_digIn[0], 4, 5);
    placeOver(lblOut, m_digIn[0], 7, 9);

    scrPatches = new QScrollBar(Qt::Vertical, this);
    scrPatches->setObjectName(QStringLiteral("scrPatches"));
    scrPatches->setAccessibleName(QStringLiteral("MIDI Mapping"));
    // After the lines, before the buttons; a click on the bar leaves the focus where it is.
    scrPatches->setFocusPolicy(Qt::TabFocus);
    // With a range of 0 to kLastFirst, the bar's value is the first entry shown; a page is the
    // eight lines.
    scrPatches->setRange(0, kLastFirst);
    scrPatches->setPageStep(kLines);
    scrPatches->setSingleStep(1);
    // The bar spans from the first line's top to the last line's bottom: 450 + 7 × 410 + 360 =
    // 3680, a height of 3230.
    const int bottom = kLineTop + (kLines - 1) * kLineStep + kLineHeight;
    scrPatches->setGeometry(TwRect(2310, kLineTop, 255, bottom - kLineTop));
    connect(scrPatches, &QScrollBar::valueChanged, this, [this](int value) {
      ErrorTrap("scrPatches.Change", kModule, [&] { UpdateMapping(value); });
    });
    // The lines follow the thumb while it is dragged, not only once it is let go.
    connect(scrPatches, &QScrollBar::sliderMoved, this, [this](int value) {
      ErrorTrap("scrPatches.Scroll", kModule, [&] { UpdateMapping(value); });
    });

    btnClose = new ButtonEx(this, ButtonEx::Picture::Store);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setGeometry(TwRect(240, 3870, 435, 480));
    btnCancel = new ButtonEx(this, ButtonEx::Picture::Cancel);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(TwRect(2130, 3870, 435, 480));
    Caption(this, QStringLiteral("Store"), TwRect(750, 3960, 700, 300), art::kLabel, 8,
            Qt::AlignLeft | Qt::AlignVCenter)
        ->setObjectName(QStringLiteral("lblStore"));
    Caption(this, QStringLiteral("Cancel"), TwRect(1330, 3960, 720, 300), art::kLabel, 8,
            Qt::AlignRight | Qt::AlignVCenter)
        ->setObjectName(QStringLiteral("lblCancel"));
    connect(btnClose, &ButtonEx::Click, this,
            [this] { ErrorTrap("btnClose.Click", kModule, [&] { store(); }); });
    connect(btnCancel, &ButtonEx::Click, this,
            [this] { ErrorTrap("btnCancel.Click", kModule, [&] { close(); }); });
    for (int i = 1; i < kLines; ++i) QWidget::setTabOrder(m_digIn[i - 1], m_digIn[i]);
    QWidget::setTabOrder(m_digIn[kLines - 1], scrPatches);
    QWidget::setTabOrder(scrPatches, btnClose);
    QWidget::setTabOrder(btnClose, btnCancel);
    // The window handed the focus passes it on to the first line.
    setFocusProxy(m_digIn[0]);

    // Centred in the area; when the window is taller than the area, its top is kept from going
    // above the area.
    move((area->width() - width()) / 2, std::max(0, (area->height() - height()) / 2));
    // This is the int overload: a literal 0 cannot bind to the int16_t reference.
    UpdateMapping(0);
  });
  // Both a changed table and a whole new library reach follow, which keeps the entries edited
  // here.
  connect(&context.library(), &LibraryDocument::mappingChanged, this, &frmMIDIMapping::follow);
  connect(&context.library(), &LibraryDocument::libraryReplaced, this, &frmMIDIMapping::follow);
}

void frmMIDIMapping::wheelEvent(QWheelEvent* event) {
  PassWheel(event, scrPatches);
}

bool frmMIDIMapping::eventFilter(QObject* watched, QEvent* event) {
  // The event is consumed so the display does not also act on the same turn.
  if (event->type() == QEvent::Wheel) {
    wheelEvent(static_cast<QWheelEvent*>(event));
    return true;
  }
  return SkinnedWindow::eventFilter(watched, event);
}

void frmMIDIMapping::showEvent(QShowEvent* event) {
  SkinnedWindow::showEvent(event);
  // A main window coming back from the task bar shows its windows again: the focus stays.
  if (event->spontaneous()) return;
  // Opened from the Tools panel, the keys still go there: they come here with the window.
  window()->activateWindow();
  m_digIn[0]->setFocus(Qt::OtherFocusReason);
}

void frmMIDIMapping::keyPressEvent(QKeyEvent* event) {
  if (PanelKey(event, btnClose, btnCancel)) return;
  SkinnedWindow::keyPressEvent(event);
}

bool frmMIDIMapping::focusNextPrevChild(bool next) {
  return CycleFocus(this, next);
}

void frmMIDIMapping::follow() {
  // Unedited entries take the library's values. An entry edited here keeps its value until Store,
  // even if the library changed it meanwhile. The list is then redrawn at the bar's current
  // position.
  ErrorTrap("UpdateMapping", kModule, [&] {
    const MappingTableTable& table = m_context.library().MappingTable();
    for (int in = 0; in < kMappingCount; ++in) {
      if (!m_edited[static_cast<std::size_t>(in)]) WorkingMapping[in] = table[in];
    }
    int16_t first = static_cast<int16_t>(scrPatches->value());
    UpdateMapping(first);
  });
}

QString frmMIDIMapping::LineText(int in, const MappingEntry& entry) {
  return QStringLiteral("%1 %2 %3")
      .arg(in, 3, 10, QLatin1Char('0'))
      .arg(twoDigits(entry.To))
      .arg(static_cast<int>(entry.Out), 3, 10, QLatin1Char('0'));
}

void frmMIDIMapping::UpdateMapping(int first) {
  // Clamps into int16_t's range before narrowing, so a large value cannot wrap: 40000 becomes
  // 32767, which the other overload then lowers to 120.
  int16_t n = static_cast<int16_t>(std::clamp(first, -32768, 32767));
  UpdateMapping(n);
}

void frmMIDIMapping::UpdateMapping(int16_t& first) {
  ErrorTrap("UpdateMapping", kModule, [&] {
    // Values from the bar never exceed kLastFirst. This lowering serves callers such as edit,
    // which pass an entry number.
    if (first > kLastFirst) first = kLastFirst;
    for (int i = 0; i < kLines; ++i) {
      const int in = first + i;
      m_digIn[i]->setText(LineText(in, WorkingMapping[in]));
    }
    // Moving the bar runs this same update once more; the lines come out the same.
    scrPatches->setValue(first);
  });
}

void frmMIDIMapping::edit(int line) {
  const auto in = static_cast<int16_t>(scrPatches->value() + line);
  frmMappingStore dialog(this, in, WorkingMapping[in]);
  // A modal dialog; unless it is accepted, the entry and its edited mark are left as they were.
  if (dialog.exec() != QDialog::Accepted) return;
  WorkingMapping[in] = dialog.MappingBuffer;
  // Marked so that follow no longer overwrites this entry from the library.
  m_edited[static_cast<std::size_t>(in)] = true;
  // The list's lowering to its last page must not move the selection.
  int16_t first = in;
  UpdateMapping(first);
}

void frmMIDIMapping::store() {
  // Every entry goes, edited or not; unedited ones carry the library values that follow last
  // copied.
  m_context.library().setMapping(WorkingMapping, QStringLiteral("MIDI Mapping"));
  close();
}

}  // namespace vqx::ui
