/*
 * Turns a selection of patches into drag data and back, and writes dropped patches into a library.
 * EncodePatchDrag writes a header (magic, version, source, current flag, count), then each patch's
 * number and its fields in kPatchFields order. DecodePatchDrag reads that same layout and rejects
 * anything that does not match it exactly. PlacePatchesFrom turns a drop point into consecutive
 * numbers, and PlacePatches writes them as one undo step labelled by CopyStepLabel. RunPatchDrag
 * hands the encoded data to the runner from SetPatchDragRunner, or else to a real QDrag.
 */
#include "ui/common/PatchDrag.h"

#include <QDataStream>
#include <QDrag>
#include <QIODevice>
#include <QMimeData>
#include <QWidget>

#include <memory>

#include "core/LibraryDocument.h"
#include "core/PatchFields.h"

namespace vqx::ui {

namespace {

// "VQXP": a payload of another program under our type name is not read as patches.
constexpr quint32 kMagic = 0x56515850;
// 2: the fields in the field table's order. A drag of another version is not ours to read.
constexpr quint8 kVersion = 2;

// Empty until SetPatchDragRunner fills it; while it is empty, RunPatchDrag starts a real QDrag.
PatchDragRunner& runner() {
  static PatchDragRunner r;
  return r;
}

// One undo step for everything done while it lives, closed even when a change raises.
class StepScope {
 public:
  // beginStep here and endStep in the destructor pair up on every exit, including an exception
  // thrown from setPatch.
  StepScope(LibraryDocument& library, const QString& label) : m_library(library) {
    m_library.beginStep(label);
  }
  ~StepScope() { m_library.endStep(); }
  StepScope(const StepScope&) = delete;
  StepScope& operator=(const StepScope&) = delete;

