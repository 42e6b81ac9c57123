// The editor: the settings and the library come up first, then the main window, which builds
// the rest of the window set. Everything after that happens in event handlers.
#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>

#include "Version.h"
#include "core/Startup.h"
#include "protocol/RtMidiPorts.h"
#include "sim/CombinedPorts.h"
#include "sim/SimulatorPorts.h"
#include "support/VqxError.h"
#include "support/clsLogFile.h"
#include "ui/EditorApp.h"
#include "ui/common/Messages.h"
#include "ui/common/UiScale.h"
#include "ui/mdiMain.h"
#include "ui/windows/frmSimulator.h"

int main(int argc, char** argv) {
  QElapsedTimer started;
  started.start();
  vqx::ui::ApplyStoredUiScale();
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("VQX-Editor"));
  // Wayland desktops match the windows to the menu entry by this name.
  QGuiApplication::setDesktopFileName(QStringLiteral("com.corvane.VQXEditor"));
  QApplication::setApplicationVersion(QString::fromLatin1(vqx::kVersionText));

  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral("Patch editor and librarian for the VQX-1"));
  parser.addHelpOption();
  parser.addVersionOption();
  const QCommandLineOption simulator(QStringLiteral("simulator"),
                                     QStringLiteral("Talk to the built-in simulated VQX-1."));
  const QCommandLineOption api(QStringLiteral("api"),
                               QStringLiteral("The MIDI system to use (alsa or jack)."),
                               QStringLiteral("NAME"));
  const QCommandLineOption show(
      QStringLiteral("show"),
      QStringLiteral(
          "Open a window at start: about, help, warning, about-buttonex, "
          "about-digitaldisplay, about-liquiddisplay, keyword, tools-options, tools-import, "
          "tools-export, store, sort, mapping, mapping-entry, receive, send, realtime, "
          "board, compare, find."),
      QStringLiteral("WINDOW"));
  const QCommandLineOption firstPaint(
      QStringLiteral("first-paint"),
      QStringLiteral("Print the milliseconds from start to the first painted main window, "
                     "then quit."));
  const QCommandLineOption walk(
      QStringLiteral("walk"),
      QStringLiteral("Open the windows one after another, then quit (for measuring memory)."));
  parser.addOptions({simulator, api, show, firstPaint, walk});
  parser.process(app);

  vqx::clsLogFile::SetAlertHandler([](const std::string& text) {
    QMessageBox::critical(nullptr, QStringLiteral("VQX-Editor"), QString::fromStdString(text));
  });
  vqx::ui::ApplySkin(app);

  // The simulated preamp outlives the window whose ports talk to it.
  std::unique_ptr<vqx::SimulatorHost> host;
  auto main = std::make_unique<vqx::ui::mdiMain>();
  vqx::EditorContext& context = main->context();
  vqx::Main(context.settings());

  // The system's MIDI devices, when there is a MIDI system here at all.
  std::unique_ptr<vqx::MidiInputPort> systemIn;
  std::unique_ptr<vqx::MidiOutputPort> systemOut;
  vqx::ErrorTrap("Main", "modMain", [&] {
    const QString system = vqx::ResolveMidiApi(parser.value(api));
    systemIn = std::make_unique<vqx::RtMidiInputPort>(system);
    systemOut = std::make_unique<vqx::RtMidiOutputPort>(system);
  });
  if (parser.isSet(simulator)) {
    // The simulated preamp joins the device lists; a user without stored devices gets it
    // chosen, so that everything can be tried without hardware.
    host = std::make_unique<vqx::SimulatorHost>();
    context.setSimulator(host.get());
    main->setPorts(std::make_unique<vqx::CombinedInputPort>(
                       std::move(systemIn), std::make_unique<vqx::SimulatorInputPort>(*host)),
                   std::make_unique<vqx::CombinedOutputPort>(
                       std::move(systemOut), std::make_unique<vqx::SimulatorOutputPort>(*host)));
    vqx::EditorSettings& s = context.settings();
    if (s.MidiInName.isEmpty()) s.MidiInName = QString::fromLatin1(vqx::kSimulatorName);
    if (s.MidiOutName.isEmpty()) s.MidiOutName = QString::fromLatin1(vqx::kSimulatorName);
  } else {
    main->setPorts(std::move(systemIn), std::move(systemOut));
  }

  if (parser.isSet(firstPaint)) {
    vqx::ui::ReportFirstPaint(main.get(), started, [](qint64 ms) {
      std::printf("%lld\n", static_cast<long long>(ms));
      std::fflush(stdout);
      QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    });
  }
  // In the middle of the screen, where a window manager would also put it.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect room = screen->availableGeometry();
    QPoint at = room.center() - main->rect().center();
    // A window larger than the screen (a large UI scale) keeps its title strip in reach.
    at.setX(std::max(at.x(), room.left()));
    at.setY(std::max(at.y(), room.top()));
    main->move(at);
  }
  main->show();
  if (host) {
    // The simulated preamp's own front panel, under the main window, which owns it.
    auto* panel = new vqx::ui::frmSimulator(main.get(), *host);
    panel->move(main->geometry().bottomLeft() + QPoint(0, 8));
    panel->show();
  }
  // A run that ended without asking (a crash, a kill) left its work behind.
  if (vqx::EditorContext::RecoveryWaiting() && !parser.isSet(walk) && !parser.isSet(firstPaint)) {
    const auto answer = vqx::ui::Ask(
        main.get(), vqx::ui::Question::Confirm,
        QStringLiteral("VQX-Editor did not end properly last time. Restore the library it was "
                       "working on?"));
    if (answer == vqx::ui::Answer::Yes && !context.RestoreRecovery()) {
      vqx::ui::ShowMessage(main.get(), vqx::ui::MessageKind::Critical,
                           QStringLiteral("The recovered library could not be read."));
    }
    if (answer != vqx::ui::Answer::Yes) vqx::EditorContext::DiscardRecovery();
  }
  if (parser.isSet(show)) vqx::ui::OpenAtStart(*main, parser.value(show));
  if (parser.isSet(walk)) {
    // A quarter of a second each, so that every window is painted before the next one opens.
    const QStringList windows = {QStringLiteral("realtime"), QStringLiteral("board"),
                                 QStringLiteral("mapping"),  QStringLiteral("sort"),
                                 QStringLiteral("receive"),  QStringLiteral("send"),
                                 QStringLiteral("about"),    QStringLiteral("tools-options"),
                                 QStringLiteral("store"),    QStringLiteral("warning")};
    int step = 0;
    for (const QString& name : windows) {
      QTimer::singleShot(250 * ++step, main.get(),
                         [window = main.get(), name] { vqx::ui::OpenAtStart(*window, name); });
    }
    QTimer::singleShot(250 * (step + 2), qApp, &QCoreApplication::quit);
  }

  const int code = QApplication::exec();
  main.reset();
  host.reset();
  vqx::EndErrorLog();
  return code;
}
