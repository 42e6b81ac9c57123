#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include "tests/TestSupport.h"

using namespace vqx;

namespace {

struct Result {
  int code;
  QString out;
  QString err;
};

Result vqxtool(const QStringList& args) {
  QProcess p;
  p.start(QStringLiteral(VQXTOOL_PATH), args);
  EXPECT_TRUE(p.waitForFinished(60000));
  return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()),
          QString::fromUtf8(p.readAllStandardError())};
}

}  // namespace

// What the tool answers, where the answer used to be wrong. No MIDI system is reachable here:
// JACK is asked for a server that does not run, and the ALSA sequencer may be missing.
TEST(Vqxtool, ExitCodesTellTheTruth) {
  struct Case {
    QStringList args;
    const char* environment;  // "NAME=value", or null
    bool outputToFullDisk;
    int code;
    const char* said;
  };
  test::TempDir dir;
  const QString library = QStringLiteral(VQX_TEST_DATA "/configparser.vqx");
  const QString missingFolder = dir.path(QStringLiteral("missing/dump.syx"));
  const QString aFile = dir.path(QStringLiteral("plain"));
  test::WriteFile(aFile, "x");
  const Case cases[] = {
      {{"show", library}, nullptr, true, 2, "could not write to standard output"},
      {{"--help"}, nullptr, true, 2, "could not write to standard output"},
      {{"show", library}, nullptr, false, 0, ""},
      {{"ports", "--api", "bogus"}, nullptr, false, 1, "no MIDI system named \"bogus\""},
      {{"ports", "--api", "ALSA"}, nullptr, false, 1, "no MIDI system named \"ALSA\""},
      {{"ports"}, "VQX_MIDI_API=bogus", false, 1, "no MIDI system named \"bogus\""},
      // No MIDI system is one answer, whatever the command.
      {{"ports", "--api", "jack"}, nullptr, false, 3, "no MIDI system: JACK is not available"},
      {{"ports"}, "VQX_MIDI_API=jack", false, 3, "no MIDI system: JACK is not available"},
      {{"simulate", "--api", "jack"}, nullptr, false, 3, "no MIDI system: JACK"},
      {{"send", library, "--out", "VQX", "--api", "jack"}, nullptr, false, 3, "no MIDI system"},
      {{"program", "5", "--out", "VQX", "--api", "jack"}, nullptr, false, 3, "no MIDI system"},
      {{"receive", dir.path("r.syx"), "--in", "VQX", "--api", "jack"},
       nullptr,
       false,
       3,
       "no MIDI system"},
      // Bad values are usage errors, told before anything is opened.
      {{"simulate", "--dump-after", "soon", "--api", "jack"},
       nullptr,
       false,
       1,
       "--dump-after takes seconds"},
      {{"receive", dir.path("r.syx"), "--in", "VQX", "--timeout", "0"},
       nullptr,
       false,
       1,
       "--timeout takes whole seconds"},
      // Where the dump could not be written, nothing is waited for.
      {{"receive", missingFolder, "--in", "VQX", "--api", "jack"},
       nullptr,
       false,
       2,
       "does not exist"},
      {{"receive", aFile + QStringLiteral("/dump.syx"), "--in", "VQX", "--api", "jack"},
       nullptr,
       false,
       2,
       "is a file, not a folder"},
      {{"receive", dir.path(), "--in", "VQX", "--api", "jack"},
       nullptr,
       false,
       1,
       "must be a .vqx or .syx"},
  };
  for (const Case& c : cases) {
    QProcess p;
    if (c.outputToFullDisk) {
      if (!QFile::exists(QStringLiteral("/dev/full"))) continue;
      p.setStandardOutputFile(QStringLiteral("/dev/full"));
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("JACK_DEFAULT_SERVER"),
                       QStringLiteral("vqx-absent-%1").arg(QCoreApplication::applicationPid()));
    if (c.environment) {
      const QString setting = QString::fromLatin1(c.environment);
      environment.insert(setting.section('=', 0, 0), setting.section('=', 1));
    }
    p.setProcessEnvironment(environment);
    p.start(QStringLiteral(VQXTOOL_PATH), c.args);
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    const QString out =
        c.outputToFullDisk ? QString() : QString::fromUtf8(p.readAllStandardOutput());
    const std::string what = c.args.join(' ').toStdString() + ": " + err.toStdString();
    EXPECT_EQ(p.exitCode(), c.code) << what;
    EXPECT_TRUE(err.contains(QString::fromLatin1(c.said))) << what;
    // A command that fails says nothing on standard output that looks like success.
    if (c.code != 0) EXPECT_TRUE(out.isEmpty()) << what << "\nout: " << out.toStdString();
  }
}

TEST(Vqxtool, ConvertsBetweenLibraryAndSysEx) {
  test::TempDir dir;
  const QString source = QStringLiteral(VQX_TEST_DATA "/configparser.vqx");
  Result r = vqxtool({"convert", source, dir.path("a.syx")});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_EQ(test::ReadFile(dir.path("a.syx")).size(), 1316);

  r = vqxtool({"convert", dir.path("a.syx"), dir.path("b.vqx")});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  const QString lib = QString::fromLatin1(test::ReadFile(dir.path("b.vqx")));
  EXPECT_TRUE(lib.startsWith("[Patch 0]\r\nName=Patch 0        \r\n")) << "a dump carries no names";

  r = vqxtool({"convert", dir.path("b.vqx"), dir.path("c.syx")});
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(test::ReadFile(dir.path("c.syx")), test::ReadFile(dir.path("a.syx")));
}

