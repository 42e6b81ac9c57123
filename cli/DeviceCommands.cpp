#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "cli/Commands.h"
#include "cli/Interrupts.h"
#include "core/modMain.h"
#include "files/LibraryDiff.h"
#include "files/LibrarySource.h"
#include "files/modFileHandling.h"
#include "protocol/BlockSender.h"
#include "protocol/IncomingMessages.h"
#include "protocol/RealTimeSender.h"
#include "protocol/RtMidiPorts.h"
#include "protocol/SysExDump.h"
#include "sim/SimulatorNode.h"
#include "support/FileName.h"
#include "support/NumberText.h"
#include "support/SafeFile.h"

namespace vqx::cli {

namespace {

// Positional arguments and "--name value" options.
struct Args {
  QStringList positional;
  std::map<QString, QString> options;
  QString bad;

  Args(const QStringList& args, const QStringList& known) {
    for (int i = 0; i < args.size(); ++i) {
      if (args[i].startsWith(QLatin1String("--"))) {
        const QString name = args[i].mid(2);
        if (!known.contains(name) || i + 1 >= args.size()) {
          bad = args[i];
          return;
        }
        options[name] = args[++i];
      } else {
        positional << args[i];
      }
    }
  }
  QString get(const QString& name) const {
    const auto it = options.find(name);
    return it == options.end() ? QString() : it->second;
  }
};

int usage(const char* command, const QString& problem) {
  Complain(problem);
  std::fprintf(stderr, "Try 'vqxtool %s --help'.\n", command);
  return kExitUsage;
}

// The MIDI system the command line names, or the default one; a name this build does not know
// is the user's mistake, not the device's.
QString midiSystem(const QString& requested) {
  try {
    return ResolveMidiApi(requested);
  } catch (const VqxError& e) {
    if (e.number() != err::kInvalidProperty) throw;
    throw UsageError(e.description());
  }
}

void print(const QString& line) {
  const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
  std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
  std::fflush(stdout);
}

// The MIDI system a command talks to, there now; asking first spares the user the MIDI
// library's own complaints and gives one answer for every command.
QString presentMidiSystem(const QString& requested) {
  const QString api = midiSystem(requested);
  const QString problem = MidiSystemProblem(api);
  if (!problem.isEmpty()) {
    throw NoMidiSystem(QStringLiteral("no MIDI system: %1 is not available (%2)")
                           .arg(api.toUpper(), problem)
                           .toStdString());
  }
  return api;
}

// The device a name on the command line stands for: the one named exactly, or else the one
// whose name contains the text. A text that several names contain picks none of them.
struct Pick {
  std::optional<int> index;
  QStringList matches;
};

template <typename Port>
Pick pickDevice(Port& port, const QString& name, bool output) {
  std::optional<int> found;
  if constexpr (std::is_same_v<Port, MidiOutputPort>) {
    found = output ? FindOutputDevice(port, name) : FindDevice(port, name);
  } else {
    found = FindDevice(port, name);
  }
  if (found) return {found, {}};
  Pick pick;
  for (int i = 0; i < port.deviceCount(); ++i) {
    const QString device = port.deviceName(i);
    if (!device.contains(name)) continue;
    pick.matches << device;
    pick.index = pick.matches.size() == 1 ? std::optional<int>(i) : std::nullopt;
  }
  return pick;
}

// Says why no device was picked; the tool then ends with kExitDevice.
int noDevice(const char* kind, const QString& name, const Pick& pick) {
  if (pick.matches.size() > 1) {
    QStringList quoted;
    for (const QString& m : pick.matches) quoted << QLatin1Char('"') + m + QLatin1Char('"');
    Complain(QStringLiteral("the name \"%1\" is ambiguous: %2 %3 match it (%4); give more of "
                            "the name")
                 .arg(name)
                 .arg(pick.matches.size())
                 .arg(QLatin1String(kind) + QLatin1Char('s'), quoted.join(QStringLiteral(", "))));
  } else {
    Complain(QStringLiteral("no MIDI %1 named \"%2\" (see 'vqxtool ports')").arg(kind, name));
  }
  return kExitDevice;
}

std::optional<int> number(const QString& text, int lo, int hi) {
  const auto n = ParseNumber(text.toStdString());
  if (!n || *n != RoundHalfEven(*n) || *n < lo || *n > hi) return std::nullopt;
  return static_cast<int>(*n);
}

// Opens the named output or says why not.
std::unique_ptr<RtMidiOutputPort> openOutput(const QString& api, const QString& name, int& rc) {
  auto port = std::make_unique<RtMidiOutputPort>(api);
  const Pick pick = pickDevice<MidiOutputPort>(*port, name, true);
  if (!pick.index) {
    rc = noDevice("output", name, pick);
    return nullptr;
  }
  port->open(*pick.index);
  return port;
}

// Opens the named input and starts it, or says why not.
std::unique_ptr<RtMidiInputPort> openInput(const QString& api, const QString& name, int& rc) {
  auto port = std::make_unique<RtMidiInputPort>(api);
  const Pick pick = pickDevice(*port, name, false);
  if (!pick.index) {
    rc = noDevice("input", name, pick);
    return nullptr;
  }
  port->open(*pick.index);
  port->start();
  return port;
}

// The seconds of --timeout (60 unless given); nothing when it is no whole number of seconds.
std::optional<int> timeoutOf(const Args& args) {
  if (args.get("timeout").isEmpty()) return 60;
  return number(args.get("timeout"), 1, 86400);
}

// Why a file could not be written where it is named, as far as can be told without writing it;
// empty when nothing stands in the way.
QString outputProblem(const QString& path) {
  const QByteArray name = NameBytes(path);
  struct stat st {};
  if (::stat(name.constData(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return QStringLiteral("It is a folder, not a file");
    if (!S_ISREG(st.st_mode)) return QStringLiteral("It is not a plain file");
    if (::access(name.constData(), W_OK) != 0) return QString::fromLocal8Bit(std::strerror(errno));
    return {};
  }
  const qsizetype slash = name.lastIndexOf('/');
  const QByteArray folder = slash < 0    ? QByteArray(".")
                            : slash == 0 ? QByteArray("/")
                                         : name.left(slash);
  const QString shown = DisplayName(NameFromBytes(folder));
  if (::stat(folder.constData(), &st) != 0) {
    return QStringLiteral("The folder %1 does not exist.").arg(shown);
  }
  if (!S_ISDIR(st.st_mode)) return QStringLiteral("%1 is a file, not a folder.").arg(shown);
  if (::access(folder.constData(), W_OK | X_OK) != 0) {
    return QStringLiteral("The folder %1 cannot be written to (%2).")
        .arg(shown, QString::fromLocal8Bit(std::strerror(errno)));
  }
  return {};
}

// Counts foreign messages and tells them on standard error: the first at once, later ones
// gathered and told at most once a second.
class SkipCounter {
 public:
  SkipCounter() {
    m_later.setSingleShot(true);
    QObject::connect(&m_later, &QTimer::timeout, [this] { flush(); });
  }
  void add(qsizetype bytes) {
    ++m_count;
    m_bytes += bytes;
    if (!m_told.isValid()) {
      flush();
    } else if (!m_later.isActive()) {
      m_later.start(static_cast<int>(std::max<qint64>(0, 1000 - m_told.elapsed())));
    }
  }
  void flush() {
    m_later.stop();
    if (m_count == 0) return;
    if (m_count == 1) {
      Complain(QStringLiteral("skipped a foreign message of %1 bytes").arg(m_bytes));
    } else {
      Complain(QStringLiteral("skipped %1 foreign messages (%2 bytes)").arg(m_count).arg(m_bytes));
    }
    m_count = 0;
    m_bytes = 0;
    m_told.start();
  }

 private:
  qint64 m_count = 0;
  qint64 m_bytes = 0;
  QElapsedTimer m_told;
  QTimer m_later;
};

// Catches SIGINT (Ctrl+C) and SIGTERM while a command runs that must say what it did before it
// ends: the command then ends with kExitInterrupted, after its own words. An interrupt that
// comes while the event loop runs quits it (looked for every 20 ms); one that comes before is
// found by happened(). The signals' former handling comes back when it goes.
class Interrupts {
 public:
  Interrupts() {
    QObject::connect(&m_watch, &QTimer::timeout, [this] {
      if (!InterruptCatch::Caught() || m_quit) return;
      m_quit = true;
      if (m_onInterrupt) {
        m_onInterrupt();
      } else {
        QCoreApplication::quit();
      }
    });
    m_watch.start(20);
  }
  Interrupts(const Interrupts&) = delete;
  Interrupts& operator=(const Interrupts&) = delete;

  // What an interrupt does in the event loop, instead of quitting it.
  void onInterrupt(std::function<void()> action) { m_onInterrupt = std::move(action); }
  bool happened() const { return InterruptCatch::Caught(); }

 private:
  InterruptCatch m_catch;
  QTimer m_watch;
  bool m_quit = false;
  std::function<void()> m_onInterrupt;
};

// Waits on the started input `in` for the preamp's dump, at most `timeout` seconds. Foreign
// messages are told as counts: the first at once, the rest at most once a second, so that a
// flood before the dump costs no more than a few lines on a slow terminal. Nothing when no dump
// came in time or the MIDI system went away, which is then said on standard error, or when
// `interrupts` caught one, which the caller tells.
std::optional<QByteArray> awaitDump(MidiInputPort& in, int timeout, const Interrupts& interrupts) {
  std::optional<QByteArray> dump;
  bool systemLost = false;
  SkipCounter skipped;
  // The connections end with this wait, whatever the port hears later.
  QObject wait;
  QObject::connect(&in, &MidiInputPort::messages, &wait, [&](const QList<QByteArray>& batch) {
    for (const QByteArray& message : batch) {
      if (dump || systemLost) return;
      if (!IsVqxDump(message)) {
        skipped.add(message.size());
        continue;
      }
      dump = message;
      QCoreApplication::quit();
    }
  });
  QObject::connect(&in, &MidiInputPort::error, &wait, [&](int code, const QString& text) {
    if (code != kMidiSystemLost || dump || systemLost) return;
    systemLost = true;
    skipped.flush();
    Complain(text);
    QCoreApplication::quit();
  });
  QTimer::singleShot(timeout * 1000, &wait, [] { QCoreApplication::quit(); });
  if (!interrupts.happened()) QCoreApplication::exec();
  skipped.flush();
  if (dump) return dump;
  if (interrupts.happened()) return std::nullopt;
  if (!systemLost) {
    Complain(QStringLiteral("no dump arrived within %1 seconds").arg(timeout));
  }
  return dump;
}

}  // namespace

int Ports(const QStringList& raw) {
  const Args args(raw, {"api"});
  if (!args.bad.isEmpty() || !args.positional.isEmpty())
    return usage("ports", QStringLiteral("ports takes only --api"));
  const QString api = presentMidiSystem(args.get("api"));
  RtMidiInputPort in(api);
  RtMidiOutputPort out(api);
  print(QStringLiteral("MIDI system: %1").arg(api));
  print(QStringLiteral("Inputs:"));
  for (int i = 0; i < in.deviceCount(); ++i)
    print(QStringLiteral("  %1  %2").arg(i, 2).arg(in.deviceName(i)));
  print(QStringLiteral("Outputs:"));
  if (out.deviceCount() > 0) {
    for (int i = kDefaultOutputIndex; i < out.deviceCount(); ++i) {
      print(QStringLiteral("  %1  %2").arg(i, 2).arg(out.deviceName(i)));
    }
  }
  return kExitOk;
}

int Send(const QStringList& raw) {
  // --blocks is a switch; the tool's option reader takes values only.
  QStringList rest = raw;
  const bool blockwise = rest.removeAll(QStringLiteral("--blocks")) > 0;
  const Args args(rest,
                  {"api", "out", "changed-since", "pause", "program", "channel", "program-pause"});
  if (!args.bad.isEmpty() || args.positional.size() != 1 || args.get("out").isEmpty()) {
    return usage("send", QStringLiteral("send takes a FILE and --out NAME"));
  }
  const QString file = args.positional[0];
  const QString suffix = QFileInfo(file).suffix().toLower();
  if (suffix != QLatin1String("vqx") && suffix != QLatin1String("syx")) {
    return usage("send", QStringLiteral("%1: the file must be a .vqx or .syx file").arg(file));
  }
  const QString since = args.get("changed-since");
  const auto milliseconds = [&](const char* option, int& into) {
    if (args.get(option).isEmpty()) return true;
    const auto p = number(args.get(option), 0, BlockSender::kMaxPauseMs);
    if (p) into = *p;
    return p.has_value();
  };
  int pause = 0;
  if (!milliseconds("pause", pause)) {
    return usage("send", QStringLiteral("--pause takes 0 to 500 milliseconds"));
  }
  int programPause = 0;
  if (!milliseconds("program-pause", programPause)) {
    return usage("send", QStringLiteral("--program-pause takes 0 to 500 milliseconds"));
  }
  // A program change goes out only when asked for: the preamp jumps to the program it names.
  std::optional<int> program;
  if (!args.get("program").isEmpty()) {
    program = number(args.get("program"), 0, 127);
    if (!program) return usage("send", QStringLiteral("the program number runs from 0 to 127"));
  }
  int channel = 1;
  if (!args.get("channel").isEmpty()) {
    const auto c = number(args.get("channel"), 1, 16);
    if (!c) return usage("send", QStringLiteral("the channel runs from 1 to 16"));
    channel = *c;
  }
  if (!program && (!args.get("channel").isEmpty() || !args.get("program-pause").isEmpty())) {
    return usage("send", QStringLiteral("--channel and --program-pause go with --program N"));
  }
  if (!since.isEmpty() && KindOfFile(since) != LibraryKind::Library &&
      KindOfFile(since) != LibraryKind::SysEx) {
    return usage("send",
                 QStringLiteral("%1: --changed-since takes a .vqx or .syx file").arg(since));
  }
  LoadedLibrary library;
  if (const Outcome loaded = LoadLibrarySource(file, library); !loaded) {
    Complain(QStringLiteral("%1: %2").arg(file, loaded.message));
    return kExitRefused;
  }
  const SysExBytes dump = BuildSysEx(library.patches, library.mapping, 0);
  LoadedLibrary before;
  std::optional<SysExBytes> held;
  if (!since.isEmpty()) {
    if (const Outcome loaded = LoadLibrarySource(since, before); !loaded) {
      Complain(QStringLiteral("%1: %2").arg(since, loaded.message));
      return kExitRefused;
    }
    held = BuildSysEx(before.patches, before.mapping, 0);
  }
  const bool inBlocks = !since.isEmpty() || blockwise || pause > 0;
  const SendPlan plan =
      inBlocks ? PlanSend(dump, held, !since.isEmpty()) : SendPlan{SendPlan::Kind::Whole, {}, {}};
  // From here on an interrupt is told with what reached the port, and ends with 130.
  Interrupts interrupts;
  int rc = kExitOk;
  auto port = openOutput(presentMidiSystem(args.get("api")), args.get("out"), rc);
  if (!port) return rc;
  const std::optional<MidiMessage> follow =
      program ? std::optional<MidiMessage>(ProgramChange(channel, *program)) : std::nullopt;
  if (plan.kind == SendPlan::Kind::Whole) {
    if (interrupts.happened()) {
      Complain(QStringLiteral("cancelled: the dump was not handed to the port; nothing was sent"));
      return kExitInterrupted;
    }
    // The command returns only once the wire has carried the whole dump. A dump handed to the
    // port cannot be called back: an interrupt only ends the wait, and what would follow.
    SendAndWait(*port, dump, QCoreApplication::instance(), [] { QCoreApplication::quit(); });
    QCoreApplication::exec();
    if (interrupts.happened()) {
      Complain(
          QStringLiteral("cancelled: the dump was handed to the port; the wait for the "
                         "wire to carry its %1 bytes was cut short%2")
              .arg(dump.size())
              .arg(follow ? QStringLiteral(", and the program change was not sent") : QString()));
      return kExitInterrupted;
    }
    if (plan.reason == SendPlan::Reason::MappingDiffers) {
      print(QStringLiteral("sent the whole dump of %1 bytes: the mapping table differs from %2, "
                           "and it travels only in the whole dump")
                .arg(dump.size())
                .arg(since));
    } else if (plan.reason == SendPlan::Reason::PreampUnknown) {
      print(QStringLiteral("sent the whole dump of %1 bytes: what the preamp holds is not known "
                           "(--changed-since names it), and the mapping table travels only in "
                           "the whole dump")
                .arg(dump.size()));
    } else {
      print(QStringLiteral("sent %1 bytes").arg(dump.size()));
    }
    if (follow) {
      if (interrupts.happened()) {
        Complain(
            QStringLiteral("cancelled: the dump was handed to the port; the program change "
                           "was not sent"));
        return kExitInterrupted;
      }
      SendAndWait(*port, *follow, QCoreApplication::instance(), [] { QCoreApplication::quit(); });
      QCoreApplication::exec();
      print(QStringLiteral("then program change %1 on channel %2").arg(*program).arg(channel));
    }
    return kExitOk;
  }
  if (plan.kind == SendPlan::Kind::Nothing) {
    print(QStringLiteral("nothing changed: no block sent"));
    return kExitOk;
  }
  const std::vector<int>& blocks = plan.blocks;
  std::vector<std::pair<int, SysExBytes>> messages;
  for (const int k : blocks)
    messages.emplace_back(k, BuildSysEx(library.patches, library.mapping, k));
  BlockSender sender(*port);
  bool complete = false;
  QString problem;
  QObject::connect(&sender, &BlockSender::finished, [&](bool done, const QString& why) {
    complete = done;
    problem = why;
    QCoreApplication::quit();
  });
  // An interrupt lets the block on the wire finish and sends no more.
  interrupts.onInterrupt([&] { sender.cancel(); });
  bool cancelled = interrupts.happened();
  if (!cancelled) {
    sender.start(std::move(messages), follow, pause, programPause);
    if (sender.running()) QCoreApplication::exec();
    cancelled = !complete && problem == QLatin1String("Cancelled");
  }

  QStringList went;
  for (const int k : sender.sent()) {
    const auto [first, last] = PatchesOfBlock(k);
    went << QStringLiteral("block %1 (patches %2-%3)").arg(k).arg(first).arg(last);
  }
  if (!since.isEmpty()) {
    QStringList changed;
    const LibraryChanges diff =
        CompareLibraries(before.patches, before.mapping, library.patches, library.mapping);
    for (const PatchChange& p : diff.patches) {
      // A name travels in no block.
      if (p.fields.size() == 1 && p.fields.front().key == "Name") continue;
      changed << QString::number(p.index);
    }
    if (!changed.isEmpty()) print(QStringLiteral("changed patches: %1").arg(changed.join(", ")));
  }
  print(QStringLiteral("sent %1 of %2 blocks: %3")
            .arg(sender.sent().size())
            .arg(blocks.size())
            .arg(went.isEmpty() ? QStringLiteral("none") : went.join(QStringLiteral(", "))));
  if (follow) {
    print(QStringLiteral("each followed by program change %1 on channel %2")
              .arg(*program)
              .arg(channel));
  }
  const double ms = static_cast<double>(sender.wireMicroseconds()) / 1000.0;
  const double whole = static_cast<double>(WireMicroseconds(kDumpSize)) / 1000.0;
  print(QStringLiteral("wire time %1 ms (the whole dump takes %2 ms)")
            .arg(ms, 0, 'f', 1)
            .arg(whole, 0, 'f', 1));
  if (cancelled) {
    Complain(QStringLiteral("cancelled after %1 of %2 blocks")
                 .arg(sender.sent().size())
                 .arg(blocks.size()));
    return kExitInterrupted;
  }
  if (!complete) {
    Complain(QStringLiteral("stopped after %1 of %2 blocks: %3")
                 .arg(sender.sent().size())
                 .arg(blocks.size())
                 .arg(problem));
    return kExitDevice;
  }
  return kExitOk;
}

int Receive(const QStringList& raw) {
  const Args args(raw, {"api", "in", "timeout"});
  if (!args.bad.isEmpty() || args.positional.size() != 1 || args.get("in").isEmpty()) {
    return usage("receive", QStringLiteral("receive takes a FILE and --in NAME"));
  }
  const QString file = args.positional[0];
  const QString suffix = QFileInfo(file).suffix().toLower();
  if (suffix != QLatin1String("vqx") && suffix != QLatin1String("syx")) {
    return usage("receive", QStringLiteral("%1: the file must be a .vqx or .syx file").arg(file));
  }
  const std::optional<int> timeout = timeoutOf(args);
  if (!timeout) return usage("receive", QStringLiteral("--timeout takes whole seconds"));
  // A dump waited for and then thrown away is worse than no wait at all.
  if (const QString problem = outputProblem(file); !problem.isEmpty()) {
    Complain(QStringLiteral("%1: %2").arg(file, problem));
    return kExitRefused;
  }
  Interrupts interrupts;
  int rc = kExitOk;
  const auto in = openInput(presentMidiSystem(args.get("api")), args.get("in"), rc);
  if (!in) return rc;
  // As verify does: the port is open, the preamp can send.
  Complain(QStringLiteral("press Dump on the VQX-1 (waiting %1 seconds)").arg(*timeout));
  const std::optional<QByteArray> message = awaitDump(*in, *timeout, interrupts);
  if (!message && interrupts.happened()) {
    Complain(QStringLiteral("cancelled: no dump was received, and %1 was not written").arg(file));
    return kExitInterrupted;
  }
  if (!message) return kExitDevice;
  Outcome written;
  if (suffix == QLatin1String("syx")) {
    // The dump as it came, byte for byte.
    const FileStatus status = WriteWholeFile(file, *message);
    written = status.ok() ? Outcome::Success() : Outcome::Failed(status.number, status.reason);
  } else {
    LibraryDocument library;
    written = SyxToVQX(
        library, std::string_view(message->constData(), static_cast<std::size_t>(message->size())));
    if (written) written = WriteVQX(library, file);
  }
  if (!written) {
    Complain(QStringLiteral("%1: %2").arg(file, written.message));
    return kExitRefused;
  }
  print(QStringLiteral("received a dump of %1 bytes").arg(message->size()));
  return kExitOk;
}

int Verify(const QStringList& raw) {
  const Args args(raw, {"api", "in", "timeout"});
  if (!args.bad.isEmpty() || args.positional.size() != 1 || args.get("in").isEmpty()) {
    return usage("verify", QStringLiteral("verify takes a FILE and --in NAME"));
  }
  const QString file = args.positional[0];
  if (KindOfFile(file) != LibraryKind::Library && KindOfFile(file) != LibraryKind::SysEx) {
    return usage("verify", QStringLiteral("%1: the file must be a .vqx or .syx file").arg(file));
  }
  const std::optional<int> timeout = timeoutOf(args);
  if (!timeout) return usage("verify", QStringLiteral("--timeout takes whole seconds"));
  LoadedLibrary library;
  if (const Outcome loaded = LoadLibrarySource(file, library); !loaded) {
    Complain(QStringLiteral("%1: %2").arg(file, loaded.message));
    return kExitRefused;
  }
  Interrupts interrupts;
  int rc = kExitOk;
  const auto in = openInput(presentMidiSystem(args.get("api")), args.get("in"), rc);
  if (!in) return rc;
  Complain(QStringLiteral("press Dump on the VQX-1 (waiting %1 seconds)").arg(*timeout));
  const std::optional<QByteArray> dump = awaitDump(*in, *timeout, interrupts);
  if (!dump && interrupts.happened()) {
    Complain(QStringLiteral("cancelled: no dump was received, and nothing was compared"));
    return kExitInterrupted;
  }
  if (!dump) return kExitDevice;
  PatchLibraryTable held;
  MappingTableTable heldMapping;
  if (const Outcome taken =
          TakeSysEx(std::string_view(dump->constData(), static_cast<std::size_t>(dump->size())),
                    held, heldMapping);
      !taken) {
    Complain(taken.message);
    return kExitRefused;
  }
  // The preamp keeps no names: only the values and the mapping table can differ.
  for (int n = 0; n < kPatchCount; ++n) held[n].strName = library.patches[n].strName;
  const LibraryChanges changes =
      CompareLibraries(library.patches, library.mapping, held, heldMapping);
  if (changes.empty()) {
    print(QStringLiteral("the VQX-1 holds the library"));
    return kExitOk;
  }
  PrintChanges(changes);
  print(QStringLiteral("the VQX-1 differs from the library: %1 patches, %2 mapping entries")
            .arg(changes.patches.size())
            .arg(changes.mapping.size()));
  return kExitDiffer;
}

int Program(const QStringList& raw) {
  const Args args(raw, {"api", "out", "channel"});
  if (!args.bad.isEmpty() || args.positional.size() != 1 || args.get("out").isEmpty()) {
    return usage("program", QStringLiteral("program takes a number N and --out NAME"));
  }
  const auto program = number(args.positional[0], 0, 127);
  if (!program) return usage("program", QStringLiteral("the program number runs from 0 to 127"));
  int channel = 1;
  if (!args.get("channel").isEmpty()) {
    const auto c = number(args.get("channel"), 1, 16);
    if (!c) return usage("program", QStringLiteral("the channel runs from 1 to 16"));
    channel = *c;
  }
  Interrupts interrupts;
  int rc = kExitOk;
  auto port = openOutput(presentMidiSystem(args.get("api")), args.get("out"), rc);
  if (!port) return rc;
  if (interrupts.happened()) {
    Complain(QStringLiteral("cancelled: the program change was not sent"));
    return kExitInterrupted;
  }
  // Two bytes handed to the port are as good as sent: an interrupt now changes nothing, and the
  // wait of a millisecond for the wire ends by itself.
  interrupts.onInterrupt([] {});
  SendAndWait(*port, ProgramChange(channel, *program), QCoreApplication::instance(),
              [] { QCoreApplication::quit(); });
  QCoreApplication::exec();
  return kExitOk;
}

int Simulate(const QStringList& raw) {
  const Args args(raw, {"api", "name", "dump-after", "channel"});
  if (!args.bad.isEmpty() || !args.positional.isEmpty()) {
    return usage("simulate", QStringLiteral("simulate takes only options"));
  }
  const QString name =
      args.get("name").isEmpty() ? QStringLiteral("VQX-1 Simulator") : args.get("name");
  int channel = 1;
  if (!args.get("channel").isEmpty()) {
    const auto c = number(args.get("channel"), 1, 16);
    if (!c) return usage("simulate", QStringLiteral("the channel runs from 1 to 16"));
    channel = *c;
  }
  std::optional<double> dumpAfter;
  if (!args.get("dump-after").isEmpty()) {
    dumpAfter = ParseNumber(args.get("dump-after").toStdString());
    if (!dumpAfter || *dumpAfter < 0 || *dumpAfter > 86400)
      return usage("simulate", QStringLiteral("--dump-after takes seconds"));
  }
  SimulatorNode node(presentMidiSystem(args.get("api")), name, channel);
  QObject::connect(&node, &SimulatorNode::received, [&](const SimulatedVqx::Received& m) {
    const auto& c = node.device().counters();
    QString what;
    if (m.bytes.size() == kDumpSize)
      what = QStringLiteral("dump");
    else if (m.bytes.size() == kBlockMessageSize)
      what = QStringLiteral("block %1").arg(m.bytes[6]);
    else if ((m.bytes[0] & 0xF0) == 0xC0)
      what = QStringLiteral("program change %1").arg(m.bytes[1]);
    else
      what = QStringLiteral("message");
    if (m.refused) what += QStringLiteral(", refused");
    print(QStringLiteral("%1 s  %2 bytes  %3  (dumps %4, blocks %5, refused %6, overflow %7)")
              .arg(m.time, 0, 'f', 3)
              .arg(m.bytes.size())
              .arg(what)
              .arg(c.dumpsTaken)
              .arg(c.blocksTaken)
              .arg(c.refused)
              .arg(c.overflowBytes));
  });
  bool answerLost = false;
  QObject::connect(&node, &SimulatorNode::answerLost, [&](const QString& reason) {
    answerLost = true;
    Complain(QStringLiteral("what the preamp sent did not leave it: %1").arg(reason));
  });
  print(QStringLiteral("%1 listening on \"%1:in\", answering on \"%1 Out:out\"; Ctrl+C ends")
            .arg(name));
  if (dumpAfter) {
    QTimer::singleShot(static_cast<int>(*dumpAfter * 1000), [&] {
      answerLost = false;
      node.sendDump();
      if (!answerLost) print(QStringLiteral("sent its dump"));
    });
  }
  // An interrupt is how the simulator is meant to end: a success, not a cancel.
  Interrupts interrupts;
  if (!interrupts.happened()) QCoreApplication::exec();
  return kExitOk;
}

}  // namespace vqx::cli
