/*
 * Shows the MIDI monitor's history as a table and lets the user pause it, clear it and save
 * selected system-exclusive messages to a file. Each change in the monitor starts a single-shot
 * timer. When it fires, refresh has MonitorModel catch up by message numbers, keeps the scroll
 * position and rewrites the status line. A second timer, running only while the window shows,
 * rereads the port names and the input's state. Opening the window turns recording and monitor
 * listening on; closing turns them off and unpauses the monitor.
 */
#include "ui/windows/frmMIDIMonitor.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollBar>
#include <QShowEvent>
#include <QTableView>

#include <algorithm>

#include "context/EditorContext.h"
#include "core/Startup.h"
#include "files/modFileHandling.h"
#include "protocol/MidiDescription.h"
#include "protocol/MidiMonitor.h"
#include "support/SafeFile.h"
#include "support/VqxError.h"
#include "ui/common/Messages.h"
#include "ui/common/clsCommonDlg.h"
#include "ui/skin/Artwork.h"
#include "ui/skin/Twips.h"
#include "ui/widgets/ButtonEx.h"
#include "ui/widgets/LiquidDisplay.h"
#include "ui/windows/DumpWindowLayout.h"
#include "ui/windows/LibraryWindowParts.h"
#include "ui/windows/PanelKeys.h"

namespace vqx::ui {

namespace {

constexpr const char* kModule = "frmMIDIMonitor";

constexpr int kTableTop = 1560;
constexpr int kTableHeight = 5970;
// How often the ports' state is looked at while the window shows.
constexpr int kPortsMs = 500;
// The bytes the list shows of each message; the tip shows more.
constexpr int kHexShown = 8;
constexpr int kHexTip = 48;

const QColor kProblem(0xff, 0x40, 0x28);

// Picks the unit by size. Under 1000 µs it shows microseconds; under 100000 it shows milliseconds
// with one decimal, so 2500 gives "2.5 ms". Above that it shows whole milliseconds rounded to the
// nearest, so 123456 gives "123 ms".
QString wireText(std::size_t bytes) {
  const int64_t us = WireMicroseconds(bytes);
  if (us < 1000) return QStringLiteral("%1 µs").arg(us);
  if (us < 100000) return QStringLiteral("%1 ms").arg(static_cast<double>(us) / 1000, 0, 'f', 1);
  return QStringLiteral("%1 ms").arg((us + 500) / 1000);
}

}  // namespace

// The monitor's history as rows, oldest at the top. The model follows the history in steps
// (refresh): rows that the history dropped leave at the top, new ones join at the bottom, and
// each row stays tied to its message by the message's number.
class MonitorModel : public QAbstractTableModel {
 public:
  enum Column { Time, Dir, Size, Wire, Bytes, Message, kColumns };

  // Starts with one row for every entry the history holds, numbered from its first.
  MonitorModel(const MidiMonitor& monitor, QObject* parent)
      : QAbstractTableModel(parent),
        m_monitor(monitor),
        m_first(monitor.firstNumber()),
        m_count(static_cast<int>(monitor.entries().size())) {}

  // Catches up with the history; gives the number of rows that left at the top.
  int sync() {
    // A worked case: rows 100 to 149 (m_first 100, m_count 50) meet a history with firstNumber 120
    // and nextNumber 160. They lose 20 rows at the top and gain 10 at the bottom, leaving 40 rows
    // from 120. Had firstNumber been 300, all 50 rows would go and the rows would restart at 300.
    int removed = 0;
    const uint64_t first = m_monitor.firstNumber();
    if (first > m_first) {
      // Capped at the rows there are, since the history may have dropped more messages than the
      // model ever showed.
      removed =
          static_cast<int>(std::min<uint64_t>(first - m_first, static_cast<uint64_t>(m_count)));
      if (removed > 0) {
        beginRemoveRows({}, 0, removed - 1);
        m_first += static_cast<uint64_t>(removed);
        m_count -= removed;
        endRemoveRows();
      }
      // Messages that came and went between two steps were never rows.
      if (m_count == 0) m_first = first;
    }
    const uint64_t end = m_first + static_cast<uint64_t>(m_count);
    const uint64_t next = m_monitor.nextNumber();
    // Rows are only ever added at the bottom, so row numbers stay contiguous from m_first.
    if (next > end) {
      const int added = static_cast<int>(next - end);
      beginInsertRows({}, m_count, m_count + added - 1);
      m_count += added;
      endInsertRows();
    }
    return removed;
  }

  // A row and its message number differ only by m_first, which moves up as rows leave.
  uint64_t numberAt(int row) const { return m_first + static_cast<uint64_t>(row); }

