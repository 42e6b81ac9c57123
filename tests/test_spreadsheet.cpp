/*
 * Checks the BIFF spreadsheet writer byte for byte. clsExcelFile calls run between CreateFile and
 * CloseFile, the file is read back, and records() splits it into numbered records so single
 * records can be compared. The written() helper cuts away the fixed head and end that every file
 * carries, leaving only what the calls in between add. Later tests go through WriteXLS with a
 * LibraryDocument and check the whole record order, single cells, failed exports and, when python3
 * with xlrd is present, an independent reading. Each test starts with the log cleared, so log
 * checks see only its own lines.
 */
#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include "core/LibraryDocument.h"
#include "files/clsExcelFile.h"
#include "files/modFileHandling.h"
#include "tests/TestSupport.h"

using namespace vqx;

namespace {

// QByteArray::fromHex skips characters that are not hex digits, so the spaces inside the literals
// below only group bytes for the reader.
QByteArray hex(const char* text) {
  return QByteArray::fromHex(text);
}

// One record as split out of the stream: its number, and its data without the 4-byte header.
struct Record {
  uint16_t number;
  QByteArray data;
};

// Splits a BIFF stream into its records.
std::vector<Record> records(const QByteArray& bytes) {
  std::vector<Record> out;
  qsizetype pos = 0;
  // Each record is a 4-byte header holding the number and then the data length, both
  // little-endian, followed by that many data bytes. Header bytes 0x34 0x12 0x05 0x00 give number
  // 0x1234 and length 5, and the next record starts 9 bytes further on. The loop stops once fewer
  // than 4 bytes are left.
  while (pos + 4 <= bytes.size()) {
    const auto u = [&](qsizetype i) { return static_cast<uint8_t>(bytes[i]); };
    const uint16_t number = static_cast<uint16_t>(u(pos) | u(pos + 1) << 8);
    const uint16_t length = static_cast<uint16_t>(u(pos + 2) | u(pos + 3) << 8);
    // mid() returns fewer bytes when the file ends inside the data, but pos still moves by the
    // full length, so a cut-off record is caught by the check below.
    out.push_back({number, bytes.mid(pos + 4, length)});
    pos += 4 + length;
  }
  // pos lands exactly on the end only if no stray bytes trail the last record and no record claims
  // more data than the file holds.
  EXPECT_EQ(pos, bytes.size()) << "records fill the file exactly";
  return out;
}

class Spreadsheet : public ::testing::Test {
 protected:
  // Clears the log so each test's log checks see only its own entries.
  void SetUp() override { test::ClearLog(); }
  // The records one writer call adds between CreateFile and CloseFile.
  template <typename Call>
  QByteArray written(Call call) {
    // A writer of its own per call, so nothing a test wrote before leaks into the bytes compared.
    clsExcelFile xls;
    EXPECT_EQ(xls.CreateFile(dir.path("w.xls")), 0);
    const qint64 before = 396;  // BOF, CODEPAGE and the format table
    call(xls);
    EXPECT_EQ(xls.CloseFile(), 0);
    const QByteArray all = test::ReadFile(dir.path("w.xls"));
    // Skips the 396 head bytes and leaves out the 4-byte end record. An empty file is 400 bytes,
    // so with no call in between this returns nothing.
    return all.mid(before, all.size() - before - 4);
  }
  test::TempDir dir;
  LibraryDocument doc;
};

}  // namespace

