#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>

#include <algorithm>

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

// A value of a file as text on one line: a control character in a name would split it.
QString shown(const std::string& text) {
  QString s = FromAnsi(text);
  for (QChar& c : s) {
    if (c.category() == QChar::Other_Control) c = QLatin1Char(' ');
  }
  return s;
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
    write(QJsonDocument(QJsonObject{{QStringLiteral("patches"), patches},
                                    {QStringLiteral("mapping"), mapping}})
              .toJson(QJsonDocument::Compact) +
          '\n');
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
  for (const QString& path : positional) {
    struct stat st {};
    if (::stat(NameBytes(path).constData(), &st) != 0) {
      Complain(QStringLiteral("%1: No such file or folder").arg(DisplayName(path)));
      return kExitUsage;
    }
  }

  PatchIndex index;
  const QString cache = PatchIndex::CacheFileFor(positional);
  index.load(cache);
  index.refresh(positional);
  if (const QString problem = index.save(cache); !problem.isEmpty()) {
    // The answer stands without the cache; only the next search is slower.
    Complain(QStringLiteral("the search index could not be kept in %1: %2")
                 .arg(DisplayName(cache), problem));
  }
  for (const PatchIndex::File& f : index.files()) {
    if (!f.problem.isEmpty())
      Complain(QStringLiteral("%1: %2").arg(DisplayName(f.path), f.problem));
  }

  const auto& files = index.files();
  const auto fileText = [&](const PatchIndex::Hit& h) { return DisplayName(files[h.file].path); };
  const auto line = [&](const PatchIndex::Hit& h) {
    return QStringLiteral("%1\t%2\t%3\n")
        .arg(fileText(h))
        .arg(h.index, 2, 10, QLatin1Char('0'))
        .arg(shown(index.name(h)))
        .toUtf8();
  };
  const auto object = [&](const PatchIndex::Hit& h) {
    return QJsonObject{{QStringLiteral("file"), fileText(h)},
                       {QStringLiteral("index"), h.index},
                       {QStringLiteral("name"), FromAnsi(index.name(h))}};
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
      write(QJsonDocument(all).toJson(QJsonDocument::Compact) + '\n');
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
      write(QJsonDocument(all).toJson(QJsonDocument::Compact) + '\n');
    } else {
      for (const auto& h : hits) write(line(h));
    }
  }
  return any ? kExitOk : kExitDiffer;
}

}  // namespace vqx::cli
