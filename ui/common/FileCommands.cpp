/*
 * Runs the editor's file commands as the user meets them: dialogs, questions about unsaved work,
 * message boxes on failure, and remembered folders and recent files, while EditorContext does the
 * reading and writing. Every dialog command goes through fileCommand, which opens the dialog in
 * startFolder's folder, completes the name, runs the command's action and, on success, remembers
 * the folder for that kind of file. Commands that replace the library first pass
 * MaySetLibraryAside; patch imports first pass MayDropStripEdits. OpenFile does the same without a
 * dialog for files named from outside, and OfferRecoveryCopies walks the recovery copies at start.
 */
#include "ui/common/FileCommands.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QMimeData>
#include <QUrl>

#include <functional>
#include <optional>
#include <vector>

#include "context/EditorContext.h"
#include "core/RecentFiles.h"
#include "core/Startup.h"
#include "files/LibrarySource.h"
#include "files/modFileHandling.h"
#include "protocol/SysExDump.h"
#include "support/FileName.h"
#include "ui/common/Messages.h"
#include "ui/common/clsCommonDlg.h"

namespace vqx::ui {

namespace {

enum class Dialog { Open, Save };

// Pairs of a description and a pattern, joined by bars.
const QString kLibraryFilter = QStringLiteral("VQX-Editor-File|*.vqx|All files|*.*");

// Where a dialog for `files` opens: the folder last used for that kind of file, else the library
// folder of the options, else the home folder. A folder that has gone since counts as none.
QString startFolder(FileKind files, const EditorContext& context) {
  // Empty entries are skipped, and isDir is false for a folder that no longer exists.
  for (const QString& folder : {LastFolder(files), context.settings().LibraryPath}) {
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) return folder;
  }
  return QDir::homePath();
}

// The user thought better of a command after choosing its file: nothing failed, nothing to say.
Outcome calledOffByUser() {
  // The empty message is what lets calledOff tell this from a failure, so fileCommand shows no box
  // for it.
  return Outcome::Refused(QString());
}
bool calledOff(const Outcome& done) {
  // Any refusal carrying a number or a message is a real failure and is shown.
  return !done.ok && done.number == 0 && done.message.isEmpty();
}

// A dump holds no names. When the library holds names of the user's own, the user says whether
// they stay; otherwise there is nothing to lose and nothing to ask. Nothing: called off.
std::optional<KeepNames> namesForDump(QWidget* owner, const EditorContext& context) {
  // Without names of the user's own, keeping the current names loses nothing.
  if (!HoldsOwnNames(context.library().PatchLibrary())) return KeepNames::Yes;
  switch (Ask(owner, Question::KeepNames,
              QStringLiteral("The dump holds no patch names. Keep the current names of the "
                             "library, or name the patches \"Patch 0\" to \"Patch 99\"?"))) {
    case Answer::Yes:
      return KeepNames::Yes;
    case Answer::No:
      return KeepNames::No;
    // Cancel, or any other answer, calls the command off.
    default:
      return std::nullopt;
  }
}

// One file command: the dialog, the name completed with the extension, then the action. A file
// done makes its folder the start of the next dialog for its kind.
bool fileCommand(QWidget* owner, EditorContext& context, Dialog kind, FileKind files,
                 const QString& title, const QString& filter, const QString& extension,
                 const std::function<Outcome(const QString&)>& action,
                 const QString& suggested = QString()) {
  // The dialog writes the chosen name back into FileName; an empty name after it closes means the
  // user cancelled.
  clsCommonDlg dialog;
  dialog.hOwner = owner;
  dialog.Filter = filter;
  dialog.DialogTitle = title;
  dialog.flags = 4;
  dialog.InitDir = startFolder(files, context);
  // The starting name, such as the library's own file for Save.
  dialog.FileName = suggested;
  if (kind == Dialog::Open) {
    dialog.ShowOpen();
  } else {
    dialog.ShowSave();
  }
  // Cancelled in the dialog: nothing to report and no folder to remember.
  if (dialog.FileName.isEmpty()) return false;
  // The name as the action uses it, completed with `extension`.
  const QString file = ControlFileName(dialog.FileName, extension);
  const Outcome done = action(file);
  if (!done) {
    if (!calledOff(done)) ShowFileFailure(owner, file, done.message);
    return false;
  }
  // Only on success, so a failed or called-off command leaves the next dialog's folder as it was.
  RememberFolder(files, QFileInfo(file).absolutePath());
  return true;
}

// A library or dump that was done joins the recent files.
Outcome remembered(Outcome done, const QString& file) {
  // Only a success joins the recent files; the outcome passes through unchanged.
  if (done) RememberRecentFile(file);
  return done;
}

}  // namespace

