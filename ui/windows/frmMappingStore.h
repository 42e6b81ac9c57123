#pragma once

#include <QDialog>

#include <cstdint>

#include "core/PatchRecord.h"

namespace vqx::ui {

class ButtonEx;
class DigitalDisplay;
class SkinBar;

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
  SkinBar* scrTo = nullptr;
  SkinBar* scrOut = nullptr;
  ButtonEx* btnOK = nullptr;
  ButtonEx* btnCancel = nullptr;

 protected:
  void paintEvent(QPaintEvent* event) override;
  // Enter stores (or presses the focused button); Escape cancels, as in any dialog.
  void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace vqx::ui
