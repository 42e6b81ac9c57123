#include "ui/common/Caption.h"

#include <QLabel>
#include <QPalette>

namespace vqx::ui {

QLabel* Caption(QWidget* parent, const QString& text, const QRect& rect, const QColor& colour,
                qreal points, Qt::Alignment align, bool wrap) {
  auto* label = new QLabel(text, parent);
  label->setFont(art::CaptionFont(points));
  // A palette, not a style sheet: a window starts with dozens of captions, and a style sheet on
  // each costs its start-up several milliseconds.
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
  label->setAlignment(align);
  label->setWordWrap(wrap);
  label->setGeometry(rect);
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  return label;
}

}  // namespace vqx::ui
