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
#include <string>
#include <string_view>
#include <vector>

#include "Version.h"
#include "core/Startup.h"
#include "protocol/RtMidiPorts.h"
#include "sim/CombinedPorts.h"
#include "sim/SimulatorPorts.h"
#include "support/FileName.h"
#include "support/SingleInstance.h"
#include "support/VqxError.h"
#include "support/clsLogFile.h"
#include "ui/EditorApp.h"
#include "ui/common/FirstPaint.h"
#include "ui/common/Messages.h"
#include "ui/common/UiScale.h"
#include "ui/mdiMain.h"
#include "ui/windows/frmSimulator.h"

namespace {

// What the command line asks before anything heavy is loaded: the files it names (absolute, as
// bytes), and whether this start must be an editor of its own.
struct StartRequest {
  std::vector<std::string> files;
  bool ownEditor = false;
  // Names that cannot be made absolute, each with its reason: handed over or opened, they would
  // be taken against another folder than the one they were given in.
  std::vector<std::string> unresolved;
};

StartRequest readStart(int argc, char** argv) {
  StartRequest start;
  bool onlyFiles = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg(argv[i]);
    if (onlyFiles || !arg.starts_with('-') || arg == "-") {
      std::string why;
      if (const auto file = vqx::AbsoluteFileName(argv[i], &why)) {
        start.files.push_back(*file);
      } else {
        start.unresolved.push_back("\"" + std::string(arg) + "\": " + why);
      }
    } else if (arg == "--") {
      onlyFiles = true;
    } else if (arg == "--api" || arg == "--show") {
      ++i;  // the option's value is no file
    } else if (arg == "--first-paint" || arg == "--walk" || arg == "--new-instance" ||
               arg == "-h" || arg == "--help" || arg == "--help-all" || arg == "-v" ||
               arg == "--version") {
      // Measuring and answering runs stand alone, and so does a start asked to.
      start.ownEditor = true;
    }
  }
  return start;
}

// How long a later start waits for the running editor to take its files.
constexpr int kHandOverWaitMs = 5000;

}  // namespace

