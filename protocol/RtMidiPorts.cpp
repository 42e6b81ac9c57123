#include "protocol/RtMidiPorts.h"

#include <chrono>
#include <thread>

#include <RtMidi.h>

#include <QFileInfo>
#include <QMetaObject>

#include "protocol/IncomingMessages.h"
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

void outputError(RtMidiError::Type, const std::string&, void*) {
  // Output errors also raise from the call that caused them; nothing more to do here.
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
  if (apis.contains(QLatin1String("alsa")) && QFileInfo::exists(QStringLiteral("/dev/snd/seq"))) {
    return QStringLiteral("alsa");
  }
  if (apis.contains(QLatin1String("jack"))) return QStringLiteral("jack");
#endif
  if (apis.isEmpty()) throw VqxError(kDeviceUnavailable, "This build has no MIDI system");
  return apis.front();
}

RtMidiOutputPort::RtMidiOutputPort(const QString& api, const QString& clientName) {
  try {
    m_out = std::make_unique<RtMidiOut>(apiByName(api), clientName.toStdString());
    m_out->setErrorCallback(outputError, this);
  } catch (const RtMidiError& e) {
    raise(e);
  }
}

RtMidiOutputPort::~RtMidiOutputPort() {
  if (m_out && m_out->getCurrentApi() == RtMidi::UNIX_JACK) {
    // RtMidi's JACK output frees its send buffer before it closes its JACK client, so the
    // client's process thread can still read the freed buffer: a crash now and then when a
    // program ends right after sending. Close the port, then let the object go without its
    // destructor; the client ends with the program.
    try {
      m_out->closePort();
    } catch (const RtMidiError&) {
    }
    static_cast<void>(m_out.release());
  }
}

int RtMidiOutputPort::deviceCount() {
  try {
    return static_cast<int>(m_out->getPortCount());
  } catch (const RtMidiError& e) {
    raise(e);
  }
}

QString RtMidiOutputPort::deviceName(int index) {
  if (index == kDefaultOutputIndex) return QString::fromLatin1(kDefaultOutputName);
  if (index < 0 || index >= deviceCount())
    throw VqxError(err::kInvalidProperty, "No MIDI output " + std::to_string(index));
  try {
    return QString::fromStdString(m_out->getPortName(static_cast<unsigned>(index)));
  } catch (const RtMidiError& e) {
    raise(e);
  }
}

void RtMidiOutputPort::open(int index) {
  close();
  const int device = index == kDefaultOutputIndex ? 0 : index;
  if (device < 0 || device >= deviceCount()) {
    throw VqxError(kDeviceUnavailable, "No MIDI output " + std::to_string(index));
  }
  try {
    m_out->openPort(static_cast<unsigned>(device), "VQX-Editor Out");
  } catch (const RtMidiError& e) {
    raise(e);
  }
  m_open = m_out->isPortOpen();
  if (!m_open) throw VqxError(kDeviceUnavailable, "The MIDI output could not be opened");
  if (m_out->getCurrentApi() == RtMidi::UNIX_JACK) {
    // JACK makes the connection to the device in one of its next cycles; a message sent at
    // once would find no cable. A few cycles of 256 frames are some 20 ms.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
  }
}

void RtMidiOutputPort::openVirtual(const QString& name) {
  close();
  try {
    m_out->openVirtualPort(name.toStdString());
  } catch (const RtMidiError& e) {
    raise(e);
  }
  m_open = true;
}

void RtMidiOutputPort::close() {
  if (m_open) m_out->closePort();
  m_open = false;
}

void RtMidiOutputPort::send(const MidiMessage& message) {
  if (!m_open) throw VqxError(kDeviceUnavailable, "The MIDI output is not open");
  try {
    m_out->sendMessage(message.data(), message.size());
  } catch (const RtMidiError& e) {
    raise(e);
  }
}

RtMidiInputPort::RtMidiInputPort(const QString& api, const QString& clientName, QObject* parent)
    : MidiInputPort(parent) {
  try {
    m_in = std::make_unique<RtMidiIn>(apiByName(api), clientName.toStdString(), 1000);
    m_in->setErrorCallback(inputError, this);
    // System-exclusive messages are what we are here for; clock and active sensing are not.
    m_in->ignoreTypes(false, true, true);
    m_in->setCallback(inputMessage, this);
  } catch (const RtMidiError& e) {
    raise(e);
  }
}

