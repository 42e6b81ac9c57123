// Renders the icon's SVG as a square PNG of the given side, for the icon theme's fixed sizes.
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "Usage: %s ICON.svg OUT.png SIDE\n", argv[0]);
    return 1;
  }
  const QString input = QString::fromLocal8Bit(argv[1]);
  const QString output = QString::fromLocal8Bit(argv[2]);
  // atoi yields 0 for text that is not a number, which the side <= 0 test below refuses.
  const int side = std::atoi(argv[3]);
  QSvgRenderer svg(input);
  if (!svg.isValid() || side <= 0) {
    std::fprintf(stderr, "%s: cannot render %s at %s pixels\n", argv[0], argv[1], argv[3]);
    return 1;
  }
  QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
  // A new QImage's pixels are uninitialized, so filling them keeps every area the SVG leaves
  // unpainted transparent.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  svg.render(&painter);
  // Painting must end before save so that the image is complete and no longer in use by the
  // painter.
  painter.end();
  QDir().mkpath(QFileInfo(output).absolutePath());
  if (!image.save(output, "PNG")) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
    return 1;
  }
  return 0;
}
