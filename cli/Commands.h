#pragma once

#include <QStringList>

#include <cstdio>
#include <stdexcept>

namespace vqx {
struct LibraryChanges;
}

namespace vqx::cli {

// Exit codes of the tool.
inline constexpr int kExitOk = 0;
inline constexpr int kExitUsage = 1;
inline constexpr int kExitRefused = 2;
inline constexpr int kExitDevice = 3;
// Two files differ, or a search found nothing.
inline constexpr int kExitDiffer = 4;
// Cancelled by an interrupt (SIGINT or SIGTERM), as a shell tells a program ended by Ctrl+C;
// what was done before it is said on standard error.
inline constexpr int kExitInterrupted = 130;

struct Command {
  const char* name;
  const char* summary;
  const char* help;
  int (*run)(const QStringList& args);
};

// Every command the tool knows, in the order the help lists them.
const Command* Commands(std::size_t& count);

int Convert(const QStringList& args);
int Show(const QStringList& args);
int Ports(const QStringList& args);
int Send(const QStringList& args);
int Receive(const QStringList& args);
int Program(const QStringList& args);
int Simulate(const QStringList& args);
int Diff(const QStringList& args);
int Find(const QStringList& args);
int Verify(const QStringList& args);

// The differences of two libraries, a line each, as diff prints them.
void PrintChanges(const LibraryChanges& changes);

// A command line that cannot be carried out as written (an unknown MIDI system, from an option
// or from VQX_MIDI_API): the tool ends with kExitUsage.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The MIDI system a command needs is not there (no JACK server, no ALSA sequencer): the tool
// ends with kExitDevice before it opens or waits for anything.
struct NoMidiSystem : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Prints a one-line reason to standard error.
void Complain(const QString& text);

}  // namespace vqx::cli
