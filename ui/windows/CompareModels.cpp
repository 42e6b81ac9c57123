/*
 * Three table models read the same CompareSides: PatchSideModel and MappingSideModel show one
 * side's patches or mapping entries, and DifferenceFilter sits over either of them to hide rows
 * that match. Each cell asks CompareSides whether its row and its field differ, so the marks are
 * worked out from the editor's live library at paint time. After either side changes, the owner
 * must call rowsChanged or allChanged so that views repaint the marks on both sides. Numbers the
 * other side does not hold show a blank value.
 */
#include "ui/windows/CompareModels.h"

#include <QBrush>
#include <QColor>
#include <QFont>

#include <algorithm>

#include "core/LibraryDocument.h"
#include "core/PatchFields.h"
#include "files/LibraryDiff.h"
#include "support/TextCodec.h"
#include "ui/windows/LibraryWindowParts.h"

namespace vqx::ui {

namespace {

// The red of the panel's LEDs for what differs, on a row tinted towards it.
const QColor kDiffers(0xff, 0x40, 0x28);
const QColor kDifferingRow(0x2e, 0x0d, 0x07);
const QColor kSame(0xff, 0xc0, 0x80);

// Header titles of the mapping table, indexed by column section.
constexpr const char* kMappingColumns[3] = {"In", "To", "Out"};

// Zero-pads patch numbers to two digits, so 7 shows as "07".
QString twoDigits(int n) {
  return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
}

}  // namespace

// An unopened other library, or a number it does not hold, never counts as differing.
bool CompareSides::patchDiffers(int n) const {
  if (!other.open || !other.present[static_cast<std::size_t>(n)]) return false;
  if (other.hasNames) return !(m_current.patch(n) == other.patches[n]);
  // Without names on the other side, its copy takes our name before comparing, so a name alone
  // cannot make a patch differ: "Patch 5" against "Lead" with equal values compares equal.
  PatchRecord theirs = other.patches[n];
  theirs.strName = m_current.patch(n).strName;
  return !(m_current.patch(n) == theirs);
}

// Empty whenever patchDiffers is false; "Name" is dropped under the same rule, so the keys agree
// with the row mark.
std::vector<std::string> CompareSides::differingKeys(int n) const {
  std::vector<std::string> keys;
  if (!patchDiffers(n)) return keys;
  for (const FieldChange& c : ComparePatches(m_current.patch(n), other.patches[n])) {
    if (!other.hasNames && c.key == "Name") continue;
    keys.push_back(c.key);
  }
  return keys;
}

// A side without a mapping table marks no entry.
bool CompareSides::mappingDiffers(int in) const {
  if (!other.open || !other.hasMapping) return false;
  return !(m_current.MappingTable()[in] == other.mapping[in]);
}

PatchSideModel::PatchSideModel(const CompareSides& sides, CompareSide side, QObject* parent)
    : QAbstractTableModel(parent), m_sides(sides), m_side(side) {}

int PatchSideModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kPatchCount;
}

int PatchSideModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumns;
}

// The current side holds every number; the other holds only those marked present in an open
// library.
bool PatchSideModel::holds(int n) const {
  if (m_side == CompareSide::Current) return true;
  return m_sides.other.open && m_sides.other.present[static_cast<std::size_t>(n)];
}

QVariant PatchSideModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const int n = index.row();
  const int column = index.column();
  // Column 0, the number, is marked when any field of the row differs; column c shows
  // kPatchFields[c - 1] and is marked only when that field's key is among the differing keys.
  const bool differs = m_sides.patchDiffers(n);
  const auto keys = m_sides.differingKeys(n);
  const bool cellDiffers =
      column == 0
          ? differs
          : std::find(keys.begin(), keys.end(),
                      std::string(kPatchFields[static_cast<std::size_t>(column - 1)].key)) !=
                keys.end();
  switch (role) {
    case Qt::DisplayRole: {
      // The number shows even on rows the other side does not hold, so both tables keep the same
      // rows; an empty slot shows "-" in column 1 and nothing elsewhere.
      if (column == 0) return twoDigits(n);
      if (!holds(n)) return column == 1 ? QStringLiteral("-") : QString();
      const PatchRecord& p =
          m_side == CompareSide::Current ? m_sides.current().patch(n) : m_sides.other.patches[n];
      return parts::PatchFieldText(p, column - 1);
    }
    case Qt::ForegroundRole:
      return QBrush(cellDiffers ? kDiffers : kSame);
    case Qt::BackgroundRole:
      return differs ? QVariant(QBrush(kDifferingRow)) : QVariant();
    case Qt::FontRole: {
      if (!cellDiffers) return {};
      QFont bold;
      bold.setBold(true);
      return bold;
    }
    case Qt::TextAlignmentRole:
      return column == 1 ? QVariant(Qt::AlignLeft | Qt::AlignVCenter) : QVariant(Qt::AlignCenter);
    // Tooltip and screen reader both get the list of differing keys, as in "Differs: Name,
    // Volume".
    case Qt::ToolTipRole:
    case Qt::AccessibleDescriptionRole: {
      if (!differs) return {};
      QStringList names;
      for (const std::string& k : keys) names << QString::fromStdString(k);
      return QStringLiteral("Differs: %1").arg(names.join(QStringLiteral(", ")));
    }
    default:
      return {};
  }
}

