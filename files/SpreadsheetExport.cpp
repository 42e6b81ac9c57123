/*
 * Exports a patch library as a one-sheet BIFF spreadsheet: a bold header row of field names, one
 * row per patch, then a page break and a second header before the remaining patches. Every writer
 * call goes through a Sheet, which keeps only the first failure and its reason. The layout code
 * therefore runs without checks, and the outcome is decided once at the end.
 */
#include <array>

#include "core/modMain.h"
#include "files/PatchKeys.h"
#include "files/clsExcelFile.h"
#include "files/modFileHandling.h"

namespace vqx {

namespace {

constexpr int32_t kLabelType = 2;
constexpr int32_t kBoldFont = 64;  // font 1 in the cell's font bits
constexpr int32_t kPlainFont = 0;
// All four borders, left-aligned for the title column and centred for the others.
constexpr int32_t kTitleAlignment = 0x79;
constexpr int32_t kValueAlignment = 0x7A;
constexpr int kPatchesOnFirstPage = 50;
constexpr int32_t kSecondHeaderRow = 52;

// Runs the writer's operations in order and remembers the first one that failed.
class Sheet {
 public:
  explicit Sheet(clsExcelFile& xls) : m_xls(xls) {}
  // Later failures are ignored; the first error number, together with the writer's reason at that
  // moment, is what the caller reports.
  Sheet& operator<<(int rc) {
    if (rc != 0 && m_failure == 0) {
      m_failure = rc;
      m_reason = m_xls.LastReason();
    }
    return *this;
  }
  int failure() const { return m_failure; }
  const QString& reason() const { return m_reason; }

 private:
  clsExcelFile& m_xls;
  int m_failure = 0;
  QString m_reason;
};

int32_t alignment(int32_t column) {
  return column == 1 ? kTitleAlignment : kValueAlignment;
}

void headerRow(clsExcelFile& xls, Sheet& sheet, int32_t row) {
  int32_t c = 1;
  for (const PatchFieldInfo& f : kPatchFields) {
    sheet << xls.WriteValue(kLabelType, kBoldFont, alignment(c), 0, row, c,
                            std::string(f.sheetColumn), 0);
    ++c;
  }
}

// The name's cell carries the patch number before it; numbers are number cells, the rest text
// as the library file writes it.
clsExcelFile::CellValue cellOf(const PatchFieldInfo& f, int n, const PatchRecord& p) {
  switch (f.kind) {
    case FieldKind::Name:
      // The patch number comes from n, counting from 0, so patch 7 named "Lead" gives "7 Lead".
      return std::to_string(n) + " " + p.*(f.member.text);
    case FieldKind::Number:
      return int64_t{f.shown(p)};
    default:
      return FieldFileText(f, p);
  }
}

void patchRow(clsExcelFile& xls, Sheet& sheet, int32_t row, int n, const PatchRecord& p) {
  int32_t c = 1;
  for (const PatchFieldInfo& f : kPatchFields) {
    // Every cell is written with kLabelType, so WriteValue also turns the int64 of a number field
    // into label text.
    sheet << xls.WriteValue(kLabelType, kPlainFont, alignment(c), 0, row, c, cellOf(f, n, p), 0);
    ++c;
  }
}

}  // namespace

static Outcome writeSpreadsheet(const QString& fileName, const PatchLibraryTable& library) {
  clsExcelFile xls;
  Sheet sheet(xls);
  sheet << xls.CreateFile(fileName);
  if (sheet.failure() == 0) {
    xls.setPrintGridLines(false);
    sheet << xls.SetMargin(clsExcelFile::kTopMargin, 0.8);
    sheet << xls.SetMargin(clsExcelFile::kLeftMargin, 1.0);
    sheet << xls.SetMargin(clsExcelFile::kRightMargin, 0.8);
    sheet << xls.SetMargin(clsExcelFile::kBottomMargin, 1.0);
    // Row 52 is where the second header goes: row 1 holds the first header and rows 2 to 51 the 50
    // patches.
    sheet << xls.InsertHorizPageBreak(kSecondHeaderRow);
    sheet << xls.SetDefaultRowHeight(12);
    // The order of the four fonts fixes their indices: kPlainFont uses the first one recorded and
    // kBoldFont the second.
    sheet << xls.SetFont("Arial", 10, 0);
    sheet << xls.SetFont("Arial", 10, 1);
    sheet << xls.SetFont("Arial", 10, 5);
    sheet << xls.SetFont("Courier", 16, 3);
    sheet << xls.SetHeader("CORVANE VALVE MIDI PRE-AMP VQX-1");
    sheet << xls.SetFooter("created by VQX-Editor");
    sheet << xls.SetColumnWidth(1, 1, 20);
    // Column 1 holds the names; columns 2 to kPatchFieldCount hold the other fields.
    sheet << xls.SetColumnWidth(2, static_cast<int32_t>(kPatchFieldCount), 7);
    headerRow(xls, sheet, 1);
    for (int n = 0; n < kPatchesOnFirstPage; ++n) patchRow(xls, sheet, n + 2, n, library[n]);
    headerRow(xls, sheet, kSecondHeaderRow);
    // Patches from 50 on start at row 53, one past the second header, so patch n sits at row n +
    // 3.
    for (int n = kPatchesOnFirstPage; n < kPatchCount; ++n)
      patchRow(xls, sheet, n + 3, n, library[n]);
  }
  // CloseFile runs only after a write with no failure, and it is the step that puts the new file
  // in place.
  if (sheet.failure() == 0) sheet << xls.CloseFile();
  if (sheet.failure() != 0) {
    // Nothing half-written takes the place of an older file.
    xls.Abandon();
    return FailFile(fileName, {sheet.failure(), sheet.reason()}, "WriteXLS");
  }
  // A successful export returns a message naming the file and logs nothing.
  return {true, 0, QStringLiteral("Excel BIFF Spreadsheet created.\r\nFilename: ") + fileName};
}

Outcome WriteSpreadsheet(const QString& fileName, const PatchLibraryTable& library) {
  return Trapped("WriteXLS", [&] { return writeSpreadsheet(fileName, library); });
}

Outcome WriteXLS(const LibraryDocument& library, const QString& fileName) {
  return WriteSpreadsheet(fileName, library.PatchLibrary());
}

}  // namespace vqx
