#pragma once

#include <QLabel>
#include <QString>

#include "ui/skin/Artwork.h"
#include "ui/skin/Twips.h"

namespace vqx::ui {

// The caption under a picture button of the two dump windows.
inline QLabel* DumpButtonCaption(QWidget* parent, const QString& text, int left, int top) {
  auto* label = new QLabel(text, parent);
  label->setFont(art::CaptionFont(7.5));
  label->setStyleSheet(QStringLiteral("color: #ffffff;"));
  label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  label->setGeometry(TwRect(left - 300, top, 1020, 240));
  label->setAttribute(Qt::WA_TransparentForMouseEvents);
  return label;
}

}  // namespace vqx::ui