 private:
  LibraryDocument& m_library;
};

QString numberText(int n) {
  return QString::number(n);
}

// Each field as its member holds it: the name's bytes, a byte, or the switch's 16-bit number.
void writeField(QDataStream& out, const PatchFieldInfo& f, const PatchRecord& p) {
  // The branch follows which member pointer the field entry sets. readField takes the same
  // branches in the same order, so both must walk kPatchFields alike or the stream falls out of
  // step.
  if (f.member.text) {
    const std::string& text = p.*(f.member.text);
    out << QByteArray(text.data(), static_cast<qsizetype>(text.size()));
  } else if (f.member.byte) {
    out << static_cast<quint8>(p.*(f.member.byte));
  } else {
    out << static_cast<qint16>(p.*(f.member.flag));
  }
}

// Returns false on a name of the wrong length, a switch value other than kOn or kOff, or a failed
// read; p may already hold some fields by then.
bool readField(QDataStream& in, const PatchFieldInfo& f, PatchRecord& p) {
  if (f.member.text) {
    QByteArray text;
    in >> text;
    // The name's fifteen bytes exactly.
    if (f.kind == FieldKind::Name && text.size() != static_cast<qsizetype>(kNameLength))
      return false;
    p.*(f.member.text) = std::string(text.constData(), static_cast<std::size_t>(text.size()));
  } else if (f.member.byte) {
    quint8 value = 0;
    in >> value;
    p.*(f.member.byte) = value;
  } else {
    qint16 value = 0;
    in >> value;
    // The switch is kept as the files keep it; any other number is no patch of ours.
    if (value != kOn && value != kOff) return false;
    p.*(f.member.flag) = value;
  }
  // A read past the end of the data leaves the status other than Ok, so a cut-short payload fails
  // here.
  return in.status() == QDataStream::Ok;
}

}  // namespace

// The caller owns the returned QMimeData. Both directions fix the stream version at Qt_6_0, so the
// bytes do not depend on the running Qt's default.
QMimeData* EncodePatchDrag(const PatchDrag& drag) {
  QByteArray bytes;
  QDataStream out(&bytes, QIODevice::WriteOnly);
  out.setVersion(QDataStream::Qt_6_0);
  out << kMagic << kVersion << drag.source << drag.fromCurrent
      << static_cast<quint32>(drag.patches.size());
  for (const DraggedPatch& d : drag.patches) {
    const PatchRecord& p = d.patch;
    out << static_cast<qint32>(d.number);
    for (const PatchFieldInfo& f : kPatchFields) writeField(out, f, p);
  }
  auto* data = new QMimeData;
  data->setData(QString::fromLatin1(kPatchMimeType), bytes);
  return data;
}

bool HasPatchDrag(const QMimeData* data) {
  return data && data->hasFormat(QString::fromLatin1(kPatchMimeType));
}

std::optional<PatchDrag> DecodePatchDrag(const QMimeData* data) {
  if (!HasPatchDrag(data)) return std::nullopt;
  const QByteArray bytes = data->data(QString::fromLatin1(kPatchMimeType));
  QDataStream in(bytes);
  in.setVersion(QDataStream::Qt_6_0);
  quint32 magic = 0;
  quint8 version = 0;
  quint32 count = 0;
  PatchDrag drag;
  in >> magic >> version >> drag.source >> drag.fromCurrent >> count;
  if (in.status() != QDataStream::Ok || magic != kMagic || version != kVersion) return std::nullopt;
  // A count of zero or one above kPatchCount is refused before the loop, so a corrupt count cannot
  // drive the loop on without end.
  if (count == 0 || count > static_cast<quint32>(kPatchCount)) return std::nullopt;
  for (quint32 i = 0; i < count; ++i) {
    qint32 number = -1;
    PatchRecord p;
    in >> number;
    if (in.status() != QDataStream::Ok) return std::nullopt;
    if (number < 0 || number >= kPatchCount) return std::nullopt;
    for (const PatchFieldInfo& f : kPatchFields) {
      if (!readField(in, f, p)) return std::nullopt;
    }
    drag.patches.push_back({number, p});
  }
  // Bytes left over after the last patch mean the layout is not ours, so the whole drag is
  // refused.
  if (!in.atEnd()) return std::nullopt;
  return drag;
}

std::vector<int> FollowingNumbers(int first, std::size_t count) {
  std::vector<int> numbers;
  // The sum is taken as long long so a huge count cannot wrap to a small number. For example,
  // first 5 and count 3 give 5, 6, 7, while any first + count above kPatchCount gives an empty
  // list.
  if (first < 0 || count == 0 || first + static_cast<long long>(count) > kPatchCount) {
    return numbers;
  }
  for (std::size_t i = 0; i < count; ++i) numbers.push_back(first + static_cast<int>(i));
  return numbers;
}

QString NoRoomText(std::size_t count, int first) {
  return QStringLiteral("%1 patches from patch %2 on would run past patch %3: nothing was copied.")
      .arg(count)
      .arg(first)
      .arg(kPatchCount - 1);
}

QString CopyStepLabel(const PatchDrag& drag, const std::vector<int>& targets) {
  const std::size_t count = drag.patches.size();
  // One patch numbered 7 from songs.vqx, not the current library, dropped at 12 gives "Copy patch
  // 7 from songs.vqx to 12"; dropped at 7 it stays "Copy patch 7 from songs.vqx".
  QString label = count == 1
                      ? QStringLiteral("Copy patch %1").arg(numberText(drag.patches[0].number))
                      : QStringLiteral("Copy %1 patches").arg(count);
  if (!drag.fromCurrent) label += QStringLiteral(" from %1").arg(drag.source);
  // Named only when the patches land elsewhere than their own numbers.
  bool moved = false;
  for (std::size_t i = 0; i < count && i < targets.size(); ++i) {
    moved = moved || targets[i] != drag.patches[i].number;
  }
  if (moved && !targets.empty()) label += QStringLiteral(" to %1").arg(numberText(targets[0]));
  return label;
}

Outcome PlacePatches(LibraryDocument& library, const PatchDrag& drag,
                     const std::vector<int>& targets) {
  // Targets pair one to one with the patches in order: targets[i] receives patches[i].
  if (drag.patches.empty() || targets.size() != drag.patches.size()) {
    return Outcome::Refused(QStringLiteral("There is nothing to copy."));
  }
  // Every target is checked before the step opens, so a refusal writes nothing and leaves no empty
  // undo step.
  for (int n : targets) {
    if (n < 0 || n >= kPatchCount) return Outcome::Refused(NoRoomText(targets.size(), targets[0]));
  }
  const StepScope step(library, CopyStepLabel(drag, targets));
  for (std::size_t i = 0; i < targets.size(); ++i) {
    library.setPatch(targets[i], drag.patches[i].patch, QString());
  }
  return Outcome::Success();
}

Outcome PlacePatchesFrom(LibraryDocument& library, const PatchDrag& drag, int first) {
  const std::vector<int> targets = FollowingNumbers(first, drag.patches.size());
  if (targets.empty()) return Outcome::Refused(NoRoomText(drag.patches.size(), first));
  return PlacePatches(library, drag, targets);
}

void SetPatchDragRunner(PatchDragRunner r) {
  runner() = std::move(r);
}

void RunPatchDrag(QWidget* source, const PatchDrag& drag) {
  if (drag.patches.empty()) return;
  // When a runner takes the data, the unique_ptr deletes it after the runner returns; otherwise
  // release passes ownership to the QDrag.
  std::unique_ptr<QMimeData> data(EncodePatchDrag(drag));
  if (runner()) {
    runner()(source, *data);
    return;
  }
  auto* qdrag = new QDrag(source);
  qdrag->setMimeData(data.release());
  // exec blocks until the drop or cancel, and only the copy action is offered.
  qdrag->exec(Qt::CopyAction, Qt::CopyAction);
}

}  // namespace vqx::ui