QVariant PatchSideModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= kColumns) return {};
  // Column 0 is the number; the fields follow.
  if (role == Qt::DisplayRole) {
    return section == 0 ? QStringLiteral("No") : parts::FieldColumn(section - 1);
  }
  if (role == Qt::ToolTipRole || role == Qt::AccessibleTextRole) {
    return section == 0 ? QStringLiteral("Patch") : parts::FieldCaption(section - 1);
  }
  return {};
}

// Rows without a patch stay enabled but cannot be selected or dragged, so an empty slot cannot be
// taken from the table.
Qt::ItemFlags PatchSideModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled;
  if (holds(index.row())) f |= Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
  return f;
}

// Every column is refreshed because a change on either side can move marks in any cell of these
// rows.
void PatchSideModel::rowsChanged(int first, int last) {
  emit dataChanged(index(first, 0), index(last, kColumns - 1));
}

MappingSideModel::MappingSideModel(const CompareSides& sides, CompareSide side, QObject* parent)
    : QAbstractTableModel(parent), m_sides(sides), m_side(side) {}

int MappingSideModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kMappingCount;
}

int MappingSideModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : 3;
}

QVariant MappingSideModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const int in = index.row();
  const int column = index.column();
  // The other side shows values only when it is open and holds a mapping; the current side always
  // does.
  const bool held =
      m_side == CompareSide::Current || (m_sides.other.open && m_sides.other.hasMapping);
  const MappingEntry& mine = m_sides.current().MappingTable()[in];
  const MappingEntry& theirs = m_sides.other.mapping[in];
  const bool differs = m_sides.mappingDiffers(in);
  // The In column is marked whenever the entry differs; To and Out only when their own value does.
  const bool cellDiffers = differs && (column == 0 || (column == 1 && mine.To != theirs.To) ||
                                       (column == 2 && mine.Out != theirs.Out));
  switch (role) {
    case Qt::DisplayRole: {
      if (column == 0) return QString::number(in);
      if (!held) return QString();
      const MappingEntry& e = m_side == CompareSide::Current ? mine : theirs;
      return QString::number(column == 1 ? e.To : e.Out);
    }
    case Qt::ForegroundRole:
      return QBrush(cellDiffers ? kDiffers : kSame);
    case Qt::BackgroundRole:
      return differs ? QVariant(QBrush(kDifferingRow)) : QVariant();
    case Qt::FontRole: {
      if (!cellDiffers) return {};
      QFont bold;
      bold.setBold(true);
      return bold;
    }
    case Qt::TextAlignmentRole:
      return QVariant(Qt::AlignCenter);
    default:
      return {};
  }
}

QVariant MappingSideModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= 3) return {};
  if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) {
    return QString::fromLatin1(kMappingColumns[section]);
  }
  return {};
}

// Refreshes every row and all three columns at once.
void MappingSideModel::allChanged() {
  emit dataChanged(index(0, 0), index(kMappingCount - 1, 2));
}

DifferenceFilter::DifferenceFilter(const CompareSides& sides, bool mapping, QObject* parent)
    : QSortFilterProxyModel(parent), m_sides(sides), m_mapping(mapping) {
  // Rows come and go as the library changes under the filter.
  setDynamicSortFilter(true);
}

// Setting the same state again does nothing; otherwise invalidateFilter runs filterAcceptsRow over
// every row.
void DifferenceFilter::setOnlyDifferences(bool on) {
  if (on == m_only) return;
  m_only = on;
  invalidateFilter();
}

// The source rows are flat and in order, so `row` is the patch number or the In value itself.
bool DifferenceFilter::filterAcceptsRow(int row, const QModelIndex&) const {
  if (!m_only) return true;
  return m_mapping ? m_sides.mappingDiffers(row) : m_sides.patchDiffers(row);
}

}  // namespace vqx::ui