  int rowCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : m_count;
  }
  int columnCount(const QModelIndex& parent = {}) const override {
    return parent.isValid() ? 0 : kColumns;
  }

  QVariant data(const QModelIndex& index, int role) const override {
    if (!index.isValid()) return {};
    // A row whose message the history dropped since the last step shows nothing until then.
    const MonitorEntry* e = m_monitor.find(numberAt(index.row()));
    if (!e) return {};
    // The Bytes column shows the first 8 bytes, and its tip shows up to 48. A problem entry is
    // coloured in every column, and that colour wins over the white of an outgoing message's Dir
    // cell.
    switch (role) {
      case Qt::DisplayRole:
        return text(*e, index.column());
      case Qt::ToolTipRole:
        if (index.column() == Bytes) return HexPrefix(e->bytes, kHexTip);
        if (index.column() == Message) return e->text;
        return {};
      case Qt::ForegroundRole:
        if (e->problem) return kProblem;
        if (index.column() == Dir && e->direction == MidiDirection::Out) return QColor(Qt::white);
        return {};
      case Qt::TextAlignmentRole:
        return index.column() == Size || index.column() == Wire
                   ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
               : index.column() == Dir ? QVariant(Qt::AlignCenter)
                                       : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
      default:
        return {};
    }
  }

  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    // Short titles fill the header; the longer wording serves the tip and screen readers.
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumns) return {};
    static const char* const kTitles[kColumns] = {"Time",      "Dir",   "Size",
                                                  "Wire time", "Bytes", "Message"};
    static const char* const kSpoken[kColumns] = {
        "Time", "Direction", "Size in bytes", "Time on the wire", "First bytes", "Message"};
    if (role == Qt::DisplayRole) return QString::fromLatin1(kTitles[section]);
    if (role == Qt::ToolTipRole || role == Qt::AccessibleTextRole) {
      return QString::fromLatin1(kSpoken[section]);
    }
    if (role == Qt::TextAlignmentRole) {
      return section == Size || section == Wire ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                                : QVariant(Qt::AlignLeft | Qt::AlignVCenter);
    }
    return {};
  }

 private:
  static QString text(const MonitorEntry& e, int column) {
    switch (column) {
      case Time:
        // The entry's time is in milliseconds since the epoch and is shown as local time of day.
        return QDateTime::fromMSecsSinceEpoch(e.time).toString(QStringLiteral("hh:mm:ss.zzz"));
      case Dir:
        return e.direction == MidiDirection::In ? QStringLiteral("In") : QStringLiteral("Out");
      case Size:
        return QString::number(e.bytes.size());
      case Wire:
        return wireText(static_cast<std::size_t>(e.bytes.size()));
      case Bytes:
        return HexPrefix(e.bytes, kHexShown);
      // Message, and any other column, shows the entry's description.
      default:
        return e.text;
    }
  }

  const MidiMonitor& m_monitor;
  // Number of the message in row 0.
  uint64_t m_first;
  int m_count;
};

namespace {

using parts::Caption;
using parts::FootButton;
using parts::GroupFrame;
using parts::ReadOut;

}  // namespace

frmMIDIMonitor* frmMIDIMonitor::Open(EditorContext& context, QWidget* owner) {
  // A window already open is raised instead; the lambda builds a new one only when needed.
  return OpenOrRaise([&] { return new frmMIDIMonitor(owner, context); });
}

