/*
 * Builds one QAction per editor command from a fixed table, and hands out each action, each table
 * row or the whole table by command id. The table and the action array are both indexed by the
 * id's numeric value, so the rows must follow the order of CommandId; the static_assert checks
 * only their count. The constructor turns each row's keys into shortcuts, adds the action to the
 * owner widget so the keys work there, and forwards every trigger as `triggered` with the id. info
 * and table read the static table and need no instance.
 */
#include "ui/common/Commands.h"

#include <QAction>
#include <QWidget>

namespace vqx::ui {

namespace {

using P = ButtonEx::Picture;
using K = QKeySequence;
// The keys work in any window of the application.
constexpr Qt::ShortcutContext kEverywhere = Qt::ApplicationShortcut;
// The keys work only while the owner's window is active.
constexpr Qt::ShortcutContext kHere = Qt::WindowShortcut;
// Default QKeyCombinations hold Qt::Key_unknown, so the constructor's loop skips both slots and
// the row gets no keys of its own.
constexpr std::array<QKeyCombination, 2> kNoKeys{};

// In the order of CommandId.
const CommandInfo kTable[] = {
    {CommandId::Load,
     "Load *.vqx",
     P::Load,
     K::UnknownKey,
     {Qt::CTRL | Qt::Key_O},
     kEverywhere,
     "Load a library"},
    {CommandId::Save,
     "Save *.vqx",
     P::Save,
     K::UnknownKey,
     {Qt::CTRL | Qt::SHIFT | Qt::Key_S},
     kEverywhere,
     "Save the library under a new name"},
    {CommandId::SaveToFile,
     "Save",
     P::Save,
     K::UnknownKey,
     {Qt::CTRL | Qt::Key_S},
     kEverywhere,
     "Save the library to its file"},
    {CommandId::Import, "Import ...", P::Import, K::UnknownKey, kNoKeys, kEverywhere, nullptr},
    {CommandId::ImportSysEx, "System Exclusive", P::Receive, K::UnknownKey, kNoKeys, kEverywhere,
     nullptr},
    {CommandId::ImportPatch, "Patch", P::Import, K::UnknownKey, kNoKeys, kEverywhere, nullptr},
    {CommandId::Export, "Export ...", P::Export, K::UnknownKey, kNoKeys, kEverywhere, nullptr},
    {CommandId::ExportSysEx, "System Exclusive", P::Send, K::UnknownKey, kNoKeys, kEverywhere,
     nullptr},
    {CommandId::ExportSpreadsheet, "Excel Spreadsheet", P::Save, K::UnknownKey, kNoKeys,
     kEverywhere, nullptr},
    {CommandId::ExportPatch, "Patch", P::Export, K::UnknownKey, kNoKeys, kEverywhere, nullptr},
    {CommandId::Mapping, "MIDI Map", P::Midi, K::UnknownKey, kNoKeys, kEverywhere, nullptr},
    {CommandId::Sort, "Sort Patches", P::Sort, K::UnknownKey, kNoKeys, kEverywhere, nullptr},
    {CommandId::SendSysEx, "Send SysEx", P::Send, K::UnknownKey, kNoKeys, kEverywhere, nullptr},
    {CommandId::ReceiveSysEx, "Receive SysEx", P::Receive, K::UnknownKey, kNoKeys, kEverywhere,
     nullptr},
    {CommandId::MidiBoard, "MIDI Board", P::Board, K::UnknownKey, kNoKeys, kEverywhere, nullptr},
    {CommandId::RealTime, "Real Time Control", P::RealTime, K::UnknownKey, kNoKeys, kEverywhere,
     nullptr},
    {CommandId::Options, "Options", P::Options, K::UnknownKey, kNoKeys, kEverywhere, nullptr},
    {CommandId::About, "About", P::About, K::UnknownKey, kNoKeys, kEverywhere, nullptr},
    {CommandId::Help, "Help", P::About, K::UnknownKey, {Qt::Key_F1}, kEverywhere, "This help"},
    {CommandId::Recent,
     "Recent ...",
     P::Recent,
     K::UnknownKey,
     {Qt::CTRL | Qt::Key_R},
     kEverywhere,
     "The recent files"},
    {CommandId::Compare,
     "Compare",
     P::Compare,
     K::UnknownKey,
     {Qt::CTRL | Qt::Key_D},
     kEverywhere,
     "Compare with another library"},
    {CommandId::Find, "Find Patches", P::Find, K::Find, kNoKeys, kEverywhere,
     "Find a patch in every library"},
    {CommandId::Monitor,
     "MIDI Monitor",
     P::Monitor,
     K::UnknownKey,
     {Qt::CTRL | Qt::Key_M},
     kEverywhere,
     "The MIDI monitor"},
    {CommandId::Undo, "Undo", P::Undo, K::Undo, kNoKeys, kEverywhere, "Undo"},
    {CommandId::Redo,
     "Redo",
     P::Redo,
     K::UnknownKey,
     {Qt::CTRL | Qt::SHIFT | Qt::Key_Z, Qt::CTRL | Qt::Key_Y},
     kEverywhere,
     "Redo"},
    {CommandId::Quit, "Exit", P::Exit, K::UnknownKey, {Qt::CTRL | Qt::Key_Q}, kEverywhere, "Quit"},
    {CommandId::ShowTools,
     "Show Tools panel",
     P::None,
     K::UnknownKey,
     {Qt::CTRL | Qt::Key_T},
     kEverywhere,
     "Show the Tools panel"},
    {CommandId::PreviousPatch,
     "Previous patch",
     P::Up,
     K::UnknownKey,
     {Qt::CTRL | Qt::Key_Up},
     kEverywhere,
     "The previous or next patch into the strip (Alt works too)"},
    {CommandId::NextPatch,
     "Next patch",
     P::Down,
     K::UnknownKey,
     {Qt::CTRL | Qt::Key_Down},
     kEverywhere,
     "The previous or next patch into the strip (Alt works too)"},
    {CommandId::PreviousPatchHere,
     "Previous patch",
     P::Up,
     K::UnknownKey,
     {Qt::ALT | Qt::Key_Up},
     kHere,
     nullptr},
    {CommandId::NextPatchHere,
     "Next patch",
     P::Down,
     K::UnknownKey,
     {Qt::ALT | Qt::Key_Down},
     kHere,
     nullptr},
};
// A row added without its enumerator, or an enumerator without its row, fails to compile here; a
// row out of order does not.
static_assert(std::size(kTable) == static_cast<std::size_t>(CommandId::NextPatchHere) + 1);

}  // namespace

// Each action is a child of this object, which is a child of `owner`, so the owner's destruction
// ends them all.
Commands::Commands(QWidget* owner) : QObject(owner) {
  for (const CommandInfo& c : kTable) {
    auto* action = new QAction(QString::fromLatin1(c.text), this);
    QList<QKeySequence> keys;
    // A standard key by its first binding only, as the platform shows it.
    if (c.standardKey != QKeySequence::UnknownKey) keys << QKeySequence(c.standardKey);
    // Unused slots hold Key_unknown and add nothing: Redo gets Ctrl+Shift+Z and Ctrl+Y, while Find
    // gets only the platform's Find key.
    for (const QKeyCombination k : c.keys) {
      if (k.key() != Qt::Key_unknown) keys << QKeySequence(k);
    }
    // An empty list leaves the action with no shortcut, as for Import.
    action->setShortcuts(keys);
    action->setShortcutContext(c.context);
    // The Options band stays open until its button is pressed again.
    action->setCheckable(c.id == CommandId::Options);
    // Shortcuts fire only for actions added to a widget; with kHere they also need the owner's
    // window to be active.
    owner->addAction(action);
    // The id is captured by value per row, so each action reports its own command.
    connect(action, &QAction::triggered, this, [this, id = c.id] { emit triggered(id); });
    // Relies on the table order: a misplaced row would store its action in another command's slot.
    m_actions[static_cast<std::size_t>(c.id)] = action;
  }
}

// No bounds check: `id` must be one of CommandId's enumerators.
QAction* Commands::action(CommandId id) const {
  return m_actions[static_cast<std::size_t>(id)];
}

const CommandInfo& Commands::info(CommandId id) {
  return kTable[static_cast<std::size_t>(id)];
}

// The whole table in CommandId order, such as for listing every command's keys and help text.
std::span<const CommandInfo> Commands::table() {
  return kTable;
}

}  // namespace vqx::ui