TEST_F(Spreadsheet, AnEmptyFileHoldsTheStartTheFormatTableAndTheEnd) {
  clsExcelFile xls;
  ASSERT_EQ(xls.CreateFile(dir.path("e.xls")), 0);
  ASSERT_EQ(xls.CloseFile(), 0);
  const QByteArray file = test::ReadFile(dir.path("e.xls"));
  // 400 bytes is the head that written() skips plus the 4-byte end record.
  ASSERT_EQ(file.size(), 400);
  EXPECT_EQ(file.left(20), hex("0900040002001000"
                               "420002000180"
                               "1F0002001700"));
  // The first format record starts right after the 20 header bytes; its text carries a leading
  // count byte of 7 for the seven letters of "General".
  EXPECT_EQ(file.mid(20, 12), hex("1E000800") + QByteArray("\x07General", 8));
  EXPECT_EQ(file.right(4), hex("0A000000"));
  const std::vector<Record> r = records(file);
  // 3 header records, 24 format records and the end record make 28.
  ASSERT_EQ(r.size(), 28u);
  // The format records start at r[3], so r[8] holds format 5. Its leading byte 0x17 is the count
  // of the 23 characters that follow.
  EXPECT_EQ(r[8].data, QByteArray("\x17#,##0\\ \"$\";\\-#,##0\\ \"$\"")) << "format 5";
  EXPECT_EQ(r[11].data.size(), 35) << "format 8 has 34 characters";
  // r[26] is the last of the 24 format records, just before the end record.
  EXPECT_EQ(r[26].data, QByteArray("\x01@"));
}

TEST_F(Spreadsheet, RecordsAreLaidOutByteForByte) {
  // The first value written brings one extra record ahead of its cell. Three values in one file,
  // below, still carry a single one.
  EXPECT_EQ(
      written([](clsExcelFile& x) { x.WriteValue(2, 64, 122, 0, 1, 4, std::string("VOL"), 0); }),
      hex("43000400 00000000") + hex("04000B000000030000407A03564F4C"));
  EXPECT_EQ(written([](clsExcelFile& x) {
              // The breaks are given out of order; the expected bytes pin down the order the
              // writer stores them in.
              x.InsertHorizPageBreak(80);
              x.InsertHorizPageBreak(52);
              x.InsertHorizPageBreak(10);
            }),
            hex("1B000800030009003300 4F00"));
  EXPECT_EQ(written([](clsExcelFile& x) { x.SetColumnWidth(2, 10, 7); }), hex("2400040001090007"));
  EXPECT_EQ(written([](clsExcelFile& x) { x.SetFont("Arial", 10, 1); }),
            hex("31000A00C800010005") + "Arial");
  EXPECT_EQ(written([](clsExcelFile& x) { x.setPrintGridLines(false); }), hex("2B0002000000"));
  EXPECT_EQ(written([](clsExcelFile& x) { x.SetDefaultRowHeight(12); }), hex("25000200F000"));
  EXPECT_EQ(written([](clsExcelFile& x) { x.SetMargin(clsExcelFile::kTopMargin, 0.8); }),
            hex("28000800 9A9999999999E93F"));
  EXPECT_EQ(written([](clsExcelFile& x) { x.SetHeader("Hi"); }), hex("14000300 02") + "Hi");
  EXPECT_EQ(written([](clsExcelFile& x) { x.SetRowHeight(3, 12); }),
            hex("080010000200000000 01F000 0000 00 0000 000000"));
  // Value types 0, 1 and 3 in one file. Only two cell records follow, so the type-3 call returns 0
  // and adds no bytes.
  EXPECT_EQ(written([](clsExcelFile& x) {
              EXPECT_EQ(x.WriteValue(0, 0, 0, 0, 2, 1, int64_t{-2}, 0), 0);
              EXPECT_EQ(x.WriteValue(1, 0, 0, 0, 2, 2, 1.5, 0), 0);
              EXPECT_EQ(x.WriteValue(3, 0, 0, 0, 2, 3, int64_t{1}, 0), 0);
            }),
            hex("43000400 00000000") + hex("0200090001000000000000FEFF") +
                hex("03000F0001000100000000 000000000000F83F"));
}

