#pragma once

#include <QColor>
#include <QLabel>
#include <QRect>
#include <QSpinBox>
#include <QString>

#include "core/PatchFields.h"
#include "core/PatchRecord.h"

#include "ui/common/Caption.h"
#include "ui/skin/Artwork.h"
#include "ui/widgets/ButtonEx.h"

namespace vqx::ui {
class LiquidDisplay;
}

namespace vqx::ui::parts {

// The pieces the librarian's windows (compare, find, the monitor) are built of, so that they look
// alike: the table's style, captions under buttons, and framed groups of buttons along the foot.
inline constexpr int kButtonTop = 7830;
inline constexpr int kCaptionTop = 8250;

const QString& TableStyle();

using ui::Caption;

// A round button on the foot row at `left` (twips), with its caption under it.
ButtonEx* FootButton(QWidget* parent, const char* name, ButtonEx::Picture picture, int left,
                     const QString& text);

// A one-line display of `columns` characters that only reads out (presses go through to the
// window beneath, which drags), named for tests and screen readers.
LiquidDisplay* ReadOut(QWidget* parent, const char* name, const QString& caption, int columns,
                       const QRect& rect);

// The frame around a group of foot buttons.
void GroupFrame(QWidget* parent, int left, int width);

// The red number field on the foot row that says where copied patches go.
QSpinBox* PatchNumberField(QWidget* parent, int left);

// A patch's value as the librarian's tables show it: the name without the blanks that pad it,
// the channel's text, Bass Shift "On" or "Off", the numbers as the displays show them.
QString PatchFieldText(const PatchRecord& patch, const PatchFieldInfo& field);
// The same for the field at `field` of the field table, and its column title and caption.
QString PatchFieldText(const PatchRecord& patch, int field);
QString FieldColumn(int field);
QString FieldCaption(int field);
// The pixels the column of field `field` needs; 0 for the name, which takes what is left.
int FieldColumnWidth(int field);

}  // namespace vqx::ui::parts
