/*
 * Builds the widgets the librarian's windows share and turns patch fields into table text. Widgets
 * are placed in twips through TwRect along a foot row fixed by kButtonTop and kCaptionTop, and
 * each belongs to the parent it is given. The text functions look a field up in kPatchFields by
 * index and choose the text by its kind.
 */
#include "ui/windows/LibraryWindowParts.h"

#include "ui/widgets/LiquidDisplay.h"

#include <QFrame>

#include "core/PatchFields.h"
#include "support/TextCodec.h"
#include "ui/skin/Twips.h"

namespace vqx::ui::parts {

// Built once and returned by reference, so every table shares one string.
const QString& TableStyle() {
  static const QString style = QStringLiteral(R"(
QTableView {
  background: #0b0b0b; color: #ffc080; gridline-color: #262626; border: 1px solid #3c3c3c;
  border-radius: 3px; selection-background-color: #6a3a10; selection-color: #ffffff; }
QTableView:focus { border: 1px solid #ffc080; }
QHeaderView::section {
  background: #000000; color: #ffffff; font-weight: bold; border: none;
  border-bottom: 1px solid #ffffff; padding: 2px 1px; }
QTableCornerButton::section { background: #000000; border: none; }
)");
  return style;
}

ButtonEx* FootButton(QWidget* parent, const char* name, ButtonEx::Picture picture, int left,
                     const QString& text) {
  auto* b = new ButtonEx(parent, picture);
  b->setObjectName(QString::fromLatin1(name));
  b->setGeometry(TwRect(left, kButtonTop, 405, 405));
  b->setCaption(text);
  // The caption is 1605 twips wide and starts 600 before the 405-twip button: 600 + 405 + 600, so
  // it is centred under it.
  Caption(parent, text, TwRect(left - 600, kCaptionTop, 1605, 240));
  return b;
}

LiquidDisplay* ReadOut(QWidget* parent, const char* name, const QString& caption, int columns,
                       const QRect& rect) {
  auto* d = new LiquidDisplay(parent, columns, 1);
  d->setObjectName(QString::fromLatin1(name));
  d->setCaption(caption);
  d->setGeometry(rect);
  // Presses pass through the display to the window beneath.
  d->setAttribute(Qt::WA_TransparentForMouseEvents);
  return d;
}

void GroupFrame(QWidget* parent, int left, int width) {
  auto* f = new QFrame(parent);
  // The frame runs from 120 twips above the buttons to 7710 + 780 = 8490, which is kCaptionTop
  // plus the 240-twip caption height, so it encloses buttons and captions; it lets presses through
  // to them.
  f->setGeometry(TwRect(left, kButtonTop - 120, width, 780));
  f->setStyleSheet(QStringLiteral(
      "QFrame { background: transparent; border: 1px solid #4a4a4a; border-radius: 5px; }"));
  f->setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSpinBox* PatchNumberField(QWidget* parent, int left) {
  auto* field = new QSpinBox(parent);
  field->setObjectName(QStringLiteral("spnTarget"));
  field->setAccessibleName(QStringLiteral("Copy to patch"));
  // Covers every patch number from 0 to kPatchCount - 1.
  field->setRange(0, kPatchCount - 1);
  field->setButtonSymbols(QAbstractSpinBox::NoButtons);
  field->setAlignment(Qt::AlignCenter);
  field->setStyleSheet(
      QStringLiteral("QSpinBox { background: #3a0606; color: #ff3020; font-weight: bold; "
                     "border: 1px solid #000000; border-radius: 3px; }"
                     "QSpinBox:focus { border: 1px solid #ffc080; }"));
  // 30 twips down and 345 tall, leaving 30 twips below within a 405-twip button, so it sits
  // centred on the button row.
  field->setGeometry(TwRect(left, kButtonTop + 30, 600, 345));
  return field;
}

QString PatchFieldText(const PatchRecord& p, const PatchFieldInfo& f) {
  switch (f.kind) {
    case FieldKind::Name: {
      QString name = FromAnsi(p.*(f.member.text));
      while (name.endsWith(QLatin1Char(' '))) name.chop(1);
      return name;
    }
    case FieldKind::Channel: {
      const std::string_view t = ChannelText(f.get(p));
      return QString::fromLatin1(t.data(), static_cast<qsizetype>(t.size()));
    }
    case FieldKind::Switch:
      return f.isOn(p) ? QStringLiteral("On") : QStringLiteral("Off");
    // Number falls out of the switch to the shared return, which gives the value as the displays
    // show it.
    case FieldKind::Number:
      break;
  }
  return QString::number(f.shown(p));
}

QString PatchFieldText(const PatchRecord& patch, int field) {
  return PatchFieldText(patch, kPatchFields[static_cast<std::size_t>(field)]);
}

QString FieldColumn(int field) {
  const std::string_view t = kPatchFields[static_cast<std::size_t>(field)].column;
  // The explicit size converts exactly the view's characters, which need not end in a terminator.
  return QString::fromLatin1(t.data(), static_cast<qsizetype>(t.size()));
}

int FieldColumnWidth(int field) {
  switch (kPatchFields[static_cast<std::size_t>(field)].kind) {
    case FieldKind::Name:
      // Zero means no fixed width; the name column takes the room that is left.
      return 0;
    case FieldKind::Channel:
      return 58;
    case FieldKind::Switch:
      return 32;
    case FieldKind::Number:
      break;
  }
  return 34;
}

QString FieldCaption(int field) {
  const std::string_view t = kPatchFields[static_cast<std::size_t>(field)].caption;
  return QString::fromLatin1(t.data(), static_cast<qsizetype>(t.size()));
}

}  // namespace vqx::ui::parts
