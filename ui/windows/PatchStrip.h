#pragma once

#include <QColor>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>

#include "core/PatchParams.h"
#include "core/PatchRecord.h"

class QLabel;
class QLineEdit;

namespace vqx::ui {

class DigitalDisplay;
class ImageLamp;
class LiquidDisplay;
class SkinBar;

// The controls of one patch as the front panel shows them: the patch number, the name (a
// display that opens a text box), the four channel lamps, the seven value bars with their
// displays, and the Bass Shift lamp. The main window and the real-time strip each place one
// over their own surface; it draws nothing of its own, so their background shows through and a
// press beside its controls still drags the window. It changes nothing itself: it announces
// what the user did and shows what it is given.
class PatchStrip : public QWidget {
  Q_OBJECT
 public:
  // Where the controls stand, in twips from the strip's top left corner, and how they read.
  struct Layout {
    qreal captionPoints;
    int captionTop;
    int displayTop;
    int barTop;
    int lampTop;
    int lampCaptionTop;
    int lampCaptionHeight;
    int patchLeft;
    int nameLeft;
    std::array<int, 4> lampLeft;
    std::array<const char*, 4> lampText;
    int bassShiftLeft;
    // The bars in the parameter table's order.
    std::array<int, kPatchParams.size()> barLeft;
    // Captions drawn in the title colour: the patch number's, and the first bar's.
    bool patchTitled;
    bool firstBarTitled;
    // The main window's strip is worked from the keyboard and named for screen readers: the
    // displays and lamps carry captions, the lamps take the focus, and Enter, F2 or Space on
    // the name open it, Escape giving the focus back to it.
    bool keyboard;
    // The error log's name for a click on the name display.
    const char* nameClickProcedure;
  };

  // How showing a value went for its bar.
  enum class Placed { Stayed, Moved, Outside };

  // `module` names the window in the error log.
  PatchStrip(QWidget* parent, const Layout& layout, const char* module);

  DigitalDisplay* patchDisplay() const { return m_patch; }
  LiquidDisplay* nameDisplay() const { return m_name; }
  QLineEdit* nameBox() const { return m_nameBox; }
  ImageLamp* channelLamp(int channel) const { return m_channels.at(channel); }
  ImageLamp* bassShiftLamp() const { return m_bassShift; }
  const std::array<ImageLamp*, 4>& channelLamps() const { return m_channels; }
  // The bar and the display of a numeric parameter.
  SkinBar* bar(PatchField field) const;
  DigitalDisplay* display(PatchField field) const;
  // The bars in the parameter table's order.
  const std::array<SkinBar*, kPatchParams.size()>& bars() const { return m_bars; }
  // The bars, then the Bass Shift lamp, in the order the focus visits them: left to right.
  QList<QWidget*> tabChain() const;

  // Shows `patch` as patch number `n`, left to right. Each display shows its stored value;
  // each bar moves there without announcing it, unless it cannot take the value, where it
  // stays. `placed` hears how each bar went and may throw to end the showing there.
  void setValues(int n, const PatchRecord& patch,
                 const std::function<void(PatchField, Placed)>& placed = {});
  // The Bass Shift switch as the lamp shows it: on (-1) or off (0).
  int16_t bassShift() const { return m_shownBassShift; }

  // The lamps wait while a block is on the wire; the bars never do.
  void setLampsEnabled(bool enabled);

 signals:
  // The user moved a bar (the display follows at once), or a bar was set from code.
  void valueMoved(vqx::PatchField field, int value);
  // A press on a bar's thumb, and its release: one drag.
  void barPressed(vqx::PatchField field);
  void barReleased(vqx::PatchField field);
  void channelClicked(int channel);
  void bassShiftClicked();
  // The name box closed with its text: `byKey` when Enter closed it, else the focus left.
  void nameEdited(const QString& name, bool byKey);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLabel* caption(const QString& text, const QRect& rect, const QColor& color, qreal points);
  void buildName();
  void buildLamps();
  void buildBars();
  Placed place(std::size_t column, int stored);
  void openName();

  Layout m_layout;
  const char* m_module;
  DigitalDisplay* m_patch = nullptr;
  LiquidDisplay* m_name = nullptr;
  QLineEdit* m_nameBox = nullptr;
  std::array<ImageLamp*, 4> m_channels{};
  std::array<QLabel*, 4> m_channelCaptions{};
  ImageLamp* m_bassShift = nullptr;
  std::array<SkinBar*, kPatchParams.size()> m_bars{};
  std::array<DigitalDisplay*, kPatchParams.size()> m_displays{};
  int16_t m_shownBassShift = 0;
};

}  // namespace vqx::ui
