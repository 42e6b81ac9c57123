// A long random session through the editor's real windows, with the simulated preamp running in
// this process: thousands of user actions from a seeded sequence, each driven through the
// controls, undo and redo among them, and after each one the library, its history, every
// window's displays and (whenever the wire is idle) the preamp's memory checked against a model
// that follows only what the user did.
//
// VQX_SOAK_SEED picks the sequence and VQX_SOAK_STEPS its length. A failure names the seed, the
// step and the actions that led to it, so that the same run can be played again.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QSettings>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "core/LibraryDocument.h"
#include "protocol/RealTimeSender.h"
#include "protocol/SysExDump.h"
#include "sim/SimulatorPorts.h"
#include "support/clsLogFile.h"
#include "tests/TestSupport.h"
#include "tests/UiTestSupport.h"
#include "tests/soak_model.h"
#include "ui/common/Messages.h"
#include "ui/common/clsCommonDlg.h"
#include "ui/mdiMain.h"
#include "ui/skin/ImageLamp.h"
#include "ui/widgets/ButtonEx.h"
#include "ui/widgets/DigitalDisplay.h"
#include "ui/widgets/LiquidDisplay.h"
#include "ui/widgets/SkinBar.h"
#include "ui/windows/PatchStrip.h"
#include "ui/windows/frmAbout.h"
#include "ui/windows/frmMIDIBoard.h"
#include "ui/windows/frmMIDIMapping.h"
#include "ui/windows/frmMappingStore.h"
#include "ui/windows/frmPatchStore.h"
#include "ui/windows/frmPatches.h"
#include "ui/windows/frmSort.h"
#include "ui/windows/frmSysExReceive.h"
#include "ui/windows/frmSysExSend.h"
#include "ui/windows/frmTools.h"
#include "ui/windows/frmVQXEdit.h"
#include "ui/windows/frmWarning.h"

#if defined(__SANITIZE_ADDRESS__)
// From the sanitizer runtime's allocator interface, whose header not every compiler installs.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#define VQX_SOAK_ASAN 1
#endif

using namespace vqx;
using namespace vqx::ui;
using namespace vqx::soak;

namespace {

constexpr int kDefaultSteps = 10000;
constexpr unsigned long long kDefaultSeed = 20261213;
// The heap and the window count are measured after this many steps and again at the end.
constexpr int kWarmUpSteps = 1000;
constexpr long long kHeapGrowthLimit = 5LL << 20;
// The resident size also holds the allocator's free lists and Qt's caches, which settle later
// than the heap does.
constexpr long long kResidentGrowthLimit = 16LL << 20;
// A bound for conditions that the wire or the event loop bring about; never reached when
// things work, even on a loaded machine or under the sanitizers.
constexpr int kWaitMs = 10000;
constexpr int kStepsPerRepaint = 8;

unsigned long long envNumber(const char* name, unsigned long long fallback) {
  const QByteArray text = qgetenv(name);
  if (text.isEmpty()) return fallback;
  bool ok = false;
  const unsigned long long value = text.toULongLong(&ok);
  return ok ? value : fallback;
}

long long residentBytes() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmRSS:"))
      return line.mid(6).trimmed().split(' ').front().toLongLong() * 1024;
  }
  return 0;
}

long long heapInUse() {
#ifdef VQX_SOAK_ASAN
  return static_cast<long long>(__sanitizer_get_current_allocated_bytes());
#else
  return static_cast<long long>(mallinfo2().uordblks);
#endif
}

std::string describe(const PatchRecord& p) {
  std::ostringstream s;
  s << '"' << p.strName << "\" ch" << int(p.bytChannel) << " vol" << int(p.bytVolume) << " gain"
    << int(p.bytGain) << " bs" << p.bolBassShift << " tone" << int(p.bytBass) << '/'
    << int(p.bytMiddle) << '/' << int(p.bytTreble) << '/' << int(p.bytPresence) << " fx"
    << int(p.bytEffect);
  return s.str();
}

std::string str(const QString& s) {
  return s.toStdString();
}

// What the user did and what each window should now show.
struct Model {
  // The library as the user left it, and its history of undo and redo.
  Library library;
  LibraryHistory history{Library{}, LibraryDocument::kHistoryLimit};
  // The main window's strip: a working copy of one patch, the name as the library keeps it.
  PatchRecord strip;
  int stripIndex = 0;
  // The patch list's first row; the rows show the library as it is.
  int listFirst = 0;
  // The sort window: where each place's patch was in the library, the selected place (kept
  // from one sort to the next) and the page. A place shows its patch as the library has it.
  bool sortOpen = false;
  std::array<int, kPatchCount> sortWas{};
  int sortSelection = 0;
  int sortFirst = 0;
  // The mapping window's own table, which entries the user edited in it, and its page.
  bool mappingOpen = false;
  MappingTableTable working;
  std::array<bool, kMappingCount> mappingEdited{};
  int mappingFirst = 0;
  // The patch edit strip and the library patch it shows; it is open exactly in real-time mode.
  bool editOpen = false;
  int editPatch = 0;
  bool realTimeRequested = false;
  // The MIDI board.
  bool boardOpen = false;
  int bank = 0;
  int boardShown = 0;
  bool sendOpen = false;
  // The preamp: its memory, whether any block went out since the last look, the program last
  // sent and the patch it recalled.
  std::array<PatchRecord, kPatchCount> preamp;
  MappingTableTable preampMap;
  bool blocksSent = false;
  int lastProgram = 0;
  bool programSent = false;
  bool anyProgram = false;
  int currentPatch = 0;
  // Files written so far, by name.
  std::map<QString, Library> vqx, syx;
  std::map<QString, PatchRecord> vqe;
};

class Soak : public ::testing::Test, protected test::ScriptedUser {
 protected:
  void SetUp() override {
    test::ClearLog();
    QSettings().clear();
    main = test::OpenOnSimulator(host);
    EditorSettings s = main->context().settings();
    s.LibraryPath = dir.path();
    s.MidiInName = s.MidiOutName = QString::fromLatin1(kSimulatorName);
    main->context().setSettings(s);
    tools = qobject_cast<frmTools*>(main->toolsPanel());
    ASSERT_NE(tools, nullptr);
    ASSERT_NE(main->patchList(), nullptr);

    m.library = {document().PatchLibrary(), document().MappingTable()};
    m.history.restart(m.library);
    showInStrip(0);
    m.sortSelection = frmSort::SortSelection;
    for (int p = 0; p < kPatchCount; ++p) m.preamp[p] = Unnamed(host.device().patch(p));
    for (int i = 0; i < kMappingCount; ++i) m.preampMap[i] = host.device().mapping(i);
    m.currentPatch = host.device().currentPatch();
    modal.setInterval(1);
    QObject::connect(&modal, &QTimer::timeout, [this] { pollModal(); });
    buildActions();
  }

  void TearDown() override {
    modal.stop();
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w != main.get() && w->isVisible()) w->close();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    main.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // ----- running the session -----

  struct Action {
    const char* name;
    int weight;
    std::function<bool()> available;
    std::function<void()> run;
  };

  void run(unsigned long long seed, int steps);

  const Action& choose() {
    int total = 0;
    for (const Action& a : actions) total += a.available() ? a.weight : 0;
    int at = pick(0, total - 1);
    for (const Action& a : actions) {
      if (!a.available()) continue;
      if (at < a.weight) return a;
      at -= a.weight;
    }
    return actions.front();
  }

