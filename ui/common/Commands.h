#pragma once

#include <QKeySequence>
#include <QObject>

#include <array>
#include <span>

#include "ui/widgets/ButtonEx.h"

class QAction;
class QWidget;

namespace vqx::ui {

// Everything the editor does on a button of the Tools panel or on a key.
enum class CommandId {
  Load,
  Save,
  SaveToFile,
  Import,
  ImportSysEx,
  ImportPatch,
  Export,
  ExportSysEx,
  ExportSpreadsheet,
  ExportPatch,
  Mapping,
  Sort,
  SendSysEx,
  ReceiveSysEx,
  MidiBoard,
  RealTime,
  Options,
  About,
  Help,
  Recent,
  Compare,
  Find,
  Monitor,
  Undo,
  Redo,
  Quit,
  ShowTools,
  PreviousPatch,
  NextPatch,
  // Alt+Up and Alt+Down: only in the main window, since elsewhere Alt+Down opens a focused list.
  PreviousPatchHere,
  NextPatchHere,
};

// One row of the table: how a command is named, drawn and reached.
struct CommandInfo {
  CommandId id;
  // The words beside its button, and its name for screen readers.
  const char* text;
  ButtonEx::Picture picture;
  // The keys: a standard key of the platform, or up to two of our own.
  QKeySequence::StandardKey standardKey;
  std::array<QKeyCombination, 2> keys;
  // Where the keys work: everywhere in the editor, or in the main window only.
  Qt::ShortcutContext context;
  // What the help page's key table says the keys do (null: the keys are told in another row).
  const char* help;
};

// The editor's commands, one QAction each, made once for the window that owns them; the Tools
// panel's buttons, the keys and the start-up options all trigger these. Triggering emits
// `triggered` with the command; what it does is the owner's.
class Commands : public QObject {
  Q_OBJECT
 public:
  // The actions join `owner`, whose keys they are.
  explicit Commands(QWidget* owner);

  QAction* action(CommandId id) const;
  static const CommandInfo& info(CommandId id);
  static std::span<const CommandInfo> table();

 signals:
  void triggered(vqx::ui::CommandId id);

 private:
  std::array<QAction*, static_cast<std::size_t>(CommandId::NextPatchHere) + 1> m_actions{};
};

}  // namespace vqx::ui
