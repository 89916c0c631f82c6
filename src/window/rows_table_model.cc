/*
 * Mirrors one list's rows as the GBK byte strings that ControlModel batches deliver, and converts
 * a row to QString only when the view asks for it, keeping the result in cache_ until the row
 * changes. apply() takes each batch in turn: a rebuilt batch empties the model, changed rows are
 * overwritten in place, and new rows are appended. A running count of rows that have an
 * empty-chapter reason decides whether the 状态 column exists. Check-box edits go through setData to
 * the ControlModel first and only then to the local copy.
 */
#include "window/rows_table_model.h"

#include <utility>

#include "app/gbk_qt.h"

namespace {

// A cell shows one line: the characters the batches' text bytes can hold.
constexpr int kShownChars = static_cast<int>(kShownTextBytes / 2);

}  // namespace

RowsTableModel::RowsTableModel(ControlModel& controls, bool checkable, QString number_header,
                               QString text_header, QObject* parent)
    : QAbstractTableModel(parent),
      controls_(controls),
      checkable_(checkable),
      headers_{std::move(number_header), std::move(text_header)} {}

const RowsTableModel::ShownText& RowsTableModel::shown(int row) const {
  // cache_ is resized together with rows_ on every append, so any valid row index is also valid
  // here.
  std::optional<ShownText>& cached = cache_[static_cast<size_t>(row)];
  if (!cached) {
    const Row& stored = rows_[static_cast<size_t>(row)];
    cached = ShownText{from_gbk(stored.number), display_line(stored.text, kShownChars)};
  }
  return *cached;
}

bool RowsTableModel::has_reason(const Row& row) {
  // A pending row never has a reason, even though its text is still empty before the fetch.
  return row.report.outcome != FetchOutcome::kPending && is_empty_chapter_text(row.text);
}

QString RowsTableModel::empty_reason(int row) const {
  if (row < 0 || row >= rowCount()) return QString();
  const Row& stored = rows_[static_cast<size_t>(row)];
  return has_reason(stored) ? from_gbk(describe_report_gbk(stored.report)) : QString();
}

void RowsTableModel::follow_reasons() {
  // Only the checkable chapter list ever gets the 状态 column.
  const bool wanted = checkable_ && rows_with_reason_ > 0;
  // Views are signalled only when the column actually appears or disappears.
  if (wanted == status_column_) return;
  if (wanted) {
    beginInsertColumns(QModelIndex(), 2, 2);
    status_column_ = true;
    endInsertColumns();
  } else {
    beginRemoveColumns(QModelIndex(), 2, 2);
    status_column_ = false;
    endRemoveColumns();
  }
}

void RowsTableModel::store(const DisplayRow& display, Row* row) {
  // Taking the old row out of the count before the overwrite and adding the new one after keeps
  // the count exact; for example, an empty row that is fetched again successfully goes -1 and then
  // +0.
  rows_with_reason_ -= has_reason(*row) ? 1 : 0;
  row->number = display.number;
  row->text = display.text;
  row->checked = display.checked;
  row->report = display.report;
  rows_with_reason_ += has_reason(*row) ? 1 : 0;
}

void RowsTableModel::apply(const ListUpdate& update) {
  // An already empty model has nothing to reset, so no reset signal is sent.
  if (update.rebuilt && !rows_.empty()) {
    beginResetModel();
    rows_.clear();
    cache_.clear();
    rows_with_reason_ = 0;
    endResetModel();
  }
  // One signal per cell: a view repaints a single changed cell only when it
  // is on screen, but repaints its whole viewport for any range of cells, and
  // most rows a collection writes are far below the rows on screen.
  for (const DisplayRow& display : update.changed) {
    // Indexes outside the rows held so far are skipped; changes are applied before this batch's
    // new rows are appended.
    if (display.row < 0 || display.row >= rowCount()) continue;
    store(display, &rows_[static_cast<size_t>(display.row)]);
    cache_[static_cast<size_t>(display.row)].reset();
    for (int column = 0; column < columnCount(); ++column) {
      emit dataChanged(index(display.row, column), index(display.row, column));
    }
  }
  // New rows are taken only when they continue exactly at the current end; a batch whose first_new
  // differs adds none of them.
  if (!update.new_rows.empty() && update.first_new == rowCount()) {
    const int count = static_cast<int>(update.new_rows.size());
    beginInsertRows(QModelIndex(), rowCount(), rowCount() + count - 1);
    for (const DisplayRow& display : update.new_rows) store(display, &rows_.emplace_back());
    cache_.resize(rows_.size());
    endInsertRows();
  }
  // Runs after every row in the batch is stored, so the column follows the final count, not an
  // intermediate one.
  follow_reasons();
}

int RowsTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int RowsTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : (status_column_ ? 3 : 2);
}

QVariant RowsTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return QVariant();
  // Column 2 exists only while status_column_ is set, so this branch is reached only then.
  if (role == Qt::DisplayRole && index.column() == 2) return empty_reason(index.row());
  if (role == Qt::DisplayRole) {
    const ShownText& row = shown(index.row());
    return index.column() == 0 ? row.number : row.text;
  }
  const Row& row = rows_[static_cast<size_t>(index.row())];
  if (role == Qt::CheckStateRole && checkable_ && index.column() == 0) {
    return row.checked ? Qt::Checked : Qt::Unchecked;
  }
  if (role == Qt::ToolTipRole && has_reason(row)) return empty_reason(index.row());
  return QVariant();
}

QVariant RowsTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
      section >= columnCount()) {
    return QVariant();
  }
  // The 状态 caption is fixed; only the first two captions come from the constructor.
  return section == 2 ? QStringLiteral("状态") : headers_[section];
}

Qt::ItemFlags RowsTableModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags flags = QAbstractTableModel::flags(index);
  if (checkable_ && index.isValid() && index.column() == 0) flags |= Qt::ItemIsUserCheckable;
  return flags;
}

bool RowsTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!checkable_ || role != Qt::CheckStateRole || !index.isValid() || index.column() != 0 ||
      index.row() >= rowCount()) {
    return false;
  }
  // Any state other than Qt::Checked, including partially checked, counts as unticked.
  const bool checked = value.toInt() == Qt::Checked;
  // The ControlModel is updated first, so the next batch from it agrees with the local tick and
  // the workers see it.
  controls_.set_row_checked(index.row(), checked);
  rows_[static_cast<size_t>(index.row())].checked = checked;
  emit dataChanged(index, index, {Qt::CheckStateRole});
  return true;
}
