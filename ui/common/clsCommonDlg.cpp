#include "ui/common/clsCommonDlg.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>

#include <utility>

#include "support/VqxError.h"

namespace vqx::ui {

namespace {

// Paths longer than this never fitted the buffers the file routines were written for; they
// are refused rather than cut.
constexpr qsizetype kMaxPath = 255;
// The hook and template bits ask a dialog to run the caller's own code; ours have none to run.
constexpr int32_t kHookAndTemplateFlags = 0x20 | 0x40 | 0x80;
constexpr int kCancelSelected = 32755;

std::function<std::optional<QString>(const DialogRequest&)>& currentAnswerer() {
  static std::function<std::optional<QString>(const DialogRequest&)> instance;
  return instance;
}

QString folderOrProgram(const QString& folder) {
  return folder.isEmpty() ? QCoreApplication::applicationDirPath() : folder;
}

// The extension of a name filter's first pattern ("Library (*.vqx)" gives "vqx"); empty for
// "*.*" or a filter without one.
QString suffixOfFilter(const QString& filter) {
  static const QRegularExpression pattern(QStringLiteral(R"(\*\.(\w+))"));
  return pattern.match(filter).captured(1);
}

std::optional<QString> showDialog(const DialogRequest& request, QWidget* owner, int filterIndex) {
  QFileDialog dialog(owner, request.title, request.directory);
  // Our own dialog rather than the desktop's, so it wears the program's style sheet and
  // behaves the same on every system.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  switch (request.kind) {
    case DialogRequest::Open:
      dialog.setAcceptMode(QFileDialog::AcceptOpen);
      dialog.setFileMode(QFileDialog::ExistingFile);
      break;
    case DialogRequest::Save:
      dialog.setAcceptMode(QFileDialog::AcceptSave);
      dialog.setFileMode(QFileDialog::AnyFile);
      break;
    case DialogRequest::Folder:
      dialog.setAcceptMode(QFileDialog::AcceptOpen);
      dialog.setFileMode(QFileDialog::Directory);
      dialog.setOption(QFileDialog::ShowDirsOnly);
      if (!request.prompt.isEmpty()) dialog.setLabelText(QFileDialog::LookIn, request.prompt);
      break;
  }
  if (!request.nameFilters.isEmpty()) {
    dialog.setNameFilters(request.nameFilters);
    dialog.selectNameFilter(request.nameFilters.value(filterIndex, request.nameFilters.front()));
  }
  if (!request.defaultSuffix.isEmpty()) {
    dialog.setDefaultSuffix(request.defaultSuffix);
  } else if (request.kind != DialogRequest::Folder && !request.nameFilters.isEmpty()) {
    // A name typed without an extension takes the chosen filter's, on load as on save, so
    // "kbd" finds the kbd.vqx that a save just wrote.
    dialog.setDefaultSuffix(suffixOfFilter(dialog.selectedNameFilter()));
    QObject::connect(
        &dialog, &QFileDialog::filterSelected, &dialog,
        [&dialog](const QString& filter) { dialog.setDefaultSuffix(suffixOfFilter(filter)); });
  }
  if (!request.fileName.isEmpty()) dialog.selectFile(request.fileName);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return dialog.selectedFiles().front();
}

}  // namespace

void clsCommonDlg::SetAnswerer(
    std::function<std::optional<QString>(const DialogRequest&)> answerer) {
  currentAnswerer() = std::move(answerer);
}

QStringList clsCommonDlg::FilterParts(const QString& filter) {
  if (filter.isEmpty()) return {};
  return filter.split(QLatin1Char('|'));
}

QStringList clsCommonDlg::NameFilters(const QString& filter) {
  const QStringList parts = FilterParts(filter);
  QStringList filters;
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString patterns = parts[i + 1].trimmed();
    if (patterns.isEmpty()) continue;
    // A filter text separates its patterns with ";", Qt's name filters with blanks.
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    filters << parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')');
  }
  return filters;
}

void clsCommonDlg::setAction(int32_t code) {
  switch (code) {
    case 1:
      ShowOpen();
      break;
    case 2:
      ShowSave();
      break;
    case 5:
      ShowPrinter();
      break;
    case 6:
      ShowHelp();
      break;
    case 8:
      ShowFolder();
      break;
    default:
      break;
  }
}

void clsCommonDlg::ShowOpen() {
  showFile(DialogRequest::Open);
}

void clsCommonDlg::ShowSave() {
  showFile(DialogRequest::Save);
}

std::optional<QString> clsCommonDlg::ask(const DialogRequest& request) const {
  if (currentAnswerer()) return currentAnswerer()(request);
  // The filter index counts from 1, and 0 has always meant the first filter too.
  return showDialog(request, hOwner, FilterIndex > 0 ? FilterIndex - 1 : 0);
}

void clsCommonDlg::showFile(DialogRequest::Kind kind) {
  if (FileName.size() > kMaxPath) throw VqxError(err::kInvalidCall);
  EffectiveFlags = flags & ~kHookAndTemplateFlags;

  DialogRequest request{kind,     DialogTitle,  NameFilters(Filter), folderOrProgram(InitDir),
                        FileName, DialogPrompt, DefaultExt};
  if (request.defaultSuffix.startsWith(QLatin1Char('.'))) request.defaultSuffix.remove(0, 1);

  const std::optional<QString> chosen = ask(request);
  if (!chosen || chosen->isEmpty() || chosen->size() > kMaxPath) {
    if (CancelError) throw VqxError(kCancelSelected, "Cancel was selected.");
    return;
  }
  FileName = *chosen;
  FileTitle = QFileInfo(*chosen).fileName();
}

void clsCommonDlg::ShowFolder() {
  EffectiveFlags = flags & ~kHookAndTemplateFlags;
  QString start = InitDir.isEmpty() ? QDir::homePath() : InitDir;
  if (!SelDir.isEmpty() && QFileInfo(SelDir).isDir()) start = SelDir;

  const DialogRequest request{DialogRequest::Folder, DialogPrompt, {}, start, {}, DialogPrompt, {}};
  const std::optional<QString> chosen = ask(request);
  if (!chosen || chosen->isEmpty()) {
    if (CancelError) throw VqxError(err::kInvalidCall);
    return;
  }
  InitDir = *chosen;
}

int32_t clsCommonDlg::ShowHelp() {
  // No help file ships with the program, so there is nothing to open and nothing to report.
  return 0;
}

void clsCommonDlg::ShowPrinter() {
  // Qt's print support is not linked into the program and nothing prints, so there is no
  // printer dialog to show.
}

}  // namespace vqx::ui