TEST_F(Spreadsheet, OutOfRangeArgumentsAreRefusedWithOverflow) {
  clsExcelFile xls;
  ASSERT_EQ(xls.CreateFile(dir.path("o.xls")), 0);
  // Each out-of-range argument, whether too long a text, too large a number or a value past its
  // bound, is refused with 6.
  EXPECT_EQ(xls.WriteValue(2, 0, 0, 0, 1, 1, std::string(256, 'x'), 0), 6);
  EXPECT_EQ(xls.WriteValue(2, 0, 256, 0, 1, 1, std::string("x"), 0), 6);
  EXPECT_EQ(xls.WriteValue(2, 192, 0, 0, 1, 1, std::string("x"), 64), 6);
  EXPECT_EQ(xls.WriteValue(0, 0, 0, 0, 1, 1, int64_t{40000}, 0), 6);
  // A text handed to the numeric value type is refused with a different code.
  EXPECT_EQ(xls.WriteValue(0, 0, 0, 0, 1, 1, std::string("abc"), 0), 13);
  EXPECT_EQ(xls.SetColumnWidth(1, 1, 128), 6);
  EXPECT_EQ(xls.SetFont("Arial", 1639, 0), 6);
  EXPECT_EQ(xls.SetDefaultRowHeight(1639), 6);
  EXPECT_EQ(xls.CloseFile(), 0);
  // Still the 400 bytes of an empty file, so no refused call left anything behind.
  EXPECT_EQ(test::ReadFile(dir.path("o.xls")).size(), 400) << "a refused call writes nothing";
}

TEST_F(Spreadsheet, WithoutAFileNothingIsWrittenAndEveryCallSaysSo) {
  clsExcelFile fresh;
  // Closing a writer that never opened a file is not an error.
  EXPECT_EQ(fresh.CloseFile(), 0);
  clsExcelFile xls;
  // After CreateFile fails, every later call on that writer returns non-zero, CloseFile included.
  EXPECT_NE(xls.CreateFile(dir.path("no/such/folder/x.xls")), 0);
  EXPECT_NE(xls.SetHeader("x"), 0);
  EXPECT_NE(xls.WriteValue(2, 0, 0, 0, 1, 1, std::string("x"), 0), 0);
  EXPECT_NE(xls.CloseFile(), 0);
  // Not even the missing folders were made: the temp folder holds no entry at all.
  EXPECT_TRUE(
      QDir(dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).isEmpty());
  // written() uses a writer of its own, so it works here after the failed one.
  EXPECT_EQ(written([](clsExcelFile& x) { x.setProtectSpreadsheet(true); }), hex("120002000100"));
  EXPECT_EQ(written([](clsExcelFile& x) { x.SetFooter("F"); }), hex("1500020001") + "F");
}

TEST_F(Spreadsheet, ThePasswordNeverStandsInTheFile) {
  const QByteArray bytes = written([](clsExcelFile& x) { x.SetFilePassword("secret"); });
  // The text "secret" is nowhere in the bytes; only a 16-bit verifier is stored after the record
  // header checked next.
  EXPECT_FALSE(bytes.contains("secret"));
  EXPECT_EQ(bytes.left(6), hex("2F0004000000"));
  // The verifier in its closed form: each character shifted left by its position, folded into
  // 15 bits, all XORed with the length and 0xCE4B.
  for (const std::string& password :
       {std::string("secret"), std::string("a"), std::string(15, 'z')}) {
    // Worked case "a": 0x61 shifted by 1 is 0xC2, which needs no fold; 0xC2 ^ 1 ^ 0xCE4B gives
    // 0xCE88.
    uint32_t h = 0;
    for (std::size_t i = 0; i < password.size(); ++i) {
      uint32_t c = static_cast<uint32_t>(static_cast<uint8_t>(password[i])) << (i + 1);
      // Folds bits 15 and up back into the low 15 bits. The fifteenth 'z' is shifted by 15 to
      // 0x3D0000, and the fold brings it back to 0x7A.
      c = (c & 0x7FFF) | ((c & (0x7FFFu << 15)) >> 15);
      h ^= c;
    }
    h ^= static_cast<uint32_t>(password.size()) ^ 0xCE4B;
    EXPECT_EQ(PasswordVerifier(password), h) << password;
  }
}

