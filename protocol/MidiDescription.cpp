/*
 * Turns one MIDI message into a line of text for the monitor and marks what a user chasing a fault
 * should notice. DescribeMidi sorts by the first byte. Bytes without a status byte are flagged at
 * once. F0 goes to describeSysEx, which separates the preamp's whole dump and its single-block
 * messages, checked block by block for marker, number and checksum, from universal and foreign
 * system-exclusive messages. Every other status is measured against shortLength, decoded by
 * channelMessage or systemMessage, and flagged when bytes are missing or left over. No state is
 * kept between calls.
 */
#include "protocol/MidiDescription.h"

#include <QStringList>

#include <algorithm>
#include <array>

#include "core/PatchRecord.h"
#include "protocol/SysExDump.h"

namespace vqx {

namespace {

// Every preamp message starts with these bytes, so block k of a dump begins at offset 5 +
// kBlockSize × (k − 1).
constexpr std::array<uint8_t, 5> kVqxHeader = {0xF0, 0x00, 0x20, 0x16, 0x01};
// Each patch takes ten bytes of the patch stream; blockContent divides byte offsets by this to
// find slots.
constexpr std::size_t kSlotBytes = 10;

QString hexByte(uint8_t b) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  // High nibble first and always two digits: 0x05 gives "05", 0x7E gives "7E".
  const QChar pair[2] = {QLatin1Char(kDigits[b >> 4]), QLatin1Char(kDigits[b & 0x0F])};
  return QString(pair, 2);
}

bool startsWithVqxHeader(const uint8_t* b, std::size_t size) {
  // The size test comes first, so std::equal never reads past a message shorter than the header.
  return size >= kVqxHeader.size() && std::equal(kVqxHeader.begin(), kVqxHeader.end(), b);
}

// A block as it stands in the dump and in a single-block message: 01, its number, the data,
// then the sum of the data bytes modulo 128.
bool checksumRight(const uint8_t* block) {
  // A block is laid out as 01, its number, the data from offset 2, then the checksum byte.
  // Example: data bytes 100 and 60 sum to 160, and 160 % 128 = 32 must be the stored byte.
  unsigned sum = 0;
  for (std::size_t j = 0; j < kBlockData; ++j) sum += block[2 + j];
  return block[2 + kBlockData] == sum % 128;
}

QString numberList(const QList<int>& numbers) {
  QStringList parts;
  for (int n : numbers) parts << QString::number(n);
  return parts.join(QStringLiteral(", "));
}

// The patches are one stream of ten-byte slots cut into 128-byte blocks, so a block's first and
// last patch may lie partly in its neighbour.
QString blockContent(int block) {
  // Patch block k holds stream bytes kBlockData × (k − 1) up to kBlockData × k − 1, and each end's
  // slot is that offset divided by ten. With 128-byte blocks, block 2 covers bytes 128 to 255,
  // giving "patches 12-25". The min keeps a final block that reaches past the last slot within
  // kPatchCount.
  if (block <= kPatchBlocks) {
    const int first =
        static_cast<int>((kBlockData * static_cast<std::size_t>(block - 1)) / kSlotBytes);
    const int last =
        std::min(kPatchCount - 1,
                 static_cast<int>((kBlockData * static_cast<std::size_t>(block) - 1) / kSlotBytes));
    return QStringLiteral("patches %1-%2").arg(first).arg(last);
  }
  // The first block after the patch blocks carries the To values, and any later one the Out
  // values.
  return QStringLiteral("%1 values of entries 0-%2")
      .arg(block == kPatchBlocks + 1 ? QStringLiteral("To") : QStringLiteral("Out"))
      .arg(kMappingCount - 1);
}

MidiDescription describeDump(const uint8_t* b) {
  QList<int> wrongSums;
  QStringList misnumbered;
  // Only reached when the size equals kDumpSize, so every block read here lies inside the message.
  // Misnumbering and bad checksums are gathered separately, so that every fault is listed rather
  // than only the first.
  for (int k = 1; k <= kDumpBlocks; ++k) {
    const uint8_t* block = b + kVqxHeader.size() + kBlockSize * static_cast<std::size_t>(k - 1);
    if (block[0] != 0x01 || block[1] != k) {
      misnumbered << QStringLiteral("block %1 marked %2").arg(k).arg(block[1]);
    }
    if (!checksumRight(block)) wrongSums << k;
  }
  QStringList problems;
  if (!wrongSums.isEmpty()) {
    // The plural "s" appears only for more than one block: wrong sums in blocks 3 and 7 give
    // "checksum wrong in blocks 3, 7".
    problems << QStringLiteral("checksum wrong in block%1 %2")
                    .arg(wrongSums.size() == 1 ? QString() : QStringLiteral("s"),
                         numberList(wrongSums));
  }
  problems += misnumbered;
  if (problems.isEmpty()) {
    return {QStringLiteral("VQX-1 dump, %1 blocks, checksums right").arg(kDumpBlocks), false};
  }
  return {QStringLiteral("VQX-1 dump, %1 blocks: %2").arg(kDumpBlocks).arg(problems.join("; ")),
          true};
}

MidiDescription describeBlock(const uint8_t* b) {
  const uint8_t* block = b + kVqxHeader.size();
  const int number = block[1];
  if (block[0] != 0x01) {
    return {QStringLiteral("VQX-1 message of %1 bytes, marker %2: not a block")
                .arg(kBlockMessageSize)
                .arg(hexByte(block[0])),
            true};
  }
  // Block 0, or any number past kDumpBlocks, has nothing to describe, so it is flagged before
  // blockContent is asked.
  if (number < 1 || number > kDumpBlocks) {
    return {QStringLiteral("VQX-1 block %1: no such block").arg(number), true};
  }
  const bool right = checksumRight(block);
  const QString kind =
      number <= kPatchBlocks ? QStringLiteral("block") : QStringLiteral("mapping block");
  return {QStringLiteral("VQX-1 %1 %2: %3, checksum %4")
              .arg(kind)
              .arg(number)
              .arg(blockContent(number), right ? QStringLiteral("right") : QStringLiteral("wrong")),
          !right};
}

MidiDescription describeSysEx(const uint8_t* b, std::size_t size) {
  const bool vqx = startsWithVqxHeader(b, size);
  // Only reached with b[0] == F0 and size at least 1, so the last byte exists. A lone F0 is
  // reported as cut short, 1 byte.
  if (b[size - 1] != 0xF7) {
    return {QStringLiteral("%1 cut short: %2 byte%3, no F7 at the end")
                .arg(vqx ? QStringLiteral("VQX-1 system exclusive")
                         : QStringLiteral("System exclusive"))
                .arg(size)
                .arg(size == 1 ? QString() : QStringLiteral("s")),
            true};
  }
  if (vqx) {
    // The missing F7 has already been caught, so a truncated dump reads as cut short rather than
    // as the wrong size.
    if (size == kDumpSize) return describeDump(b);
    if (size == kBlockMessageSize) return describeBlock(b);
    return {QStringLiteral("VQX-1 system exclusive of %1 bytes: neither a dump (%2) nor a block "
                           "(%3)")
                .arg(size)
                .arg(kDumpSize)
                .arg(kBlockMessageSize),
            true};
  }
  // F0 F7 alone. From here on size is at least 3, so b[1] and b[2] exist.
  if (size == 2) return {QStringLiteral("Empty system exclusive"), false};
  const uint8_t id = b[1];
  if (id == 0x7E || id == 0x7F) {
    const QString kind = id == 0x7E ? QStringLiteral("non-real-time") : QStringLiteral("real-time");
    QString what;
    // A universal message is laid out as F0, 7E or 7F, the device, then two sub-IDs. 7E dev 06 01
    // is an identity request and 06 02 a reply. The size checks keep b[3] and b[4] ahead of the
    // closing F7.
    if (size >= 6 && id == 0x7E && b[3] == 0x06 && (b[4] == 0x01 || b[4] == 0x02)) {
      what = b[4] == 0x01 ? QStringLiteral("identity request") : QStringLiteral("identity reply");
    } else if (size >= 5) {
      what = QStringLiteral("sub-ID %1 %2").arg(hexByte(b[3]), hexByte(b[4]));
    } else {
      what = QStringLiteral("%1 bytes").arg(size);
    }
    return {QStringLiteral("Universal system exclusive (%1), device %2: %3")
                .arg(kind, hexByte(b[2]), what),
            false};
  }
  // Three-byte maker numbers start with 00; the preamp's maker is 00 20 16, and 01 is the
  // preamp itself.
  QString maker = hexByte(id);
  // The three-byte maker number is read only when size is at least 5, so b[2] and b[3] lie before
  // the F7.
  if (id == 0x00 && size >= 5) maker = QStringLiteral("00 %1 %2").arg(hexByte(b[2]), hexByte(b[3]));
  if (id == 0x7D) maker = QStringLiteral("7D (non-commercial)");
  return {
      QStringLiteral("Foreign system exclusive, manufacturer %1, %2 bytes").arg(maker).arg(size),
      false};
}

QString controllerName(int number) {
  switch (number) {
    case 0:
      return QStringLiteral("Bank select");
    case 1:
      return QStringLiteral("Modulation");
    case 7:
      return QStringLiteral("Volume");
    case 10:
      return QStringLiteral("Pan");
    case 11:
      return QStringLiteral("Expression");
    case 32:
      return QStringLiteral("Bank select LSB");
    case 64:
      return QStringLiteral("Sustain");
    case 120:
      return QStringLiteral("All sound off");
    case 121:
      return QStringLiteral("Reset all controllers");
    case 122:
      return QStringLiteral("Local control");
    case 123:
      return QStringLiteral("All notes off");
    case 124:
      return QStringLiteral("Omni off");
    case 125:
      return QStringLiteral("Omni on");
    case 126:
      return QStringLiteral("Mono on");
    case 127:
      return QStringLiteral("Poly on");
    default:
      return {};
  }
}

// The bytes a short message with status `s` has, status included; 0 where it has no fixed size.
int shortLength(uint8_t s) {
  // C0 and D0 carry one data byte and the other channel statuses two. Among system statuses, F1
  // and F3 take one, F2 takes two, and every other status, F7 and undefined ones included, stands
  // alone.
  if (s < 0xF0) return (s & 0xF0) == 0xC0 || (s & 0xF0) == 0xD0 ? 2 : 3;
  switch (s) {
    case 0xF1:
    case 0xF3:
      return 2;
    case 0xF2:
      return 3;
    default:
      return 1;
  }
}

QString channelMessage(const uint8_t* b) {
  // Channels are counted from 1: status 0x93 is channel 4.
  const int channel = (b[0] & 0x0F) + 1;
  const int d1 = b[1];
  switch (b[0] & 0xF0) {
    case 0x80:
      return QStringLiteral("Note off ch %1: note %2, velocity %3").arg(channel).arg(d1).arg(b[2]);
    case 0x90:
      // A note on with velocity 0 is tagged " (off)".
      return QStringLiteral("Note on ch %1: note %2, velocity %3%4")
          .arg(channel)
          .arg(d1)
          .arg(b[2])
          .arg(b[2] == 0 ? QStringLiteral(" (off)") : QString());
    case 0xA0:
      return QStringLiteral("Key pressure ch %1: note %2, %3").arg(channel).arg(d1).arg(b[2]);
    case 0xB0: {
      const QString name = controllerName(d1);
      // From 120 on these are channel mode messages and every number has a name, so the name
      // leads: "Control change ch 1: All notes off (123), 0".
      if (d1 >= 120) {
        return QStringLiteral("Control change ch %1: %2 (%3), %4")
            .arg(channel)
            .arg(name)
            .arg(d1)
            .arg(b[2]);
      }
      return QStringLiteral("Control change ch %1: %2%3 = %4")
          .arg(channel)
          .arg(d1)
          .arg(name.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(name))
          .arg(b[2]);
    }
    case 0xC0:
      return QStringLiteral("Program change ch %1: %2").arg(channel).arg(d1);
    case 0xD0:
      return QStringLiteral("Channel pressure ch %1: %2").arg(channel).arg(d1);
    default: {
      // Fourteen bits, low byte first, centred on 8192. 00 40 gives 0, and 7F 7F gives 16383 −
      // 8192 = "+8191". Only positive values get a plus, because negatives carry their own minus.
      const int bend = (d1 | (b[2] << 7)) - 8192;
      return QStringLiteral("Pitch bend ch %1: %2%3")
          .arg(channel)
          .arg(bend > 0 ? QStringLiteral("+") : QString())
          .arg(bend);
    }
  }
}

QString systemMessage(const uint8_t* b) {
  switch (b[0]) {
    case 0xF1:
      return QStringLiteral("Time code quarter frame: %1").arg(hexByte(b[1]));
    case 0xF2:
      // Low byte first: 00 01 gives 128.
      return QStringLiteral("Song position: %1").arg(b[1] | (b[2] << 7));
    case 0xF3:
      return QStringLiteral("Song select: %1").arg(b[1]);
    case 0xF6:
      return QStringLiteral("Tune request");
    case 0xF7:
      return QStringLiteral("End of exclusive without a start");
    case 0xF8:
      return QStringLiteral("Clock");
    case 0xFA:
      return QStringLiteral("Start");
    case 0xFB:
      return QStringLiteral("Continue");
    case 0xFC:
      return QStringLiteral("Stop");
    case 0xFE:
      return QStringLiteral("Active sensing");
    case 0xFF:
      return QStringLiteral("System reset");
    default:
      return QStringLiteral("Undefined status %1").arg(hexByte(b[0]));
  }
}

// A short message's name alone, for one that is cut short.
QString shortName(uint8_t s) {
  switch (s & 0xF0) {
    case 0x80:
      return QStringLiteral("Note off");
    case 0x90:
      return QStringLiteral("Note on");
    case 0xA0:
      return QStringLiteral("Key pressure");
    case 0xB0:
      return QStringLiteral("Control change");
    case 0xC0:
      return QStringLiteral("Program change");
    case 0xD0:
      return QStringLiteral("Channel pressure");
    case 0xE0:
      return QStringLiteral("Pitch bend");
    default:
      // Only reached for statuses longer than one byte, which here means channel statuses and F1,
      // F2 and F3; anything else falls to Song select, F3.
      return s == 0xF1   ? QStringLiteral("Time code quarter frame")
             : s == 0xF2 ? QStringLiteral("Song position")
                         : QStringLiteral("Song select");
  }
}

}  // namespace

