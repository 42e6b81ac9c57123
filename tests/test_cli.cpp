/*
 * Runs the built vqxtool program as a child process and checks what it answers: its exit status,
 * the text on standard output and standard error, and the files it writes or leaves alone. Each
 * test builds its inputs in a test::TempDir, mostly from the sample library in VQX_TEST_DATA, and
 * calls vqxtool() or a QProcess of its own. Across these cases the tests expect 0 for success, 1
 * for wrong usage, 2 for a file that could not be read or written, 3 for no reachable MIDI system
 * and 4 for differences or nothing found. Some cases go through /bin/sh to set a file size limit
 * or to make names that are no UTF-8, and one drops root's file access with setpriv.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include "support/FileName.h"
#include "support/SafeFile.h"
#include "tests/TestSupport.h"

using namespace vqx;

namespace {

// The exit status, and both output streams decoded as UTF-8.
struct Result {
  int code;
  QString out;
  QString err;
};

// Inherits the test's own environment, unlike the exit code test below; a run that outlasts 60
// seconds is recorded as a failure, but its result is still returned.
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
  // One call of the tool: its arguments, an optional extra environment variable, whether standard
  // output goes to a full disk, the expected exit status and a piece of the expected standard
  // error.
  struct Case {
    QStringList args;
    const char* environment;  // "NAME=value", or null
    bool outputToFullDisk;
    int code;
    const char* said;
  };
  test::TempDir dir;
  const QString library = QStringLiteral(VQX_TEST_DATA "/configparser.vqx");
  // The folder "missing" is never made, so the dump's folder does not exist.
  const QString missingFolder = dir.path(QStringLiteral("missing/dump.syx"));
  const QString aFile = dir.path(QStringLiteral("plain"));
  // A plain file, later used as if it were a folder.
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
      // Where there is no /dev/full, the full disk cases are skipped without a word.
      if (!QFile::exists(QStringLiteral("/dev/full"))) continue;
      // Every write to /dev/full fails, so the tool must notice a failed write to standard output.
      p.setStandardOutputFile(QStringLiteral("/dev/full"));
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The process id makes the server name unique to this run, so no JACK server that happens to
    // run is found.
    environment.insert(QStringLiteral("JACK_DEFAULT_SERVER"),
                       QStringLiteral("vqx-absent-%1").arg(QCoreApplication::applicationPid()));
    if (c.environment) {
      const QString setting = QString::fromLatin1(c.environment);
      // Split at the first '=' only, so a value may itself hold '='.
      environment.insert(setting.section('=', 0, 0), setting.section('=', 1));
    }
    p.setProcessEnvironment(environment);
    p.start(QStringLiteral(VQXTOOL_PATH), c.args);
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    // What went to /dev/full cannot be read back, so output is left empty for those cases.
    const QString out =
        c.outputToFullDisk ? QString() : QString::fromUtf8(p.readAllStandardOutput());
    const std::string what = c.args.join(' ').toStdString() + ": " + err.toStdString();
    EXPECT_EQ(p.exitCode(), c.code) << what;
    // An empty expected text is contained in any standard error, so the success case checks only
    // the status.
    EXPECT_TRUE(err.contains(QString::fromLatin1(c.said))) << what;
    // A command that fails says nothing on standard output that looks like success.
    if (c.code != 0) EXPECT_TRUE(out.isEmpty()) << what << "\nout: " << out.toStdString();
  }
}

// Library to dump, dump to library, and that library to a dump again: the two dumps must be the
// same bytes, though the names are lost on the way.
TEST(Vqxtool, ConvertsBetweenLibraryAndSysEx) {
  test::TempDir dir;
  const QString source = QStringLiteral(VQX_TEST_DATA "/configparser.vqx");
  Result r = vqxtool({"convert", source, dir.path("a.syx")});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_EQ(test::ReadFile(dir.path("a.syx")).size(), 1316);

  r = vqxtool({"convert", dir.path("a.syx"), dir.path("b.vqx")});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  const QString lib = QString::fromLatin1(test::ReadFile(dir.path("b.vqx")));
  // A generated name is padded to 15 characters: "Patch 0" and eight spaces, or "Patch 13" and
  // seven.
  EXPECT_TRUE(lib.startsWith("[Patch 0]\r\nName=Patch 0        \r\n")) << "a dump carries no names";
  // Every patch of a library from a dump alone has its generated name, whatever the source had.
  for (int p = 0; p < 100; ++p) {
    const QString name = QStringLiteral("Patch %1").arg(p).leftJustified(15);
    EXPECT_TRUE(lib.contains(QStringLiteral("[Patch %1]\r\nName=%2\r\n").arg(p).arg(name))) << p;
  }
  // The source's patches are named "Song …", so no "Song" may be left.
  EXPECT_FALSE(lib.contains(QStringLiteral("Song"))) << "no name of the source came through";

  r = vqxtool({"convert", dir.path("b.vqx"), dir.path("c.syx")});
  ASSERT_EQ(r.code, 0);
  EXPECT_EQ(test::ReadFile(dir.path("c.syx")), test::ReadFile(dir.path("a.syx")));
}

TEST(Vqxtool, RefusedInputAndWrongUsage) {
  test::TempDir dir;
  // A file holding only a SysEx start byte and end byte, far too short to be a dump.
  test::WriteFile(dir.path("short.syx"), "\xF0\xF7");
  struct Case {
    QStringList args;
    int code;
    const char* says;
  };
  // Neither a.txt nor a.vqx exists, yet a wrong extension gives the usage status 1, not 2, so
  // names are checked before any file is opened.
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
  // A refused conversion leaves no output file behind.
  EXPECT_FALSE(QFile::exists(dir.path("x.vqx")));
}

TEST(Vqxtool, ShowsPatchesAndMappingAsThePatchListDoes) {
  const Result r = vqxtool({"show", QStringLiteral(VQX_TEST_DATA "/configparser.vqx")});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  EXPECT_TRUE(r.out.contains("13 Song 13 lead    OD 2    13 07  on   -6  06  00  -6   00"))
      << r.out.toStdString();
  EXPECT_TRUE(r.out.contains("050  50  077"));
  // 231 newlines in all, written as the parts of the listing.
  EXPECT_EQ(r.out.count('\n'), 1 + 100 + 1 + 1 + 128);
}

TEST(Vqxtool, HelpForTheToolAndEachCommand) {
  // The tool's own help, help for a command, the short -h, and then --help after each command.
  QList<QStringList> asks = {{"--help"}, {"help", "convert"}, {"simulate", "-h"}};
  for (const char* command :
       {"convert", "show", "ports", "send", "receive", "program", "simulate"}) {
    asks.append({QString::fromLatin1(command), QStringLiteral("--help")});
  }
  for (const QStringList& args : asks) {
    const Result r = vqxtool(args);
    EXPECT_EQ(r.code, 0) << args.join(' ').toStdString();
    // Help is written to standard output with status 0, not to standard error.
    EXPECT_TRUE(r.out.startsWith("Usage: vqxtool")) << r.out.toStdString();
  }
  // An interrupt is no refused file: the commands that take one give it an exit status of its
  // own, and the manual page, made from this help, lists it.
  for (const char* command : {"send", "receive", "verify", "program"}) {
    const Result r = vqxtool({QString::fromLatin1(command), QStringLiteral("--help")});
    EXPECT_TRUE(r.out.contains(QLatin1String("130 cancelled by an interrupt"))) << command;
    EXPECT_FALSE(r.out.contains(QLatin1String("refused (or the send was"))) << command;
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
    // The export must begin with these exact bytes.
    EXPECT_TRUE(sheet.startsWith(QByteArray::fromHex("0900040002001000")));
    // A dump carries no names, so its rows show the generated ones.
    EXPECT_TRUE(sheet.contains(input == source ? "13 Song 13 lead" : "13 Patch 13"));
  }
}

TEST(Vqxtool, ANameWithControlCharactersStaysOnItsRow) {
  test::TempDir dir;
  QByteArray lib = test::ReadFile(QStringLiteral(VQX_TEST_DATA "/configparser.vqx"));
  // The length 14 is given, so the string holds exactly the name with a 0x01 byte and a vertical
  // tab.
  lib.replace("Name = Song 13 lead", QByteArray("Name = Ev\x01il\vX", 14));
  test::WriteFile(dir.path("c.vqx"), lib);
  const Result r = vqxtool({"show", dir.path("c.vqx")});
  ASSERT_EQ(r.code, 0) << r.err.toStdString();
  // The line count is unchanged: the vertical tab does not break the row.
  EXPECT_EQ(r.out.count('\n'), 1 + 100 + 1 + 1 + 128);
  // Each control character is shown as a space.
  EXPECT_TRUE(r.out.contains("13 Ev il X")) << r.out.toStdString();
}

TEST(Vqxtool, AWriteCutShortByTheFileSizeLimitKeepsTheOlderFileAndSaysWhy) {
  if (!QFile::exists("/bin/sh")) GTEST_SKIP() << "no shell";
  test::TempDir dir;
  test::WriteFile(dir.path("s.xls"), "older sheet");
  test::WriteFile(dir.path("s.vqx"), "[Patch 0]\r\nName=older\r\n");
  for (const char* target : {"s.xls", "s.vqx"}) {
    QProcess p;
    // The shell ignores SIGXFSZ, so an oversized write fails with an error instead of killing the
    // tool, and limits the size of files it may write; "$0", "$1" and "$2" are the tool, the
    // source and the target given after the script.
    p.start("/bin/sh", {"-c", "trap '' XFSZ; ulimit -f 8; exec \"$0\" convert \"$1\" \"$2\"",
                        QStringLiteral(VQXTOOL_PATH),
                        QStringLiteral(VQX_TEST_DATA "/configparser.vqx"), dir.path(target)});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    EXPECT_EQ(p.exitCode(), 2) << target << err.toStdString();
    // The failure must be told by its cause, not as an unknown error.
    EXPECT_FALSE(err.contains("Unknown error")) << err.toStdString();
  }
  // Both older files keep their contents after the cut-short writes.
  EXPECT_EQ(test::ReadFile(dir.path("s.xls")), "older sheet");
  EXPECT_EQ(test::ReadFile(dir.path("s.vqx")), "[Patch 0]\r\nName=older\r\n");
}

// Two files compared: the lines, the exit status and the JSON say the same thing.
TEST(Vqxtool, DiffNamesEveryFieldThatDiffers) {
  test::TempDir dir;
  const QString base = QStringLiteral(VQX_TEST_DATA "/configparser.vqx");
  const QString changed = dir.path(QStringLiteral("changed.vqx"));
  // Built from its pieces, so that the file says exactly what the lines must say.
  QByteArray text = test::ReadFile(base);
  // The name is written with the single byte 0xE8, and the lines below expect it back as "è".
  text.replace("Name = Song 07 lead", "Name = Cr\xe8me 07");
  const qsizetype patch7 = text.indexOf("[Patch 7]");
  // The Gain line inside the [Patch 7] section; 7 is the length of "Gain = ", so the old value is
  // read from what follows it, with the trailing "\r" trimmed.
  const qsizetype gain7 = text.indexOf("Gain = ", patch7);
  const qsizetype gainEnd = text.indexOf('\n', gain7);
  const QByteArray oldGain = text.mid(gain7 + 7, gainEnd - gain7 - 7).trimmed();
  // Only the value is swapped, so the one patch differs in its name and its gain.
  text.replace(gain7, gainEnd - gain7, "Gain = 3");
  const qsizetype map5 = text.indexOf("[MidiMapping 5]");
  // As with Gain, 6 is the length of "Out = ".
  const qsizetype out5 = text.indexOf("Out = ", map5);
  const qsizetype outEnd = text.indexOf('\n', out5);
  const QByteArray oldOut = text.mid(out5 + 6, outEnd - out5 - 6).trimmed();
  text.replace(out5, outEnd - out5, "Out = 99");
  test::WriteFile(changed, text);
  const QString patch = dir.path(QStringLiteral("one.vqe"));
  // A single patch file, compared as patch 00 of the library and expected to match it.
  test::WriteFile(patch,
                  "[Patch]\r\nName=Song 00 lead\r\nChannel=OD 1\r\nBassShift=off\r\n"
                  "Volume=0\r\nGain=20\r\nBass=-6\r\nMiddle=6\r\nTreble=0\r\n"
                  "Presence=-6\r\nEffect=0\r\n");
  ASSERT_EQ(vqxtool({"convert", base, dir.path("base.syx")}).code, 0);

  struct Case {
    QStringList args;
    int code;
    // For statuses 0 and 4 the whole of standard output; for 1 and 2 a piece of standard error.
    QString out;  // the whole of standard output, or what standard error holds
  };
  const QString gainLine = QStringLiteral("Patch 07: Name Song 07 lead -> Crème 07, Gain %1 -> 3\n")
                               .arg(QString::fromLatin1(oldGain));
  const QString outLine =
      QStringLiteral("Mapping 005: Out %1 -> 99\n").arg(QString::fromLatin1(oldOut));
  const Case cases[] = {
      {{"diff", base, base}, 0, QString()},
      {{"diff", base, changed}, 4, gainLine + outLine},
      // A single patch against patch 00; no mapping to compare.
      {{"diff", patch, base}, 0, QString()},
      {{"diff", base, dir.path("base.syx")}, 4, QString()},
      {{"diff", base, dir.path("missing.vqx")}, 2, QStringLiteral("File not found")},
      {{"diff", base, dir.path("x.txt")}, 1, QStringLiteral("must be a .vqx, .syx or .vqe")},
      {{"diff", base}, 1, QStringLiteral("two files")},
  };
  for (const Case& c : cases) {
    const Result r = vqxtool(c.args);
    EXPECT_EQ(r.code, c.code) << c.args.join(' ').toStdString() << r.err.toStdString();
    // The library against its dump has status 4 but is checked below, so its empty expected text
    // is not compared here.
    if (c.code == 0 || (c.code == 4 && !c.out.isEmpty())) EXPECT_EQ(r.out, c.out);
    if (c.code == 1 || c.code == 2) EXPECT_TRUE(r.err.contains(c.out)) << r.err.toStdString();
  }
  // A dump has no names: every patch differs in its name and only there.
  const Result names = vqxtool({"diff", base, dir.path("base.syx")});
  // One line for each of the 100 patches, since a dump carries no names.
  EXPECT_EQ(names.out.count(QLatin1Char('\n')), 100);
  EXPECT_TRUE(names.out.startsWith(QStringLiteral("Patch 00: Name Song 00 lead -> Patch 0\n")));

  const Result json = vqxtool({"diff", base, changed, "--json"});
  EXPECT_EQ(json.code, 4);
  const QJsonObject o = QJsonDocument::fromJson(json.out.toUtf8()).object();
  const QJsonArray patches = o.value("patches").toArray();
  ASSERT_EQ(patches.size(), 1);
  EXPECT_EQ(patches[0].toObject().value("index").toInt(), 7);
  const QJsonObject fields = patches[0].toObject().value("fields").toObject();
  // QJsonObject keeps its keys sorted, so "Gain" comes before "Name" whatever order the tool wrote
  // them in; each field holds the old and the new value.
  EXPECT_EQ(fields.keys(), QStringList({"Gain", "Name"}));
  EXPECT_EQ(fields.value("Name").toArray(), QJsonArray({"Song 07 lead", "Crème 07"}));
  EXPECT_EQ(fields.value("Gain").toArray(), QJsonArray({oldGain.toInt(), 3}));
  const QJsonArray mapping = o.value("mapping").toArray();
  ASSERT_EQ(mapping.size(), 1);
  // A mapping entry names its input number as "in" and each changed field as an old and new pair.
  EXPECT_EQ(mapping[0].toObject(),
            QJsonObject({{"in", 5}, {"Out", QJsonArray({oldOut.toInt(), 99})}}));
}

TEST(Vqxtool, FindSearchesEveryFileUnderThePathsAndGoesOnPastBadOnes) {
  test::TempDir dir;
  const QString root = dir.path(QStringLiteral("backups"));
  QDir().mkpath(root + QStringLiteral("/2020"));
  QByteArray text = test::ReadFile(QStringLiteral(VQX_TEST_DATA "/configparser.vqx"));
  // Patch 12 gets a name written with a 0xE8 byte.
  test::WriteFile(root + QStringLiteral("/2020/tour.vqx"),
                  QByteArray(text).replace("Name = Song 12 lead", "Name = Cr\xe8me Solo"));
  test::WriteFile(root + QStringLiteral("/one.vqe"),
                  "[Patch]\r\nName=CREME pad\r\nChannel=OD 1\r\nBassShift=off\r\nVolume=0\r\n"
                  "Gain=20\r\nBass=-6\r\nMiddle=6\r\nTreble=0\r\nPresence=-6\r\nEffect=0\r\n");
  // Only a name in its section, so the tool is expected to reject it and name the section on
  // standard error.
  test::WriteFile(root + QStringLiteral("/broken.vqx"), "[Patch 0]\r\nName=creme\r\n");
  // A .txt file is not searched, though its text matches.
  test::WriteFile(root + QStringLiteral("/notes.txt"), "creme");

  const Result found = vqxtool({"find", "creme", root});
  EXPECT_EQ(found.code, 0) << found.err.toStdString();
  // "creme" is expected to match "Crème" and "CREME" alike, ignoring case and accent, and the
  // broken file does not change the status 0.
  EXPECT_EQ(found.out, root + QStringLiteral("/2020/tour.vqx\t12\tCrème Solo\n") + root +
                           QStringLiteral("/one.vqe\t00\tCREME pad\n"));
  EXPECT_TRUE(found.err.contains(root + QStringLiteral("/broken.vqx: in section [Patch 0]")))
      << found.err.toStdString();

  // The same two hits for the query in capitals with an accent.
  const Result json = vqxtool({"find", "CRÈME", root, "--json"});
  EXPECT_EQ(json.code, 0);
  const QJsonArray hits = QJsonDocument::fromJson(json.out.toUtf8()).array();
  ASSERT_EQ(hits.size(), 2);
  EXPECT_EQ(hits[1].toObject(), QJsonObject({{"file", root + QStringLiteral("/one.vqe")},
                                             {"index", 0},
                                             {"name", "CREME pad"}}));

  // The patch from the single file sounds as patch 0 of the library does.
  const Result twins = vqxtool({"find", "--duplicates", root});
  EXPECT_EQ(twins.code, 0);
  const QStringList blocks = twins.out.split(QStringLiteral("\n\n"));
  // Groups of duplicates are separated by a blank line, and the last group may or may not end with
  // a newline.
  EXPECT_TRUE(blocks.contains(root + QStringLiteral("/2020/tour.vqx\t00\tSong 00 lead\n") + root +
                              QStringLiteral("/one.vqe\t00\tCREME pad")) ||
              blocks.contains(root + QStringLiteral("/2020/tour.vqx\t00\tSong 00 lead\n") + root +
                              QStringLiteral("/one.vqe\t00\tCREME pad\n")))
      << twins.out.toStdString();

  struct Case {
    QStringList args;
    int code;
  };
  // No match, a missing PATH, an empty query, a PATH that does not exist, and duplicates sought in
  // a one-patch file.
  const Case cases[] = {
      {{"find", "no such sound", root}, 4},
      {{"find", "creme"}, 1},
      {{"find", "", root}, 1},
      {{"find", "creme", dir.path("nowhere")}, 1},
      {{"find", "--duplicates", root + QStringLiteral("/one.vqe")}, 4},
  };
  for (const Case& c : cases) {
    const Result r = vqxtool(c.args);
    EXPECT_EQ(r.code, c.code) << c.args.join(' ').toStdString() << r.err.toStdString();
  }
}

// A name that is no UTF-8 reaches the tool as bytes: it is found again, and two such names are
// two files.
TEST(Vqxtool, FileNamesThatAreNoUtf8AreReadAndWrittenAsTheyAre) {
  if (!QFile::exists("/bin/sh")) GTEST_SKIP() << "no shell";
  test::TempDir dir;
  QProcess p;
  p.setWorkingDirectory(dir.path());
  // printf makes the bytes 0xE9 and 0xE8 from the octal escapes; set -e stops at the first failing
  // command, the diff of the two identical dumps returns 0, and ls must count two files.
  p.start("/bin/sh",
          {"-c",
           "set -e; a=$(printf 'caf\\351.syx'); b=$(printf 'caf\\350.syx');"
           "\"$0\" convert \"$1\" \"$a\"; \"$0\" convert \"$1\" \"$b\";"
           "\"$0\" show \"$a\" >/dev/null; \"$0\" diff \"$a\" \"$b\"; ls | wc -l",
           QStringLiteral(VQXTOOL_PATH), QStringLiteral(VQX_TEST_DATA "/configparser.vqx")});
  ASSERT_TRUE(p.waitForFinished(60000));
  EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  EXPECT_EQ(p.readAllStandardOutput().trimmed(), "2");
}

// find says what it could not look at, and where each hit is: folders it may not enter and
// links that lead round in a loop are named with the reason (also when that leaves nothing
// found), a PATH that cannot be looked at is told by its real cause, the JSON carries each
// file's real name, and no name splits a line of the text.
TEST(Vqxtool, FindSaysWhatItSkippedAndWhereEachHitIs) {
  test::TempDir dir;
  const QString root = dir.path(QStringLiteral("shelf"));
  const QByteArray rootBytes = NameBytes(root);
  const QByteArray lib = test::ReadFile(QStringLiteral(VQX_TEST_DATA "/configparser.vqx"));
  const QByteArray odd = rootBytes + "/caf\xE9.vqx";
  QDir().mkpath(root);
  // A name with a byte that is no UTF-8, one with a tab, and one holding U+2028 and U+0085 in
  // UTF-8.
  for (const QByteArray& name :
       {odd, rootBytes + "/x\ty.vqx", rootBytes + "/l\xE2\x80\xA8s\xC2\x85.vqx"}) {
    ASSERT_TRUE(WriteWholeFile(NameFromBytes(name), lib).ok()) << name.toStdString();
  }
  // A link that points at itself, so following it fails with too many levels of links.
  ASSERT_EQ(::symlink("loop.vqx", (rootBytes + "/loop.vqx").constData()), 0);
  QDir().mkpath(dir.path(QStringLiteral("loops")));
  ASSERT_EQ(::symlink("loop.vqx", NameBytes(dir.path(QStringLiteral("loops/loop.vqx")))), 0);
  test::WriteFile(dir.path(QStringLiteral("locked/in.vqx")), lib);
  // Mode 0 keeps any user without root's powers out of the folder.
  ASSERT_EQ(::chmod(NameBytes(dir.path(QStringLiteral("locked"))).constData(), 0), 0);

  // Each name as the line shows it: a tab, U+2028 and U+0085 escaped, as a byte that is no UTF-8.
  const Result text = vqxtool({"find", "Song 13", root});
  EXPECT_EQ(text.code, 0) << text.err.toStdString();
  // The hits come in the order of their names, with each troublesome character escaped.
  EXPECT_EQ(text.out, root + QStringLiteral("/caf\\xE9.vqx\t13\tSong 13 lead\n") + root +
                          QStringLiteral("/l\\u2028s\\x85.vqx\t13\tSong 13 lead\n") + root +
                          QStringLiteral("/x\\x09y.vqx\t13\tSong 13 lead\n"));
  // Whatever a reader takes for the end of a line, there are three.
  EXPECT_EQ(
      text.out.split(QRegularExpression(QStringLiteral("[\\n\\r\\v\\f\\x{85}\\x{2028}\\x{2029}]")))
          .size(),
      4);
  // The loop is told on standard error while the hits still come with status 0.
  EXPECT_TRUE(text.err.contains(root + QStringLiteral("/loop.vqx: file skipped: too many levels "
                                                      "of symbolic links")))
      << text.err.toStdString();

  // The JSON holds the names themselves, on one line.
  QProcess p;
  p.start(QStringLiteral(VQXTOOL_PATH), {"find", "Song 13", root, "--json"});
  ASSERT_TRUE(p.waitForFinished(60000));
  const QByteArray json = p.readAllStandardOutput();
  EXPECT_EQ(p.exitCode(), 0);
  // The whole array on a single line.
  EXPECT_EQ(json.count('\n'), 1);
  // U+2028 and U+0085 must appear escaped, not as raw bytes.
  EXPECT_FALSE(json.contains("\xE2\x80\xA8") || json.contains("\xC2\x85")) << json.toStdString();
  const QJsonArray hits = QJsonDocument::fromJson(json).array();
  ASSERT_EQ(hits.size(), 3) << json.toStdString();
  const QJsonObject noUtf8 = hits[0].toObject();
  // QString::fromUtf8 replaces the bad byte, so "file" holds the readable form and "file_bytes"
  // the exact bytes in Base64.
  EXPECT_EQ(noUtf8.value("file").toString(), QString::fromUtf8(odd));
  EXPECT_EQ(QByteArray::fromBase64(noUtf8.value("file_bytes").toString().toLatin1()), odd);
  EXPECT_EQ(hits[1].toObject(),
            QJsonObject({{"file", root + QString::fromUtf8("/l\xE2\x80\xA8s\xC2\x85.vqx")},
                         {"index", 13},
                         {"name", "Song 13 lead"}}));
  EXPECT_EQ(hits[2].toObject(), QJsonObject({{"file", root + QStringLiteral("/x\ty.vqx")},
                                             {"index", 13},
                                             {"name", "Song 13 lead"}}));

  // Root reads every folder whatever its permissions: it runs the tool without that power.
  QStringList unprivileged;
  if (::geteuid() == 0) {
    const QString setpriv = QStringLiteral("/usr/bin/setpriv");
    // Drops the capabilities that let root pass over permission bits.
    unprivileged = {setpriv, "--bounding-set=-dac_override,-dac_read_search"};
    QProcess probe;
    // test -x on the locked folder must fail with status 1; otherwise the drop does not work here,
    // and the list is cleared so the cases that need it are skipped.
    probe.start(setpriv, unprivileged.mid(1) + QStringList{"/usr/bin/test", "-x",
                                                           dir.path(QStringLiteral("locked"))});
    if (!probe.waitForFinished(10000) || probe.exitStatus() != QProcess::NormalExit ||
        probe.exitCode() != 1) {
      unprivileged.clear();
    }
  } else {
    // Not root: the tool's own path marks that run() can call the tool directly.
    unprivileged = {QStringLiteral(VQXTOOL_PATH)};
  }
  const auto run = [&](const QStringList& args, bool withoutPrivilege) {
    if (!withoutPrivilege || unprivileged.value(0) == QStringLiteral(VQXTOOL_PATH)) {
      return vqxtool(args);
    }
    QProcess tool;
    // setpriv's options, then the tool and its arguments.
    tool.start(unprivileged[0], unprivileged.mid(1) + QStringList{VQXTOOL_PATH} + args);
    EXPECT_TRUE(tool.waitForFinished(60000));
    return Result{tool.exitCode(), QString::fromUtf8(tool.readAllStandardOutput()),
                  QString::fromUtf8(tool.readAllStandardError())};
  };
  struct Case {
    QStringList args;
    bool withoutPrivilege;
    int code;
    QStringList says;  // on standard error
  };
  const QString locked = dir.path(QStringLiteral("locked"));
  // A PATH that cannot be looked at is a usage error with status 1; what is skipped inside a
  // folder leaves status 4 when nothing is found, with a count of what was skipped.
  const Case cases[] = {
      {{"find", "Song 13", locked},
       true,
       4,
       {locked + QStringLiteral(": folder skipped: permission denied"),
        QStringLiteral("nothing found, but 1 folder could not be searched (named above)")}},
      {{"find", "Song 13", locked + QStringLiteral("/in.vqx")},
       true,
       1,
       {locked + QStringLiteral("/in.vqx: permission denied")}},
      {{"find", "Song 13", dir.path(QStringLiteral("loops"))},
       false,
       4,
       {dir.path(QStringLiteral("loops/loop.vqx: file skipped: too many levels of symbolic links")),
        QStringLiteral("nothing found, but 1 file could not be searched (named above)")}},
      {{"find", "Song 13", root + QStringLiteral("/loop.vqx")},
       false,
       1,
       {root + QStringLiteral("/loop.vqx: too many levels of symbolic links")}},
      {{"find", "Song 13", dir.path(QStringLiteral("nowhere"))},
       false,
       1,
       {dir.path(QStringLiteral("nowhere: no such file or folder"))}},
  };
  bool skipped = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.join(' ').toStdString());
    if (c.withoutPrivilege && unprivileged.isEmpty()) {
      skipped = true;
      continue;
    }
    const Result r = run(c.args, c.withoutPrivilege);
    EXPECT_EQ(r.code, c.code) << r.err.toStdString();
    for (const QString& said : c.says) EXPECT_TRUE(r.err.contains(said)) << r.err.toStdString();
    // No case prints a hit.
    EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
  }
  ::chmod(NameBytes(locked).constData(), 0700);
  // Qt removes no name that is no UTF-8.
  ::unlink(odd.constData());
  // Reported only at the end, so the cases that could run have run.
  if (skipped) GTEST_SKIP() << "root, and no setpriv to run the tool without root's power";
}
