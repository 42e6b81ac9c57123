#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "cli/Commands.h"
#include "files/LibraryDiff.h"
#include "files/LibrarySource.h"
#include "files/PatchIndex.h"
#include "support/FileName.h"
#include "support/TextCodec.h"

namespace vqx::cli {

namespace {

int usage(const char* command, const QString& problem) {
  Complain(problem);
  std::fprintf(stderr, "Try 'vqxtool %s --help'.\n", command);
  return kExitUsage;
}

void write(const QByteArray& bytes) {
  std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
}

// A value of a file as text on one line: a control character (C0 or C1, U+0085 among them) or a
// line or paragraph separator in a name would split it.
QString shown(const std::string& text) {
  QString s = FromAnsi(text);
  for (QChar& c : s) {
    const QChar::Category category = c.category();
    if (category == QChar::Other_Control || category == QChar::Separator_Line ||
        category == QChar::Separator_Paragraph) {
      c = QLatin1Char(' ');
    }
  }
  return s;
}

// Whether a name read from the system (as NameFromBytes gives it) is valid UTF-8: a byte that is
// none stands there as a lone surrogate, which no decoded text holds.
bool isUtf8Name(const QString& name) {
  for (qsizetype i = 0; i < name.size(); ++i) {
    const char16_t c = name[i].unicode();
    if (QChar::isHighSurrogate(c) && i + 1 < name.size() &&
        QChar::isLowSurrogate(name[i + 1].unicode())) {
      ++i;
    } else if (QChar::isSurrogate(c)) {
      return false;
    }
  }
  return true;
}

// A file's name in JSON: the name itself, which QJsonDocument escapes as JSON wants it. A name
// that is no UTF-8 has no JSON string of its own: "file" then shows each byte that is none as
// U+FFFD, and "file_bytes" holds the name's bytes, in base64, to be used as they are.
void putFile(QJsonObject& object, const QString& path) {
  const QByteArray bytes = NameBytes(path);
  object.insert(QStringLiteral("file"), QString::fromUtf8(bytes));
  if (!isUtf8Name(path)) {
    object.insert(QStringLiteral("file_bytes"), QString::fromLatin1(bytes.toBase64()));
  }
}

// A JSON document on one line for every reader: QJsonDocument escapes the C0 controls but
// writes the C1 ones (U+0085 among them) and the line and paragraph separators U+2028 and U+2029
// as they are, which a reader that splits by Unicode's line ends takes for the end of a line.
// Outside its strings JSON is ASCII, so their UTF-8 bytes stand only in strings.
QByteArray jsonLine(const QJsonDocument& document) {
  const QByteArray json = document.toJson(QJsonDocument::Compact);
  QByteArray out;
  out.reserve(json.size() + 1);
  for (qsizetype i = 0; i < json.size(); ++i) {
    const auto b = static_cast<uint8_t>(json[i]);
    const auto next = [&](qsizetype k) {
      return i + k < json.size() ? static_cast<uint8_t>(json[i + k]) : 0;
    };
    if (b == 0xC2 && next(1) >= 0x80 && next(1) <= 0x9F) {
      out += "\\u00" + QByteArray::number(next(1), 16).toUpper();
      i += 1;
    } else if (b == 0xE2 && next(1) == 0x80 && (next(2) == 0xA8 || next(2) == 0xA9)) {
      out += next(2) == 0xA8 ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out += static_cast<char>(b);
    }
  }
  return out + '\n';
}

QJsonValue jsonValue(const FieldChange& f, const std::string& text) {
  if (f.numeric) return std::stoi(text);
  return FromAnsi(text);
}

}  // namespace

void PrintChanges(const LibraryChanges& changes) {
  for (const PatchChange& p : changes.patches) {
    QStringList parts;
    for (const FieldChange& f : p.fields) {
      parts << QStringLiteral("%1 %2 -> %3")
                   .arg(QString::fromStdString(f.key), shown(f.before), shown(f.after));
    }
    write(QStringLiteral("Patch %1: %2\n")
              .arg(p.index, 2, 10, QLatin1Char('0'))
              .arg(parts.join(QStringLiteral(", ")))
              .toUtf8());
  }
  for (const MappingChange& m : changes.mapping) {
    QStringList parts;
    if (m.to) parts << QStringLiteral("To %1 -> %2").arg(m.to->first).arg(m.to->second);
    if (m.out) parts << QStringLiteral("Out %1 -> %2").arg(m.out->first).arg(m.out->second);
    write(QStringLiteral("Mapping %1: %2\n")
              .arg(m.in, 3, 10, QLatin1Char('0'))
              .arg(parts.join(QStringLiteral(", ")))
              .toUtf8());
  }
  std::fflush(stdout);
}

int Diff(const QStringList& raw) {
  QStringList files;
  bool json = false;
  for (const QString& a : raw) {
    if (a == QLatin1String("--json")) {
      json = true;
    } else if (a.startsWith(QLatin1String("--"))) {
      return usage("diff", QStringLiteral("unknown option %1").arg(a));
    } else {
      files << a;
    }
  }
  if (files.size() != 2) return usage("diff", QStringLiteral("diff takes two files, A and B"));
  LoadedLibrary sides[2];
  for (int i = 0; i < 2; ++i) {
    if (KindOfFile(files[i]) == LibraryKind::Unknown) {
      return usage("diff",
                   QStringLiteral("%1: the file must be a .vqx, .syx or .vqe file").arg(files[i]));
    }
  }
  for (int i = 0; i < 2; ++i) {
    if (const Outcome r = LoadLibrarySource(files[i], sides[i]); !r) {
      Complain(QStringLiteral("%1: %2").arg(files[i], r.message));
      return kExitRefused;
    }
  }
  // A single patch is compared with patch 0 of the other side, and a mapping only with another.
  const LibraryChanges changes =
      CompareLibraries(sides[0].patches, sides[0].mapping, sides[1].patches, sides[1].mapping,
                       std::min(sides[0].patchCount, sides[1].patchCount),
                       sides[0].hasMapping && sides[1].hasMapping);
  if (json) {
    QJsonArray patches;
    for (const PatchChange& p : changes.patches) {
      QJsonObject fields;
      for (const FieldChange& f : p.fields) {
        fields.insert(QString::fromStdString(f.key),
                      QJsonArray{jsonValue(f, f.before), jsonValue(f, f.after)});
      }
      patches.append(
          QJsonObject{{QStringLiteral("index"), p.index}, {QStringLiteral("fields"), fields}});
    }
    QJsonArray mapping;
    for (const MappingChange& m : changes.mapping) {
      QJsonObject entry{{QStringLiteral("in"), m.in}};
      if (m.to) entry.insert(QStringLiteral("To"), QJsonArray{m.to->first, m.to->second});
      if (m.out) entry.insert(QStringLiteral("Out"), QJsonArray{m.out->first, m.out->second});
      mapping.append(entry);
    }
    write(jsonLine(QJsonDocument(
        QJsonObject{{QStringLiteral("patches"), patches}, {QStringLiteral("mapping"), mapping}})));
  } else {
    PrintChanges(changes);
  }
  return changes.empty() ? kExitOk : kExitDiffer;
}

int Find(const QStringList& raw) {
  QStringList positional;
  bool json = false;
  bool duplicates = false;
  for (const QString& a : raw) {
    if (a == QLatin1String("--json")) {
      json = true;
    } else if (a == QLatin1String("--duplicates")) {
      duplicates = true;
    } else if (a.startsWith(QLatin1String("--"))) {
      return usage("find", QStringLiteral("unknown option %1").arg(a));
    } else {
      positional << a;
    }
  }
  QString text;
  if (!duplicates) {
    if (positional.isEmpty() || positional.front().isEmpty()) {
      return usage("find", QStringLiteral("find takes a TEXT and one or more PATHs"));
    }
    text = positional.takeFirst();
  }
  if (positional.isEmpty()) {
    return usage("find", duplicates ? QStringLiteral("find --duplicates takes one or more PATHs")
                                    : QStringLiteral("find takes a TEXT and one or more PATHs"));
  }
  // A PATH that cannot be looked at is named with the reason: missing, a link loop, a folder on
  // the way that may not be entered.
  for (const QString& path : positional) {
    struct stat st {};
    if (::stat(NameBytes(path).constData(), &st) != 0) {
      const int error = errno;
      Complain(QStringLiteral("%1: %2").arg(path, WalkProblem(error)));
      return kExitUsage;
    }
  }

  PatchIndex index;
  const QString cache = PatchIndex::CacheFileFor(positional);
  index.load(cache);
  const PatchIndex::Refresh refreshed = index.refresh(positional);
  if (const QString problem = index.save(cache); !problem.isEmpty()) {
    // The answer stands without the cache; only the next search is slower.
    Complain(QStringLiteral("the search index could not be kept in %1: %2").arg(cache, problem));
  }
  // What the walk could not look at is said, so that no answer seems whole that is not.
  int skippedFolders = 0;
  int skippedFiles = 0;
  for (const PatchIndex::Skipped& s : refreshed.skipped) {
    Complain(
        QStringLiteral("%1: %2 skipped: %3")
            .arg(s.path, s.folder ? QStringLiteral("folder") : QStringLiteral("file"), s.reason));
    ++(s.folder ? skippedFolders : skippedFiles);
  }
  // A file that could not be read, a damaged library among them, may hold what was sought too.
  for (const PatchIndex::File& f : index.files()) {
    if (f.problem.isEmpty()) continue;
    Complain(QStringLiteral("%1: %2").arg(f.path, f.problem));
    ++skippedFiles;
  }

  const auto& files = index.files();
  // The name as a line shows it: every character that could end the line escaped.
  const auto line = [&](const PatchIndex::Hit& h) {
    return QStringLiteral("%1\t%2\t%3\n")
        .arg(DisplayName(files[h.file].path))
        .arg(h.index, 2, 10, QLatin1Char('0'))
        .arg(shown(index.name(h)))
        .toUtf8();
  };
  const auto object = [&](const PatchIndex::Hit& h) {
    QJsonObject o{{QStringLiteral("index"), h.index},
                  {QStringLiteral("name"), FromAnsi(index.name(h))}};
    putFile(o, files[h.file].path);
    return o;
  };
  bool any = false;
  if (duplicates) {
    const auto groups = index.duplicates();
    any = !groups.empty();
    if (json) {
      QJsonArray all;
      for (const auto& group : groups) {
        QJsonArray members;
        for (const auto& h : group) members.append(object(h));
        all.append(members);
      }
      write(jsonLine(QJsonDocument(all)));
    } else {
      for (std::size_t g = 0; g < groups.size(); ++g) {
        if (g > 0) write("\n");
        for (const auto& h : groups[g]) write(line(h));
      }
    }
  } else {
    const auto hits = index.find(text);
    any = !hits.empty();
    if (json) {
      QJsonArray all;
      for (const auto& h : hits) all.append(object(h));
      write(jsonLine(QJsonDocument(all)));
    } else {
      for (const auto& h : hits) write(line(h));
    }
  }
  if (!any && skippedFolders + skippedFiles > 0) {
    const auto count = [](int n, const char* one, const char* many) {
      return QStringLiteral("%1 %2").arg(n).arg(QLatin1String(n == 1 ? one : many));
    };
    QStringList parts;
    if (skippedFolders > 0) parts << count(skippedFolders, "folder", "folders");
    if (skippedFiles > 0) parts << count(skippedFiles, "file", "files");
    Complain(QStringLiteral("nothing found, but %1 could not be searched (named above)")
                 .arg(parts.join(QStringLiteral(" and "))));
  }
  return any ? kExitOk : kExitDiffer;
}

}  // namespace vqx::cli