frmMIDIMonitor::frmMIDIMonitor(QWidget* owner, EditorContext& context)
    : SkinnedWindow(owner, kModule, Qt::Tool | Qt::FramelessWindowHint), m_context(context) {
  setObjectName(QStringLiteral("frmMIDIMonitor"));
  setWindowTitle(QStringLiteral("MIDI Monitor"));
  setAccessibleName(QStringLiteral("MIDI Monitor"));
  setAttribute(Qt::WA_DeleteOnClose);
  becomeCurrent(this);
  MidiMonitor& monitor = context.monitor();
  // Single-shot, and not restarted while pending (see the monitor's changed signal below). A burst
  // of messages therefore costs one refresh, run kRefreshMs after the first change.
  m_refresh.setSingleShot(true);
  m_refresh.setInterval(kRefreshMs);
  connect(&m_refresh, &QTimer::timeout, this,
          [this] { ErrorTrap("tmrRefresh.Timer", kModule, [&] { refresh(); }); });
  // Repeating; showEvent starts it and hideEvent stops it.
  m_ports.setInterval(kPortsMs);
  connect(&m_ports, &QTimer::timeout, this,
          [this] { ErrorTrap("tmrPorts.Timer", kModule, [&] { showPorts(); }); });
  ErrorTrap("Form.Load", kModule, [&] {
    setFixedSize(Tw(15150), Tw(8700));
    buildControls();
    // Centred over the owner's top-level window, with its top kept at or below the owner's top.
    // With no owner, the window stays where it was put.
    if (owner) {
      const QRect frame = owner->window()->geometry();
      move(frame.x() + (frame.width() - width()) / 2,
           frame.y() + std::max(0, (frame.height() - height()) / 2));
    }
  });
  connect(&monitor, &MidiMonitor::changed, this, [this] {
    if (!m_refresh.isActive()) m_refresh.start();
  });
  // The devices chosen in the Options show at once; the timer only follows the input's state.
  connect(&context, &EditorContext::settingsChanged, this,
          [this] { ErrorTrap("Settings.Change", kModule, [&] { showPorts(); }); });
  // Kept from now on; what was kept while the window was closed before is shown too.
  monitor.setRecording(true);
  // And the input heard, when no window waits on it for a dump.
  m_context.setMonitorListening(true);
  // Messages kept before opening are already rows, so the view starts at the newest.
  tblMessages->scrollToBottom();
  showStatus();
  showPorts();
}

frmMIDIMonitor::~frmMIDIMonitor() = default;

void frmMIDIMonitor::buildControls() {
  MidiMonitor& monitor = m_context.monitor();
  Caption(this, QStringLiteral("MIDI Monitor"), TwRect(300, 150, 6000, 330), art::kTitle, 10,
          Qt::AlignLeft | Qt::AlignVCenter);
  liqStatus =
      ReadOut(this, "liqStatus", QStringLiteral("Status"), 36, TwRect(6900, 150, 7950, 300));

  Caption(this, QStringLiteral("MIDI In"), TwRect(300, 540, 3000, 240), art::kLabel, 7.5,
          Qt::AlignLeft | Qt::AlignTop);
  Caption(this, QStringLiteral("MIDI Out"), TwRect(5100, 540, 3000, 240), art::kLabel, 7.5,
          Qt::AlignLeft | Qt::AlignTop);
  liqIn = ReadOut(this, "liqIn", QStringLiteral("MIDI In"), 20, TwRect(300, 780, 4500, 300));
  liqOut = ReadOut(this, "liqOut", QStringLiteral("MIDI Out"), 20, TwRect(5100, 780, 4500, 300));

  chkClock = new QCheckBox(QStringLiteral("Show clock and active sensing"), this);
  chkClock->setObjectName(QStringLiteral("chkClock"));
  chkClock->setAccessibleName(QStringLiteral("Show clock and active sensing"));
  chkClock->setStyleSheet(LampCheckStyle());
  chkClock->setGeometry(TwRect(9900, 800, 4950, 270));
  // The box starts from the monitor's own setting, which outlives the window.
  chkClock->setChecked(monitor.showClock());
  connect(chkClock, &QCheckBox::toggled, this, [this](bool on) {
    ErrorTrap("chkClock.Click", kModule, [&] { m_context.monitor().setShowClock(on); });
  });

  lblListening = new QLabel(this);
  lblListening->setObjectName(QStringLiteral("lblListening"));
  lblListening->setFont(art::CaptionFont(7.5));
  lblListening->setGeometry(TwRect(300, 1170, 14550, 300));
  lblListening->setAttribute(Qt::WA_TransparentForMouseEvents);

  auto* table = new QTableView(this);
  tblMessages = table;
  // Parented to the window, the model reads the monitor by reference, so the monitor must outlive
  // it.
  m_model = new MonitorModel(monitor, this);
  table->setObjectName(QStringLiteral("tblMessages"));
  table->setAccessibleName(QStringLiteral("MIDI messages"));
  table->setStyleSheet(parts::TableStyle());
  table->setModel(m_model);
  table->setGeometry(TwRect(225, kTableTop, 14700, kTableHeight));
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Several rows can be selected at once, for saveSysEx.
  table->setSelectionMode(QAbstractItemView::ExtendedSelection);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Tab leaves the table for the next control instead of moving between cells.
  table->setTabKeyNavigation(false);
  table->setWordWrap(false);
  table->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  table->verticalHeader()->hide();
  // One height for every row: with ten thousand rows the view never measures one.
  table->verticalHeader()->setDefaultSectionSize(18);
  table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table->horizontalHeader()->setSectionResizeMode(MonitorModel::Message, QHeaderView::Stretch);
  table->horizontalHeader()->setHighlightSections(false);
  table->horizontalHeader()->setFixedHeight(22);
  table->setFont(art::CaptionFont(8));
  // Message has no width here: it stretches over the space the other columns leave.
  constexpr int kWidths[MonitorModel::kColumns] = {96, 40, 56, 84, 200, 0};
  for (int c = 0; c < MonitorModel::kColumns; ++c) {
    if (kWidths[c]) table->setColumnWidth(c, kWidths[c]);
  }

  GroupFrame(this, 225, 2850);
  GroupFrame(this, 3225, 1500);
  GroupFrame(this, 13125, 1800);
  btnPause = FootButton(this, "btnPause", ButtonEx::Picture::Standby, 600, QStringLiteral("Pause"));
  // A toggle: its value, nonzero while it is down, is read as the paused state.
  btnPause->setToggle(true);
  btnClear = FootButton(this, "btnClear", ButtonEx::Picture::Cancel, 1950, QStringLiteral("Clear"));
  btnSave =
      FootButton(this, "btnSave", ButtonEx::Picture::Save, 3780, QStringLiteral("Save as .syx"));
  btnClose = FootButton(this, "btnClose", ButtonEx::Picture::Close, 13830, QStringLiteral("Close"));

  connect(btnPause, &ButtonEx::Click, this, [this] {
    ErrorTrap("btnPause.Click", kModule, [&] {
      // What was kept up to now is shown before the list stands still.
      refresh();
      m_context.monitor().setPaused(btnPause->value() != 0);
      showStatus();
    });
  });
  connect(btnClear, &ButtonEx::Click, this, [this] {
    ErrorTrap("btnClear.Click", kModule, [&] {
      // The rows follow the emptied history at once, without waiting for the timer.
      m_context.monitor().clear();
      refresh();
    });
  });
  connect(btnSave, &ButtonEx::Click, this,
          [this] { ErrorTrap("btnSave.Click", kModule, [&] { saveSysEx(); }); });
  connect(btnClose, &ButtonEx::Click, this,
          [this] { ErrorTrap("btnClose.Click", kModule, [&] { close(); }); });

  QWidget* const order[] = {tblMessages, chkClock, btnPause, btnClear, btnSave, btnClose};
  for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
}

