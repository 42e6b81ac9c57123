/*
 * Implements two of vqxtool's subcommands, convert and show, and the table that names every
 * subcommand with its summary, help text and handler. The file's extension alone decides its
 * format. A library is read into a LibraryDocument by ReadSYX or ReadVQX, then written by
 * WriteSYX, WriteXLS or WriteVQX, or printed line by line. Each command returns an exit code:
 * kExitUsage for wrong arguments (with a hint to run --help), kExitRefused when a file can't be
 * read or written, and kExitOk otherwise. Normal output goes through out to standard output with
 * controls blanked; errors go through Complain to standard error.
 */
#include "cli/Commands.h"

#include <QFileInfo>

#include "core/PatchListText.h"
#include "core/modMain.h"
#include "files/modFileHandling.h"
#include "support/FileName.h"
#include "support/TextCodec.h"

namespace vqx::cli {

namespace {

// Unknown stands for every other extension, and also for a name with no extension.
enum class Format { Unknown, Library, SysEx, Patch, Spreadsheet };

// The suffix is lower-cased before it is compared, so "BANK.VQX" counts as a library.
// QFileInfo::suffix takes only the text after the last dot, so "a.bak.syx" counts as SysEx.
Format formatOf(const QString& path) {
  const QString ext = QFileInfo(path).suffix().toLower();
  if (ext == QLatin1String("vqx")) return Format::Library;
  if (ext == QLatin1String("syx")) return Format::SysEx;
  if (ext == QLatin1String("vqe")) return Format::Patch;
  if (ext == QLatin1String("xls")) return Format::Spreadsheet;
  return Format::Unknown;
}

// Control characters (a NUL or a line break in a name, C1's U+0085 too) and the line and
// paragraph separators would cut or split the line.
QString printable(QString text) {
  // Each UTF-16 unit is checked on its own. C0 controls below 0x20 (tab and line break among
  // them), DEL and C1 (0x7F to 0x9F), and U+2028 and U+2029 become a space, so the length stays
  // the same. Surrogate halves lie above 0xD800 and pass through untouched.
  for (QChar& c : text) {
    const char16_t u = c.unicode();
    if (u < 0x20 || (u >= 0x7F && u < 0xA0) || u == 0x2028 || u == 0x2029) c = QLatin1Char(' ');
  }
  return text;
}

void out(const QString& line) {
  // The newline is added after printable has run, so it is the only line break in what is written.
  // The text is written as UTF-8 bytes with fwrite rather than through a Qt stream.
  const QByteArray bytes = (printable(line) + QLatin1Char('\n')).toUtf8();
  std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
}

// The complaint comes first and the hint follows it, both on standard error. Callers return the
// result directly, so a wrong argument always ends with kExitUsage.
int usage(const char* command, const QString& problem) {
  Complain(problem);
  std::fprintf(stderr, "Try 'vqxtool %s --help'.\n", command);
  return kExitUsage;
}

// Loads a library or SysEx file into `library`, which starts at the defaults.
int loadLibrary(LibraryDocument& library, const QString& path) {
  // Anything that isn't .syx is read as a library file. Convert rejects other input formats before
  // this call, and Show rejects Unknown and handles .vqe itself.
  const Outcome result =
      formatOf(path) == Format::SysEx ? ReadSYX(library, path) : ReadVQX(library, path);
  // Outcome tests false on failure and carries the reason in message. The complaint reads "PATH:
  // reason".
  if (!result) {
    Complain(QStringLiteral("%1: %2").arg(path, result.message));
    return kExitRefused;
  }
  return kExitOk;
}

// The row and tone texts come back in the ANSI encoding and are converted with FromAnsi. "on " is
// padded to three characters like "off", so the tone columns stay in line for both values.
void printPatch(int number, const PatchRecord& p) {
  out(FromAnsi(PatchRowText(number, p)) +
      QStringLiteral("  %1  ").arg(p.bolBassShift == kOn ? "on " : "off") +
      FromAnsi(PatchToneText(p)));
}

// The column headings must line up with the text printPatch builds. The three-character BS column
// matches the padded on/off value.
const char* kPatchHeader = "Nr Name            Channel Vo Ga  BS   Bas Mid Tre Pre  Eff";

}  // namespace

// Unlike out, this escapes problem bytes rather than blanking them, so a file name in an error
// still shows what it holds.
void Complain(const QString& text) {
  // A file name in the text may hold bytes that are no UTF-8, or controls: shown as \xNN.
  const QByteArray bytes = ("vqxtool: " + DisplayName(text) + QLatin1Char('\n')).toUtf8();
  std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stderr);
}

