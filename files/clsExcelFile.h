#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "support/SafeFile.h"

namespace vqx {

// Writes a worksheet in the BIFF2 format of early spreadsheet programs: a flat run of records,
// each a 16-bit record number, a 16-bit data length and the data, little-endian. Every operation
// appends its record at once, in the order the caller calls them; the writer itself adds only the
// start of the file (with its code page and the table of number formats), one default cell format
// before the first cell, and the page breaks and the end of the file at closing.
//
// No operation throws: each returns 0 or a classic error number. The file takes the place of an
// older one of the same name only when CloseFile completes; Abandon drops it and leaves the older
// file as it was.
class clsExcelFile {
 public:
  using CellValue = std::variant<int64_t, double, std::string>;

  // Record numbers of the four margins, as SetMargin takes them.
  static constexpr int32_t kLeftMargin = 0x0026;
  static constexpr int32_t kRightMargin = 0x0027;
  static constexpr int32_t kTopMargin = 0x0028;
  static constexpr int32_t kBottomMargin = 0x0029;

  clsExcelFile() = default;
  ~clsExcelFile();
  clsExcelFile(const clsExcelFile&) = delete;
  clsExcelFile& operator=(const clsExcelFile&) = delete;

  int CreateFile(const QString& FileName);
  int CloseFile();
  // Drops a file that is still being written; an older file of the name stays as it was.
  void Abandon();
  int InsertHorizPageBreak(int32_t lrow);
  // ValueType 0 writes an INTEGER cell, 1 a NUMBER cell, 2 a LABEL (text) cell; any other type
  // writes nothing. Rows and columns count from 1.
  int WriteValue(int32_t ValueType, int32_t CellFontUsed, int32_t Alignment, int32_t HiddenLocked,
                 int32_t lrow, int32_t lcol, const CellValue& Value, int32_t CellFormat = 0);
  int SetMargin(int32_t Margin, double MarginValue);
  int SetColumnWidth(int32_t FirstColumn, int32_t LastColumn, int32_t WidthValue);
  int SetFont(std::string_view FontName, int32_t FontHeight, int32_t FontFormat);
  int SetHeader(std::string_view HeaderText);
  int SetFooter(std::string_view FooterText);
  int SetFilePassword(std::string_view PasswordText);
  void setPrintGridLines(bool newvalue);
  void setProtectSpreadsheet(bool newvalue);
  int SetDefaultRowHeight(int32_t HeightValue);
  int SetRowHeight(int32_t lrow, int32_t HeightValue);
  // The two bytes of a 16-bit value, low byte first.
  static std::string MKI(int16_t value);

  // Why the last failing operation failed, for the user.
  const QString& LastReason() const { return m_reason; }

 private:
  int WriteDefaultFormats();
  int record(uint16_t number, std::string_view data);
  int writePending();
  int fail(int number, const QString& reason);

  static constexpr std::size_t kWriteChunk = 64 * 1024;

  std::unique_ptr<FileReplacement> m_file;
  std::string m_pending;
  std::vector<int16_t> m_pageBreaks;
  bool m_cellFormatWritten = false;
  QString m_reason;
};

// The 16-bit verifier the BIFF formats keep for a password in place of the password itself.
uint16_t PasswordVerifier(std::string_view password);

}  // namespace vqx
