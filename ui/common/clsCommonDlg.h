#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <optional>

class QWidget;

namespace vqx::ui {

// What a file dialog was about to ask, as the answerer sees it.
struct DialogRequest {
  enum Kind { Open, Save, Folder } kind;
  QString title;
  QStringList nameFilters;
  QString directory;
  QString fileName;
  QString prompt;
  QString defaultSuffix;
};

// The open, save and folder dialogs behind one object: the caller fills in the fields, runs
// one of the Show operations and reads the choice back from the same fields.
class clsCommonDlg {
 public:
  // Whether a cancelled dialog raises an error instead of just leaving the fields alone.
  bool CancelError = false;
  QWidget* hOwner = nullptr;
  int32_t flags = 0;
  QString DialogTitle;
  QString DialogPrompt;
  QString AppName;
  int32_t hIcon = 0;
  QString DefaultExt;
  QString FileName;
  QString FileTitle;
  // Description and pattern pairs, each piece ended by "|": "SysEx File|*.syx|All files|*.*".
  QString Filter;
  // Counts from 1; 0 means the first filter as well.
  int32_t FilterIndex = 0;
  QString InitDir;
  QString SelDir;
  int32_t HelpCommand = 0;
  QString HelpFile;
  int32_t HelpKey = 0;
  // The flags as the last dialog took them: the bits that asked for custom dialog hooks and
  // templates are dropped, since our dialogs have neither.
  int32_t EffectiveFlags = 0;

  // Runs the dialog with the given number: 1 open, 2 save, 5 printer, 6 help, 8 folder.
  void setAction(int32_t code);
  void ShowOpen();
  void ShowSave();
  void ShowFolder();
  // Returns the help viewer's result; there is no help to show, so always 0.
  int32_t ShowHelp();
  void ShowPrinter();

  // The pieces of a filter text in order, descriptions and patterns alike.
  static QStringList FilterParts(const QString& filter);
  // The filter text as the dialog lists it: "SysEx File (*.syx)".
  static QStringList NameFilters(const QString& filter);

  // While set, every dialog asks this instead of showing itself: a path, or std::nullopt for
  // Cancel.
  static void SetAnswerer(std::function<std::optional<QString>(const DialogRequest&)> answerer);

 private:
  void showFile(DialogRequest::Kind kind);
  std::optional<QString> ask(const DialogRequest& request) const;
};

}  // namespace vqx::ui
