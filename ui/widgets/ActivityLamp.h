#pragma once

#include <QTimer>
#include <QWidget>

namespace vqx::ui {

// Two small red LEDs marked IN and OUT, as on a MIDI interface: each lights for a moment when
// a message passes that way, and stays lit while messages keep coming. Idle, it runs no timer
// and paints nothing. Screen readers find the pair as "MIDI activity" with the two LEDs in it.
class ActivityLamp : public QWidget {
  Q_OBJECT
 public:
  // How long one message keeps an LED lit.
  static constexpr int kFlashMs = 100;

  explicit ActivityLamp(QWidget* parent = nullptr);

  bool inLit() const { return m_in.lit; }
  bool outLit() const { return m_out.lit; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

 public slots:
  void pulseIn() { pulse(m_in); }
  void pulseOut() { pulse(m_out); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  struct Led {
    QTimer timer;
    QWidget* place = nullptr;  // the LED's own child, for screen readers and for its area
    bool lit = false;
    // Something passed while lit: the LED stays on for another flash.
    bool again = false;
  };
  void pulse(Led& led);
  void expire(Led& led);
  void paintLed(QPainter& painter, const Led& led, const QString& label);

  Led m_in;
  Led m_out;
};

}  // namespace vqx::ui