  int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); }
  bool chance(int percent) { return pick(0, 99) < percent; }

  // Adds to what the replay shows for this step.
  template <typename... T>
  void note(const T&... parts) {
    std::ostringstream s;
    ((s << ' ' << parts), ...);
    history.back().second += s.str();
  }

  void fail(const std::string& what) {
    if (failure.empty()) failure = what;
  }
  bool failed() const { return !failure.empty(); }

  // Runs the event loop and the simulated wire until `done` holds, kWaitMs at most.
  bool waitFor(const std::function<bool()>& done) {
    return test::WaitFor(done, kWaitMs, [this] { host.settle(); });
  }

  // What a step leaves behind: the windows it closed, and now and then the events it queued.
  // The user's actions come faster than any hand's, so the windows repaint once for several of
  // them, as they would for a burst of input; every wait runs the event loop as well.
  void settle() {
    host.settle();
    // A change that left the preamp behind asks its question from the event loop.
    if (step % kStepsPerRepaint == 0 || main->context().preampDiffers()) {
      QCoreApplication::processEvents();
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  // ----- the user's hands -----

  void click(QWidget* w) {
    if (!w->isVisible()) fail(str(w->objectName()) + " was clicked while it was not shown");
    QTest::mouseClick(w, Qt::LeftButton);
  }

  // Typed characters arrive as key events with their text, as from a keyboard or an input method.
  static void type(QWidget* w, const QString& text) {
    for (const QChar c : text) {
      QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
      QApplication::sendEvent(w, &press);
      QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
      QApplication::sendEvent(w, &release);
    }
  }

  QString randomText(int most) {
    QString text;
    const int n = pick(0, most);
    const auto& glyphs = Alphabet();
    for (int i = 0; i < n; ++i) {
      text.append(QChar(glyphs[static_cast<std::size_t>(pick(0, int(glyphs.size()) - 1))].unicode));
    }
    return text;
  }

  // Edits a name in place: a click on the display opens the box, then the user either replaces
  // the text or takes a few characters off its end and types on, and ends with Enter or by
  // leaving the box. Returns the text the box ended with, worked out from the keys alone.
  std::optional<QString> editName(QWidget* window, LiquidDisplay* display, QLineEdit* box,
                                  QWidget* elsewhere) {
    const QString before = display->text();
    // The box takes the focus only in the window that has it; a tool window of the same owner
    // counts as active for the owner but keeps the focus to itself.
    window->activateWindow();
    const bool active = waitFor([&] { return QApplication::activeWindow() == window; });
    click(display);
    if (!box->isVisible()) {
      fail(str(box->objectName()) + " did not open on a click on the name");
      return std::nullopt;
    }
    if (box->text() != before) fail(str(box->objectName()) + " opened with another text");
    QString expected;
    const QString typed = randomText(20);
    if (chance(60)) {
      QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
      note("replace with", '"' + str(typed) + '"');
      // The first key typed replaces the selection; with no key the text stays.
      expected = typed.isEmpty() ? before : typed.left(int(kNameLength));
    } else {
      const int erased = pick(0, 4);
      for (int i = 0; i < erased; ++i) QTest::keyClick(box, Qt::Key_Backspace);
      note("erase", erased, "and type", '"' + str(typed) + '"');
      expected = (before.left(std::max<qsizetype>(0, before.size() - erased)) + typed)
                     .left(int(kNameLength));
    }
    type(box, typed);
    if (active && chance(25)) {
      note("and leave the box");
      // The focus goes elsewhere in the window, as a click there would take it.
      elsewhere->setFocus(Qt::MouseFocusReason);
    } else {
      QTest::keyClick(box, Qt::Key_Return);
    }
    if (box->isVisible()) fail(str(box->objectName()) + " stayed open after the edit ended");
    return expected;
  }

  // Moves a bar the way a user does: a new position, a click on an arrow or the track, or a
  // drag through a few positions. `moved` hears of each position the bar takes on the way.
  // Returns whether any position along the way was a change.
  bool moveBar(QAbstractSlider* bar, int& final, const std::function<void(int)>& moved = {}) {
    const int start = bar->value();
    bool changed = false;
    const int way = pick(0, 9);
    if (way < 5) {
      final = pick(bar->minimum(), bar->maximum());
      note("to", final);
      bar->setValue(final);
      changed = final != start;
      if (changed && moved) moved(final);
    } else if (way < 8) {
      static const QAbstractSlider::SliderAction kinds[] = {
          QAbstractSlider::SliderSingleStepAdd, QAbstractSlider::SliderSingleStepSub,
          QAbstractSlider::SliderPageStepAdd, QAbstractSlider::SliderPageStepSub};
      const auto kind = kinds[pick(0, 3)];
      const int step =
          (kind == QAbstractSlider::SliderPageStepAdd || kind == QAbstractSlider::SliderPageStepSub)
              ? bar->pageStep()
              : bar->singleStep();
      const bool up = kind == QAbstractSlider::SliderSingleStepAdd ||
                      kind == QAbstractSlider::SliderPageStepAdd;
      final = std::clamp(start + (up ? step : -step), bar->minimum(), bar->maximum());
      note(up ? "step up to" : "step down to", final);
      bar->triggerAction(kind);
      changed = final != start;
      if (changed && moved) moved(final);
    } else {
      bar->setSliderDown(true);
      const int moves = pick(2, 8);
      int at = start;
      note("drag");
      for (int i = 0; i < moves; ++i) {
        const int next = pick(bar->minimum(), bar->maximum());
        note(next);
        bar->setSliderPosition(next);
        if (next != at && moved) moved(next);
        changed = changed || next != at;
        at = next;
        if (i % 3 == 2) QCoreApplication::processEvents();
      }
      bar->setSliderDown(false);
      final = at;
    }
    if (bar->value() != final) {
      fail(str(bar->objectName()) + " stands at " + std::to_string(bar->value()) + " instead of " +
           std::to_string(final));
    }
    return changed;
  }

  // Runs `handle` on the modal dialog of type D once it is showing; the click that opens it comes
  // right after this call.
  template <typename D>
  void whenModal(std::function<void(D*)> handle) {
    modalHandled = false;
    modalTries = 0;
    modalHandler = [this, handle](QWidget* w) {
      auto* dialog = qobject_cast<D*>(w);
      if (!dialog) return false;
      handle(dialog);
      return true;
    };
    modal.start();
  }

  void pollModal() {
    QWidget* w = QApplication::activeModalWidget();
    if (w && modalHandler && modalHandler(w)) {
      modal.stop();
      modalHandled = true;
      return;
    }
    if (++modalTries > 2000) {
      modal.stop();
      fail("the expected dialog never showed");
      if (w) w->close();
    }
  }

  bool modalDone() {
    modal.stop();
    modalHandler = nullptr;
    if (!modalHandled) fail("the dialog was not handled");
    return modalHandled;
  }

  // ----- the windows -----

  frmPatches& list() { return *main->patchList(); }
  frmSort* sortWindow() { return main->client()->findChild<frmSort*>(); }
  frmMIDIMapping* mappingWindow() { return main->client()->findChild<frmMIDIMapping*>(); }
  frmSysExSend* sendWindow() { return main->client()->findChild<frmSysExSend*>(); }
  frmSysExReceive* receiveWindow() { return main->client()->findChild<frmSysExReceive*>(); }

  // ----- the model's refreshes -----

  LibraryDocument& document() { return main->context().library(); }

  // Whether the strip holds edits its library patch does not have.
  bool stripPending() const { return !(m.strip == m.library.lib[m.stripIndex]); }
  // Whether the editor should ask before it lets the work go.
  bool unsaved() const { return m.history.modified() || stripPending(); }

  void showInStrip(int n) {
    m.strip = m.library.lib[n];
    m.stripIndex = n;
  }

  // The library takes `after` in one change, and what follows it follows: the strip where it
  // holds no edits of its own, the mapping window's entries the user did not edit there, and in
  // real-time mode the preamp, which is sent each block whose values changed.
  void libraryNow(const Library& after) {
    if (!stripPending()) m.strip = after.lib[m.stripIndex];
    if (m.mappingOpen) {
      for (int in = 0; in < kMappingCount; ++in) {
        if (!m.mappingEdited[static_cast<std::size_t>(in)]) m.working[in] = after.map[in];
      }
    }
    if (m.editOpen) {
      for (int q = 0; q < kPatchCount && !m.blocksSent; ++q) {
        m.blocksSent = !(Unnamed(after.lib[q]) == Unnamed(m.library.lib[q]));
      }
    }
    m.library = after;
  }
  // One value of the edit strip's patch changed.
  template <typename T>
  void editValue(T PatchRecord::*member, T value) {
    Library after = m.library;
    after.lib[m.editPatch].*member = value;
    libraryNow(after);
  }

  // A whole library taken in (a file, a dump): the strip and the list show it from patch 0.
  void libraryTaken(const Library& after) {
    libraryNow(after);
    showInStrip(0);
    m.listFirst = 0;
  }

  // The edit strip brings up library patch `n`: each bar that has to move sends its value.
  void editPatches(int n) {
    const PatchRecord& from = m.library.lib[m.editPatch];
    const PatchRecord& to = m.library.lib[n];
    for (const Field& f : kFields) m.blocksSent = m.blocksSent || from.*f.member != to.*f.member;
    m.editPatch = n;
  }
  void openEditStrip() {
    m.editOpen = true;
    // Its bars start where they stand before the first patch; patch 0 moves them.
    for (const Field& f : kFields) {
      m.blocksSent = m.blocksSent || m.library.lib[0].*f.member != f.start;
    }
    m.editPatch = 0;
  }

  // Before the library changes under the edit strip: whatever the strip still has to send goes
  // out first, and the preamp is seen to hold the library as it was.
  void beforeLibraryChange() {
    if (m.editOpen) checkPreamp();
  }

  // The answer the user gives to a question an action may raise: scripted when the model says
  // the question comes, and checked afterwards by expectQuestion.
  void reply(ui::Answer answer) { replies.push_back(answer); }
  // In real-time mode any change the edit strip did not make asks whether the whole library
  // goes to the preamp, a moment after the change; the user says yes (nobody scripts it), and
  // the preamp then holds the library, mapping table and all. Never outside real-time mode.
  void takeSendQuestions() {
    for (qsizetype i = 0; i < questions.size();) {
      if (!questions[i].startsWith(QStringLiteral("Send the whole library to the VQX-1?"))) {
        ++i;
        continue;
      }
      if (!m.editOpen) fail("asked to send the whole library outside real-time mode");
      m.preampMap = m.library.map;
      questions.removeAt(i);
    }
  }
  // The action raised exactly one question, containing `part`, when `asked`; none otherwise.
  void expectQuestion(bool asked, const QString& part) {
    takeSendQuestions();
    if (!asked) {
      if (!questions.isEmpty()) fail("an unexpected question: " + str(questions.front()));
    } else if (questions.size() != 1 || !questions.front().contains(part)) {
      fail("the question about \"" + str(part) +
           "\" was not asked once: " + str(questions.join(QStringLiteral(" | "))));
    }
    if (!replies.empty()) fail("an answer was scripted for a question that never came");
    questions.clear();
    replies.clear();
  }
  // The action raised exactly these questions, in this order, each containing its part.
  void expectQuestions(const QStringList& parts) {
    takeSendQuestions();
    bool same = questions.size() == parts.size();
    for (qsizetype i = 0; same && i < parts.size(); ++i) same = questions[i].contains(parts[i]);
    if (!same) {
      fail("the questions were not \"" + str(parts.join(QStringLiteral(" | "))) +
           "\": " + str(questions.join(QStringLiteral(" | "))));
    }
    if (!replies.empty()) fail("an answer was scripted for a question that never came");
    questions.clear();
    replies.clear();
  }
  QString saveQuestion() const {
    return QStringLiteral("Save changes to %1?").arg(m.history.displayName());
  }
  QString stripQuestion() const { return QStringLiteral("patch %1 ").arg(m.stripIndex); }

  // ----- the checks -----

  bool wireIdle() {
    host.settle();
    const RealTimeSender* sender = main->context().sender();
    if (sender && sender->busy()) return false;
    if (const frmSysExSend* send = sendWindow(); send && send->sending()) return false;
    return host.device().buffered() == 0;
  }

  // Waits for the wire to fall idle, brings the model of the preamp up to what was sent, and
  // compares the preamp's memory and program with it.
  void checkPreamp();
  // The same on a wire that is idle now.
  void comparePreamp();
  void verify();
  void verifyLibrary();
  void verifyTitle();
  void verifyMainStrip();
  void verifyList();
  void verifySort();
  void verifyMapping();
  void verifyEditStrip();
  void verifyBoard();

  // Closes every window but the main window, the list and the Tools panel.
  void quiet();

  void buildActions();
  // Takes the preamp's dump in the receive window that is open: Start Dump, the preamp's Dump
  // button, then OK or Close.
  void receiveDump(bool take);

  test::TempDir dir;
  SimulatorHost host;
  std::unique_ptr<mdiMain> main;
  frmTools* tools = nullptr;

  Model m;
  std::mt19937_64 random;
  std::vector<Action> actions;
  std::deque<std::pair<int, std::string>> history;
  std::string failure;
  int step = 0;
  bool logExpected = false;
  qint64 logSize = 0;

  QTimer modal;
  std::function<bool(QWidget*)> modalHandler;
  bool modalHandled = false;
  int modalTries = 0;

  // Figures for the report.
  int preampChecks = 0;
  int preampChecksInStep = 0;
  int undone = 0;
  int redone = 0;
  std::map<std::string, int> counts;
  std::map<std::string, qint64> spent;
};

void Soak::checkPreamp() {
  if (!waitFor([&] { return wireIdle(); })) {
    fail("the wire did not fall idle");
    return;
  }
  comparePreamp();
}

void Soak::comparePreamp() {
  // The preamp answers each program change with one of its own; the answers still on their way
  // to the (closed) input arrive now, not in the middle of the user's next action.
  QCoreApplication::processEvents();
  ++preampChecks;
  // In real-time mode every change of a patch went out as the block that holds it, built from
  // the library when it left: once the wire is idle the preamp holds the library's patches.
  if (m.editOpen) {
    for (int q = 0; q < kPatchCount; ++q) m.preamp[q] = Unnamed(m.library.lib[q]);
  }
  // Each block is followed by the program change of the last program the board chose.
  if (m.blocksSent || m.programSent) {
    m.currentPatch = m.preampMap[m.lastProgram].To;
    m.anyProgram = true;
  }
  m.blocksSent = false;
  m.programSent = false;

  const SimulatedVqx& device = host.device();
  for (int q = 0; q < kPatchCount; ++q) {
    const PatchRecord held = Unnamed(device.patch(q));
    if (!(held == m.preamp[q])) {
      fail("preamp patch " + std::to_string(q) + " holds " + describe(held) + ", expected " +
           describe(m.preamp[q]) + (m.editOpen ? " as the library has it" : ""));
      return;
    }
  }
  for (int i = 0; i < kMappingCount; ++i) {
    if (!(device.mapping(i) == m.preampMap[i])) {
      fail("preamp mapping " + std::to_string(i) + " differs");
      return;
    }
  }
  if (device.currentPatch() != m.currentPatch) {
    fail("the preamp recalled patch " + std::to_string(device.currentPatch()) + ", expected " +
         std::to_string(m.currentPatch));
  }
  if (m.anyProgram) {
    // The last program change that reached the preamp names the program last chosen.
    const auto& log = device.log();
    const auto last = std::find_if(log.rbegin(), log.rend(), [](const auto& r) {
      return r.bytes.size() == 2 && (r.bytes[0] & 0xF0) == 0xC0;
    });
    if (last == log.rend() || last->bytes[0] != 0xC0 || last->bytes[1] != m.lastProgram) {
      fail("the last program change was not C0 " + std::to_string(m.lastProgram));
    }
  }
  const auto& counters = device.counters();
  if (counters.refused || counters.broken || counters.overflowBytes) {
    fail("the preamp refused " + std::to_string(counters.refused) + ", broke " +
         std::to_string(counters.broken) + " and lost " + std::to_string(counters.overflowBytes) +
         " bytes");
  }
  // In step with the library: the preamp's image is the library's own dump.
  bool inStep = m.preampMap == m.library.map;
  for (int q = 0; q < kPatchCount && inStep; ++q) {
    inStep = Unnamed(m.library.lib[q]) == m.preamp[q];
  }
  if (inStep) {
    ++preampChecksInStep;
    if (device.dump() != BuildSysEx(document().PatchLibrary(), document().MappingTable(), 0)) {
      fail("the preamp's memory is not the library's dump");
    }
  }
}

void Soak::verifyLibrary() {
  const LibraryDocument& d = document();
  if (!(d.MappingTable() == m.library.map)) {
    for (int i = 0; i < kMappingCount; ++i) {
      if (!(d.MappingTable()[i] == m.library.map[i])) {
        fail("mapping entry " + std::to_string(i) + " is " +
             std::to_string(d.MappingTable()[i].To) + '/' +
             std::to_string(d.MappingTable()[i].Out) + ", expected " +
             std::to_string(m.library.map[i].To) + '/' + std::to_string(m.library.map[i].Out));
        break;
      }
    }
  }
  if (!(d.PatchLibrary() == m.library.lib)) {
    for (int q = 0; q < kPatchCount; ++q) {
      if (!(d.PatchLibrary()[q] == m.library.lib[q])) {
        fail("library patch " + std::to_string(q) + " is " + describe(d.PatchLibrary()[q]) +
             ", expected " + describe(m.library.lib[q]));
        break;
      }
    }
  }
  // The history: what undo and redo can still reach, the file and whether it holds this state.
  if (d.canUndo() != m.history.canUndo() || d.canRedo() != m.history.canRedo()) {
    fail(std::string("the library ") + (d.canUndo() ? "can" : "cannot") + " undo and " +
         (d.canRedo() ? "can" : "cannot") + " redo, expected " +
         (m.history.canUndo() ? "can" : "cannot") + " and " +
         (m.history.canRedo() ? "can" : "cannot") + " after " + std::to_string(m.history.steps()) +
         " steps");
  }
  // One step for each action that changed the library, never two, never an empty one.
  if (d.historySize() != m.history.steps()) {
    fail("the library's history holds " + std::to_string(d.historySize()) + " steps, expected " +
         std::to_string(m.history.steps()));
  }
  if (d.fileName() != m.history.fileName()) {
    fail("the library belongs to \"" + str(d.fileName()) + "\", expected \"" +
         str(m.history.fileName()) + '"');
  }
  if (d.isModified() != m.history.modified()) {
    fail(std::string("the library is ") + (d.isModified() ? "" : "not ") + "marked modified");
  }
}

void Soak::verifyTitle() {
  const QString expected = m.history.displayName() + (unsaved() ? QStringLiteral(" *") : QString());
  if (main->lblFile->text() != expected) {
    fail("the title strip names \"" + str(main->lblFile->text()) + "\", expected \"" +
         str(expected) + '"');
  }
  if (main->btnUndo->isEnabled() != m.history.canUndo() ||
      main->btnRedo->isEnabled() != m.history.canRedo()) {
    fail("Undo or Redo is offered when it cannot be done, or not when it can");
  }
}

void Soak::verifyMainStrip() {
  const PatchRecord& p = m.strip;
  if (main->patchStrip()->patchDisplay()->value() != m.stripIndex)
    fail("the strip shows another patch number");
  const QString name = Decode(p.strName);
  if (main->patchStrip()->nameDisplay()->text() != name) {
    fail("the strip's name reads \"" + str(main->patchStrip()->nameDisplay()->text()) +
         "\", expected \"" + str(name) + '"');
  }
  for (int i = 0; i < 4; ++i) {
    if (main->patchStrip()->channelLamp(i)->isLit() != (i == p.bytChannel))
      fail("a channel lamp of the strip");
  }
  if (main->patchStrip()->bassShiftLamp()->isLit() != (p.bolBassShift != kOff))
    fail("the strip's Bass Shift");
  const std::array<std::pair<DigitalDisplay*, QAbstractSlider*>, 7> columns = {{
      {main->patchStrip()->display(PatchField::Volume),
       main->patchStrip()->bar(PatchField::Volume)},
      {main->patchStrip()->display(PatchField::Gain), main->patchStrip()->bar(PatchField::Gain)},
      {main->patchStrip()->display(PatchField::Bass), main->patchStrip()->bar(PatchField::Bass)},
      {main->patchStrip()->display(PatchField::Middle),
       main->patchStrip()->bar(PatchField::Middle)},
      {main->patchStrip()->display(PatchField::Treble),
       main->patchStrip()->bar(PatchField::Treble)},
      {main->patchStrip()->display(PatchField::Presence),
       main->patchStrip()->bar(PatchField::Presence)},
      {main->patchStrip()->display(PatchField::Effect),
       main->patchStrip()->bar(PatchField::Effect)},
  }};
  for (std::size_t k = 0; k < kFields.size(); ++k) {
    const int stored = p.*kFields[k].member;
    if (columns[k].first->value() != stored - kFields[k].offset ||
        columns[k].second->value() != stored) {
      fail(std::string("the strip's ") + kFields[k].name + " shows " +
           std::to_string(columns[k].first->value()) + " at " +
           std::to_string(columns[k].second->value()) + ", expected " + std::to_string(stored));
    }
  }
}

void Soak::verifyList() {
  frmPatches& l = list();
  if (l.isVisible() == m.editOpen)
    fail("the patch list is shown in real-time mode or hidden out of it");
  if (main->picTop->isVisible() == m.editOpen) fail("the main strip's panel");
  if (l.scrPatches()->value() != m.listFirst) fail("the patch list stands on another page");
  // The rows show the library as it is now, whoever changed it.
  for (int r = 0; r < frmPatches::kRows; ++r) {
    const int n = m.listFirst + r;
    const PatchRecord& p = m.library.lib[n];
    if (l.liqPatch(r)->text() != RowText(n, p) || l.liqEQ(r)->text() != ToneText(p) ||
        l.imgBassShift(r)->isLit() != (p.bolBassShift != kOff)) {
      fail("patch list row " + std::to_string(r) + " reads \"" + str(l.liqPatch(r)->text()) +
           "\" / \"" + str(l.liqEQ(r)->text()) + "\", expected \"" + str(RowText(n, p)) +
           "\" / \"" + str(ToneText(p)) + '"');
      return;
    }
  }
}

void Soak::verifySort() {
  frmSort* w = sortWindow();
  if ((w && w->isVisible()) != m.sortOpen) {
    fail(m.sortOpen ? "the sort window is gone" : "a sort window is left open");
    return;
  }
  if (!w) return;
  if (w->scrPatches->value() != m.sortFirst) fail("the sort window stands on another page");
  for (int r = 0; r < frmSort::kRows; ++r) {
    const int p = m.sortFirst + r;
    const int was = m.sortWas[static_cast<std::size_t>(p)];
    // A patch that changed in the library meanwhile shows its new content at its new place.
    const QString name = Decode(m.library.lib[was].strName);
    if (w->digPatch(r)->text() != QString::number(p) ||
        w->digWas(r)->text() != QString::number(was) || w->digName(r)->text() != name ||
        w->btnSelected(r)->isLit() != (p == m.sortSelection)) {
      fail("sort row " + std::to_string(r) + " shows " + str(w->digPatch(r)->text()) + " was " +
           str(w->digWas(r)->text()) + " \"" + str(w->digName(r)->text()) + "\", expected " +
           std::to_string(p) + " was " + std::to_string(was) + " \"" + str(name) + '"');
      return;
    }
  }
}

void Soak::verifyMapping() {
  frmMIDIMapping* w = mappingWindow();
  if ((w && w->isVisible()) != m.mappingOpen) {
    fail(m.mappingOpen ? "the mapping window is gone" : "a mapping window is left open");
    return;
  }
  if (!w) return;
  if (w->scrPatches->value() != m.mappingFirst) fail("the mapping window stands elsewhere");
  for (int i = 0; i < frmMIDIMapping::kLines; ++i) {
    const int in = m.mappingFirst + i;
    const QString expected = MappingLine(in, m.working[in]);
    if (w->digIn(i)->text() != expected) {
      fail("mapping line " + std::to_string(i) + " reads \"" + str(w->digIn(i)->text()) +
           "\", expected \"" + str(expected) + '"');
      return;
    }
  }
}

void Soak::verifyEditStrip() {
  frmVQXEdit* w = frmVQXEdit::Current();
  if ((w != nullptr) != m.editOpen || main->context().realTime() != m.editOpen) {
    fail(m.editOpen ? "the edit strip or real-time mode is gone"
                    : "an edit strip or real-time mode is left on");
    return;
  }
  if (!w) return;
  // The strip shows its patch as the library holds it, whoever changed it.
  const PatchRecord& p = m.library.lib[m.editPatch];
  if (w->patchStrip()->patchDisplay()->value() != m.editPatch)
    fail("the edit strip claims another patch");
  if (w->patchStrip()->nameDisplay()->text() != Decode(p.strName)) {
    fail("the edit strip's name reads \"" + str(w->patchStrip()->nameDisplay()->text()) +
         "\", expected \"" + str(Decode(p.strName)) + '"');
  }
  for (int i = 0; i < 4; ++i) {
    if (w->patchStrip()->channelLamp(i)->isLit() != (i == p.bytChannel))
      fail("an edit strip channel lamp");
  }
  if (w->patchStrip()->bassShiftLamp()->isLit() != (p.bolBassShift != kOff))
    fail("the edit strip's Bass Shift");
  const std::array<std::pair<DigitalDisplay*, QAbstractSlider*>, 7> columns = {{
      {w->patchStrip()->display(PatchField::Volume), w->patchStrip()->bar(PatchField::Volume)},
      {w->patchStrip()->display(PatchField::Gain), w->patchStrip()->bar(PatchField::Gain)},
      {w->patchStrip()->display(PatchField::Bass), w->patchStrip()->bar(PatchField::Bass)},
      {w->patchStrip()->display(PatchField::Middle), w->patchStrip()->bar(PatchField::Middle)},
      {w->patchStrip()->display(PatchField::Treble), w->patchStrip()->bar(PatchField::Treble)},
      {w->patchStrip()->display(PatchField::Presence), w->patchStrip()->bar(PatchField::Presence)},
      {w->patchStrip()->display(PatchField::Effect), w->patchStrip()->bar(PatchField::Effect)},
  }};
  for (std::size_t k = 0; k < kFields.size(); ++k) {
    const int stored = p.*kFields[k].member;
    if (columns[k].first->value() != stored - kFields[k].offset ||
        columns[k].second->value() != stored) {
      fail(std::string("the edit strip's ") + kFields[k].name + " shows " +
           std::to_string(columns[k].first->value()) + " at " +
           std::to_string(columns[k].second->value()) + ", expected " + std::to_string(stored));
    }
  }
}

void Soak::verifyBoard() {
  frmMIDIBoard* w = frmMIDIBoard::Current();
  if ((w != nullptr) != m.boardOpen) {
    fail(m.boardOpen ? "the board is gone" : "a board is left open");
    return;
  }
  if (!w) return;
  if (w->digPatch->value() != m.boardShown) fail("the board shows another program");
  for (int i = 0; i < 10; ++i) {
    const int program = m.bank * 10 + i;
    const bool shown = program <= 127;
    if (w->btnProgramChange[i]->isVisible() != shown ||
        w->lblProgramChange[i]->isVisible() != shown ||
        (shown && w->lblProgramChange[i]->text() != QString::number(program))) {
      fail("board button " + std::to_string(i) + " in bank " + std::to_string(m.bank));
    }
  }
}

void Soak::verify() {
  if (QApplication::activeModalWidget()) fail("a dialog was left open");
  verifyLibrary();
  verifyTitle();
  verifyMainStrip();
  verifyList();
  verifySort();
  verifyMapping();
  verifyEditStrip();
  verifyBoard();
  if ((sendWindow() != nullptr) != m.sendOpen) fail("the send window");
  if (receiveWindow()) fail("a receive window is left open");
  if (!messages.empty()) {
    fail("an unexpected message: " + str(messages.front().title) + ": " +
         str(messages.front().text));
  }
  if (!questions.isEmpty()) fail("an unexpected question: " + str(questions.front()));
  if (!replies.empty()) fail("an answer was scripted for a question that never came");
  const qint64 size = QFileInfo(clsLogFile::LogPath()).size();
  if (size != logSize && !logExpected) {
    fail("the error log grew: " + str(test::LogText().right(int(size - logSize))));
  }
  logSize = size;
}

void Soak::quiet() {
  if (m.editOpen) {
    checkPreamp();
    click(frmVQXEdit::Current()->btnClose);
    m.editOpen = false;
  }
  if (m.boardOpen) {
    click(frmMIDIBoard::Current()->btnClose);
    m.boardOpen = false;
  }
  if (m.sortOpen) {
    click(sortWindow()->btnCancel);
    m.sortOpen = false;
  }
  if (m.mappingOpen) {
    click(mappingWindow()->btnCancel);
    m.mappingOpen = false;
  }
  if (m.sendOpen) {
    click(sendWindow()->btnCancel);
    m.sendOpen = false;
  }
  if (tools->optionsOpen()) click(tools->btnOption);
  settle();
  verify();
}

void Soak::run(unsigned long long seed, int steps) {
  random.seed(seed);
  std::printf("[ soak     ] seed %llu, %d steps (VQX_SOAK_SEED, VQX_SOAK_STEPS)\n", seed, steps);
  std::fflush(stdout);
  QElapsedTimer clock;
  clock.start();
  long long heapBefore = 0, residentBefore = 0, historyBefore = 0;
  qsizetype widgetsBefore = 0, windowsBefore = 0;
  const int warmUp = std::min(kWarmUpSteps, steps / 2);
  auto report = [&] {
    std::ostringstream s;
    s << "seed " << seed << ", step " << step << ": " << failure << "\nthe last actions:";
    for (const auto& [n, what] : history) s << "\n  " << n << ' ' << what;
    return s.str();
  };
  logSize = QFileInfo(clsLogFile::LogPath()).size();
  for (step = 1; step <= steps; ++step) {
    const Action& action = choose();
    history.emplace_back(step, action.name);
    if (history.size() > 25) history.pop_front();
    ++counts[action.name];
    logExpected = false;
    QElapsedTimer took;
    took.start();
    action.run();
    settle();
    takeSendQuestions();
    // Whatever the action left changed in the library is one step of its history.
    m.history.change(m.library);
    if (!failed()) verify();
    // In real-time mode the preamp holds the library's patches whenever the wire is idle.
    if (!failed() && m.editOpen && wireIdle()) comparePreamp();
    spent[action.name] += took.nsecsElapsed();
    if (failed()) {
      FAIL() << report();
      return;
    }
    if (step == warmUp) {
      history.emplace_back(step, "(all windows but the main ones closed for the measure)");
      quiet();
      if (failed()) {
        FAIL() << report();
        return;
      }
      heapBefore = heapInUse();
      residentBefore = residentBytes();
      historyBefore = static_cast<long long>(document().historyBytes());
      widgetsBefore = QApplication::allWidgets().size();
      windowsBefore = QApplication::topLevelWidgets().size();
    }
  }
  step = steps;
  history.emplace_back(step, "(all windows but the main ones closed for the measure)");
  quiet();
  if (failed()) {
    FAIL() << report();
    return;
  }
  const long long heapAfter = heapInUse();
  const long long residentAfter = residentBytes();
  // The library's history grows until it holds its limit of steps: memory that is kept on
  // purpose, and bounded, not memory that leaks.
  const long long historyGrowth = static_cast<long long>(document().historyBytes()) - historyBefore;
  const qsizetype widgetsAfter = QApplication::allWidgets().size();
  const qsizetype windowsAfter = QApplication::topLevelWidgets().size();
  std::printf(
      "[ soak     ] %d steps in %.1f s; preamp checked %d times, %d of them in step with the "
      "library; %d steps undone, %d redone, %zu in the history\n[ soak     ] heap %+lld bytes "
      "(the history %+lld of them), resident %+lld bytes, widgets %lld -> %lld, windows %lld -> "
      "%lld after step %d\n",
      steps, double(clock.elapsed()) / 1000.0, preampChecks, preampChecksInStep, undone, redone,
      document().historySize(), heapAfter - heapBefore, historyGrowth,
      residentAfter - residentBefore, (long long)widgetsBefore, (long long)widgetsAfter,
      (long long)windowsBefore, (long long)windowsAfter, warmUp);
  std::string tally;
  for (const auto& [name, n] : counts) {
    tally +=
        ' ' + name + '=' + std::to_string(n) + '/' + std::to_string(spent[name] / 1000000) + "ms";
  }
  std::printf("[ soak     ] actions:%s\n", tally.c_str());
  std::fflush(stdout);
  EXPECT_EQ(widgetsAfter, widgetsBefore) << "windows or controls were left behind";
  EXPECT_EQ(windowsAfter, windowsBefore);
  EXPECT_LE(document().historySize(), LibraryDocument::kHistoryLimit);
  EXPECT_LT(heapAfter - heapBefore - historyGrowth, kHeapGrowthLimit) << "seed " << seed;
#ifndef VQX_SOAK_ASAN
  // The sanitizer's quarantine keeps freed memory resident for a while: there only the live heap
  // tells.
  EXPECT_LT(residentAfter - residentBefore - historyGrowth, kResidentGrowthLimit)
      << "seed " << seed;
#endif
}

void Soak::receiveDump(bool take) {
  frmSysExReceive* r = receiveWindow();
  if (!r) {
    fail("the receive window did not open");
    return;
  }
  if (r->liqDevice->text() != QString::fromLatin1(kSimulatorName) ||
      r->liqStatus->text() != QStringLiteral("Start Dump")) {
    fail("the receive window opened with \"" + str(r->liqDevice->text()) + "\" / \"" +
         str(r->liqStatus->text()) + '"');
  }
  click(r->btnReceive);
  if (r->liqStatus->text() != QString::fromLatin1(DumpReception::kWaiting)) {
    fail("the receive window does not wait");
  }
  // The user presses Dump on the preamp.
  host.requestDump();
  if (!waitFor([&] { return r->btnOK->isVisible(); })) {
    fail("the preamp's dump never arrived");
    return;
  }
  if (r->liqStatus->text() != QString::fromLatin1(DumpReception::kReceived)) {
    fail("the receive window says \"" + str(r->liqStatus->text()) + '"');
  }
  if (!take) {
    note("then Close");
    click(r->btnClose);
    m.realTimeRequested = false;
    return;
  }
  // The preamp keeps no names: the library's stay unless the user turns the box off.
  if (!r->chkKeepNames->isChecked()) fail("the box that keeps the names was not on");
  const bool keep = chance(75);
  if (!keep) {
    QTest::mouseClick(r->chkKeepNames, Qt::LeftButton, {},
                      QPoint(6, r->chkKeepNames->height() / 2));
  }
  note(keep ? "then OK" : "then OK with generated names");
  // The dump replaces the library: work not saved is the user's to give up (they do).
  const bool ask = unsaved();
  const QString question = saveQuestion();
  click(r->btnOK);
  expectQuestion(ask, question);
  Library taken;
  for (int q = 0; q < kPatchCount; ++q) {
    taken.lib[q] = m.preamp[q];
    taken.lib[q].strName = keep ? m.library.lib[q].strName : Fit("Patch " + std::to_string(q));
  }
  taken.map = m.preampMap;
  libraryTaken(taken);
  if (m.realTimeRequested) {
    if (!m.editOpen) openEditStrip();
    if (!m.boardOpen) {
      m.boardOpen = true;
      m.bank = 0;
      m.boardShown = 0;
    }
  }
  m.realTimeRequested = false;
}

void Soak::buildActions() {
  const auto always = [] { return true; };
  const auto mainMode = [this] { return !m.editOpen; };
  const auto editMode = [this] { return m.editOpen; };
  const auto sortOpen = [this] { return m.sortOpen; };
  const auto mappingOpen = [this] { return m.mappingOpen; };
  const auto boardOpen = [this] { return m.boardOpen; };
  const QStringList libraries = {QStringLiteral("songs"), QStringLiteral("live"),
                                 QStringLiteral("backup")};
  const QStringList dumps = {QStringLiteral("memory"), QStringLiteral("gig")};
  const QStringList patches = {QStringLiteral("lead"), QStringLiteral("rhythm"),
                               QStringLiteral("clean")};
  // A file name as the user types it: with or without the extension.
  auto fileName = [this](const QStringList& names, const char* extension) {
    const QString name = names[pick(0, int(names.size()) - 1)];
    const bool typed = chance(50);
    note(str(name) + (typed ? extension : ""));
    answers.push_back(dir.path(name + (typed ? QString::fromLatin1(extension) : QString())));
    return name;
  };
  auto expectRequest = [this](const char* title) {
    if (requests.isEmpty() || requests.back() != QString::fromLatin1(title)) {
      fail(std::string("the file dialog \"") + title + "\" was not asked");
    }
    if (!answers.empty()) fail("a file dialog was not asked");
    answers.clear();
  };
  // The library's content as a file gives it back: each value without the blanks around it.
  auto asFileHoldsIt = [](Library library) {
    for (PatchRecord& p : library.lib) p.strName = Fit(Trimmed(p.strName));
    return library;
  };
  // Before the library is replaced: "Save changes?" when anything would be lost. The user
  // gives the work up, keeps it by cancelling, or (when the library has a file) saves it there
  // first. Answers whether the command goes on.
  auto setLibraryAside = [=, this] {
    if (!unsaved()) return true;
    const int way = pick(0, 9);
    const bool save = way >= 8 && !m.history.fileName().isEmpty();
    const ui::Answer answer = way == 0 ? ui::Answer::Cancel
                              : save   ? ui::Answer::Save
                                       : ui::Answer::Discard;
    note(answer == ui::Answer::Cancel ? "(cancel)" : save ? "(save first)" : "(don't save)");
    reply(answer);
    return answer != ui::Answer::Cancel;
  };
  // A dump over names of the user's own: they stay, the generated ones come, or the import
  // is called off.
  auto keepNames = [=, this] {
    const int way = pick(0, 9);
    const ui::Answer answer = way == 0  ? ui::Answer::Cancel
                              : way < 4 ? ui::Answer::No
                                        : ui::Answer::Yes;
    note(answer == ui::Answer::Cancel ? "(cancel at the names)"
         : answer == ui::Answer::No   ? "(generated names)"
                                      : "(names kept)");
    reply(answer);
    return answer;
  };
  // After a "Save" answer: the library went to its own file.
  auto savedToItsFile = [=, this] {
    const QString file = m.history.fileName();
    m.vqx[QFileInfo(file).completeBaseName()] = asFileHoldsIt(m.library);
    m.history.saved(file);
  };

  // The main window's patch strip and the patch list.
  actions.push_back({"main-bar", 120, mainMode, [=, this] {
                       const int k = pick(0, 6);
                       note(kFields[k].name);
                       int final = 0;
                       moveBar(main->patchStrip()->bars()[k], final);
                       m.strip.*kFields[k].member = static_cast<uint8_t>(final);
                     }});
  actions.push_back({"main-channel", 40, mainMode, [this] {
                       const int i = pick(0, 3);
                       note(i);
                       click(main->patchStrip()->channelLamp(i));
                       m.strip.bytChannel = static_cast<uint8_t>(i);
                     }});
  actions.push_back({"main-bass-shift", 30, mainMode, [this] {
                       click(main->patchStrip()->bassShiftLamp());
                       m.strip.bolBassShift = m.strip.bolBassShift != kOff ? kOff : kOn;
                     }});
  actions.push_back({"main-name", 25, mainMode, [this] {
                       const auto typed = editName(main.get(), main->patchStrip()->nameDisplay(),
                                                   main->patchStrip()->nameBox(),
                                                   main->patchStrip()->bar(PatchField::Volume));
                       if (!typed) return;
                       m.strip.strName = Fit(Encode(*typed));
                     }});
  actions.push_back({"list-scroll", 50, mainMode, [this] {
                       int final = 0;
                       moveBar(list().scrPatches(), final);
                       m.listFirst = final;
                     }});
  actions.push_back({"list-double-click", 60, mainMode, [this] {
                       const int r = pick(0, 9);
                       const int part = pick(0, 2);
                       QWidget* target = part == 0 ? static_cast<QWidget*>(list().liqPatch(r))
                                         : part == 1
                                             ? static_cast<QWidget*>(list().liqEQ(r))
                                             : static_cast<QWidget*>(list().imgBassShift(r));
                       note("row", r, "part", part);
                       // Edits never stored are given up only when the user says so.
                       const bool ask = stripPending();
                       const bool giveUp = chance(75);
                       if (ask) {
                         note(giveUp ? "(give up the edits)" : "(keep them)");
                         reply(giveUp ? ui::Answer::Yes : ui::Answer::No);
                       }
                       const QString question = stripQuestion();
                       QTest::mouseDClick(target, Qt::LeftButton);
                       expectQuestion(ask, question);
                       if (!ask || giveUp) showInStrip(m.listFirst + r);
                     }});
  actions.push_back({"main-store", 40, mainMode, [this] {
                       const bool cancel = chance(20);
                       int target = m.stripIndex;
                       whenModal<frmPatchStore>([&](frmPatchStore* d) {
                         if (d->digWasPatch->value() != m.stripIndex ||
                             d->digToPatch->value() != m.stripIndex) {
                           fail("the store dialog opened on another patch");
                         }
                         if (chance(60)) moveBar(d->scrPatch, target);
                         if (d->digToPatch->value() != target) fail("the store dialog's target");
                         note(cancel ? "cancel" : "store to", target);
                         click(cancel ? d->btnCancel : d->btnOK);
                       });
                       click(main->btnStore);
                       if (!modalDone() || cancel) return;
                       PatchRecord p = m.strip;
                       p.bolBassShift = p.bolBassShift != kOff ? kOn : kOff;
                       Library after = m.library;
                       after.lib[target] = p;
                       libraryNow(after);
                       // The strip now stands for the patch it was stored to.
                       m.stripIndex = target;
                       m.listFirst = std::min(target, 90);
                     }});

  // Undo and redo of the library's steps, a few at a time, through the title strip's buttons
  // or the main window's commands. At the end of the history they are not offered and do
  // nothing.
  for (const bool back : {true, false}) {
    actions.push_back({back ? "undo" : "redo", back ? 40 : 25, always, [this, back] {
                         const int times = pick(1, 3);
                         note(times, "times");
                         for (int i = 0; i < times; ++i) {
                           const bool possible = back ? m.history.canUndo() : m.history.canRedo();
                           if (chance(70)) {
                             click(back ? main->btnUndo : main->btnRedo);
                           } else if (back) {
                             main->Undo();
                           } else {
                             main->Redo();
                           }
                           if (!possible) continue;
                           if (back) {
                             m.history.undo();
                             ++undone;
                           } else {
                             m.history.redo();
                             ++redone;
                           }
                           libraryNow(m.history.current());
                         }
                       }});
  }

  // The sort window.
  actions.push_back({"sort-open", 15, [this] { return !m.sortOpen; },
                     [this] {
                       click(tools->btnSort);
                       m.sortOpen = true;
                       m.sortFirst = 0;
                       for (int p = 0; p < kPatchCount; ++p) {
                         m.sortWas[static_cast<std::size_t>(p)] = p;
                       }
                     }});
  actions.push_back({"sort-open-again", 3, sortOpen, [this] { click(tools->btnSort); }});
  actions.push_back({"sort-scroll", 30, sortOpen, [this] {
                       int final = 0;
                       moveBar(sortWindow()->scrPatches, final);
                       m.sortFirst = final;
                     }});
  actions.push_back({"sort-select", 40, sortOpen, [this] {
                       const int r = pick(0, 9);
                       note(r);
                       click(sortWindow()->btnSelected(r));
                       m.sortSelection = m.sortFirst + r;
                     }});
  for (const bool up : {true, false}) {
    actions.push_back({up ? "sort-up" : "sort-down", 30, sortOpen, [this, up] {
                         frmSort* w = sortWindow();
                         click(up ? w->btnUp : w->btnDown);
                         const int from = m.sortSelection;
                         const int to = up ? (from == 0 ? kPatchCount - 1 : from - 1)
                                           : (from == kPatchCount - 1 ? 0 : from + 1);
                         std::swap(m.sortWas[static_cast<std::size_t>(from)],
                                   m.sortWas[static_cast<std::size_t>(to)]);
                         m.sortSelection = to;
                         m.sortFirst = to - to % 10;
                       }});
  }
  actions.push_back({"sort-store", 8, sortOpen, [this] {
                       beforeLibraryChange();
                       click(sortWindow()->btnClose);
                       Library after = m.library;
                       for (int p = 0; p < kPatchCount; ++p) {
                         after.lib[p] = m.library.lib[m.sortWas[static_cast<std::size_t>(p)]];
                       }
                       libraryNow(after);
                       m.listFirst = std::min(m.sortSelection, 90);
                       m.sortOpen = false;
                     }});
  actions.push_back({"sort-cancel", 5, sortOpen, [this] {
                       click(sortWindow()->btnCancel);
                       m.sortOpen = false;
                     }});

  // The mapping window and its entry dialog.
  actions.push_back({"mapping-open", 15, [this] { return !m.mappingOpen; },
                     [this] {
                       click(tools->btnMIDIMapping);
                       m.mappingOpen = true;
                       m.mappingFirst = 0;
                       m.working = m.library.map;
                       m.mappingEdited.fill(false);
                     }});
  actions.push_back(
      {"mapping-open-again", 3, mappingOpen, [this] { click(tools->btnMIDIMapping); }});
  actions.push_back({"mapping-scroll", 25, mappingOpen, [this] {
                       int final = 0;
                       moveBar(mappingWindow()->scrPatches, final);
                       m.mappingFirst = final;
                     }});
  actions.push_back(
      {"mapping-edit", 35, mappingOpen, [this] {
         const int line = pick(0, frmMIDIMapping::kLines - 1);
         const int in = m.mappingFirst + line;
         const bool cancel = chance(20);
         int to = m.working[in].To;
         int out = m.working[in].Out;
         note("line", line, "in", in);
         whenModal<frmMappingStore>([&](frmMappingStore* d) {
           if (d->digIn->value() != in || d->digTo->value() != to || d->digOut->value() != out) {
             fail("the mapping entry dialog opened with " + std::to_string(d->digIn->value()) +
                  ' ' + std::to_string(d->digTo->value()) + ' ' +
                  std::to_string(d->digOut->value()));
           }
           if (chance(70)) moveBar(d->scrTo, to);
           if (chance(70)) moveBar(d->scrOut, out);
           if (d->digTo->value() != to || d->digOut->value() != out) {
             fail("the mapping entry dialog's displays");
           }
           note(cancel ? "cancel" : "ok");
           click(cancel ? d->btnCancel : d->btnOK);
         });
         QTest::mouseDClick(mappingWindow()->digIn(line), Qt::LeftButton);
         if (!modalDone() || cancel) return;
         m.working[in] = {static_cast<uint8_t>(to), static_cast<uint8_t>(out)};
         // An entry the user edited here no longer follows the library.
         m.mappingEdited[static_cast<std::size_t>(in)] = true;
         m.mappingFirst = std::min(in, kMappingCount - frmMIDIMapping::kLines);
       }});
  actions.push_back({"mapping-store", 8, mappingOpen, [this] {
                       click(mappingWindow()->btnClose);
                       Library after = m.library;
                       after.map = m.working;
                       m.mappingOpen = false;
                       libraryNow(after);
                     }});
  actions.push_back({"mapping-cancel", 5, mappingOpen, [this] {
                       click(mappingWindow()->btnCancel);
                       m.mappingOpen = false;
                     }});

  // Files, through the Tools panel.
  actions.push_back({"save", 12, always, [=, this] {
                       const QString name = fileName(libraries, ".vqx");
                       click(tools->btnSave);
                       expectRequest("Save VQX-Editor Data");
                       m.vqx[name] = asFileHoldsIt(m.library);
                       m.history.saved(dir.path(name + QStringLiteral(".vqx")));
                     }});
  actions.push_back({"load", 12, [this] { return !m.vqx.empty(); },
                     [=, this] {
                       auto it = m.vqx.begin();
                       std::advance(it, pick(0, int(m.vqx.size()) - 1));
                       note(str(it->first));
                       const bool ask = unsaved();
                       const QString question = saveQuestion();
                       const bool goOn = setLibraryAside();
                       const bool save = ask && goOn && replies.back() == ui::Answer::Save;
                       const QString file = dir.path(it->first + QStringLiteral(".vqx"));
                       if (goOn) answers.push_back(file);
                       beforeLibraryChange();
                       const qsizetype dialogs = requests.size();
                       click(tools->btnLoad);
                       expectQuestion(ask, question);
                       if (!goOn) {
                         if (requests.size() != dialogs) {
                           fail("the load went on after the user cancelled");
                         }
                         return;
                       }
                       if (save) savedToItsFile();
                       expectRequest("Load VQX-Editor Data");
                       // Read after a save of its own: the file holds what was saved.
                       const Library read = it->second;
                       m.history.load(read, file);
                       libraryTaken(read);
                     }});
  actions.push_back({"load-missing", 2, always, [=, this] {
                       const QString file = dir.path(QStringLiteral("missing.vqx"));
                       const bool ask = unsaved();
                       const QString question = saveQuestion();
                       if (ask) reply(ui::Answer::Discard);
                       answers.push_back(file);
                       click(tools->btnLoad);
                       expectQuestion(ask, question);
                       expectRequest("Load VQX-Editor Data");
                       if (messages.size() != 1 || messages[0].kind != MessageKind::Critical ||
                           !messages[0].text.contains(QDir::toNativeSeparators(file))) {
                         fail("a missing file was not reported once");
                       }
                       messages.clear();
                       logExpected = true;
                     }});
  actions.push_back({"load-cancelled", 2, always, [=, this] {
                       const bool ask = unsaved();
                       const QString question = saveQuestion();
                       if (ask) reply(ui::Answer::Discard);
                       click(tools->btnLoad);
                       expectQuestion(ask, question);
                       expectRequest("Load VQX-Editor Data");
                     }});
  actions.push_back({"export-syx", 6, always, [=, this] {
                       click(tools->btnExport);
                       if (!tools->picExport->isVisible()) fail("the export pop-up did not open");
                       const QString name = fileName(dumps, ".syx");
                       click(tools->btnSysExExport);
                       expectRequest("Export VQX-1-Data to System Exclusiv File");
                       if (tools->picExport->isVisible()) fail("the export pop-up stayed open");
                       m.syx[name] = m.library;
                     }});
  actions.push_back({"import-syx", 6, [this] { return !m.syx.empty(); },
                     [=, this] {
                       auto it = m.syx.begin();
                       std::advance(it, pick(0, int(m.syx.size()) - 1));
                       note(str(it->first));
                       click(tools->btnImport);
                       if (!tools->picImport->isVisible()) fail("the import pop-up did not open");
                       const bool ask = unsaved();
                       const QString question = saveQuestion();
                       const bool goOn = setLibraryAside();
                       const bool save = ask && goOn && replies.back() == ui::Answer::Save;
                       if (goOn) answers.push_back(dir.path(it->first + QStringLiteral(".syx")));
                       // The dump keeps no names: over names of the user's own, the user says
                       // whether they stay, or calls the import off.
                       const bool namesAsked = goOn && HoldsOwnNames(m.library.lib);
                       const ui::Answer names = namesAsked ? keepNames() : ui::Answer::Yes;
                       beforeLibraryChange();
                       const qsizetype dialogs = requests.size();
                       click(tools->btnSysExImport);
                       QStringList asked;
                       if (ask) asked << question;
                       if (namesAsked) asked << QStringLiteral("no patch names");
                       expectQuestions(asked);
                       if (tools->picImport->isVisible()) fail("the import pop-up stayed open");
                       if (!goOn) {
                         if (requests.size() != dialogs) {
                           fail("the import went on after the user cancelled");
                         }
                         return;
                       }
                       if (save) savedToItsFile();
                       expectRequest("Import System Exclusive File");
                       if (names == ui::Answer::Cancel) return;
                       // The library stays its file's.
                       Library read = it->second;
                       for (int q = 0; q < kPatchCount; ++q) {
                         read.lib[q] = Unnamed(read.lib[q]);
                         read.lib[q].strName = names == ui::Answer::No
                                                   ? Fit("Patch " + std::to_string(q))
                                                   : m.library.lib[q].strName;
                       }
                       libraryTaken(read);
                     }});
  actions.push_back({"export-patch", 8, always, [=, this] {
                       click(tools->btnExport);
                       const QString name = fileName(patches, ".vqe");
                       click(tools->btnPatchExport);
                       expectRequest("Export VQX-Editor Patch");
                       PatchRecord p = m.strip;
                       p.strName = Fit(Trimmed(p.strName));
                       p.bolBassShift = p.bolBassShift != kOff ? kOn : kOff;
                       m.vqe[name] = p;
                     }});
  actions.push_back({"import-patch", 8, [this] { return !m.vqe.empty(); },
                     [=, this] {
                       auto it = m.vqe.begin();
                       std::advance(it, pick(0, int(m.vqe.size()) - 1));
                       note(str(it->first));
                       click(tools->btnImport);
                       // Edits never stored are given up only when the user says so.
                       const bool ask = stripPending();
                       const bool giveUp = chance(75);
                       if (ask) {
                         note(giveUp ? "(give up the edits)" : "(keep them)");
                         reply(giveUp ? ui::Answer::Yes : ui::Answer::No);
                       }
                       const QString question = stripQuestion();
                       const bool goOn = !ask || giveUp;
                       if (goOn) answers.push_back(dir.path(it->first + QStringLiteral(".vqe")));
                       const qsizetype dialogs = requests.size();
                       click(tools->btnPatchImport);
                       expectQuestion(ask, question);
                       if (!goOn) {
                         if (requests.size() != dialogs) {
                           fail("the import went on after the user kept the edits");
                         }
                         return;
                       }
                       expectRequest("Import VQE-Editor Patch");
                       // Into the strip under the number it shows; the library is untouched,
                       // and the list shows where the patch would go.
                       m.strip = it->second;
                       m.listFirst = std::min(m.stripIndex, 90);
                     }});
  actions.push_back({"export-spreadsheet", 2, always, [=, this] {
                       click(tools->btnExport);
                       answers.push_back(dir.path(QStringLiteral("sheet")));
                       click(tools->btnExcelExport);
                       expectRequest("Export VQX-1-Data to Excel Spreadsheet");
                       if (messages.size() != 1 || messages[0].kind != MessageKind::Information ||
                           messages[0].title != QString::fromLatin1(kXlsConfirmTitle) ||
                           !QFile::exists(dir.path(QStringLiteral("sheet.xls")))) {
                         fail("the spreadsheet export was not confirmed");
                       }
                       messages.clear();
                     }});
  actions.push_back({"pop-up-closed", 4, always, [this] {
                       click(chance(50) ? tools->btnImport : tools->btnExport);
                       QTest::mousePress(tools, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
                       QTest::mouseRelease(tools, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
                       if (tools->picImport->isVisible() || tools->picExport->isVisible()) {
                         fail("a press on the Tools panel left a pop-up open");
                       }
                     }});
  actions.push_back({"options", 4, always, [this] {
                       click(tools->btnOption);
                       if (!tools->optionsOpen()) return;
                       if (tools->cboMIDIOut->currentText() !=
                               QString::fromLatin1(kSimulatorName) ||
                           tools->cboMIDIIn->currentText() != QString::fromLatin1(kSimulatorName) ||
                           tools->cboMIDIChannel->currentText() != QStringLiteral("1")) {
                         fail("the options show other devices");
                       }
                       if (chance(50)) {
                         if (chance(70)) answers.push_back(dir.path());
                         note("path");
                         click(tools->btnPath);
                         answers.clear();
                         if (tools->liqPath->text() != dir.path()) fail("the path display");
                       }
                       if (chance(50)) {
                         note("store");
                         click(tools->btnStore);
                         const EditorSettings& s = main->context().settings();
                         if (s.MidiOutName != QString::fromLatin1(kSimulatorName) ||
                             s.MidiChannel != 1 || s.LibraryPath != dir.path()) {
                           fail("storing unchanged options changed them");
                         }
                       }
                       if (chance(70)) {
                         note("close");
                         click(tools->btnOption);
                       }
                     }});
  actions.push_back({"about", 2, always, [this] {
                       click(tools->btnAbout);
                       auto* about = main->findChild<frmAbout*>();
                       if (!about || !about->isVisible()) {
                         fail("the About window did not open");
                         return;
                       }
                       click(about->cmdClose);
                     }});

  // The MIDI board.
  actions.push_back({"board-open", 8, [this] { return !m.boardOpen; },
                     [this] {
                       click(tools->btnMIDIBoard);
                       m.boardOpen = true;
                       m.bank = 0;
                       m.boardShown = 0;
                     }});
  actions.push_back({"board-open-again", 2, boardOpen, [this] { click(tools->btnMIDIBoard); }});
  actions.push_back({"board-bank", 20, boardOpen, [this] {
                       const bool up = chance(50);
                       note(up ? "up" : "down");
                       frmMIDIBoard* w = frmMIDIBoard::Current();
                       click(up ? w->btnBankUp : w->btnBankDown);
                       m.bank =
                           up ? (m.bank == 12 ? 0 : m.bank + 1) : (m.bank == 0 ? 12 : m.bank - 1);
                     }});
  actions.push_back({"board-program", 40, boardOpen, [this] {
                       const int i = pick(0, m.bank == 12 ? 7 : 9);
                       const int program = m.bank * 10 + i;
                       note(program);
                       click(frmMIDIBoard::Current()->btnProgramChange[i]);
                       // The strip brings up the patch the library's table maps the program to.
                       if (m.editOpen) editPatches(m.library.map[program].To);
                       m.boardShown = program;
                       m.lastProgram = program;
                       m.programSent = true;
                     }});
  actions.push_back({"board-close", 5, boardOpen, [this] {
                       click(frmMIDIBoard::Current()->btnClose);
                       m.boardOpen = false;
                     }});

  // Dumps and real-time mode.
  actions.push_back({"real-time", 10, mainMode, [this] {
                       const bool proceed = chance(85);
                       note(proceed ? "proceed" : "cancel");
                       if (m.boardOpen || m.programSent) checkPreamp();
                       whenModal<frmWarning>(
                           [&](frmWarning* d) { click(proceed ? d->btnProceed : d->btnCancel); });
                       click(tools->btnRealTime);
                       if (!modalDone() || !proceed) return;
                       m.realTimeRequested = true;
                       receiveDump(chance(90));
                     }});
  actions.push_back({"real-time-again", 2, editMode, [this] {
                       checkPreamp();
                       whenModal<frmWarning>([&](frmWarning* d) { click(d->btnProceed); });
                       click(tools->btnRealTime);
                       if (!modalDone()) return;
                       m.realTimeRequested = true;
                       receiveDump(true);
                     }});
  actions.push_back({"receive", 3, always, [this] {
                       if (m.editOpen || m.boardOpen || m.programSent) checkPreamp();
                       click(tools->btnReceiveSysEx);
                       receiveDump(chance(80));
                     }});
  actions.push_back({"send", 2, always, [this] {
                       if (m.editOpen || m.boardOpen || m.programSent) checkPreamp();
                       if (!m.sendOpen) {
                         click(tools->btnSendSysEx);
                         m.sendOpen = true;
                       }
                       frmSysExSend* w = sendWindow();
                       if (!w || w->liqDevice->text() != QString::fromLatin1(kSimulatorName)) {
                         fail("the send window did not open on the preamp");
                         return;
                       }
                       // The user confirms that the dump replaces the preamp's memory, or not.
                       const bool confirm = chance(85);
                       note(confirm ? "confirmed" : "not confirmed");
                       reply(confirm ? ui::Answer::Yes : ui::Answer::No);
                       const std::size_t taken = host.device().counters().dumpsTaken;
                       click(w->btnSend);
                       expectQuestion(true, QStringLiteral("Send the library"));
                       if (!confirm) {
                         if (w->sending() || host.device().counters().dumpsTaken != taken) {
                           fail("the dump went out without the user's yes");
                         }
                         return;
                       }
                       if (!waitFor([&] {
                             return w->liqDump->text() == QStringLiteral("SysEx sent.") &&
                                    host.device().counters().dumpsTaken == taken + 1 && wireIdle();
                           })) {
                         fail("the dump was not sent");
                         return;
                       }
                       // The dump is the library as it was when Send was pressed.
                       for (int q = 0; q < kPatchCount; ++q) {
                         m.preamp[q] = Unnamed(m.library.lib[q]);
                       }
                       m.preampMap = m.library.map;
                     }});
  actions.push_back({"send-close", 3, [this] { return m.sendOpen; },
                     [this] {
                       click(sendWindow()->btnCancel);
                       m.sendOpen = false;
                     }});

  // The patch edit strip: every edit goes into the library at once, and from there to the
  // preamp.
  actions.push_back({"edit-bar", 150, editMode, [=, this] {
                       const int k = pick(0, 6);
                       const Field& f = kFields[k];
                       note(f.name);
                       int final = 0;
                       moveBar(
                           frmVQXEdit::Current()->patchStrip()->bars()[k], final,
                           [&](int value) { editValue(f.member, static_cast<uint8_t>(value)); });
                     }});
  actions.push_back({"edit-lamp-while-sending", 10, editMode, [=, this] {
                       frmVQXEdit* w = frmVQXEdit::Current();
                       const int k = pick(0, 6);
                       const Field& f = kFields[k];
                       SkinBar* bar = w->patchStrip()->bars()[k];
                       // A new position, so that a block goes on the wire.
                       const int v = bar->value() == f.hi ? f.lo : bar->value() + 1;
                       note(f.name, "to", v);
                       test::DragBarTo(bar, v);
                       editValue(f.member, static_cast<uint8_t>(v));
                       const int lamp = pick(0, 4);
                       ImageLamp* target = lamp < 4 ? w->patchStrip()->channelLamp(lamp)
                                                    : w->patchStrip()->bassShiftLamp();
                       note("then lamp", lamp);
                       if (target->isEnabled()) fail("a lamp is live while a block is on the wire");
                       // The click lands on a disabled lamp and does nothing.
                       QTest::mouseClick(target, Qt::LeftButton);
                     }});
  actions.push_back({"edit-channel", 20, editMode, [this] {
                       frmVQXEdit* w = frmVQXEdit::Current();
                       const int i = pick(0, 3);
                       note(i);
                       // The user waits for the lamps to come back.
                       if (!waitFor([&] { return w->patchStrip()->channelLamp(i)->isEnabled(); })) {
                         fail("the lamps stayed off");
                         return;
                       }
                       click(w->patchStrip()->channelLamp(i));
                       if (m.library.lib[m.editPatch].bytChannel == i) {
                         // The lit lamp again: the library stays, the block goes out anew.
                         m.blocksSent = true;
                       } else {
                         editValue(&PatchRecord::bytChannel, static_cast<uint8_t>(i));
                       }
                     }});
  actions.push_back(
      {"edit-bass-shift", 15, editMode, [this] {
         frmVQXEdit* w = frmVQXEdit::Current();
         if (!waitFor([&] { return w->patchStrip()->bassShiftLamp()->isEnabled(); })) {
           fail("the lamps stayed off");
           return;
         }
         click(w->patchStrip()->bassShiftLamp());
         const bool on = m.library.lib[m.editPatch].bolBassShift != kOff;
         editValue(&PatchRecord::bolBassShift, on ? kOff : kOn);
       }});
  actions.push_back({"edit-name", 15, editMode, [this] {
                       frmVQXEdit* w = frmVQXEdit::Current();
                       const auto typed =
                           editName(w, w->patchStrip()->nameDisplay(), w->patchStrip()->nameBox(),
                                    w->patchStrip()->bar(PatchField::Volume));
                       if (!typed) return;
                       editValue(&PatchRecord::strName, Fit(Encode(*typed)));
                     }});
  actions.push_back({"edit-close", 8, editMode, [this] {
                       // At a user's pace: what the strip had to send has gone out.
                       checkPreamp();
                       click(frmVQXEdit::Current()->btnClose);
                       m.editOpen = false;
                     }});
  actions.push_back(
      {"pause", 20, [this] { return m.editOpen || m.boardOpen; }, [this] { checkPreamp(); }});
}

}  // namespace

TEST_F(Soak, ARandomSessionKeepsTheWindowsTheLibraryAndThePreampInStep) {
  const unsigned long long seed = envNumber("VQX_SOAK_SEED", kDefaultSeed);
  const int steps = static_cast<int>(envNumber("VQX_SOAK_STEPS", kDefaultSteps));
  run(seed, std::max(steps, 1));
}

// The shortest road the session found to a preamp that stopped following the edit strip: the
// send window's Close closes the output port the strip sends on.
TEST_F(Soak, AnEditAfterTheSendWindowClosedStillReachesThePreamp) {
  history.emplace_back(0, "real-time");
  whenModal<frmWarning>([&](frmWarning* d) { click(d->btnProceed); });
  click(tools->btnRealTime);
  ASSERT_TRUE(modalDone());
  m.realTimeRequested = true;
  receiveDump(true);
  ASSERT_NE(frmVQXEdit::Current(), nullptr) << failure;
  checkPreamp();

  click(tools->btnSendSysEx);
  ASSERT_NE(sendWindow(), nullptr);
  click(sendWindow()->btnSend);
  ASSERT_TRUE(waitFor([&] {
    return sendWindow()->liqDump->text() == QStringLiteral("SysEx sent.") && wireIdle();
  }));
  click(sendWindow()->btnCancel);
  settle();

  frmVQXEdit* strip = frmVQXEdit::Current();
  const int gain = strip->patchStrip()->bar(PatchField::Gain)->value() == 20 ? 0 : 20;
  test::DragBarTo(strip->patchStrip()->bar(PatchField::Gain), gain);
  ASSERT_TRUE(waitFor([&] { return wireIdle(); }));
  EXPECT_EQ(host.device().patch(0).bytGain, gain);
  EXPECT_EQ(test::LogText(), QString());
  EXPECT_TRUE(failure.empty()) << failure;
}
