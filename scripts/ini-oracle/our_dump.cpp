// What this program's own INI reader reads from INI files, in the form profile_dump.exe prints.
//   our_dump JOBFILE OUTFILE
// The jobs and the output are described in profile_dump.c; paths here are this system's own.
// The file is read as clsIniFile reads it: the whole file, at most clsIniFile::kMaxFileBytes,
// through IniDocument.
#include <QByteArray>
#include <QString>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "support/IniDocument.h"
#include "support/SafeFile.h"
#include "support/clsIniFile.h"

using namespace vqx;

namespace {

std::string escaped(std::string_view s) {
  static const char* kHex = "0123456789ABCDEF";
  std::string out;
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c >= 0x7F || c == '\\') {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    } else {
      out += ch;
    }
  }
  return out;
}

std::string unescaped(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] == 'x') {
      out += static_cast<char>(std::stoi(std::string(s.substr(i + 2, 2)), nullptr, 16));
      i += 3;
    } else {
      out += s[i];
    }
  }
  return out;
}

// The API hands a name back up to its first NUL; a name that holds one cannot be asked for.
std::string cString(std::string_view s) {
  return std::string(s.substr(0, s.find('\0')));
}

void dumpValue(std::ostream& out, const IniDocument& doc, const std::string& section,
               const std::string& key) {
  out << "V\t" << escaped(section) << '\t' << escaped(key) << '\t';
  if (const auto v = doc.Get(section, key)) {
    out << '=' << escaped(cString(*v));
  } else {
    out << '-';
  }
  out << '\n';
}

void dumpFile(std::ostream& out, const IniDocument& doc) {
  for (const std::string& s : doc.SectionNames()) out << "S\t" << escaped(cString(s)) << '\n';
  for (const std::string& full : doc.SectionNames()) {
    const std::string s = cString(full);
    if (s.empty()) continue;
    for (const std::string& k : doc.KeyNames(s)) {
      out << "K\t" << escaped(s) << '\t' << escaped(cString(k)) << '\n';
    }
    for (const std::string& k : doc.KeyNames(s)) {
      if (!cString(k).empty()) dumpValue(out, doc, s, cString(k));
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: our_dump JOBFILE OUTFILE\n";
    return 2;
  }
  std::ifstream jobs(argv[1], std::ios::binary);
  std::ofstream out(argv[2], std::ios::binary);
  if (!jobs || !out) {
    std::cerr << "cannot open the job or output file\n";
    return 2;
  }
  IniDocument doc;
  std::string line;
  while (std::getline(jobs, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() < 2 || line[1] != '\t') continue;
    const std::string_view rest = std::string_view(line).substr(2);
    if (line[0] == 'F') {
      const std::string path = unescaped(rest);
      out << "F\t" << escaped(path) << '\n';
      QByteArray bytes;
      ReadWholeFile(QString::fromLocal8Bit(path.c_str()), clsIniFile::kMaxFileBytes, bytes);
      doc = IniDocument::Parse(std::string_view(bytes.constData(), bytes.size()));
      dumpFile(out, doc);
    } else if (line[0] == 'Q') {
      const std::size_t tab = rest.find('\t');
      if (tab == std::string_view::npos) continue;
      dumpValue(out, doc, unescaped(rest.substr(0, tab)), unescaped(rest.substr(tab + 1)));
    }
  }
  return out ? 0 : 1;
}