bool LoadLibrary(QWidget* owner, EditorContext& context) {
  // Asked before the dialog, so Cancel on the save question never opens it.
  if (!MaySetLibraryAside(owner, context)) return false;
  return fileCommand(owner, context, Dialog::Open, FileKind::Library,
                     QStringLiteral("Load VQX-Editor Data"), kLibraryFilter, QStringLiteral("vqx"),
                     [&](const QString& file) { return remembered(context.Load(file), file); });
}

bool SaveLibrary(QWidget* owner, EditorContext& context, SaveMode mode) {
  const QString own = context.library().fileName();
  // A library that never had a file falls through to the dialog even in ToItsFile mode.
  if (mode == SaveMode::ToItsFile && !own.isEmpty()) {
    // No folder is remembered here, since no dialog chose it.
    const Outcome saved = remembered(context.Save(own), own);
    if (!saved) ShowFileFailure(owner, own, saved.message);
    return saved.ok;
  }
  // The library's own name is the suggestion; it is empty for a library never saved.
  return fileCommand(
      owner, context, Dialog::Save, FileKind::Library, QStringLiteral("Save VQX-Editor Data"),
      kLibraryFilter, QStringLiteral("vqx"),
      [&](const QString& file) { return remembered(context.Save(file), file); }, own);
}

bool ImportSysExFile(QWidget* owner, EditorContext& context) {
  if (!MaySetLibraryAside(owner, context)) return false;
  return fileCommand(owner, context, Dialog::Open, FileKind::SysEx,
                     QStringLiteral("Import System Exclusive File"),
                     QStringLiteral("SysEx File|*.syx|All files|*.*"), QStringLiteral("syx"),
                     [&](const QString& file) {
                       // Asked inside the action, after the file is chosen, so Cancel here returns
                       // the called-off outcome: no box, and no folder remembered.
                       const std::optional<KeepNames> names = namesForDump(owner, context);
                       if (!names) return calledOffByUser();
                       return remembered(context.ImportSysEx(file, *names), file);
                     });
}

bool ImportPatchFile(QWidget* owner, EditorContext& context) {
  // A patch import replaces the strip's unstored edits, not the library, so only that question is
  // asked.
  if (context.strip().pending() && !MayDropStripEdits(owner, context)) return false;
  return fileCommand(owner, context, Dialog::Open, FileKind::Patch,
                     QStringLiteral("Import VQE-Editor Patch"),
                     QStringLiteral("VQE-Editor-File|*.vqe|All files|*.*"), QStringLiteral("vqe"),
                     [&](const QString& file) { return context.ImportPatch(file); });
}

bool ExportSysExFile(QWidget* owner, EditorContext& context) {
  return fileCommand(owner, context, Dialog::Save, FileKind::SysEx,
                     QStringLiteral("Export VQX-1-Data to System Exclusiv File"),
                     QStringLiteral("SysEx File|*.syx|All files|*.*"), QStringLiteral("syx"),
                     [&](const QString& file) { return context.ExportSysEx(file); });
}

