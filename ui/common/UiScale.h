#pragma once

#include <QList>
#include <QString>

namespace vqx::ui {

// The size the user chose for the whole user interface, in percent of the plain 96 dpi size:
// one of kUiScales. Nothing chosen (0) leaves the size to the system.
inline const QList<int> kUiScales = {100, 125, 150, 200};

int StoredUiScale();
void StoreUiScale(int percent);

// The scale closest to a device pixel ratio, for showing the system's own size as the choice.
int NearestUiScale(double devicePixelRatio);

// Sets the toolkit's scale from the stored choice; it must run before the application object
// exists. A scale the user gave the toolkit by hand in the environment wins.
void ApplyStoredUiScale();

}  // namespace vqx::ui
