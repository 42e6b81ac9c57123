#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <vector>

#include "core/PatchRecord.h"
#include "support/Outcome.h"

class QMimeData;
class QWidget;

namespace vqx {
class LibraryDocument;
}

namespace vqx::ui {

// Patches dragged between the windows, as whole records: a drop never has to reach back into
// the library the drag began in, which may be a file the compare window has open.
inline constexpr const char* kPatchMimeType = "application/x-vqx-patches";

struct DraggedPatch {
  int number = 0;
  PatchRecord patch;
};

struct PatchDrag {
  // The library the patches come from, as the step label names it ("songs.vqx").
  QString source;
  // From the library the editor works on, not from another one.
  bool fromCurrent = false;
  // In the order the user sees them, the lowest number first.
  std::vector<DraggedPatch> patches;
};

QMimeData* EncodePatchDrag(const PatchDrag& drag);
bool HasPatchDrag(const QMimeData* data);
// Nothing for data that is not a whole, sound record of patches: a drop may come from anywhere.
std::optional<PatchDrag> DecodePatchDrag(const QMimeData* data);

// The numbers `count` patches take from `first` on; empty when they would run past the last
// patch.
std::vector<int> FollowingNumbers(int first, std::size_t count);
// What the user reads for a copy that does not fit, and for the undo step of one that did.
QString NoRoomText(std::size_t count, int first);
QString CopyStepLabel(const PatchDrag& drag, const std::vector<int>& targets);

// Copies the dragged patches into `targets` (one number each) as one undo step.
Outcome PlacePatches(LibraryDocument& library, const PatchDrag& drag,
                     const std::vector<int>& targets);
// The first to `first`, the rest following in order; refused when they would run past 99.
Outcome PlacePatchesFrom(LibraryDocument& library, const PatchDrag& drag, int first);

// Starts the drag with the window system. Tests put their own runner here, which gets the data
// that would travel, since an offscreen platform has no drag loop to drive.
using PatchDragRunner = std::function<void(QWidget* source, const QMimeData& data)>;
void SetPatchDragRunner(PatchDragRunner runner);
void RunPatchDrag(QWidget* source, const PatchDrag& drag);

}  // namespace vqx::ui