bool ExportSpreadsheetFile(QWidget* owner, EditorContext& context) {
  return fileCommand(owner, context, Dialog::Save, FileKind::Spreadsheet,
                     QStringLiteral("Export VQX-1-Data to Excel Spreadsheet"),
                     QStringLiteral("Excel Spreadsheet|*.xls|All files|*.*"), QStringLiteral("xls"),
                     [&](const QString& file) {
                       const Outcome written = context.ExportSpreadsheet(file);
                       // A successful export may carry a note for the user, shown as information
                       // before the outcome goes back.
                       if (written && !written.message.isEmpty()) {
                         ShowMessage(owner, MessageKind::Information, written.message,
                                     QString::fromLatin1(kXlsConfirmTitle));
                       }
                       return written;
                     });
}

bool ExportPatchFile(QWidget* owner, EditorContext& context) {
  return fileCommand(owner, context, Dialog::Save, FileKind::Patch,
                     QStringLiteral("Export VQX-Editor Patch"),
                     QStringLiteral("VQX-Editor-Patch|*.vqe|All files|*.*"), QStringLiteral("vqe"),
                     [&](const QString& file) { return context.ExportPatch(file); });
}

OpenedAs OpenFile(QWidget* owner, EditorContext& context, const QString& file) {
  const LibraryKind kind = KindOfFile(file);
  Outcome done;
  switch (kind) {
    case LibraryKind::Unknown:
      ShowFileFailure(owner, file, QStringLiteral("It is not a .vqx, .syx or .vqe file."));
      // Nothing was tried, so nothing is remembered.
      return OpenedAs::Nothing;
    case LibraryKind::Library:
    case LibraryKind::SysEx:
      // Cancel on the save question opens nothing.
      if (!MaySetLibraryAside(owner, context)) return OpenedAs::Nothing;
      if (kind == LibraryKind::Library) {
        done = context.Load(file);
      } else {
        const std::optional<KeepNames> names = namesForDump(owner, context);
        if (!names) return OpenedAs::Nothing;
        done = context.ImportSysEx(file, *names);
      }
      // The folder is remembered for the kind whose dialog would open such a file, so the next
      // Load or Import starts there.
      if (remembered(done, file)) {
        RememberFolder(kind == LibraryKind::Library ? FileKind::Library : FileKind::SysEx,
                       QFileInfo(file).absolutePath());
      }
      break;
    case LibraryKind::Patch:
      if (context.strip().pending() && !MayDropStripEdits(owner, context)) {
        return OpenedAs::Nothing;
      }
      done = context.ImportPatch(file);
      break;
  }
  // The called-off paths have returned above, so every failure reaching here is shown.
  if (!done) {
    ShowFileFailure(owner, file, done.message);
    return OpenedAs::Nothing;
  }
  return kind == LibraryKind::Patch ? OpenedAs::Patch : OpenedAs::Library;
}

QStringList OpenableFiles(const QMimeData* data) {
  QStringList files;
  // Null data or a drag without URLs gives an empty list.
  if (!data || !data->hasUrls()) return files;
  for (const QUrl& url : data->urls()) {
    // Only local files can be opened; remote URLs are skipped.
    if (!url.isLocalFile()) continue;
    const QString file = url.toLocalFile();
    // Files of an unknown kind are dropped; the others keep the drag's order.
    if (KindOfFile(file) != LibraryKind::Unknown) files << file;
  }
  return files;
}

bool MaySetLibraryAside(QWidget* owner, EditorContext& context) {
  // Nothing unsaved: the caller goes on without a question.
  if (!context.unsaved()) return true;
  const Answer answer =
      Ask(owner, Question::SaveChanges,
          QStringLiteral("Save changes to %1?").arg(context.library().displayName()));
  if (answer == Answer::Cancel) return false;
  // Don't Save: the changes are given up on purpose.
  if (answer == Answer::Discard) return true;
  // Strip edits that were never stored are not in the library; saving keeps the library's.
  return SaveLibrary(owner, context, SaveMode::ToItsFile);
}