void frmMIDIMonitor::refresh() {
  // Stopped so a pending timer does not repeat this work after a direct call from Pause, Clear or
  // Save.
  m_refresh.stop();
  QScrollBar* bar = tblMessages->verticalScrollBar();
  // At the newest message the list keeps to the newest; scrolled up, it keeps to what the
  // user is reading while older rows leave above it.
  const bool follow = bar->value() >= bar->maximum();
  // follow is read before this call because sync's new rows raise the bar's maximum, which would
  // make the view look scrolled up.
  const int removed = m_model->sync();
  if (follow) {
    tblMessages->scrollToBottom();
  } else if (removed > 0) {
    // Rows leaving above shift the same message up by as many rows. At 30 with 20 removed the bar
    // goes to 10; at 15 it stops at 0.
    bar->setValue(std::max(0, bar->value() - removed));
  }
  showStatus();
}

void frmMIDIMonitor::showStatus() {
  const MidiMonitor& monitor = m_context.monitor();
  QString text;
  // When paused, the status shows how many messages went unkept; otherwise it shows how many are
  // kept. A hidden-clock count is added either way, as in "Paused: 3 messages dropped, 12 clock
  // hidden".
  if (monitor.paused()) {
    const std::size_t dropped = monitor.droppedWhilePaused();
    text = dropped == 0   ? QStringLiteral("Paused")
           : dropped == 1 ? QStringLiteral("Paused: 1 message dropped")
                          : QStringLiteral("Paused: %1 messages dropped").arg(dropped);
  } else {
    const std::size_t count = monitor.entries().size();
    text = count == 1 ? QStringLiteral("1 message") : QStringLiteral("%1 messages").arg(count);
  }
  if (monitor.clockHidden() > 0)
    text += QStringLiteral(", %1 clock hidden").arg(monitor.clockHidden());
  liqStatus->setText(text);
}