TEST_F(Spreadsheet, TheSheetHoldsTheRecordsInOrder) {
  // The views show a stored value less 7, so bass 1 appears as "-6" and treble 13 as "6" in the
  // cells checked below.
  doc.setValue(0, PatchField::Bass, 1);
  doc.setValue(0, PatchField::Treble, 13);
  doc.setName(7, "Short");
  const Outcome r = WriteXLS(doc, dir.path("s.xls"));
  ASSERT_TRUE(r.ok) << r.message.toStdString();
  // The success message joins its two lines with CRLF and names the path as given.
  EXPECT_EQ(r.message, "Excel BIFF Spreadsheet created.\r\nFilename: " + dir.path("s.xls"));

  const std::vector<Record> rec = records(test::ReadFile(dir.path("s.xls")));
  std::vector<uint16_t> numbers;
  for (const Record& x : rec) numbers.push_back(x.number);
  // Three header records, the 24 format records, then 15 sheet setting records, 1020 cells, a page
  // break record and the end record.
  std::vector<uint16_t> expected = {0x09, 0x42, 0x1F};
  expected.insert(expected.end(), 24, 0x1E);
  for (uint16_t n :
       {0x2B, 0x28, 0x26, 0x27, 0x29, 0x25, 0x31, 0x31, 0x31, 0x31, 0x14, 0x15, 0x24, 0x24, 0x43}) {
    expected.push_back(n);
  }
  // 1020 cells are 102 rows of 10 columns: two blocks of 50 patches, each under its own header
  // row.
  expected.insert(expected.end(), 1020, 0x04);
  expected.push_back(0x1B);
  expected.push_back(0x0A);
  EXPECT_EQ(numbers, expected);

  // Here 1064 records minus 1022 puts the first cell at index 42, right after the setting records
  // at 27 to 41.
  const std::size_t firstCell = expected.size() - 1022;
  const auto cell = [&](int row, int col) {
    // Cells run row by row, 10 to a row. cell(2, 6) is record firstCell + 15, and its first two
    // bytes must hold row 1 and the next two column 5, both counted from zero.
    const QByteArray& d = rec[firstCell + static_cast<std::size_t>((row - 1) * 10 + col - 1)].data;
    EXPECT_EQ(static_cast<uint8_t>(d[0]) | static_cast<uint8_t>(d[1]) << 8, row - 1);
    EXPECT_EQ(static_cast<uint8_t>(d[2]) | static_cast<uint8_t>(d[3]) << 8, col - 1);
    return d;
  };
  EXPECT_EQ(cell(1, 1), hex("00000000004079 05") + "TITLE");
  // Row 2 is patch 0; row 1 is the header row.
  EXPECT_EQ(cell(2, 1), hex("01000000000079 11") + "0 Patch Number 0 ");
  EXPECT_EQ(cell(2, 2), hex("0100010000007A 04") + "OD 1");
  EXPECT_EQ(cell(2, 6), hex("0100050000007A 02") + "-6");
  EXPECT_EQ(cell(2, 8), hex("0100070000007A 01") + "6");
  // Patch 7 sits in row 9; the name "Short" is padded to 15 characters behind its number.
  EXPECT_EQ(cell(9, 1).mid(8), QByteArray("7 Short          "));
  // Row 52 is the header row of the second block, so its last column reads "FX".
  EXPECT_EQ(cell(52, 10), hex("3300090000407A 02") + "FX");
  EXPECT_EQ(cell(53, 1).mid(8), QByteArray("50 Patch Number 50"));
  EXPECT_EQ(rec.back().data.size(), 0);
  // The record just before the end record carries the page break data.
  EXPECT_EQ(rec[rec.size() - 2].data, hex("01003300"));
  // Each pair is a record index and the data expected in it, following the order listed in
  // expected above.
  const std::pair<std::size_t, QByteArray> settings[] = {
      {27, hex("0000")},
      {28, hex("9A9999999999E93F")},  // top 0.8
      {29, hex("000000000000F03F")},  // left 1.0
      {30, hex("9A9999999999E93F")},  // right 0.8
      {31, hex("000000000000F03F")},  // bottom 1.0
      {32, hex("F000")},
      {33, hex("C800000005") + "Arial"},
      {34, hex("C800010005") + "Arial"},
      {35, hex("C800050005") + "Arial"},
      {37, QByteArray("\x20"
                      "CORVANE VALVE MIDI PRE-AMP VQX-1")},
      {38, QByteArray("\x15"
                      "created by VQX-Editor")},
      {39, hex("00000014")},
      {40, hex("01090007")},
      {41, hex("00000000")},
  };
  for (const auto& [index, data] : settings) EXPECT_EQ(rec[index].data, data) << "record " << index;
  EXPECT_EQ(rec[36].data, hex("4001030007") + "Courier");
}

