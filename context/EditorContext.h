#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "context/InputLease.h"
#include "context/OutputLease.h"
#include "context/RecoveryCopies.h"
#include "context/WorkingPatch.h"
#include "core/LibraryDocument.h"
#include "core/Startup.h"
#include "files/modFileHandling.h"
#include "protocol/DumpReception.h"
#include "protocol/MidiMonitor.h"
#include "protocol/MidiPort.h"
#include "protocol/SysExDump.h"

namespace vqx {

class RealTimeSender;

// What the editor's windows share: the library with its history, the working copy of the main
// strip, the settings, the MIDI ports (the output lent out), the program last chosen, the
// real-time sender and the file commands. Each window gets it when it is made; no window needs
// another window to reach any of it.
class EditorContext : public QObject {
  Q_OBJECT
 public:
  explicit EditorContext(QObject* parent = nullptr);
  ~EditorContext() override;

  LibraryDocument& library() { return m_library; }
  const LibraryDocument& library() const { return m_library; }
  WorkingPatch& strip() { return m_strip; }
  const EditorSettings& settings() const { return m_settings; }
  // Takes `settings` for the ones held; settingsChanged follows when any of them differs.
  void setSettings(const EditorSettings& settings);
  // A change of the settings in one expression, taken (and announced) at its end:
  // context.editSettings()->MidiInName = name;
  class SettingsEdit {
   public:
    explicit SettingsEdit(EditorContext& context)
        : m_context(context), m_settings(context.settings()) {}
    SettingsEdit(const SettingsEdit&) = delete;
    SettingsEdit& operator=(const SettingsEdit&) = delete;
    ~SettingsEdit() { m_context.setSettings(m_settings); }
    EditorSettings* operator->() { return &m_settings; }

   private:
    EditorContext& m_context;
    EditorSettings m_settings;
  };
  SettingsEdit editSettings() { return SettingsEdit(*this); }

  // The ports; the program hands them over before the first window shows. The output is
  // held behind the monitor's tap, so that whatever a window sends passes it.
  void setPorts(std::unique_ptr<MidiInputPort> input, std::unique_ptr<MidiOutputPort> output);
  MidiInputPort* midiInput() const { return m_input.get(); }
  MidiOutputPort* midiOutput() const { return m_output.get(); }
  // What goes in and out, for the monitor window and the activity lamps.
  MidiMonitor& monitor() { return m_monitor; }
  // The monitor window hears the input too while no window waits for a dump: the input is
  // opened on the chosen device for it alone, and what comes only goes to the monitor.
  void setMonitorListening(bool on);
  // A share of the input, for a wait for a dump, on the device named in the settings. Raises
  // (number 380) when there is no input or no such device.
  InputLease leaseInput();
  // How many leases wait on the input.
  int inputListeners() const { return m_listeners; }
  // A share of the output, opened on the device named in the settings when it is not open.
  // Raises (number 68) when there is no output or no such device.
  OutputLease leaseOutput();
  int outputLeases() const { return m_leases; }
  // Makes `lease` a share of an open output: taken when empty, renewed when its port went
  // away. Raises as leaseOutput does.
  void renewLease(OutputLease& lease);
  // Stops and closes both ports, for good.
  void closePorts();

  // The program the MIDI board sent last; every real-time block is followed by it.
  uint8_t CurrentProgram() const { return m_currentProgram; }
  void setCurrentProgram(uint8_t program);

  // The dump reception, fed by the input while the receive window waits.
  DumpReception& reception() { return m_reception; }
  // Takes the received dump into the library as one step: its values and mapping, with the
  // library's own names when they are kept.
  Outcome AcceptDump(KeepNames names);

  // Real-time mode: while it is on, the preamp follows the real-time strip. Its edits (and undo
  // and redo of them) go out as the patch block that holds them; any other change of the library
  // leaves the preamp behind until the whole library is sent again (preampBehind).
  void setRealTime(bool on);
  bool realTime() const { return m_realTime; }
  // A value of patch `n` set from the real-time strip: the preamp gets it at once.
  void LiveEdit(int n, PatchField field, int value);
  // Sends the block of `field` of `patch` whether or not the library changed, as a lamp that
  // is clicked again does. Raises when there is nothing to send on.
  void SendRealTimeEdit(int patch, PatchField field);
  RealTimeSender* sender() const { return m_sender.get(); }
  // In real-time mode: sends the whole library as one dump, after the block on the wire.
  // Raises when there is nothing to send on.
  void SendWholeLibrary();
  // In real-time mode, whether the library changed in a way the preamp did not follow.
  bool preampDiffers() const { return m_preampDiffers; }

