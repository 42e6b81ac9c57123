#include "protocol/RtMidiPorts.h"

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>

#include <RtMidi.h>

#include <QFileInfo>
#include <QMetaObject>

#include "protocol/IncomingMessages.h"
#include "protocol/JackWatch.h"
#include "support/VqxError.h"
#include "support/clsLogFile.h"

namespace vqx {

namespace {

constexpr int kDeviceUnavailable = 68;

RtMidi::Api apiByName(const QString& name) {
  const RtMidi::Api api = RtMidi::getCompiledApiByName(name.toStdString());
  if (api == RtMidi::UNSPECIFIED) {
    throw VqxError(err::kInvalidProperty,
                   "This build has no MIDI system named \"" + name.toStdString() + "\"");
  }
  return api;
}

[[noreturn]] void raise(const RtMidiError& e) {
  throw VqxError(kDeviceUnavailable, "Device unavailable: " + e.getMessage());
}

#ifdef Q_OS_LINUX
// Without it no ALSA client can even be made.
const QString kAlsaSequencer = QStringLiteral("/dev/snd/seq");
#endif

// Why the MIDI system cannot be reached now; nothing when it can, as far as can be told.
std::string whyMissing(RtMidi::Api api, bool askAgain = false) {
  if (api == RtMidi::UNIX_JACK && !JackWatch::instance().serverRunning(askAgain)) {
    return "no JACK server is running";
  }
#ifdef Q_OS_LINUX
  if (api == RtMidi::LINUX_ALSA && !QFileInfo::exists(kAlsaSequencer)) {
    return "there is no ALSA sequencer";
  }
#endif
  return {};
}

std::string missingText(RtMidi::Api api, const std::string& why) {
  // The library's display names spell these two as words ("Jack").
  const std::string name = api == RtMidi::UNIX_JACK    ? "JACK"
                           : api == RtMidi::LINUX_ALSA ? "ALSA"
                                                       : RtMidi::getApiDisplayName(api);
  return "Device unavailable: the MIDI system " + name + " is not available (" + why + ")";
}

// The MIDI library finds a missing system only by trying, and then writes a dozen lines about it
// to standard error (the JACK library adds its own), on every try: so ask first, make no object
// of the library's while the system is missing, and say so once a run in the error log.
bool systemPresent(RtMidi::Api api, bool askAgain) {
  const std::string why = whyMissing(api, askAgain);
  if (why.empty()) return true;
  static std::set<RtMidi::Api> told;
  if (told.insert(api).second) {
    oError().SimpleError(kDeviceUnavailable, missingText(api, why), "MidiSystem.Open", "modMain");
  }
  return false;
}

// What a call that needs the missing system is told.
[[noreturn]] void raiseMissing(RtMidi::Api api) {
  std::string why = whyMissing(api);
  if (why.empty()) why = "it did not answer";
  throw VqxError(kDeviceUnavailable, missingText(api, why));
}

// Where RtMidi has an error callback it reports a failure there and goes on as if nothing
// happened; the port looks after each call whether something came.
void outputError(RtMidiError::Type, const std::string& text, void* failure) {
  *static_cast<std::string*>(failure) = text;
}

constexpr const char* kServerGone = "Device unavailable: the JACK server has stopped";

// An RtMidi object whose JACK server went away: never called again, not even destroyed, since
// its client may already be freed. Kept where a leak checker sees it is still known.
template <typename Midi>
void KeepUntouched(Midi* midi) {
  if (!midi) return;
  static auto* kept = new std::vector<std::unique_ptr<Midi>>;
  kept->emplace_back(midi);
}

void inputError(RtMidiError::Type type, const std::string& text, void* user) {
  static_cast<RtMidiInputPort*>(user)->reportError(static_cast<int>(type),
                                                   QString::fromStdString(text));
}

void inputMessage(double, std::vector<unsigned char>* message, void* user) {
  if (message && !message->empty()) {
    static_cast<RtMidiInputPort*>(user)->enqueue(message->data(), message->size());
  }
}

}  // namespace

QStringList AvailableMidiApis() {
  std::vector<RtMidi::Api> apis;
  RtMidi::getCompiledApi(apis);
  QStringList names;
  for (const RtMidi::Api api : apis) {
    if (api != RtMidi::RTMIDI_DUMMY) names << QString::fromStdString(RtMidi::getApiName(api));
  }
  return names;
}

QString MidiLibraryVersion() {
  return QString::fromStdString(RtMidi::getVersion());
}

QString MidiSystemProblem(const QString& api) {
  return QString::fromStdString(whyMissing(apiByName(api), true));
}

QString ResolveMidiApi(const QString& requested) {
  QString name = requested;
  if (name.isEmpty()) name = QString::fromLocal8Bit(qgetenv("VQX_MIDI_API"));
  if (!name.isEmpty()) {
    apiByName(name);
    return name;
  }
  const QStringList apis = AvailableMidiApis();
#ifdef Q_OS_LINUX
  // Without an ALSA sequencer no ALSA client can even be made; JACK needs only a server.
  if (apis.contains(QLatin1String("alsa")) && QFileInfo::exists(kAlsaSequencer)) {
    return QStringLiteral("alsa");
  }
  if (apis.contains(QLatin1String("jack"))) return QStringLiteral("jack");
#endif
  if (apis.isEmpty()) throw VqxError(kDeviceUnavailable, "This build has no MIDI system");
  return apis.front();
}

RtMidiOutputPort::RtMidiOutputPort(const QString& api, const QString& clientName)
    : m_api(api), m_clientName(clientName), m_jack(apiByName(api) == RtMidi::UNIX_JACK) {
  make(true);
}

RtMidiOutputPort::~RtMidiOutputPort() {
  if (lost()) letGo();
  if (m_out && m_out->getCurrentApi() == RtMidi::UNIX_JACK) {
    // RtMidi's JACK output frees its send buffer before it closes its JACK client, and a
    // process cycle that began just before the port was closed can still read the buffer: a
    // crash now and then when a program ends right after sending. Once the port is closed,
    // every new cycle leaves the buffer alone, so two cycles' wait lets the last reader finish.
    // The client is then closed as it should be: one left open by a program that ended stays in
    // the server's graph for a while, and the clients the next program opens meanwhile can
    // hang in their first cycle (seen with JACK 1.9.21, two programs started one after the
    // other).
    // A port never opened had no cycle reading its buffer.
    if (m_out->isPortOpen()) {
      try {
        m_out->closePort();
      } catch (const RtMidiError&) {
      }
      const int cycle = JackWatch::instance().cycleMs();
      std::this_thread::sleep_for(std::chrono::milliseconds(std::clamp(2 * cycle + 2, 5, 250)));
    }
  }
}

void RtMidiOutputPort::make(bool askAgain) {
  if (!systemPresent(apiByName(m_api), askAgain)) return;
  if (m_jack) m_era = JackWatch::instance().era();
  try {
    m_out = std::make_unique<RtMidiOut>(apiByName(m_api), m_clientName.toStdString());
    m_out->setErrorCallback(outputError, &m_failure);
  } catch (const RtMidiError& e) {
    m_out.reset();
    raise(e);
  }
}

bool RtMidiOutputPort::lost() const {
  return m_jack && m_out && m_era != JackWatch::instance().era();
}

void RtMidiOutputPort::letGo() {
  KeepUntouched(m_out.release());
  m_open = false;
  m_gone = true;
}

RtMidiOut* RtMidiOutputPort::midi() {
  // The watch first: what follows may open a JACK client, and a client opened after a loss
  // that went unnoticed would free our old one under us.
  if (m_jack) JackWatch::instance().watch();
  if (lost()) letGo();
  if (!m_out) make(false);
  return m_out.get();
}

RtMidiOut& RtMidiOutputPort::present() {
  if (RtMidiOut* out = midi()) return *out;
  raiseMissing(apiByName(m_api));
}

int RtMidiOutputPort::deviceCount() {
  try {
    RtMidiOut* out = midi();
    return out ? static_cast<int>(out->getPortCount()) : 0;
  } catch (const RtMidiError& e) {
    raise(e);
  }
}

QString RtMidiOutputPort::deviceName(int index) {
  if (index == kDefaultOutputIndex) return QString::fromLatin1(kDefaultOutputName);
  if (index < 0 || index >= deviceCount())
    throw VqxError(err::kInvalidProperty, "No MIDI output " + std::to_string(index));
  try {
    return QString::fromStdString(present().getPortName(static_cast<unsigned>(index)));
  } catch (const RtMidiError& e) {
    raise(e);
  }
}

void RtMidiOutputPort::open(int index) {
  close();
  present();
  int device = index;
  if (index == kDefaultOutputIndex) {
    const std::optional<int> chosen = defaultDevice();
    if (!chosen) throw VqxError(kDeviceUnavailable, kNoDefaultOutput);
    device = *chosen;
  }
  if (device < 0 || device >= deviceCount()) {
    throw VqxError(kDeviceUnavailable, "No MIDI output " + std::to_string(index));
  }
  m_failure.clear();
  try {
    present().openPort(static_cast<unsigned>(device), "VQX-Editor Out");
  } catch (const RtMidiError& e) {
    raise(e);
  }
  m_open = m_out->isPortOpen();
  if (!m_open) {
    throw VqxError(kDeviceUnavailable, m_failure.empty()
                                           ? std::string("The MIDI output could not be opened")
                                           : "Device unavailable: " + m_failure);
  }
  m_gone = false;
  if (m_jack) {
    // JACK makes the connection to the device in one of its next cycles; a message sent at
    // once would find no cable. A few cycles of 256 frames are some 20 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
}

void RtMidiOutputPort::openVirtual(const QString& name) {
  close();
  try {
    present().openVirtualPort(name.toStdString());
  } catch (const RtMidiError& e) {
    raise(e);
  }
  m_open = true;
  m_gone = false;
}

void RtMidiOutputPort::close() {
  // A port whose server went away is let go as it is: closing it would wait a second for a
  // JACK cycle that never comes, or touch a client the JACK library has freed.
  if (lost()) letGo();
  if (m_open) m_out->closePort();
  m_open = false;
}

void RtMidiOutputPort::send(const MidiMessage& message) {
  if (lost()) letGo();
  if (!m_open) {
    throw VqxError(kDeviceUnavailable, m_gone ? kServerGone : "The MIDI output is not open");
  }
  m_failure.clear();
  try {
    m_out->sendMessage(message.data(), message.size());
  } catch (const RtMidiError& e) {
    raise(e);
  }
  // With an error callback set, RtMidi reports a failed send there instead of raising it.
  if (!m_failure.empty()) throw VqxError(kDeviceUnavailable, "Device unavailable: " + m_failure);
}

RtMidiInputPort::RtMidiInputPort(const QString& api, const QString& clientName, QObject* parent)
    : MidiInputPort(parent) {
  connect(&m_intake, &IncomingIntake::arrived, this, &RtMidiInputPort::arrived);
  m_api = api;
  m_clientName = clientName;
  m_jack = apiByName(api) == RtMidi::UNIX_JACK;
  if (m_jack)
    connect(&JackWatch::instance(), &JackWatch::serverLost, this, &RtMidiInputPort::serverLost);
  make(true);
}

RtMidiInputPort::~RtMidiInputPort() {
  if (lost()) letGo();
  if (m_in) {
    m_in->cancelCallback();
    m_in->closePort();
  }
}

void RtMidiInputPort::make(bool askAgain) {
  if (!systemPresent(apiByName(m_api), askAgain)) return;
  if (m_jack) m_era = JackWatch::instance().era();
  try {
    m_in = std::make_unique<RtMidiIn>(apiByName(m_api), m_clientName.toStdString(), 1000);
    m_in->setErrorCallback(inputError, this);
    // System-exclusive messages are what we are here for; clock and active sensing are not.
    m_in->ignoreTypes(false, true, true);
    m_in->setCallback(inputMessage, this);
  } catch (const RtMidiError& e) {
    m_in.reset();
    raise(e);
  }
}

bool RtMidiInputPort::lost() const {
  return m_jack && m_in && m_era != JackWatch::instance().era();
}

void RtMidiInputPort::letGo() {
  // RtMidi's own side of the object, no JACK call: nothing of ours is called from it again.
  m_in->cancelCallback();
  KeepUntouched(m_in.release());
  reset();
  m_state = Closed;
  m_gone = true;
}

RtMidiIn* RtMidiInputPort::midi() {
  if (m_jack) JackWatch::instance().watch();
  if (lost()) letGo();
  if (!m_in) make(false);
  return m_in.get();
}

RtMidiIn& RtMidiInputPort::present() {
  if (RtMidiIn* in = midi()) return *in;
  raiseMissing(apiByName(m_api));
}

void RtMidiInputPort::serverLost() {
  if (lost()) letGo();
  // Also when the input was closed: the outputs went with the same server, and whoever listens
  // here is the one who tells the user.
  if (m_gone) {
    emit error(kMidiSystemLost,
               QStringLiteral("The MIDI device is no longer available: the JACK server has "
                              "stopped (%1).")
                   .arg(JackWatch::instance().lastReason()));
  }
}

int RtMidiInputPort::deviceCount() {
  try {
    RtMidiIn* in = midi();
    return in ? static_cast<int>(in->getPortCount()) : 0;
  } catch (const RtMidiError& e) {
    raise(e);
  }
}

QString RtMidiInputPort::deviceName(int index) {
  if (index < 0 || index >= deviceCount())
    throw VqxError(err::kInvalidProperty, "No MIDI input " + std::to_string(index));
  try {
    return QString::fromStdString(present().getPortName(static_cast<unsigned>(index)));
  } catch (const RtMidiError& e) {
    raise(e);
  }
}

void RtMidiInputPort::open(int index) {
  close();
  present();
  if (index < 0 || index >= deviceCount()) {
    throw VqxError(kDeviceUnavailable, "No MIDI input " + std::to_string(index));
  }
  try {
    present().openPort(static_cast<unsigned>(index), "VQX-Editor In");
  } catch (const RtMidiError& e) {
    raise(e);
  }
  m_state = m_in->isPortOpen() ? Open : Closed;
  if (m_state == Closed) throw VqxError(kDeviceUnavailable, "The MIDI input could not be opened");
  m_gone = false;
}

void RtMidiInputPort::openVirtual(const QString& name) {
  close();
  try {
    present().openVirtualPort(name.toStdString());
  } catch (const RtMidiError& e) {
    raise(e);
  }
  m_state = Open;
  m_gone = false;
}

void RtMidiInputPort::close() {
  if (lost()) letGo();
  if (m_state != Closed) m_in->closePort();
  reset();
  m_state = Closed;
}

void RtMidiInputPort::start() {
  if (lost()) letGo();
  if (m_state == Closed) throw VqxError(kDeviceUnavailable, "The MIDI input is not open");
  m_state = Receiving;
}

void RtMidiInputPort::stop() {
  if (m_state == Receiving) m_state = Open;
}

void RtMidiInputPort::reset() {
  stop();
  m_intake.clear();
}

void RtMidiInputPort::enqueue(const unsigned char* bytes, std::size_t size) {
  m_intake.push(bytes, size);
}

void RtMidiInputPort::reportError(int code, const QString& text) {
  QMetaObject::invokeMethod(
      this, [this, code, text] { emit error(code, text); }, Qt::QueuedConnection);
}

void RtMidiInputPort::arrived(const QList<QByteArray>& batch) {
  // Whatever comes while nobody waits for it is let go.
  if (m_state == Receiving) emit messages(batch);
}

}  // namespace vqx