MidiDescription DescribeMidi(const uint8_t* b, std::size_t size) {
  // An empty message is flagged at once.
  if (size == 0) return {QStringLiteral("Empty message"), true};
  const uint8_t status = b[0];
  if (status < 0x80) {
    return {QStringLiteral("%1 data byte%2 without a status byte")
                .arg(size)
                .arg(size == 1 ? QString() : QStringLiteral("s")),
            true};
  }
  if (status == 0xF0) return describeSysEx(b, size);
  const std::size_t length = static_cast<std::size_t>(shortLength(status));
  // Example: 90 3C gives "Note on ch 1 cut short: 2 of 3 bytes".
  if (size < length) {
    QString name = shortName(status);
    if (status < 0xF0) name += QStringLiteral(" ch %1").arg((status & 0x0F) + 1);
    return {QStringLiteral("%1 cut short: %2 of %3 bytes").arg(name).arg(size).arg(length), true};
  }
  MidiDescription d;
  d.text = status < 0xF0 ? channelMessage(b) : systemMessage(b);
  // Leftover bytes are shown and flagged: B0 07 64 00 reads "…, then 1 more byte".
  if (size > length) {
    d.text += QStringLiteral(", then %1 more byte%2")
                  .arg(size - length)
                  .arg(size - length == 1 ? QString() : QStringLiteral("s"));
    d.problem = true;
  }
  return d;
}

QString HexPrefix(const QByteArray& message, int count) {
  QString text;
  // Never more bytes than the message has; three characters per byte are reserved for the digits
  // and the space.
  const int shown = std::min(count, static_cast<int>(message.size()));
  text.reserve(shown * 3 + 1);
  static constexpr char kDigits[] = "0123456789ABCDEF";
  for (int i = 0; i < shown; ++i) {
    const auto b = static_cast<uint8_t>(message[i]);
    if (i) text += QLatin1Char(' ');
    text += QLatin1Char(kDigits[b >> 4]);
    text += QLatin1Char(kDigits[b & 0x0F]);
  }
  // The ellipsis appears only when bytes were left out.
  if (message.size() > count) text += QStringLiteral(" …");
  return text;
}

}  // namespace vqx