  // What the preamp holds, as far as this run knows: the last whole dump sent to it or received
  // from it, with the patch blocks it took since. Nothing before the first dump either way.
  std::optional<SysExBytes> preampImage() const { return m_image; }
  // Where that knowledge comes from, for the user: "the dump received at 21:04".
  QString preampImageSource() const;
  // A whole dump the preamp took (`received` false) or sent.
  void recordDump(const SysExBytes& dump, bool received = false);
  // A single patch-block message (blocks 1 to 8) the preamp took; it refines a known image only.
  void recordBlock(const SysExBytes& message);
  // A send of the library's whole dump `sent` (or of blocks that bring the preamp to it) is
  // out: the preamp holds the library again, unless the library changed meanwhile.
  void preampCaughtUp(const SysExBytes& sent);
  // The preamp's memory is no longer known (a dump was cut short).
  void forgetPreampImage();
  // The file commands, on the library.
  Outcome Load(const QString& fileName);
  Outcome Save(const QString& fileName);
  Outcome ImportSysEx(const QString& fileName, KeepNames names);
  Outcome ExportSysEx(const QString& fileName);
  Outcome ExportSpreadsheet(const QString& fileName);
  // A single patch goes to the strip, under the number it shows.
  Outcome ImportPatch(const QString& fileName);
  Outcome ExportPatch(const QString& fileName);

  // Whether anything would be lost by replacing the library: its own changes, or strip edits
  // that were never stored.
  bool unsaved() const { return m_library.isModified() || m_strip.pending(); }

  // Crash recovery: while the library is modified, this editor keeps its own copy of it in the
  // recovery folder, marked as a running editor's by a lock (see RecoveryStore).
  static QString RecoveryFolder();
  // Where this editor's copy is kept once there is one.
  QString recoveryFile() const;
  // The copies left by editors that did not end cleanly (a crash, a kill), newest first, each
  // claimed for this editor until it is restored, discarded or let go (then it stays for the
  // next start). Never the copy of an editor that runs, this one included.
  std::vector<RecoveryCopy> WaitingRecoveries();
  // Takes a claimed copy into the library (one step); from then on it is this editor's own
  // copy. False when it cannot be read: it is then left as it was, still claimed.
  bool RestoreRecovery(RecoveryCopy& copy);
  // Deletes a claimed copy.
  static void DiscardRecovery(RecoveryCopy& copy);
  // Writes this editor's copy now, if the library is modified (the timer does it a moment after
  // a change). A copy that cannot be written is logged and told (recoveryFailed) once, until one
  // is written again.
  void keepRecovery();
  // Removes this editor's copy (the library was saved, or the user let it go), and nothing else.
  void dropRecovery();
  // Milliseconds after the last change before the copy is written.
  static constexpr int kRecoveryDelay = 2000;

 signals:
  // The settings changed (the Options were stored, or the devices were counted).
  void settingsChanged();
  // The MIDI board chose another program: the program change that follows a send is another.
  void currentProgramChanged(int program);
  // The receive window shows what the input brought.
  void receptionChanged();
  // The MIDI system went away: windows that wait on the wire stop waiting.
  void deviceLost();
  // A failure of the MIDI input the user should see.
  void midiError(const QString& text);
  // A block is on the wire (the lamps wait for it).
  void realTimeBusy(bool busy);
  // What is known of the preamp's memory changed (it became known, or was forgotten).
  void preampImageChanged();
  // In real-time mode the library changed beyond the real-time strip: the preamp no longer holds
  // it. Once per change, after it; the question whether to send the whole library is the
  // window's.
  void preampBehind();
  // preampDiffers() changed.
  void preampDiffersChanged(bool differs);
  // The whole library went out in real-time mode.
  void wholeLibrarySent();
  // This editor's recovery copy could not be written: a crash would lose the changes not saved.
  // Once until a copy is written again, with what the user should read.
  void recoveryFailed(const QString& text);

 private:
  friend class OutputLease;
  void releaseOutput();
  friend class InputLease;
  void listenOn(int device, bool listened);
  void stopListening(bool listened);
  void beginDumpWait();
  void endDumpWait();
  void midiInputMessage(const QList<QByteArray>& batch);
  void midiInputError(int code, const QString& text);
  void patchChanged(int n, PatchField field);
  void libraryReplaced();
  void mappingChanged();
  void sendDifferences(int n, const PatchRecord& before, const PatchRecord& after);
  void leftBehind();
  void setPreampDiffers(bool differs);

  LibraryDocument m_library;
  WorkingPatch m_strip;
  EditorSettings m_settings;
  uint8_t m_currentProgram = 0;
  // Before the ports: the output's tap refers to it.
  MidiMonitor m_monitor;
  bool m_monitorWantsInput = false;
  bool m_monitorOwnsInput = false;
  void listenForMonitor();
  std::unique_ptr<MidiInputPort> m_input;
  std::unique_ptr<MidiOutputPort> m_output;
  int m_leases = 0;
  int m_listeners = 0;
  DumpReception m_reception;
  bool m_realTime = false;
  OutputLease m_realTimeLease;
  std::unique_ptr<RealTimeSender> m_sender;
  // What the preamp holds, as far as real-time mode has told it.
  PatchLibraryTable m_preamp;
  std::optional<SysExBytes> m_image;
  QString m_imageSource;
  bool m_preampDiffers = false;
  bool m_behindPending = false;
  // Counts the changes that left the preamp behind; the whole dump of real-time mode catches up
  // only with those before it was built.
  unsigned m_behindCount = 0;
  unsigned m_dumpBuiltAt = 0;
  // Set while a dump from the preamp is taken in: the library then follows the preamp.
  bool m_takingFromPreamp = false;
  QTimer m_recoveryTimer;
  RecoveryStore m_recovery;
  // A failure to keep the copy was told, and no copy was written since.
  bool m_recoveryFailureTold = false;
};

}  // namespace vqx
