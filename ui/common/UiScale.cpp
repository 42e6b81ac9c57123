#include "ui/common/UiScale.h"

#include <QByteArray>
#include <QtGlobal>

#include <cmath>

#include "core/Startup.h"
#include "core/clsRegistry.h"

namespace vqx::ui {

namespace {
const QString kValueName = QStringLiteral("UIScale");
}

int StoredUiScale() {
  const int stored =
      clsRegistry().GetLongValue(RegistryRoot::CurrentUser, kSettingsKey, kValueName, 0);
  return kUiScales.contains(stored) ? stored : 0;
}

void StoreUiScale(int percent) {
  if (!kUiScales.contains(percent)) return;
  const clsRegistry registry;
  registry.CreateKey(RegistryRoot::CurrentUser, kSettingsKey);
  registry.SetLongValue(RegistryRoot::CurrentUser, kSettingsKey, kValueName, percent);
}

int NearestUiScale(double devicePixelRatio) {
  int best = kUiScales.front();
  for (const int scale : kUiScales) {
    if (std::abs(scale - devicePixelRatio * 100) < std::abs(best - devicePixelRatio * 100)) {
      best = scale;
    }
  }
  return best;
}

void ApplyStoredUiScale() {
  if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR")) return;
  const int percent = StoredUiScale();
  if (percent == 0) return;
  // The choice is the size itself, not a factor on top of the screen's own: the system's
  // scaling steps aside for it.
  qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
  qputenv("QT_SCALE_FACTOR", QByteArray::number(percent / 100.0));
}

}  // namespace vqx::ui