int main(int argc, char** argv) {
  QElapsedTimer started;
  started.start();
  // A later start with files hands them to the editor that runs already and ends, before it
  // has loaded anything it would not need.
  const StartRequest request = readStart(argc, argv);
  if (!request.unresolved.empty()) {
    for (const std::string& name : request.unresolved) {
      std::fprintf(stderr, "vqx-editor: cannot open %s\n", name.c_str());
    }
    return 2;
  }
  std::string socket;
  int lock = -1;
  // Why the running editor did not take this start's files, which this start then opens.
  std::string notHanded;
  if (!request.ownEditor) {
    std::string why;
    socket = vqx::EditorSocketPath(&why);
    if (socket.empty()) {
      std::fprintf(stderr, "vqx-editor: %s; this editor runs on its own\n", why.c_str());
    }
    lock = vqx::TakeEditorLock(socket);
    if (lock < 0 && !socket.empty()) {
      // Another start holds the lock: the running editor, or one on its way to listening.
      const vqx::HandOff handOff =
          vqx::HandToRunningEditor(socket, request.files, kHandOverWaitMs, &why);
      if (handOff == vqx::HandOff::Handed) return 0;
      notHanded = why;
      std::fprintf(stderr, "vqx-editor: %s; %s\n", why.c_str(),
                   request.files.empty() ? "starting another editor"
                                         : "opening the files in another editor");
    }
  }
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
  const QCommandLineOption show(QStringLiteral("show"),
                                QStringLiteral("Open a window at start: %1.")
                                    .arg(vqx::ui::StartWindowNames().join(QStringLiteral(", "))),
                                QStringLiteral("WINDOW"));
  const QCommandLineOption firstPaint(
      QStringLiteral("first-paint"),
      QStringLiteral("Print the milliseconds from start to the first painted main window, "
                     "then quit."));
  const QCommandLineOption walk(
      QStringLiteral("walk"),
      QStringLiteral("Open the windows one after another, then quit (for measuring memory)."));
  const QCommandLineOption newInstance(
      QStringLiteral("new-instance"),
      QStringLiteral("Start an editor of its own even when one runs already."));
  parser.addOptions({simulator, api, show, firstPaint, walk, newInstance});
  parser.addPositionalArgument(
      QStringLiteral("files"),
      QStringLiteral("Libraries (.vqx) and dumps (.syx) to open into the library, single patches "
                     "(.vqe) into the patch strip. With an editor running already, they open "
                     "there."),
      QStringLiteral("[FILE...]"));
  parser.process(app);

  vqx::clsLogFile::SetAlertHandler([](const std::string& text) {
    QMessageBox::critical(nullptr, QStringLiteral("VQX-Editor"), QString::fromStdString(text));
  });
  vqx::ui::ApplySkin(app);

  // The simulated preamp outlives the window whose ports talk to it.
  std::unique_ptr<vqx::SimulatorHost> host;
  auto main = std::make_unique<vqx::ui::mdiMain>();
  vqx::EditorContext& context = main->context();
  vqx::EditorSettings s = context.settings();
  vqx::Main(s);

  if (parser.isSet(simulator)) {
    // The simulated preamp joins the device lists; a user without stored devices gets it
    // chosen, so that everything can be tried without hardware.
    host = std::make_unique<vqx::SimulatorHost>();
    if (s.MidiInName.isEmpty()) s.MidiInName = QString::fromLatin1(vqx::kSimulatorName);
    if (s.MidiOutName.isEmpty()) s.MidiOutName = QString::fromLatin1(vqx::kSimulatorName);
  }
  context.setSettings(s);
  // The system's MIDI devices, when there is a MIDI system here at all. Asked for once the
  // window is on the screen: finding out that no JACK server runs takes a while, and nothing
  // needs the devices before (the Tools panel that shows them is built after them).
  vqx::ui::AfterFirstPaint(main.get(), [&parser, &api, window = main.get(), sim = host.get()] {
    std::unique_ptr<vqx::MidiInputPort> systemIn;
    std::unique_ptr<vqx::MidiOutputPort> systemOut;
    vqx::ErrorTrap("Main", "modMain", [&] {
      const QString system = vqx::ResolveMidiApi(parser.value(api));
      systemIn = std::make_unique<vqx::RtMidiInputPort>(system);
      systemOut = std::make_unique<vqx::RtMidiOutputPort>(system);
    });
    if (!sim) {
      window->setPorts(std::move(systemIn), std::move(systemOut));
      return;
    }
    window->setPorts(std::make_unique<vqx::CombinedInputPort>(
                         std::move(systemIn), std::make_unique<vqx::SimulatorInputPort>(*sim)),
                     std::make_unique<vqx::CombinedOutputPort>(
                         std::move(systemOut), std::make_unique<vqx::SimulatorOutputPort>(*sim)));
  });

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
  // Later starts hand their files over here, from now on: also while the recovery question
  // waits for its answer (their files wait for it, as they wait for any question).
  vqx::InstanceServer instances;
  if (lock >= 0) {
    instances.onFiles = [window = main.get()](const QStringList& files) {
      window->openFiles(files);
      // The later start is answered once the files are on the screen.
      window->repaint();
    };
    instances.listen(socket, lock);
  }
  // Runs that ended without asking (a crash, a kill) left their work behind; never another
  // running editor's. Each copy is asked about; only Discard deletes one.
  if (!parser.isSet(walk) && !parser.isSet(firstPaint)) {
    main->offerRecoveryCopies();
  }
  if (parser.isSet(show)) vqx::ui::OpenAtStart(*main, parser.value(show));
  if (!request.files.empty()) {
    QStringList files;
    for (const std::string& file : request.files) {
      files << vqx::NameFromBytes(QByteArray::fromStdString(file));
    }
    QTimer::singleShot(0, main.get(), [window = main.get(), files] { window->openFiles(files); });
  }
  if (!notHanded.empty()) {
    // After the files: they open whatever the answer, and a question waiting holds them back.
    QString text = QString::fromLocal8Bit(notHanded);
    text[0] = text[0].toUpper();
    text += request.files.empty()
                ? QStringLiteral(". This is a second editor.")
                : QStringLiteral(". The files are open in this editor instead, a second one.");
    QTimer::singleShot(0, main.get(), [window = main.get(), text] {
      vqx::ui::ShowMessage(window, vqx::ui::MessageKind::Information, text);
    });
  }
  if (parser.isSet(walk)) {
    // A quarter of a second each, so that every window is painted before the next one opens.
    int step = 0;
    for (const QString& name : vqx::ui::WalkWindowNames()) {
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