// convert needs exactly two arguments. Both extensions are checked before anything is read, so a
// wrong extension is a usage error (exit 1), not a refused file (exit 2). A .vqe patch file is
// accepted on neither side.
int Convert(const QStringList& args) {
  if (args.size() != 2)
    return usage("convert", QStringLiteral("convert takes an INPUT and an OUTPUT file"));
  const QString& input = args[0];
  const QString& output = args[1];
  const Format in = formatOf(input);
  const Format to = formatOf(output);
  if (in != Format::Library && in != Format::SysEx) {
    return usage("convert", QStringLiteral("%1: the input must be a .vqx or .syx file").arg(input));
  }
  if (to != Format::Library && to != Format::SysEx && to != Format::Spreadsheet) {
    return usage("convert",
                 QStringLiteral("%1: the output must be a .vqx, .syx or .xls file").arg(output));
  }
  LibraryDocument library;
  // If the input is refused, its code is returned before any write, so the output file is never
  // touched.
  if (const int rc = loadLibrary(library, input); rc != kExitOk) return rc;
  Outcome written;
  // After the check above, only Library, SysEx and Spreadsheet can reach this switch, so default
  // handles the .vqx output.
  switch (to) {
    case Format::SysEx:
      written = WriteSYX(library, output, 0);
      break;
    case Format::Spreadsheet:
      written = WriteXLS(library, output);
      break;
    default:
      written = WriteVQX(library, output);
      break;
  }
  // A failed write is reported under the output's path and returns kExitRefused, the same code as
  // a refused input.
  if (!written) {
    Complain(QStringLiteral("%1: %2").arg(output, written.message));
    return kExitRefused;
  }
  return kExitOk;
}

// show takes exactly one path. Only Unknown is turned away here; every other format goes on.
int Show(const QStringList& args) {
  if (args.size() != 1) return usage("show", QStringLiteral("show takes one FILE"));
  const QString& path = args[0];
  const Format format = formatOf(path);
  if (format == Format::Unknown) {
    return usage("show",
                 QStringLiteral("%1: the file must be a .vqx, .syx or .vqe file").arg(path));
  }
  // A .vqe file holds a single patch, so it is printed as row 0 under the header, with no mapping
  // table after it.
  if (format == Format::Patch) {
    // The record starts from the default patch 0, and ReadPatchFile fills it in from the file.
    PatchRecord patch = DefaultPatch(0);
    if (const Outcome r = ReadPatchFile(path, patch); !r) {
      Complain(QStringLiteral("%1: %2").arg(path, r.message));
      return kExitRefused;
    }
    out(QString::fromLatin1(kPatchHeader));
    printPatch(0, patch);
    return kExitOk;
  }
  LibraryDocument library;
  // A library or dump that is refused returns kExitRefused from loadLibrary, and nothing has been
  // printed by then.
  if (const int rc = loadLibrary(library, path); rc != kExitOk) return rc;
  const MappingTableTable& mapping = library.MappingTable();
  out(QString::fromLatin1(kPatchHeader));
  // The patches are printed in index order, 0 to kPatchCount - 1. After them, out with an empty
  // string writes a lone newline, the blank line before the mapping.
  for (int n = 0; n < kPatchCount; ++n) printPatch(n, library.patch(n));
  out(QString());
  out(QStringLiteral("MIDI mapping: In  To  Out"));
  for (int m = 0; m < kMappingCount; ++m) {
    // In is the entry's index, padded with zeros to three digits; To gets two digits and Out
    // three. For example, index 5 with To 7 and Out 9 prints "005  07  009".
    out(QStringLiteral("              %1  %2  %3")
            .arg(m, 3, 10, QLatin1Char('0'))
            .arg(mapping[m].To, 2, 10, QLatin1Char('0'))
            .arg(mapping[m].Out, 3, 10, QLatin1Char('0')));
  }
  return kExitOk;
}