TEST(Vqxtool, RefusedInputAndWrongUsage) {
  test::TempDir dir;
  test::WriteFile(dir.path("short.syx"), "\xF0\xF7");
  struct Case {
    QStringList args;
    int code;
    const char* says;
  };
  const Case cases[] = {
      {{"convert", dir.path("short.syx"), dir.path("x.vqx")}, 2, "too large or too small"},
      {{"convert", dir.path("missing.vqx"), dir.path("x.syx")}, 2, "File not found"},
      {{"convert", dir.path("a.txt"), dir.path("x.syx")}, 1, "must be a .vqx or .syx"},
      {{"convert", dir.path("a.vqx"), dir.path("x.doc")}, 1, "the output must be"},
      {{"convert", "only-one.vqx"}, 1, "INPUT and an OUTPUT"},
      {{"frobnicate"}, 1, "unknown command"},
      {{}, 1, ""},
  };
  for (const Case& c : cases) {
    const Result r = vqxtool(c.args);
    EXPECT_EQ(r.code, c.code) << c.args.join(' ').toStdString();
    EXPECT_TRUE(r.err.contains(c.says)) << r.err.toStdString();
  }
  EXPECT_FALSE(QFile::exists(dir.path("x.vqx")));
}

TEST(Vqxtool, ShowsPatchesAndMappingAsThePatchListDoes) {
  const Result r = vqxtool({"show", QStringLiteral(VQX_TEST_DATA "/configparser.vqx")});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_TRUE(r.out.contains("13 Song 13 lead    OD 2    13 07  on   -6  06  00  -6   00"))
      << r.out.toStdString();
  EXPECT_TRUE(r.out.contains("050  50  077"));
  EXPECT_EQ(r.out.count('\n'), 1 + 100 + 1 + 1 + 128);
}

TEST(Vqxtool, HelpForTheToolAndEachCommand) {
  QList<QStringList> asks = {{"--help"}, {"help", "convert"}, {"simulate", "-h"}};
  for (const char* command :
       {"convert", "show", "ports", "send", "receive", "program", "simulate"}) {
    asks.append({QString::fromLatin1(command), QStringLiteral("--help")});
  }
  for (const QStringList& args : asks) {
    const Result r = vqxtool(args);
    EXPECT_EQ(r.code, 0) << args.join(' ').toStdString();
    EXPECT_TRUE(r.out.startsWith("Usage: vqxtool")) << r.out.toStdString();
  }
}

TEST(Vqxtool, ExportsASpreadsheetFromALibraryOrADump) {
  test::TempDir dir;
  const QString source = QStringLiteral(VQX_TEST_DATA "/configparser.vqx");
  ASSERT_EQ(vqxtool({"convert", source, dir.path("a.syx")}).code, 0);
  for (const QString& input : {source, dir.path("a.syx")}) {
    const Result r = vqxtool({"convert", input, dir.path("sheet.xls")});
    ASSERT_EQ(r.code, 0) << r.err.toStdString();
    const QByteArray sheet = test::ReadFile(dir.path("sheet.xls"));
    EXPECT_TRUE(sheet.startsWith(QByteArray::fromHex("0900040002001000")));
    EXPECT_TRUE(sheet.contains(input == source ? "13 Song 13 lead" : "13 Patch 13"));
  }
}

TEST(Vqxtool, ANameWithControlCharactersStaysOnItsRow) {
  test::TempDir dir;
  QByteArray lib = test::ReadFile(QStringLiteral(VQX_TEST_DATA "/configparser.vqx"));
  lib.replace("Name = Song 13 lead", QByteArray("Name = Ev\x00il\vX", 14));
  test::WriteFile(dir.path("c.vqx"), lib);
  const Result r = vqxtool({"show", dir.path("c.vqx")});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_EQ(r.out.count('\n'), 1 + 100 + 1 + 1 + 128);
  EXPECT_TRUE(r.out.contains("13 Ev il X")) << r.out.toStdString();
}

TEST(Vqxtool, AWriteCutShortByTheFileSizeLimitKeepsTheOlderFileAndSaysWhy) {
  if (!QFile::exists("/bin/sh")) GTEST_SKIP() << "no shell";
  test::TempDir dir;
  test::WriteFile(dir.path("s.xls"), "older sheet");
  test::WriteFile(dir.path("s.vqx"), "[Patch 0]\r\nName=older\r\n");
  for (const char* target : {"s.xls", "s.vqx"}) {
    QProcess p;
    p.start("/bin/sh", {"-c", "trap '' XFSZ; ulimit -f 8; exec \"$0\" convert \"$1\" \"$2\"",
                        QStringLiteral(VQXTOOL_PATH),
                        QStringLiteral(VQX_TEST_DATA "/configparser.vqx"), dir.path(target)});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 2) << target << err.toStdString();
    EXPECT_FALSE(err.contains("Unknown error")) << err.toStdString();
  }
  EXPECT_EQ(test::ReadFile(dir.path("s.xls")), "older sheet");
  EXPECT_EQ(test::ReadFile(dir.path("s.vqx")), "[Patch 0]\r\nName=older\r\n");
}
