#include "ui/windows/frmSysExReceive.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QStringList>

#include <optional>
#include <string_view>
#include <vector>

#include "context/EditorContext.h"
#include "protocol/DumpReception.h"
#include "protocol/SysExDump.h"
#include "support/VqxError.h"
#include "ui/common/FileCommands.h"
#include "ui/common/Messages.h"
#include "ui/widgets/ButtonEx.h"
#include "ui/widgets/LiquidDisplay.h"
#include "ui/windows/DumpWindowLayout.h"
#include "ui/windows/PanelKeys.h"

namespace vqx::ui {

namespace {

constexpr const char* kModule = "frmSysExReceive";
// Below the choice of names and the differences.
constexpr int kButtonsTop = 1680;
// More runs of patches than this read better as a count; the list stays in the tooltip.
constexpr std::size_t kRunsShown = 8;

// Numbers as runs: 1, 2, 3, 5 reads "1\u20133, 5".
QStringList Runs(const std::vector<int>& numbers) {
  QStringList runs;
  for (std::size_t i = 0; i < numbers.size();) {
    std::size_t j = i;
    while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) ++j;
    runs << (j == i ? QString::number(numbers[i])
                    : QStringLiteral("%1\u2013%2").arg(numbers[i]).arg(numbers[j]));
    i = j + 1;
  }
  return runs;
}

// What taking the dump would change, in a line; `shortened`: the patches only counted.
QString DifferencesText(const DumpDifferences& differences, bool shortened) {
  if (differences.none()) return QStringLiteral("Same values as the library");
  QStringList parts;
  const std::vector<int>& patches = differences.patches;
  if (shortened) {
    parts << QStringLiteral("%1 patches").arg(patches.size());
  } else if (!patches.empty()) {
    parts << (patches.size() == 1 ? QStringLiteral("patch ") : QStringLiteral("patches ")) +
                 Runs(patches).join(QStringLiteral(", "));
  }
  if (differences.mapping) parts << QStringLiteral("the mapping table");
  return QStringLiteral("Differs from the library: ") + parts.join(QStringLiteral(" and "));
}

}  // namespace

frmSysExReceive::frmSysExReceive(QWidget* area, EditorContext& context)
    : SkinnedWindow(area, kModule), m_context(context) {
  setObjectName(QStringLiteral("frmSysExReceive"));
  setAccessibleName(QStringLiteral("Receive SysEx"));
  setAttribute(Qt::WA_DeleteOnClose);
  becomeCurrent(this);
  ErrorTrap("Form.Load", kModule, [&] {
    setFixedSize(Tw(4185), Tw(kButtonsTop + 660));
    liqDevice = new LiquidDisplay(this, 20, 1);
    liqDevice->setObjectName(QStringLiteral("liqDevice"));
    liqDevice->setCaption(QStringLiteral("MIDI In"));
    liqDevice->setGeometry(TwRect(240, 180, 3705, 300));
    liqDevice->setAttribute(Qt::WA_TransparentForMouseEvents);
    liqStatus = new LiquidDisplay(this, 20, 1);
    liqStatus->setObjectName(QStringLiteral("liqStatus"));
    liqStatus->setCaption(QStringLiteral("Status"));
    liqStatus->setGeometry(TwRect(240, 510, 3705, 300));
    liqStatus->setAttribute(Qt::WA_TransparentForMouseEvents);

    // Top to bottom, then left to right, as Tab goes.
    chkKeepNames = new QCheckBox(QStringLiteral("Keep the current names"), this);
    chkKeepNames->setObjectName(QStringLiteral("chkKeepNames"));
    chkKeepNames->setStyleSheet(LampCheckStyle());
    chkKeepNames->setGeometry(TwRect(240, 870, 3705, 270));
    chkKeepNames->setAccessibleName(QStringLiteral("Keep the current names"));
    chkKeepNames->setToolTip(
        QStringLiteral("The dump holds no names: without them the patches "
                       "are named \"Patch 0\" to \"Patch 99\""));
    chkKeepNames->setChecked(true);
    lblDifferences = new QLabel(this);
    lblDifferences->setObjectName(QStringLiteral("lblDifferences"));
    lblDifferences->setFont(art::CaptionFont(7));
    lblDifferences->setStyleSheet(QStringLiteral("color: #ffffff; background: transparent;"));
    lblDifferences->setWordWrap(true);
    lblDifferences->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblDifferences->setGeometry(TwRect(240, 1170, 3705, 450));
    lblDifferences->hide();
    btnReceive = new ButtonEx(this, ButtonEx::Picture::Receive);
    btnReceive->setObjectName(QStringLiteral("btnReceive"));
    btnReceive->setGeometry(TwRect(570, kButtonsTop, 405, 405));
    btnReceive->setCaption(
        DumpButtonCaption(this, QStringLiteral("Start Dump"), 570, kButtonsTop + 390)->text());
    btnOK = new ButtonEx(this, ButtonEx::Picture::Ok);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setGeometry(TwRect(1890, kButtonsTop, 405, 405));
    lblOK = DumpButtonCaption(this, QStringLiteral("OK"), 1890, kButtonsTop + 390);
    btnOK->setCaption(QStringLiteral("OK"));
    btnClose = new ButtonEx(this, ButtonEx::Picture::Close);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setGeometry(TwRect(3210, kButtonsTop, 405, 405));
    btnClose->setCaption(
        DumpButtonCaption(this, QStringLiteral("Close"), 3210, kButtonsTop + 390)->text());
    btnOK->hide();
    lblOK->hide();

    connect(btnReceive, &ButtonEx::Click, this,
            [this] { ErrorTrap("btnReceive.Click", kModule, [&] { receive(); }); });
    connect(btnOK, &ButtonEx::Click, this,
            [this] { ErrorTrap("btnOK.Click", kModule, [&] { ok(); }); });
    connect(btnClose, &ButtonEx::Click, this,
            [this] { ErrorTrap("btnClose.Click", kModule, [&] { close(); }); });
    // Near the top of the inner area: the Tools panel stands over its lower right part.
    move((area->width() - width()) / 2, std::min(Tw(300), std::max(0, area->height() - height())));
    raise();

    liqStatus->setText(QStringLiteral("Start Dump"));
    connect(&context, &EditorContext::receptionChanged, this, &frmSysExReceive::showReception);
    connect(&context, &EditorContext::deviceLost, this, &frmSysExReceive::deviceLost);
    // The library may change while the window waits for the user's OK: the line follows it.
    connect(&context.library(), &LibraryDocument::contentChanged, this,
            [this] { ErrorTrap("Library.Change", kModule, [&] { showDifferences(); }); });
    m_input = context.leaseInput();
    liqDevice->setText(context.settings().MidiInName);
  });
}