// The table is a function-local static, built once on the first call, and stays valid for the rest
// of the program. Each entry holds the name typed on the command line, a one-line summary, the
// full help text and the handler, which receives the remaining arguments.
const Command* Commands(std::size_t& count) {
  static const Command kCommands[] = {
      {"convert", "convert a library between .vqx and .syx, or export it as .xls",
       "Usage: vqxtool convert INPUT OUTPUT\n"
       "\n"
       "Reads INPUT and writes the same library to OUTPUT, each in the format its\n"
       "extension names:\n"
       "  .vqx  library file (patches with names, and the MIDI mapping table)\n"
       "  .syx  the preamp's 1316-byte system-exclusive dump (it carries no names:\n"
       "        a library read from it has the names \"Patch 0\" to \"Patch 99\")\n"
       "  .xls  (output only) the patches as a spreadsheet laid out on two printed\n"
       "        pages\n"
       "\n"
       "An existing .vqx OUTPUT keeps the sections and keys this program does not use;\n"
       "a failed write leaves it as it was.\n"
       "\n"
       "Exit status: 0 done, 1 wrong usage, 2 a file was refused or could not be\n"
       "written (the reason is printed on standard error).\n",
       Convert},
      {"show", "print the patches and the MIDI mapping table of a file",
       "Usage: vqxtool show FILE\n"
       "\n"
       "Prints the patches of a .vqx or .syx file as the patch list shows them\n"
       "(number, name, channel, volume, gain, bass shift, bass, middle, treble,\n"
       "presence, effect), followed by the MIDI mapping table (In, To, Out).\n"
       "A .vqe file prints its one patch.\n"
       "\n"
       "Exit status: 0 done, 1 wrong usage, 2 the file was refused.\n",
       Show},
      {"diff", "show the patches and mapping entries in which two files differ",
       "Usage: vqxtool diff A B [--json]\n"
       "\n"
       "Compares two .vqx, .syx or .vqe files and prints one line for each patch\n"
       "that differs, with the fields that differ and their values in A and in B,\n"
       "  Patch 07: Name Lead -> Solo, Gain 12 -> 14\n"
       "and one line for each entry of the MIDI mapping table that differs,\n"
       "  Mapping 005: To 5 -> 7, Out 5 -> 9\n"
       "Field names are the library file's keys, values as the file writes them.\n"
       "A .vqe file holds one patch, compared with patch 00 of the other file, and\n"
       "no mapping. A .syx dump holds no names: its patches are named \"Patch 0\" to\n"
       "\"Patch 99\".\n"
       "\n"
       "--json prints {\"patches\": [{\"index\": n, \"fields\": {\"Name\": [a, b], ...}}],\n"
       "\"mapping\": [{\"in\": n, \"To\": [a, b], \"Out\": [a, b]}]} with only the fields\n"
       "that differ.\n"
       "\n"
       "Exit status: 0 the same, 4 they differ, 1 wrong usage, 2 a file was refused.\n",
       Diff},
      {"find", "find patches by name, or equal sounds, in every file under folders",
       "Usage: vqxtool find TEXT PATH... [--json]\n"
       "       vqxtool find --duplicates PATH... [--json]\n"
       "\n"
       "Searches every .vqx, .syx and .vqe file under the PATHs (folders are searched\n"
       "with their subfolders; links to folders are not followed) for the patches\n"
       "whose name contains TEXT, without regard to letter case or accents (\"creme\"\n"
       "finds \"Crème\"), and prints one line for each:\n"
       "  FILE<TAB>NN<TAB>NAME\n"
       "--duplicates instead prints the groups of patches whose sound (every value\n"
       "but the name) is the same, one group per block of lines, the blocks\n"
       "separated by a blank line.\n"
       "\n"
       "FILE shows each character that could end or split the line (a tab, a line\n"
       "break, U+0085, U+2028, U+2029 and the other control characters) as \\xNN or\n"
       "\\uNNNN, and so each byte of a name that is no UTF-8.\n"
       "\n"
       "--json prints a list of {\"file\", \"index\", \"name\"} (with --duplicates, a\n"
       "list of such lists) on one line. \"file\" is the file's name itself, escaped\n"
       "as JSON escapes text (U+0085, U+2028 and U+2029 as \\u escapes too). A name\n"
       "that is no UTF-8 has each such byte as U+FFFD in \"file\", and a field\n"
       "\"file_bytes\" besides: the name's bytes in base64, to open the file with.\n"
       "\n"
       "Files that cannot be read are listed on standard error with the reason, and\n"
       "so is what the search could not look at: folders that cannot be read or\n"
       "entered (\"permission denied\"), links that lead round in a loop (\"too many\n"
       "levels of symbolic links\") or nowhere, and folders more than 64 levels deep;\n"
       "the search goes on. When nothing is found, it says how many folders and files\n"
       "it could not search. The files' patches are kept in an index in the per-user\n"
       "cache folder, and only files that are new or changed since are read again.\n"
       "\n"
       "Exit status: 0 something was found, 4 nothing was, 1 wrong usage or a PATH\n"
       "that cannot be looked at (the reason is printed: missing, permission denied,\n"
       "a link loop).\n",
       Find},
      {"ports", "list the MIDI inputs and outputs",
       "Usage: vqxtool ports [--api NAME]\n"
       "\n"
       "Lists the MIDI input and output devices by number and name. Output -1 is the\n"
       "system's default output. --api chooses the MIDI system (alsa or jack); without\n"
       "it ALSA is used where a sequencer exists, JACK elsewhere (VQX_MIDI_API sets a\n"
       "default).\n"
       "\n"
       "Exit status: 0 listed, 1 wrong usage (an unknown MIDI system), 3 the MIDI\n"
       "system is not there (no JACK server, no ALSA sequencer).\n",
       Ports},
      {"send", "send a library to the preamp",
       "Usage: vqxtool send FILE --out NAME [--changed-since HELD] [--blocks]\n"
       "                    [--pause MS] [--program N [--channel C] [--program-pause MS]]\n"
       "                    [--api NAME]\n"
       "\n"
       "Sends the library of a .vqx or .syx FILE to the output NAME as the preamp's\n"
       "1316-byte dump, as the editor's Send SysEx does, and returns once the wire has\n"
       "carried it. NAME is a device name as 'vqxtool ports' lists it, or a part of\n"
       "one that only one device has.\n"
       "\n"
       "  --changed-since HELD  HELD (.vqx or .syx) is what the preamp holds now: only\n"
       "                        the patch blocks (1 to 8) that differ from it are sent,\n"
       "                        each as a message of its own.\n"
       "  --blocks              the eight patch blocks one by one instead of one dump,\n"
       "                        for an interface that drops a whole dump.\n"
       "  --pause MS            MS milliseconds (0 to 500) between blocks; implies\n"
       "                        --blocks.\n"
       "  --program N           after the dump, or after each block, program change N\n"
       "                        (0 to 127). Without it nothing follows the send.\n"
       "  --channel C           the program change's MIDI channel (1 to 16, 1 unless\n"
       "                        given).\n"
       "  --program-pause MS    MS milliseconds (0 to 500) of quiet after each program\n"
       "                        change before the next block.\n"
       "\n"
       "The preamp takes the mapping table only inside the whole dump. When it differs\n"
       "from HELD's, or without --changed-since (what the preamp holds is then not\n"
       "known), --blocks and --changed-since send the whole dump instead, and say so.\n"
       "\n"
       "Ctrl+C (SIGINT) or SIGTERM cancels the send and says what reached the port:\n"
       "blocks stop after the one on the wire (\"cancelled after 3 of 8 blocks\"); the\n"
       "whole dump was either not yet handed to the port, or was, and then cannot be\n"
       "called back (\"cancelled: the dump was handed to the port\"). Nothing follows.\n"
       "\n"
       "Exit status: 0 sent, 1 wrong usage, 2 the file was refused, 3 no MIDI system,\n"
       "no such device, a name that more than one device has, or the device failed\n"
       "during the send, 130 cancelled by an interrupt (SIGINT or SIGTERM).\n",
       Send},
      {"receive", "wait for the preamp's dump and save it",
       "Usage: vqxtool receive FILE --in NAME [--timeout SECONDS] [--api NAME]\n"
       "\n"
       "Waits on the input NAME for the preamp's dump (start it on the preamp) and\n"
       "writes it to FILE: a .syx gets the bytes as they came, a .vqx the library\n"
       "they hold. Other messages are skipped and counted on standard error (at most\n"
       "a line a second). FILE is checked before the wait: a folder that is missing\n"
       "or cannot be written to ends the command at once. The wait ends after\n"
       "SECONDS (60 unless given), or at once when the MIDI system goes away.\n"
       "\n"
       "Exit status: 0 received, 1 wrong usage, 2 FILE could not be written,\n"
       "3 no MIDI system, no such device (or a name more than one device has), the\n"
       "MIDI system went away, or no dump in time, 130 cancelled by an interrupt\n"
       "(SIGINT or SIGTERM) before a dump came: FILE is not written.\n",
       Receive},
      {"verify", "tell whether the preamp holds a library",
       "Usage: vqxtool verify FILE --in NAME [--timeout SECONDS] [--api NAME]\n"
       "\n"
       "Waits on the input NAME for the preamp's dump (press Dump on the preamp) and\n"
       "compares the memory it carries with the library of the .vqx or .syx FILE. It\n"
       "prints \"the VQX-1 holds the library\", or the patches and mapping entries that\n"
       "differ, a line each as 'vqxtool diff FILE DUMP' prints them. Names are not\n"
       "compared: the preamp keeps none. The wait ends after SECONDS (60 unless\n"
       "given).\n"
       "\n"
       "Exit status: 0 the preamp holds the library, 4 they differ, 1 wrong usage,\n"
       "2 FILE was refused, 3 no MIDI system, no such device, or no dump in time,\n"
       "130 cancelled by an interrupt (SIGINT or SIGTERM) before a dump came.\n",
       Verify},
      {"program", "send one program change",
       "Usage: vqxtool program N --out NAME [--channel C] [--api NAME]\n"
       "\n"
       "Sends program change N (0 to 127) on MIDI channel C (1 to 16, 1 unless\n"
       "given) to the output NAME.\n"
       "\n"
       "Exit status: 0 sent, 1 wrong usage, 3 no MIDI system or no such device,\n"
       "130 cancelled by an interrupt (SIGINT or SIGTERM) before it was sent.\n",
       Program},
      {"simulate", "run the simulated VQX-1 on MIDI ports of its own",
       "Usage: vqxtool simulate [--name NAME] [--channel C] [--dump-after SECONDS]\n"
       "                        [--api NAME]\n"
       "\n"
       "Runs the simulated preamp on the ports \"NAME:in\" and \"NAME Out:out\" (NAME is\n"
       "\"VQX-1 Simulator\" unless given) until interrupted, printing each message that\n"
       "comes through its 31250-baud input. It takes whole dumps and messages of patch\n"
       "blocks 1 to 8 whose blocks pass their checks, and refuses and counts every other\n"
       "message addressed to a VQX-1 (a mapping block alone among them); other makers'\n"
       "messages are let pass. It answers program changes on channel C, and with\n"
       "--dump-after sends its whole memory as a dump that long after it starts.\n"
       "\n"
       "Exit status: 0 ended by an interrupt, 1 wrong usage, 3 no MIDI system.\n",
       Simulate},
  };
  // Dividing the array's size by one element's size gives the number of entries, 10 here. Callers
  // must stay below this count when they walk the table.
  count = sizeof(kCommands) / sizeof(kCommands[0]);
  return kCommands;
}

}  // namespace vqx::cli
