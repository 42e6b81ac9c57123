#pragma once

#include <QAbstractTableModel>
#include <QSortFilterProxyModel>
#include <QString>

#include <array>
#include <string>
#include <vector>

#include "core/PatchFields.h"
#include "core/PatchRecord.h"

namespace vqx {
class LibraryDocument;
}

namespace vqx::ui {

// The library the compare window holds beside the editor's own. Only the numbers marked
// present hold a patch: a single patch file fills one, a folder as many as it has files.
struct OtherLibrary {
  QString label;
  PatchLibraryTable patches;
  MappingTableTable mapping;
  std::array<bool, kPatchCount> present{};
  bool hasMapping = false;
  // The preamp's memory has no names of its own ("Patch 0" and so on): they differ from
  // nothing.
  bool hasNames = true;
  bool open = false;
};

// Both sides as the tables read them: the editor's library itself (never a copy, so that it
// cannot go stale) and the other library.
class CompareSides {
 public:
  explicit CompareSides(const LibraryDocument& current) : m_current(current) {}
  const LibraryDocument& current() const { return m_current; }
  OtherLibrary other;

  bool patchDiffers(int n) const;
  // The file keys of the values of patch `n` that differ ("Name", "Volume").
  std::vector<std::string> differingKeys(int n) const;
  bool mappingDiffers(int in) const;

 private:
  const LibraryDocument& m_current;
};

enum class CompareSide { Current, Other };

// The 100 patches of one side: the number, then the values in the order the library file
// writes them. A patch that differs is tinted; the values that differ stand in red.
class PatchSideModel : public QAbstractTableModel {
 public:
  static constexpr int kColumns = 1 + static_cast<int>(kPatchFieldCount);
  PatchSideModel(const CompareSides& sides, CompareSide side, QObject* parent);
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  // Rows `first` to `last` changed (on either side, which changes the marks on both).
  void rowsChanged(int first, int last);
  bool holds(int n) const;

 private:
  const CompareSides& m_sides;
  CompareSide m_side;
};

// The 128 entries of one side's mapping table: In, To and Out.
class MappingSideModel : public QAbstractTableModel {
 public:
  MappingSideModel(const CompareSides& sides, CompareSide side, QObject* parent);
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  void allChanged();

 private:
  const CompareSides& m_sides;
  CompareSide m_side;
};

// Hides the rows that are the same on both sides while "only differences" is on. Both sides
// of a page filter alike, so that their rows stay side by side.
class DifferenceFilter : public QSortFilterProxyModel {
 public:
  DifferenceFilter(const CompareSides& sides, bool mapping, QObject* parent);
  void setOnlyDifferences(bool on);
  bool onlyDifferences() const { return m_only; }

 protected:
  bool filterAcceptsRow(int row, const QModelIndex& parent) const override;

 private:
  const CompareSides& m_sides;
  bool m_mapping;
  bool m_only = false;
};

}  // namespace vqx::ui
