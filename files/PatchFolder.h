#pragma once

#include <QString>
#include <QStringList>

#include <array>

#include "core/PatchRecord.h"

namespace vqx {

// The single patch files (.vqe) of a folder as a library. A patch file keeps no number of its
// own: the files take the numbers in the order of their names, as a file browser lists them,
// so that "00 Clean.vqe", "01 Lead.vqe" land where their names say. A file that cannot be read
// keeps its number empty instead of moving every later patch up.
struct PatchFolder {
  QString label;  // the folder's own name
  PatchLibraryTable patches;
  std::array<bool, kPatchCount> present{};
  // How many patch files the folder holds, those past the last number too.
  int files = 0;
  // "name: why" for each file that could not be read.
  QStringList failed;

  // What the user is told about the files that are not shown: those that could not be read and
  // those past the last number. Empty when every file is shown.
  QString notes() const;
};

PatchFolder ReadPatchFolder(const QString& dir);

}  // namespace vqx
