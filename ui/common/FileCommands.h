#pragma once

#include <QString>

class QWidget;

namespace vqx {
class EditorContext;
}

namespace vqx::ui {

// The file commands as the user meets them: the file dialog in the folder last used for that kind
// of file (the library folder before any), the name completed with its extension, the command on
// the library, and a message box when it failed. Each answers whether it was done.
bool LoadLibrary(QWidget* owner, EditorContext& context);
enum class SaveMode {
  Ask,       // the dialog, as the Tools panel's Save does
  ToItsFile  // straight to the library's own file when it has one
};
bool SaveLibrary(QWidget* owner, EditorContext& context, SaveMode mode);
bool ImportSysExFile(QWidget* owner, EditorContext& context);
bool ImportPatchFile(QWidget* owner, EditorContext& context);
bool ExportSysExFile(QWidget* owner, EditorContext& context);
bool ExportSpreadsheetFile(QWidget* owner, EditorContext& context);
bool ExportPatchFile(QWidget* owner, EditorContext& context);

// Before the library is replaced or the editor goes: "Save changes to NAME?" when anything
// would be lost. True when the caller may go on (saved, or given up on purpose).
bool MaySetLibraryAside(QWidget* owner, EditorContext& context);
// Before the strip shows another patch: whether its edits, never stored, may go.
bool MayDropStripEdits(QWidget* owner, EditorContext& context);

}  // namespace vqx::ui