RtMidiInputPort::~RtMidiInputPort() {
  if (m_in) {
    m_in->cancelCallback();
    m_in->closePort();
  }
}

int RtMidiInputPort::deviceCount() {
  try {
    return static_cast<int>(m_in->getPortCount());
  } catch (const RtMidiError& e) {
    raise(e);
  }
}

QString RtMidiInputPort::deviceName(int index) {
  if (index < 0 || index >= deviceCount())
    throw VqxError(err::kInvalidProperty, "No MIDI input " + std::to_string(index));
  try {
    return QString::fromStdString(m_in->getPortName(static_cast<unsigned>(index)));
  } catch (const RtMidiError& e) {
    raise(e);
  }
}

void RtMidiInputPort::open(int index) {
  close();
  if (index < 0 || index >= deviceCount()) {
    throw VqxError(kDeviceUnavailable, "No MIDI input " + std::to_string(index));
  }
  try {
    m_in->openPort(static_cast<unsigned>(index), "VQX-Editor In");
  } catch (const RtMidiError& e) {
    raise(e);
  }
  m_state = m_in->isPortOpen() ? Open : Closed;
  if (m_state == Closed) throw VqxError(kDeviceUnavailable, "The MIDI input could not be opened");
}

void RtMidiInputPort::openVirtual(const QString& name) {
  close();
  try {
    m_in->openVirtualPort(name.toStdString());
  } catch (const RtMidiError& e) {
    raise(e);
  }
  m_state = Open;
}

void RtMidiInputPort::close() {
  if (m_state != Closed) m_in->closePort();
  reset();
  m_state = Closed;
}

void RtMidiInputPort::start() {
  if (m_state == Closed) throw VqxError(kDeviceUnavailable, "The MIDI input is not open");
  m_state = Receiving;
}

void RtMidiInputPort::stop() {
  if (m_state == Receiving) m_state = Open;
}

void RtMidiInputPort::reset() {
  stop();
  const std::lock_guard lock(m_mutex);
  m_pending.clear();
  m_pendingBytes = 0;
}

void RtMidiInputPort::enqueue(const unsigned char* bytes, std::size_t size) {
  const std::lock_guard lock(m_mutex);
  if (m_pending.size() >= kMaxPendingMessages || m_pendingBytes + size > kMaxPendingBytes ||
      size > kMaxIncomingMessage) {
    ++m_dropped;
  } else {
    m_pending.emplace_back(reinterpret_cast<const char*>(bytes), static_cast<qsizetype>(size));
    m_pendingBytes += size;
  }
  if (!m_scheduled) {
    m_scheduled = true;
    QMetaObject::invokeMethod(this, &RtMidiInputPort::drain, Qt::QueuedConnection);
  }
}

void RtMidiInputPort::reportError(int code, const QString& text) {
  QMetaObject::invokeMethod(
      this, [this, code, text] { emit error(code, text); }, Qt::QueuedConnection);
}

void RtMidiInputPort::drain() {
  std::deque<QByteArray> batch;
  std::size_t dropped = 0;
  {
    const std::lock_guard lock(m_mutex);
    batch.swap(m_pending);
    m_pendingBytes = 0;
    dropped = m_dropped;
    m_dropped = 0;
    m_scheduled = false;
  }
  if (dropped > 0) {
    oError().SimpleError(
        err::kOverflow,
        std::to_string(dropped) + " incoming MIDI messages dropped: too many or too large",
        "midiInput.Message", "mdiMain");
  }
  QList<QByteArray> usable;
  for (QByteArray& message : batch) {
    const QString problem = IncomingProblem(message);
    if (problem.isEmpty()) {
      usable.push_back(std::move(message));
    } else {
      oError().SimpleError(err::kInvalidCall, "Dropped " + problem.toStdString(),
                           "midiInput.Message", "mdiMain");
    }
  }
  if (m_state == Receiving && !usable.isEmpty()) emit messages(usable);
}

}  // namespace vqx
