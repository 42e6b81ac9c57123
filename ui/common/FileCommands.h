#pragma once

#include <QString>
#include <QStringList>

class QMimeData;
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
// A dump holds no names: over a library with names of its own, the user says whether they stay.
bool ImportSysExFile(QWidget* owner, EditorContext& context);
bool ImportPatchFile(QWidget* owner, EditorContext& context);
bool ExportSysExFile(QWidget* owner, EditorContext& context);
bool ExportSpreadsheetFile(QWidget* owner, EditorContext& context);
bool ExportPatchFile(QWidget* owner, EditorContext& context);

// A file from outside the dialogs (the command line, a drop, the recent files), by its kind: a
// library or dump into the library, a single patch into the strip; the question about unsaved
// work first, a message when it failed.
enum class OpenedAs { Nothing, Library, Patch };
OpenedAs OpenFile(QWidget* owner, EditorContext& context, const QString& file);
// The local .vqx, .syx and .vqe files a drag from the file manager carries, in its order.
QStringList OpenableFiles(const QMimeData* data);

// Before the library is replaced or the editor goes: "Save changes to NAME?" when anything
// would be lost. True when the caller may go on (saved, or given up on purpose).
bool MaySetLibraryAside(QWidget* owner, EditorContext& context);
// At start: every recovery copy that an editor which did not end properly (a crash, a kill) left,
// newest first, asked about one by one: Restore, Keep for Later or Discard. The editor holds one
// library, so once one is restored the others are not asked about but kept for later, and the
// user is told so. True when a copy was restored.
bool OfferRecoveryCopies(QWidget* owner, EditorContext& context);

// Before the strip shows another patch: whether its edits, never stored, may go.
bool MayDropStripEdits(QWidget* owner, EditorContext& context);

}  // namespace vqx::ui