bool MayDropStripEdits(QWidget* owner, EditorContext& context) {
  if (!context.strip().pending()) return true;
  // Only Yes gives the edits up; No or closing the box keeps them and stops the caller.
  return Ask(owner, Question::Confirm,
             QStringLiteral("The patch strip holds edits of patch %1 that were never stored. "
                            "Give them up?")
                 .arg(context.strip().number())) == Answer::Yes;
}

namespace {

// Which work a recovery copy holds, for the user: the library's file, and when it was kept.
QString describeCopy(const RecoveryCopy& copy) {
  // A copy of a library that was never saved reads as that phrase; otherwise the file's name, then
  // its full path in native separators.
  const QString library = copy.libraryFile().isEmpty()
                              ? QStringLiteral("a library that was not saved to a file")
                              : QStringLiteral("%1 (%2)").arg(
                                    DisplayName(QFileInfo(copy.libraryFile()).fileName()),
                                    DisplayName(QDir::toNativeSeparators(copy.libraryFile())));
  // The keeping time in the user's locale, short format.
  return QStringLiteral("Library: %1\nLast kept: %2\nCopy: %3")
      .arg(library, QLocale().toString(copy.keptAt(), QLocale::ShortFormat),
           DisplayName(QDir::toNativeSeparators(copy.path())));
}

}  // namespace

bool OfferRecoveryCopies(QWidget* owner, EditorContext& context) {
  std::vector<RecoveryCopy> copies = context.WaitingRecoveries();
  const std::size_t count = copies.size();
  // Once set, every later copy is only described for the final message, never asked about.
  bool restored = false;
  QStringList kept;
  for (std::size_t i = 0; i < count; ++i) {
    RecoveryCopy& copy = copies[i];
    if (restored) {
      // Left claimed until the end, then released: the next start offers it again.
      kept << describeCopy(copy);
      continue;
    }
    // For three copies the second is headed "Recovery copy 2 of 3."; a single copy gets no
    // heading.
    const QString which =
        count > 1 ? QStringLiteral("Recovery copy %1 of %2.\n\n").arg(i + 1).arg(count) : QString();
    const Answer answer =
        Ask(owner, Question::Recovery,
            QStringLiteral("%1VQX-Editor did not end properly, and kept a copy of the changes that "
                           "were not saved.\n\n%2\n\nRestore it into the library? Keep for Later "
                           "leaves the copy for the next start; only Discard deletes it.")
                .arg(which, describeCopy(copy)));
    if (answer == Answer::Restore) {
      // A failed restore leaves `restored` false, so the next copy is still asked about.
      if (context.RestoreRecovery(copy)) {
        restored = true;
      } else {
        ShowFileFailure(owner, copy.path(),
                        QStringLiteral("The recovery copy could not be read. It is kept for "
                                       "later; Discard at the next start deletes it."));
      }
    } else if (answer == Answer::Discard) {
      // Deleting the copy leaves the library untouched.
      EditorContext::DiscardRecovery(copy);
    }
    // Keep for Later, or the question closed: the copy stays as it is.
  }
  // Shown only when copies were passed over after a restore: two such copies read "2 more recovery
  // copies are" and "them".
  if (!kept.isEmpty()) {
    ShowMessage(
        owner, MessageKind::Information,
        QStringLiteral("The editor holds one library at a time, so %1 kept for later, "
                       "untouched: the next start offers %2 again, or start another "
                       "editor now (vqx-editor --new-instance) to restore %2.\n\n%3")
            .arg(kept.size() == 1 ? QStringLiteral("one more recovery copy is")
                                  : QStringLiteral("%1 more recovery copies are").arg(kept.size()),
                 kept.size() == 1 ? QStringLiteral("it") : QStringLiteral("them"),
                 kept.join(QStringLiteral("\n\n"))));
  }
  // False when every copy was kept, discarded or failed to restore, or there were none.
  return restored;
}

}  // namespace vqx::ui
