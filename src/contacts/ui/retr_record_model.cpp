/*
 * Presents the records of whichever page the shared TRetrRecordClassGroup currently shows as a
 * four-column Qt table, fetching each record through Row when a view asks rather than copying it.
 * Every query asks pages_ for its current page again, so the model keeps no row data of its own.
 * Reset is therefore the only way attached views learn that the page changed.
 */
#include "contacts/ui/retr_record_model.h"

#include <QApplication>
#include <QStyle>

#include "app/status_names.h"
#include "app/ui/ui_resources.h"

namespace corvane::contacts::ui {
namespace {

// Uses the status picture from the resources. When that image cannot be loaded, the style's
// standard icon for `fallback` is used instead, so a missing file still gives a visible mark.
QIcon StatusIcon(int status, QStyle::StandardPixmap fallback) {
  const QImage image = app::ui::ResourceImage(app::ui::StatusImageFile(status));
  return image.isNull() ? QApplication::style()->standardIcon(fallback) : QIcon(QPixmap::fromImage(image));
}

}  // namespace

TRetrRecordModel::TRetrRecordModel(TRetrRecordClassGroup& pages, QObject* parent)
    : QAbstractTableModel(parent),
      pages_(pages),
      online_(StatusIcon(1, QStyle::SP_DialogYesButton)) {}

// An empty reset pair is enough because no rows are cached: views drop their state and call
// rowCount and data again against the new current page.
void TRetrRecordModel::Reset() {
  beginResetModel();
  endResetModel();
}

const TRetrARecord* TRetrRecordModel::Row(int row) const {
  const TRetrRecordClass* page = pages_.Current();
  // No current page, a negative row or a row at or past the end all give nullptr, which data turns
  // into an empty QVariant.
  if (!page || row < 0 || row >= static_cast<int>(page->Rows().size())) return nullptr;
  return &page->Rows()[static_cast<std::size_t>(row)];
}

int TRetrRecordModel::rowCount(const QModelIndex& parent) const {
  const TRetrRecordClass* page = pages_.Current();
  return parent.isValid() || !page ? 0 : static_cast<int>(page->Rows().size());
}

int TRetrRecordModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 4; }

QVariant TRetrRecordModel::data(const QModelIndex& index, int role) const {
  const TRetrARecord* row = Row(index.row());
  if (!row) return {};
  if (role == Qt::DecorationRole && index.column() == 0) return row->status != 0 ? QVariant(online_) : QVariant();
  if (role != Qt::DisplayRole) return {};
  switch (index.column()) {
    case 0: return QString::fromStdString(row->user_name);
    case 1: return QString::fromStdString(row->nick_name);
    case 2: return QString::fromStdString(row->province);
    case 3: return QString::fromStdString(app::NatTypeLabel(row->nat_type));
    default: return {};
  }
}

QVariant TRetrRecordModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  static const char* const kTitles[] = {"用户帐号", "昵称", "省份", "网络类型"};
  return section >= 0 && section < 4 ? QString::fromUtf8(kTitles[section]) : QVariant();
}

}  // namespace corvane::contacts::ui
