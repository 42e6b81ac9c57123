/*
 * Implements clsExcelFile by building each BIFF2 record as a byte string and appending it to a
 * pending buffer. The buffer is written out whenever it reaches kWriteChunk, and once more at
 * closing. CreateFile must come first: it opens a FileReplacement and writes the opening records.
 * The Set and Write calls follow in any order; each checks its arguments against the field widths
 * of its record and returns a classic error number through fail, which also sets LastReason.
 * CloseFile adds the page breaks gathered along the way and the end record, flushes the buffer and
 * commits the replacement.
 */
#include "files/clsExcelFile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "support/NumberText.h"
#include "support/SafeFile.h"
#include "support/VqxError.h"

namespace vqx {

namespace {

// Record numbers of the BIFF2 records this writer emits; each one fills the first two bytes of its
// record.
constexpr uint16_t kBof = 0x0009;
constexpr uint16_t kEof = 0x000A;
constexpr uint16_t kInteger = 0x0002;
constexpr uint16_t kNumber = 0x0003;
constexpr uint16_t kLabel = 0x0004;
constexpr uint16_t kRow = 0x0008;
constexpr uint16_t kProtect = 0x0012;
constexpr uint16_t kHeader = 0x0014;
constexpr uint16_t kFooter = 0x0015;
constexpr uint16_t kPageBreaks = 0x001B;
constexpr uint16_t kFormat = 0x001E;
constexpr uint16_t kFormatCount = 0x001F;
constexpr uint16_t kColWidth = 0x0024;
constexpr uint16_t kDefaultRowHeight = 0x0025;
constexpr uint16_t kPrintGridLines = 0x002B;
constexpr uint16_t kFilePass = 0x002F;
constexpr uint16_t kFont = 0x0031;
constexpr uint16_t kCodePage = 0x0042;
constexpr uint16_t kXf = 0x0043;

// A worksheet, not a workbook or a chart; readers refuse any other document type here.
constexpr uint16_t kWorksheet = 0x0010;
// Windows ANSI: the texts are Windows-1252 bytes.
constexpr uint16_t kAnsiCodePage = 0x8001;

// The number formats every file starts with; a cell names one by its index.
const std::array<const char*, 24> kFormats = {
    "General",
    "0",
    "0.00",
    "#,##0",
    "#,##0.00",
    "#,##0\\ \"$\";\\-#,##0\\ \"$\"",
    "#,##0\\ \"$\";[Red]\\-#,##0\\ \"$\"",
    "#,##0.00\\ \"$\";\\-#,##0.00\\ \"$\"",
    "#,##0.00\\ \"$\";[Red]\\-#,##0.00\\ \"$\"",
    "0%",
    "0.00%",
    "0.00E+00",
    "dd/mm/yy",
    "dd/\\ mmm\\ yy",
    "dd/\\ mmm",
    "mmm\\ yy",
    "h:mm\\ AM/PM",
    "h:mm:ss\\ AM/PM",
    "hh:mm",
    "hh:mm:ss",
    "dd/mm/yy\\ hh:mm",
    "##0.0E+0",
    "mm:ss",
    "@",
};

bool fits16(int64_t v) {
  return v >= std::numeric_limits<int16_t>::min() && v <= std::numeric_limits<int16_t>::max();
}
bool fitsByte(int64_t v) {
  return v >= 0 && v <= 255;
}

// Keeps only the low 16 bits, low byte first, so callers check ranges first; kAnsiCodePage,
// 0x8001, is too big for int16_t yet comes out as the bytes 01 80.
std::string le16(int64_t v) {
  return clsExcelFile::MKI(static_cast<int16_t>(static_cast<uint16_t>(v)));
}

// The double's IEEE bytes, low byte first, whatever the host's byte order.
std::string le64(double v) {
  std::string out(8, '\0');
  uint64_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  for (int i = 0; i < 8; ++i)
    out[static_cast<std::size_t>(i)] = static_cast<char>((bits >> (8 * i)) & 0xFF);
  return out;
}

// A text with a one-byte length in front; nothing when it is longer than 255 characters.
bool counted(std::string_view text, std::string& out) {
  // On refusal out is left untouched, so the caller can report the overflow without cleaning up.
  if (text.size() > 255) return false;
  out += static_cast<char>(text.size());
  out += text;
  return true;
}

std::string numberText(double v) {
  // Whole values below 1e15 print without a decimal point, so 3.0 gives "3"; other values take up
  // to 15 significant digits, so 2.5 gives "2.5".
  if (std::isfinite(v) && std::abs(v) < 1e15 && v == std::trunc(v)) {
    return std::to_string(static_cast<int64_t>(v));
  }
  return QByteArray::number(v, 'g', 15).toStdString();
}

}  // namespace

clsExcelFile::~clsExcelFile() {
  // An unfinished file is dropped rather than committed, so destroying the writer mid-write leaves
  // any older file in place.
  Abandon();
}

std::string clsExcelFile::MKI(int16_t value) {
  const auto u = static_cast<uint16_t>(value);
  return {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
}

int clsExcelFile::fail(int number, const QString& reason) {
  // An empty reason falls back to the classic description of the number; returning the number lets
  // callers write return fail(...).
  m_reason = reason.isEmpty() ? QString::fromStdString(ClassicDescription(number)) : reason;
  return number;
}

int clsExcelFile::record(uint16_t number, std::string_view data) {
  if (!m_file || !m_file->isOpen()) {
    // A record before CreateFile, after CloseFile or after a failed open ends here with error 52.
    return fail(52, QStringLiteral("The spreadsheet file is not open"));
  }
  if (data.size() > 0xFFFF) return fail(err::kOverflow, QStringLiteral("A record is too long"));
  m_pending += le16(number);
  m_pending += le16(static_cast<int64_t>(data.size()));
  // The buffer is written only once it reaches kWriteChunk, so a disk failure is reported by
  // whichever record pushes it past that size, not by the record whose bytes failed.
  m_pending += data;
  // Records are a few bytes each: a write of its own for every one would cost a system call
  // per cell, so they are gathered and written in large pieces.
  return m_pending.size() >= kWriteChunk ? writePending() : 0;
}

int clsExcelFile::writePending() {
  const FileStatus status = m_file->write(m_pending.data(), static_cast<qint64>(m_pending.size()));
  // The buffer is cleared even when the write fails, and those bytes are not retried.
  m_pending.clear();
  return status.ok() ? 0 : fail(status.number, status.reason);
}

int clsExcelFile::CreateFile(const QString& FileName) {
  // Any file still open is dropped and all per-file state is reset, including the cell-format
  // flag, so the new file gets its own XF record.
  Abandon();
  m_pageBreaks.clear();
  m_cellFormatWritten = false;
  m_pending.clear();
  m_file = std::make_unique<FileReplacement>();
  if (const FileStatus status = m_file->open(FileName); !status.ok()) {
    return fail(status.number, status.reason);
  }
  // The BOF record carries the value 2 and kWorksheet; the code page follows at once, ahead of any
  // text.
  if (const int rc = record(kBof, MKI(2) + le16(kWorksheet))) return rc;
  if (const int rc = record(kCodePage, le16(kAnsiCodePage))) return rc;
  return WriteDefaultFormats();
}

int clsExcelFile::WriteDefaultFormats() {
  // The count record holds the table size minus one: 23 for the 24 formats.
  if (const int rc = record(kFormatCount, MKI(static_cast<int16_t>(kFormats.size() - 1))))
    return rc;
  for (const char* format : kFormats) {
    std::string data;
    counted(format, data);
    if (const int rc = record(kFormat, data)) return rc;
  }
  return 0;
}

int clsExcelFile::CloseFile() {
  if (!m_file) return 0;
  if (!m_file->isOpen()) {
    m_file.reset();
    return fail(52, QStringLiteral("The spreadsheet file is not open"));
  }
  if (!m_pageBreaks.empty()) {
    // Breaks are sorted on a copy because they may have been inserted out of order; duplicates are
    // kept.
    std::vector<int16_t> rows = m_pageBreaks;
    std::sort(rows.begin(), rows.end());
    std::string data = le16(static_cast<int64_t>(rows.size()));
    for (const int16_t r : rows) data += MKI(r);
    if (const int rc = record(kPageBreaks, data)) return rc;
  }
  if (const int rc = record(kEof, {})) return rc;
  if (const int rc = writePending()) return rc;
  const FileStatus status = m_file->commit();
  // The replacement is released whether or not the commit worked. An earlier failed record instead
  // leaves it open until Abandon or the destructor runs.
  m_file.reset();
  return status.ok() ? 0 : fail(status.number, status.reason);
}

void clsExcelFile::Abandon() {
  m_file.reset();
  m_pending.clear();
}

int clsExcelFile::InsertHorizPageBreak(int32_t lrow) {
  // The record holds a 16-bit count and must stay within a record's 16-bit length.
  if (!fits16(static_cast<int64_t>(lrow) - 1) || m_pageBreaks.size() >= 0x7FFE) {
    return fail(err::kOverflow, {});
  }
  // Stored counting from 0, so row 52 becomes 51.
  m_pageBreaks.push_back(static_cast<int16_t>(lrow - 1));
  return 0;
}

int clsExcelFile::WriteValue(int32_t ValueType, int32_t CellFontUsed, int32_t Alignment,
                             int32_t HiddenLocked, int32_t lrow, int32_t lcol,
                             const CellValue& Value, int32_t CellFormat) {
  if (ValueType < 0 || ValueType > 2) return 0;
  const int64_t row = static_cast<int64_t>(lrow) - 1;
  const int64_t col = static_cast<int64_t>(lcol) - 1;
  // Format index and font bits share one byte, so their sum must fit in it: kBoldFont 64 with
  // format 0 gives 64.
  const int64_t formatAndFont = static_cast<int64_t>(CellFormat) + CellFontUsed;
  if (!fits16(row) || !fits16(col) || !fitsByte(HiddenLocked) || !fitsByte(formatAndFont) ||
      !fitsByte(Alignment)) {
    return fail(err::kOverflow, {});
  }

  std::string data = le16(row) + le16(col);
  data += static_cast<char>(HiddenLocked);
  data += static_cast<char>(formatAndFont);
  data += static_cast<char>(Alignment);

  uint16_t number = kLabel;
  if (ValueType == 2) {
    std::string text;
    if (const auto* i = std::get_if<int64_t>(&Value))
      text = std::to_string(*i);
    else if (const auto* d = std::get_if<double>(&Value))
      text = numberText(*d);
    else
      text = std::get<std::string>(Value);
    if (!counted(text, data))
      return fail(err::kOverflow, QStringLiteral("A cell text is longer than 255 characters"));
  } else {
    // An int or double is taken as it is; a text is parsed, and text that does not parse fails
    // with a type mismatch.
    double v = 0;
    if (const auto* i = std::get_if<int64_t>(&Value))
      v = static_cast<double>(*i);
    else if (const auto* d = std::get_if<double>(&Value))
      v = *d;
    else if (const auto parsed = ParseNumber(std::get<std::string>(Value)))
      v = *parsed;
    else
      return fail(err::kTypeMismatch, {});
    if (ValueType == 0) {
      // Rounded half to even, so 2.5 is stored as 2; the whole value must fit in 16 bits and stay
      // within a million either way.
      const double whole = RoundHalfEven(v);
      if (!fits16(static_cast<int64_t>(whole)) || std::abs(whole) > 1e6)
        return fail(err::kOverflow, {});
      number = kInteger;
      data += le16(static_cast<int64_t>(whole));
    } else {
      number = kNumber;
      data += le64(v);
    }
  }
  // A cell's first attribute byte names a cell format (XF) record by its index, 0 here;
  // readers want that record to exist before the first cell.
  if (!m_cellFormatWritten) {
    // Written only after the cell has passed its checks, so a rejected first cell leaves no XF
    // behind.
    if (const int rc = record(kXf, std::string(4, '\0'))) return rc;
    m_cellFormatWritten = true;
  }
  return record(number, data);
}

int clsExcelFile::SetMargin(int32_t Margin, double MarginValue) {
  if (Margin < 0 || Margin > 0xFFFF) return fail(err::kOverflow, {});
  // Margin is the record number itself (kLeftMargin and so on); the value goes out as an
  // eight-byte double.
  return record(static_cast<uint16_t>(Margin), le64(MarginValue));
}

int clsExcelFile::SetColumnWidth(int32_t FirstColumn, int32_t LastColumn, int32_t WidthValue) {
  if (FirstColumn < 1 || FirstColumn > 255 || LastColumn < 1 || LastColumn > 255 ||
      !fits16(static_cast<int64_t>(WidthValue) * 256)) {
    return fail(err::kOverflow, {});
  }
  std::string data;
  // Columns go out counting from 0, and the width is multiplied by 256, so 20 becomes 5120.
  data += static_cast<char>(FirstColumn - 1);
  data += static_cast<char>(LastColumn - 1);
  data += le16(static_cast<int64_t>(WidthValue) * 256);
  return record(kColWidth, data);
}

int clsExcelFile::SetFont(std::string_view FontName, int32_t FontHeight, int32_t FontFormat) {
  if (!fits16(static_cast<int64_t>(FontHeight) * 20) || !fitsByte(FontFormat))
    return fail(err::kOverflow, {});
  // The height is stored in twentieths, so 10 becomes 200; the format byte, a zero byte and the
  // counted name follow.
  std::string data = le16(static_cast<int64_t>(FontHeight) * 20);
  data += static_cast<char>(FontFormat);
  data += '\0';
  if (!counted(FontName, data)) return fail(err::kOverflow, {});
  return record(kFont, data);
}

int clsExcelFile::SetHeader(std::string_view HeaderText) {
  std::string data;
  if (!counted(HeaderText, data)) return fail(err::kOverflow, {});
  return record(kHeader, data);
}

int clsExcelFile::SetFooter(std::string_view FooterText) {
  std::string data;
  if (!counted(FooterText, data)) return fail(err::kOverflow, {});
  return record(kFooter, data);
}

int clsExcelFile::SetFilePassword(std::string_view PasswordText) {
  // The password itself never goes into the file, only the verifier readers check it against.
  return record(kFilePass, MKI(0) + le16(PasswordVerifier(PasswordText)));
}

void clsExcelFile::setPrintGridLines(bool newvalue) {
  // No error number comes back; a failure shows only in LastReason.
  record(kPrintGridLines, MKI(newvalue ? 1 : 0));
}

void clsExcelFile::setProtectSpreadsheet(bool newvalue) {
  record(kProtect, MKI(newvalue ? 1 : 0));
}

int clsExcelFile::SetDefaultRowHeight(int32_t HeightValue) {
  if (!fits16(static_cast<int64_t>(HeightValue) * 20)) return fail(err::kOverflow, {});
  return record(kDefaultRowHeight, le16(static_cast<int64_t>(HeightValue) * 20));
}

int clsExcelFile::SetRowHeight(int32_t lrow, int32_t HeightValue) {
  if (!fits16(static_cast<int64_t>(lrow) - 1) || !fits16(static_cast<int64_t>(HeightValue) * 20)) {
    return fail(err::kOverflow, {});
  }
  // The row counts from 0 and the height is in twentieths; the other fields are fixed values.
  std::string data = le16(static_cast<int64_t>(lrow) - 1) + MKI(0) + MKI(256) +
                     le16(static_cast<int64_t>(HeightValue) * 20) + MKI(0);
  data += '\0';
  data += MKI(0);
  data += std::string(3, '\0');
  return record(kRow, data);
}

uint16_t PasswordVerifier(std::string_view password) {
  // Each character rotated left within 15 bits by its position, all of them XORed together
  // with the length and a fixed constant.
  uint16_t verifier = 0;
  // Walks from the last character to the first. For "A" (0x41), the loop leaves 0x41, the final
  // rotation makes 0x82, the length gives 0x83 and the constant 0xCEC8.
  for (std::size_t i = password.size(); i-- > 0;) {
    const auto c = static_cast<uint8_t>(password[i]);
    verifier = static_cast<uint16_t>(((verifier >> 14) & 0x01) | ((verifier << 1) & 0x7FFF));
    verifier ^= c;
  }
  verifier = static_cast<uint16_t>(((verifier >> 14) & 0x01) | ((verifier << 1) & 0x7FFF));
  verifier ^= static_cast<uint16_t>(password.size());
  verifier ^= 0xCE4B;
  return verifier;
}

}  // namespace vqx