frmSysExReceive::~frmSysExReceive() = default;

void frmSysExReceive::receive() {
  if (!m_input) throw VqxError(err::kInvalidProperty, "No MIDI input is chosen");
  try {
    m_input.listen();
  } catch (const std::exception&) {
    liqStatus->setText(QString::fromLatin1(kUnavailable));
    throw;
  }
  liqStatus->setText(QString::fromLatin1(DumpReception::kWaiting));
  btnReceive->setEnabled(false);
  lblOK->hide();
  btnOK->hide();
  showDifferences();
}

void frmSysExReceive::showReception() {
  const DumpReception& reception = m_context.reception();
  liqStatus->setText(reception.status());
  if (reception.okOffered()) {
    lblOK->show();
    btnOK->show();
    showDifferences();
    // The keyboard user waiting here is taken to what comes next.
    const QWidget* focus = QApplication::focusWidget();
    if (focus && (focus == this || isAncestorOf(focus))) btnOK->setFocus(Qt::OtherFocusReason);
  }
  btnReceive->setEnabled(true);
  btnReceive->setValue(1);
}

void frmSysExReceive::deviceLost() {
  liqStatus->setText(QString::fromLatin1(kUnavailable));
  btnReceive->setEnabled(true);
  btnReceive->setValue(1);
}

void frmSysExReceive::showDifferences() {
  // Only while OK is offered is there a dump to speak of: the last valid one that came.
  std::optional<DumpDifferences> differences;
  if (!btnOK->isHidden()) {
    const QByteArray& dump = m_context.reception().dump();
    differences =
        CompareDump(std::string_view(dump.constData(), static_cast<std::size_t>(dump.size())),
                    m_context.library().PatchLibrary(), m_context.library().MappingTable());
  }
  // Hidden while empty: an empty line would be read out as a nameless control.
  lblDifferences->setVisible(differences.has_value());
  if (!differences) {
    lblDifferences->clear();
    lblDifferences->setToolTip(QString());
    lblDifferences->setAccessibleDescription(QString());
    return;
  }
  const QString whole = DifferencesText(*differences, false);
  const bool shortened = static_cast<std::size_t>(Runs(differences->patches).size()) > kRunsShown;
  lblDifferences->setText(shortened ? DifferencesText(*differences, true) : whole);
  lblDifferences->setToolTip(shortened ? whole : QString());
  lblDifferences->setAccessibleDescription(whole);
}

void frmSysExReceive::ok() {
  // The dump replaces the whole library: work not saved is the user's to give up.
  if (!MaySetLibraryAside(this, m_context)) return;
  // The last valid dump that came, even if something foreign arrived after it.
  const Outcome taken =
      m_context.AcceptDump(chkKeepNames->isChecked() ? KeepNames::Yes : KeepNames::No);
  if (!taken) ShowMessage(this, MessageKind::Critical, taken.message);
  const bool realTime = RealTimeRequested && taken.ok;
  RealTimeRequested = false;
  emit dumpTaken(realTime);
  close();
}

void frmSysExReceive::showEvent(QShowEvent* event) {
  SkinnedWindow::showEvent(event);
  // A main window coming back from the task bar shows its windows again: the focus stays.
  if (event->spontaneous()) return;
  // Opened from the Tools panel, the keys still go there: they come here with the window.
  window()->activateWindow();
  (btnReceive->isEnabled() ? btnReceive : btnClose)->setFocus(Qt::OtherFocusReason);
}

void frmSysExReceive::keyPressEvent(QKeyEvent* event) {
  if (PanelKey(event, btnOK, btnClose)) return;
  SkinnedWindow::keyPressEvent(event);
}

bool frmSysExReceive::focusNextPrevChild(bool next) {
  return CycleFocus(this, next);
}

void frmSysExReceive::closeEvent(QCloseEvent* event) {
  ErrorTrap("Form.Unload", kModule, [&] { m_input.release(); });
  event->accept();
}

}  // namespace vqx::ui
