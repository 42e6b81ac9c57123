#pragma once

#include <QDialog>

#include <cstdint>

#include "core/PatchRecord.h"

class QScrollBar;

namespace vqx::ui {

class ButtonEx;
class DigitalDisplay;

// Edits one entry of the mapping table: the patch an incoming program number recalls and the
// program number sent on. Accepted, it holds the edited entry in MappingBuffer.
class frmMappingStore : public QDialog {
  Q_OBJECT
 public:
  frmMappingStore(QWidget* owner, int16_t selectedMappingIn, const MappingEntry& entry);

  int16_t SelectedMappingIn = 0;
  MappingEntry MappingBuffer;

  DigitalDisplay* digIn = nullptr;
  DigitalDisplay* digTo = nullptr;
  DigitalDisplay* digOut = nullptr;
  QScrollBar* scrTo = nullptr;
  QScrollBar* scrOut = nullptr;
  ButtonEx* btnOK = nullptr;
  ButtonEx* btnCancel = nullptr;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace vqx::ui
