#include "ui/common/Caption.h"

#include <QLabel>

namespace vqx::ui {

QLabel* Caption(QWidget* parent, const QString& text, const QRect& rect, const QColor& colour,
                qreal points, Qt::Alignment align, bool wrap) {
  auto* label = new QLabel(text, parent);
  label->setFont(art::CaptionFont(points));
  label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour.name()));
  label->setAlignment(align);
  label->setWordWrap(wrap);
  label->setGeometry(rect);
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  return label;
}

}  // namespace vqx::ui
