// Every form a patch takes carries every field of the field table: for each field, a patch that
// differs from another in that field alone differs in each form and comes back whole from it.
#include <gtest/gtest.h>

#include <QDir>
#include <QMimeData>
#include <QWidget>

#include <memory>

#include "context/EditorContext.h"
#include "core/LibraryDocument.h"
#include "core/PatchFields.h"
#include "core/PatchListText.h"
#include "files/PatchIndex.h"
#include "files/modFileHandling.h"
#include "protocol/SysExDump.h"
#include "support/TextCodec.h"
#include "tests/TestSupport.h"
#include "ui/common/PatchDrag.h"
#include "ui/skin/ImageLamp.h"
#include "ui/widgets/LiquidDisplay.h"
#include "ui/windows/CompareModels.h"
#include "ui/windows/LibraryWindowParts.h"
#include "ui/windows/frmPatches.h"

using namespace vqx;

namespace {

PatchRecord basePatch() {
  PatchRecord p = DefaultPatch(5);
  p.setName("Base Sound");
  p.bytChannel = 1;
  return p;
}

// The base patch with `field` set to another value the preamp takes.
PatchRecord differingIn(const PatchFieldInfo& f) {
  PatchRecord p = basePatch();
  if (f.member.text) {
    p.*(f.member.text) = FitName("Other Sound");
  } else {
    f.set(p, f.get(p) == f.hi ? f.lo : f.hi);
  }
  return p;
}

QByteArray libraryBytes(const test::TempDir& dir, const PatchRecord& patch) {
  PatchLibraryTable library;
  MappingTableTable mapping;
  SetDefaults(library, mapping);
  library[3] = patch;
  const QString path = dir.path(QStringLiteral("lib.vqx"));
  EXPECT_TRUE(WriteLibraryFile(path, library, mapping));
  PatchLibraryTable back;
  MappingTableTable backMapping;
  EXPECT_TRUE(ReadLibraryFile(path, back, backMapping));
  EXPECT_EQ(back[3], patch);
  return test::ReadFile(path);
}

QByteArray patchFileBytes(const test::TempDir& dir, const PatchRecord& patch) {
  const QString path = dir.path(QStringLiteral("one.vqe"));
  EXPECT_TRUE(WritePatchFile(path, patch));
  PatchRecord back;
  EXPECT_TRUE(ReadPatchFile(path, back));
  EXPECT_EQ(back, patch);
  return test::ReadFile(path);
}

SysExBytes dumpBytes(const PatchRecord& patch) {
  PatchLibraryTable library;
  MappingTableTable mapping;
  SetDefaults(library, mapping);
  library[42] = patch;
  const SysExBytes dump = BuildSysEx(library, mapping, 0);
  PatchLibraryTable back = library;
  EXPECT_TRUE(TakeSysEx(std::string_view(reinterpret_cast<const char*>(dump.data()), dump.size()),
                        back, mapping, KeepNames::Yes));
  EXPECT_EQ(back[42], patch);
  return dump;
}

QByteArray spreadsheetBytes(const test::TempDir& dir, const PatchRecord& patch) {
  PatchLibraryTable library;
  MappingTableTable mapping;
  SetDefaults(library, mapping);
  library[60] = patch;
  const QString path = dir.path(QStringLiteral("sheet.xls"));
  EXPECT_TRUE(WriteSpreadsheet(path, library));
  return test::ReadFile(path);
}

// The patch as the index keeps it, read back through a search for its name.
PatchRecord indexed(const test::TempDir& dir, const PatchRecord& patch) {
  const QString folder = dir.path(QStringLiteral("indexed"));
  QDir().mkpath(folder);
  EXPECT_TRUE(WritePatchFile(folder + QStringLiteral("/one.vqe"), patch));
  PatchIndex index;
  index.refresh({folder});
  const auto hits = index.find(QStringLiteral("sound"));
  EXPECT_EQ(hits.size(), 1u);
  return hits.empty() ? PatchRecord() : index.patch(hits.front());
}

QByteArray dragBytes(const PatchRecord& patch) {
  const std::unique_ptr<QMimeData> data(
      ui::EncodePatchDrag({QStringLiteral("a.vqx"), true, {{7, patch}}}));
  const std::optional<ui::PatchDrag> back = ui::DecodePatchDrag(data.get());
  EXPECT_TRUE(back && back->patches.size() == 1 && back->patches[0].patch == patch);
  return data->data(QString::fromLatin1(ui::kPatchMimeType));
}

// A row of the compare window's table, and the texts the find window's columns show.
QStringList tableRow(const PatchRecord& patch) {
  LibraryDocument library;
  library.setPatch(9, patch, QStringLiteral("Set"));
  ui::CompareSides sides(library);
  ui::PatchSideModel model(sides, ui::CompareSide::Current, nullptr);
  QStringList row;
  for (int c = 0; c < model.columnCount(); ++c) {
    row << model.data(model.index(9, c), Qt::DisplayRole).toString();
  }
  for (int f = 0; f < static_cast<int>(kPatchFieldCount); ++f) {
    row << ui::parts::PatchFieldText(patch, f);
  }
  return row;
}

}  // namespace

TEST(FieldTable, EveryFormCarriesEveryField) {
  test::TempDir dir;
  const PatchRecord base = basePatch();
  const QByteArray baseLibrary = libraryBytes(dir, base);
  const QByteArray basePatchFile = patchFileBytes(dir, base);
  const SysExBytes baseDump = dumpBytes(base);
  const QByteArray baseSheet = spreadsheetBytes(dir, base);
  const QByteArray baseDrag = dragBytes(base);
  const QStringList baseRow = tableRow(base);

  for (const PatchFieldInfo& f : kPatchFields) {
    SCOPED_TRACE(std::string(f.key));
    const PatchRecord other = differingIn(f);
    ASSERT_NE(other, base);

    // Undo and redo keep the patches packed: what comes back is each version whole.
    LibraryDocument library;
    library.setPatch(0, base, QStringLiteral("Base"));
    library.setPatch(0, other, QStringLiteral("Other"));
    library.undo();
    EXPECT_EQ(library.patch(0), base);
    library.redo();
    EXPECT_EQ(library.patch(0), other);

    EXPECT_NE(libraryBytes(dir, other), baseLibrary);
    EXPECT_NE(patchFileBytes(dir, other), basePatchFile);
    // The preamp keeps no names: the dump is the same for a name alone.
    EXPECT_EQ(dumpBytes(other) != baseDump, f.slotByte >= 0);
    EXPECT_NE(spreadsheetBytes(dir, other), baseSheet);
    EXPECT_EQ(indexed(dir, other), other);
    EXPECT_NE(dragBytes(other), baseDrag);
    EXPECT_NE(tableRow(other), baseRow);
  }
}

// The patch list shows every field: in its two texts, or as the lamp.
TEST(FieldTable, ThePatchListShowsEveryField) {
  EditorContext context;
  QWidget area;
  ui::frmPatches list(&area, context);
  const auto shown = [&](const PatchRecord& patch) {
    context.library().setPatch(0, patch, QStringLiteral("Set"));
    return QStringList{
        list.liqPatch(0)->text(), list.liqEQ(0)->text(),
        list.imgBassShift(0)->isLit() ? QStringLiteral("lit") : QStringLiteral("dark")};
  };
  const QStringList base = shown(basePatch());
  EXPECT_EQ(base[0], FromAnsi(PatchRowText(0, basePatch())));
  for (const PatchFieldInfo& f : kPatchFields) {
    SCOPED_TRACE(std::string(f.key));
    EXPECT_NE(shown(differingIn(f)), base);
  }
}
