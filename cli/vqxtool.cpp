/*
 * Entry point of the command-line tool: it sets up a QCoreApplication, turns the raw arguments
 * into QStrings and has run() pick a command from the table that Commands() returns. run() handles
 * the requests the tool answers itself (no arguments, help, --version) and gives --help for a
 * command before the command sees its arguments. main() turns each kind of exception into its own
 * exit code, then checks that all of standard output was really written. The error log is ended
 * last, after every complaint.
 */
#include <QCoreApplication>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

#include "Version.h"
#include "cli/Commands.h"
#include "support/FileName.h"
#include "support/VqxError.h"
#include "support/clsLogFile.h"

namespace {

// Lists the same table that run() dispatches through, so a command added there shows up here
// without a change.
void printHelp() {
  std::printf(
      "Usage: vqxtool COMMAND [ARGS]\n"
      "\n"
      "The command-line face of VQX-Editor, the patch editor and librarian for the\n"
      "CORVANE VALVE MIDI PRE-AMP VQX-1.\n"
      "\n"
      "Commands:\n");
  std::size_t count = 0;
  const vqx::cli::Command* commands = vqx::cli::Commands(count);
  for (std::size_t i = 0; i < count; ++i) {
    std::printf("  %-9s %s\n", commands[i].name, commands[i].summary);
  }
  std::printf(
      "\n"
      "'vqxtool COMMAND --help' describes a command.\n"
      "Failures are also written to the error log: %s\n",
      vqx::clsLogFile::LogPath().toUtf8().constData());
}

int run(const QStringList& args) {
  using namespace vqx::cli;
  // Nothing was asked, so the help comes with the usage exit code and not with success.
  if (args.isEmpty()) {
    printHelp();
    return kExitUsage;
  }
  const QString& first = args.front();
  if (first == QLatin1String("--help") || first == QLatin1String("-h") ||
      first == QLatin1String("help")) {
    // "vqxtool help diff" becomes run({"diff", "--help"}) and prints diff's own help through the
    // lookup below; an unknown name there is reported as an unknown command, and any words after
    // it are dropped.
    if (args.size() > 1) return run({args[1], QStringLiteral("--help")});
    printHelp();
    return kExitOk;
  }
  if (first == QLatin1String("--version")) {
    std::printf("vqxtool %s\n", vqx::kVersionText);
    return kExitOk;
  }
  std::size_t count = 0;
  const Command* commands = Commands(count);
  for (std::size_t i = 0; i < count; ++i) {
    // The match is exact and case-sensitive, and the first entry with that name wins.
    if (first != QLatin1String(commands[i].name)) continue;
    const QStringList rest = args.mid(1);
    // Every command answers --help the same way, before it looks at its other arguments.
    if (rest.contains(QStringLiteral("--help")) || rest.contains(QStringLiteral("-h"))) {
      // The text is written as it is, so each command's help must end with its own newline.
      std::fputs(commands[i].help, stdout);
      return kExitOk;
    }
    return commands[i].run(rest);
  }
  Complain(QStringLiteral("unknown command '%1'").arg(first));
  std::fprintf(stderr, "Try 'vqxtool --help'.\n");
  return kExitUsage;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("Corvane Amplification"));
  QCoreApplication::setApplicationName(QStringLiteral("VQX-Editor"));
  // Starts as a refusal, so a std::exception caught below, which sets no code of its own, ends the
  // tool with kExitRefused.
  int rc = vqx::cli::kExitRefused;
  try {
    // A file name is bytes, and not every name is UTF-8: take the arguments as they came.
    QStringList args;
    for (int i = 1; i < argc; ++i) args << vqx::NameFromBytes(QByteArray(argv[i]));
    rc = run(args);
  } catch (const vqx::cli::UsageError& e) {
    vqx::cli::Complain(QString::fromUtf8(e.what()));
    std::fprintf(stderr, "Try 'vqxtool --help'.\n");
    rc = vqx::cli::kExitUsage;
  } catch (const vqx::cli::NoMidiSystem& e) {
    vqx::cli::Complain(QString::fromUtf8(e.what()));
    rc = vqx::cli::kExitDevice;
  } catch (const vqx::VqxError& e) {
    vqx::cli::Complain(QString::fromStdString(e.description()));
    // 68 is the number EditorContext raises as kDeviceUnavailable for a missing or unusable
    // output; only that number gives the device exit code.
    rc = e.number() == 68 ? vqx::cli::kExitDevice : vqx::cli::kExitRefused;
  } catch (const std::exception& e) {
    vqx::cli::Complain(QStringLiteral("stopped: %1").arg(QString::fromLocal8Bit(e.what())));
  }
  // Output that never arrived is a failure, also when it was lost only at the final flush (a
  // full disk, a closed pipe).
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
    // errno is read at once, before Complain can change it.
    const int error = errno;
    vqx::cli::Complain(QStringLiteral("could not write to standard output: %1")
                           .arg(QString::fromLocal8Bit(std::strerror(error))));
    // Only a success is turned into a failure; an earlier failure keeps its own code.
    if (rc == vqx::cli::kExitOk) rc = vqx::cli::kExitRefused;
  }
  vqx::EndErrorLog();
  return rc;
}