TEST_F(Spreadsheet, ExportingAgainReplacesTheFileWhole) {
  // A longer file of filler stands at the path first, to show the export does not just write over
  // its start.
  test::WriteFile(dir.path("s.xls"), QByteArray(100000, 'x'));
  ASSERT_TRUE(WriteXLS(doc, dir.path("s.xls")));
  const QByteArray first = test::ReadFile(dir.path("s.xls"));
  ASSERT_TRUE(WriteXLS(doc, dir.path("s.xls")));
  // A second export over the first gives the same bytes, so the output depends on the document
  // alone.
  EXPECT_EQ(test::ReadFile(dir.path("s.xls")), first);
  EXPECT_LT(first.size(), 100000);
}

TEST_F(Spreadsheet, AFailedExportSaysWhyAndLeavesTheOlderFile) {
  test::WriteFile(dir.path("old.xls"), "older sheet");
  {
    // A writer abandoned after CreateFile leaves an existing file at that path exactly as it was.
    clsExcelFile xls;
    ASSERT_EQ(xls.CreateFile(dir.path("old.xls")), 0);
    xls.SetHeader("half written");
    xls.Abandon();
  }
  EXPECT_EQ(test::ReadFile(dir.path("old.xls")), "older sheet");

  // A folder named like the file makes the second export fail as well.
  QDir().mkpath(dir.path("folder.xls"));
  for (const QString& path : {dir.path("no/such/folder/s.xls"), dir.path("folder.xls")}) {
    const Outcome r = WriteXLS(doc, path);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.message.contains("created")) << r.message.toStdString();
    EXPECT_FALSE(r.message.isEmpty());
  }
  EXPECT_TRUE(test::LogText().contains("modFileHandling.WriteXLS: Error: "));
  // QDir::Files leaves the folder out, so this checks that no failed export left a file behind.
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"old.xls"});
}

TEST_F(Spreadsheet, AnIndependentReaderSeesTheTextsAsTyped) {
  // The system python3 with its xlrd module reads the file outside this code.
  if (!QFile::exists("/usr/bin/python3")) GTEST_SKIP() << "no system python3";
  // The literal is split because "\xFCb" would otherwise be read as one longer hex escape. The
  // name is given as Windows-ANSI bytes.
  doc.setName(3,
              "Caf\xE9 \xFC"
              "ber Ma\xDF");
  // Patch 60 gets channel 3 and bass 1, which xlrd must read back as "Clean 2" and "-6".
  doc.setValue(60, PatchField::Channel, 3);
  doc.setValue(60, PatchField::Bass, 1);
  ASSERT_TRUE(WriteXLS(doc, dir.path("r.xls")));
  QProcess py;
  py.start("/usr/bin/python3", {"-c",
                                "import sys, xlrd\n"
                                "s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)\n"
                                "print(s.nrows, s.ncols)\n"
                                "for r in (0, 4, 51, 62):\n"
                                "    print('|'.join(s.cell_value(r, c) for c in range(10)))\n",
                                dir.path("r.xls")});
  // A minute is allowed for python3 to start and read the file.
  ASSERT_TRUE(py.waitForFinished(60000));
  ASSERT_EQ(py.exitCode(), 0) << py.readAllStandardError().toStdString();
  // 102 rows of 10 columns. Row 4 is patch 3, row 51 is the second header row, and row 62 is patch
  // 60 (52 + 10), all counted from zero.
  EXPECT_EQ(QString::fromUtf8(py.readAllStandardOutput()),
            QString::fromUtf8("102 10\n"
                              "TITLE|MODE|B/S|VOL|GAIN|BASS|MID|TREB|PRES|FX\n"
                              "3 Café über Maß  |OD 1|off|10|10|0|0|0|0|0\n"
                              "TITLE|MODE|B/S|VOL|GAIN|BASS|MID|TREB|PRES|FX\n"
                              "60 Patch Number 60|Clean 2|off|10|10|-6|0|0|0|0\n"));
}