void frmMIDIMonitor::showPorts() {
  const EditorSettings& s = m_context.settings();
  liqIn->setText(s.MidiInName.isEmpty() ? QStringLiteral("(none)") : s.MidiInName);
  liqOut->setText(s.MidiOutName.isEmpty() ? QStringLiteral("(none)") : s.MidiOutName);
  // The input listens for the monitor, or for a window waiting for a dump; when it does not,
  // the user looking for an answer from the preamp needs to know that.
  const MidiInputPort* in = m_context.midiInput();
  QString text;
  QColor colour = art::kLabel;
  if (!in) {
    text = QStringLiteral("There is no MIDI input.");
    colour = kProblem;
  } else if (in->state() == MidiInputPort::Receiving) {
    text = QStringLiteral("MIDI In is listening.");
  } else {
    text = QStringLiteral(
        "MIDI In is not listening: the device chosen in the Options is not there, or the "
        "editor stopped it after a dump (close the Receive window to hear it again).");
    colour = art::kTitle;
  }
  // The port timer calls this every 500 ms. The label and its style change only when the text
  // does, and each text has one colour.
  if (lblListening->text() != text) {
    lblListening->setText(text);
    lblListening->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(colour.name()));
  }
}

std::vector<uint64_t> frmMIDIMonitor::selectedNumbers() const {
  std::vector<uint64_t> numbers;
  // With row selection, each selected row counts once. The numbers come in the selection model's
  // order and are sorted so they run oldest first.
  for (const QModelIndex& row : tblMessages->selectionModel()->selectedRows()) {
    numbers.push_back(m_model->numberAt(row.row()));
  }
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

void frmMIDIMonitor::saveSysEx() {
  // Brings the rows up to date first, so the selection maps through the model's current first
  // number.
  refresh();
  const std::vector<uint64_t> numbers = selectedNumbers();
  // Two cases are told apart: nothing selected, and a selection that holds no whole
  // system-exclusive message.
  if (numbers.empty()) {
    ShowMessage(this, MessageKind::Information,
                QStringLiteral("Select the system-exclusive messages to save."));
    return;
  }
  const QByteArray data = m_context.monitor().sysExOf(numbers);
  if (data.isEmpty()) {
    ShowMessage(this, MessageKind::Information,
                QStringLiteral("The selected messages hold no whole system-exclusive message."));
    return;
  }
  clsCommonDlg dialog;
  dialog.hOwner = this;
  dialog.Filter = QStringLiteral("SysEx File|*.syx|All files|*.*");
  dialog.DialogTitle = QStringLiteral("Save MIDI Messages as SysEx File");
  dialog.flags = 4;
  // Tries the last SysEx folder, then the library folder, then the home folder. Each is used only
  // if it is set and is a directory.
  QString folder = LastFolder(FileKind::SysEx);
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = m_context.settings().LibraryPath;
  if (folder.isEmpty() || !QFileInfo(folder).isDir()) folder = QDir::homePath();
  dialog.InitDir = folder;
  dialog.ShowSave();
  // An empty name is taken as the dialog cancelled.
  if (dialog.FileName.isEmpty()) return;
  const QString file = ControlFileName(dialog.FileName, QStringLiteral("syx"));
  const FileStatus written = WriteWholeFile(file, data);
  // On failure the folder is not remembered.
  if (!written.ok()) {
    ShowFileFailure(this, file, written.reason);
    return;
  }
  RememberFolder(FileKind::SysEx, QFileInfo(file).absolutePath());
}

void frmMIDIMonitor::showEvent(QShowEvent* event) {
  SkinnedWindow::showEvent(event);
  // The timer starts on every show, spontaneous or not, and the ports are shown at once rather
  // than after 500 ms.
  m_ports.start();
  showPorts();
  // Focus goes to the table only when the program itself showed the window.
  if (event->spontaneous()) return;
  activateWindow();
  tblMessages->setFocus(Qt::OtherFocusReason);
}

void frmMIDIMonitor::hideEvent(QHideEvent* event) {
  m_ports.stop();
  SkinnedWindow::hideEvent(event);
}

void frmMIDIMonitor::closeEvent(QCloseEvent* event) {
  // Going: the next Open makes a new window instead of raising this one.
  leave(this);
  ErrorTrap("Form.Unload", kModule, [&] {
    // With the window gone nobody reads the history: the ports go back to one check a message.
    MidiMonitor& monitor = m_context.monitor();
    // Recording goes off and the pause is lifted, so the next window opens on a running monitor.
    monitor.setRecording(false);
    monitor.setPaused(false);
    m_context.setMonitorListening(false);
  });
  // The close goes ahead even when the unload steps fail.
  event->accept();
}

void frmMIDIMonitor::keyPressEvent(QKeyEvent* event) {
  // There is no Enter button here; Escape goes to Close.
  if (PanelKey(event, nullptr, btnClose)) return;
  SkinnedWindow::keyPressEvent(event);
}

bool frmMIDIMonitor::focusNextPrevChild(bool next) {
  return CycleFocus(this, next);
}

}  // namespace vqx::ui
