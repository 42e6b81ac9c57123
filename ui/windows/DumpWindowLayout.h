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

// A check box whose box is a lamp, as on the panels: unlit red when off, lit when on.
inline QString LampCheckStyle() {
  return QStringLiteral(
      "QCheckBox { color: #ffffff; font-weight: bold; font-size: 7.5pt; background: transparent;"
      " spacing: 6px; }"
      "QCheckBox:disabled { color: #707070; }"
      "QCheckBox::indicator { width: 10px; height: 10px; border-radius: 6px;"
      " border: 1px solid #000000; background: #3a0606; }"
      "QCheckBox::indicator:checked { background: qradialgradient(cx:0.4, cy:0.4, radius:0.6,"
      " fx:0.4, fy:0.4, stop:0 #ffd0c0, stop:0.4 #ff3a28, stop:1 #a01008); }"
      "QCheckBox::indicator:disabled { background: #1c0404; border-color: #303030; }"
      "QCheckBox::indicator:focus { border: 1px solid #ffc080; }");
}

}  // namespace vqx::ui
