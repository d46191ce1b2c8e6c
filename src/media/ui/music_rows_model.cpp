/*
 * Exposes the play list to a Qt table view without copying it: rowCount and data read the list
 * through the held reference on every call, so after the list changes Reload only resets the
 * model, and PlayingChanged only repaints the name column's icon. Artist and album tags are read
 * lazily inside data. Drag and drop carries a row number under a private MIME type. dropMimeData
 * turns the drop position into a before-row and passes it to the handler set with SetDropHandler,
 * which does the reordering.
 */
#include "media/ui/music_rows_model.h"

#include <QApplication>
#include <QMimeData>
#include <QStyle>

#include "app/text_format.h"
#include "app/text_list.h"
#include "media/music_list.h"

namespace corvane::media::ui {
namespace {

// This is the only format offered and accepted, so dropMimeData refuses drops from other sources.
constexpr const char* kRowsMime = "application/x-corvane-menu-rows";
// Indexed by Column: the five entries match kName through kPath, and headerData range-checks the
// section before indexing.
constexpr const char* kHeaders[] = {"  正在播放的文件名", "  歌手", " 专辑", " 大小", " 存放地址"};

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

TMusicRowsModel::TMusicRowsModel(PlayList& list, std::function<std::string()> now_playing_key, QObject* parent)
    : QAbstractTableModel(parent),
      list_(list),
      now_playing_key_(std::move(now_playing_key)),
      playing_(QApplication::style()->standardIcon(QStyle::SP_MediaPlay)) {}

void TMusicRowsModel::Reload() {
  // An empty reset pair is enough because no rows are cached; views query rowCount and data again
  // afterwards.
  beginResetModel();
  endResetModel();
}

void TMusicRowsModel::PlayingChanged() {
  // Only the name column's decoration depends on the now-playing key, so only that column and role
  // are signalled. With no rows the index range would be invalid, hence the guard.
  if (rowCount() > 0) emit dataChanged(index(0, kName), index(rowCount() - 1, kName), {Qt::DecorationRole});
}

int TMusicRowsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : list_.Count(); }

int TMusicRowsModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumnCount; }

QVariant TMusicRowsModel::data(const QModelIndex& index, int role) const {
  // The row check covers a view asking for a row after the list shrank but before Reload ran.
  if (!index.isValid() || index.row() >= list_.Count()) return {};
  TAMusic& item = list_.Items()[static_cast<std::size_t>(index.row())];
  if (role == Qt::DecorationRole && index.column() == kName)
    return now_playing_key_ && item.Key() == now_playing_key_() ? QVariant(playing_) : QVariant();
  if (role == Qt::TextAlignmentRole && index.column() == kSize)
    return static_cast<int>(Qt::AlignRight | Qt::AlignVCenter);
  if (role != Qt::DisplayRole) return {};
  // Tags are read as rows come into sight, so a long menu shows at once.
  if (index.column() == kArtist || index.column() == kAlbum) ReadTags(item);
  switch (index.column()) {
    // Row numbers are one-based: row 0 shows as "1 - name".
    case kName: return QString::number(index.row() + 1) + QStringLiteral(" - ") + Q(item.name);
    case kArtist: return Q(item.artist);
    case kAlbum: return Q(item.album);
    case kSize: return IsMissingFile(item) ? QString() : Q(app::Trimmed(app::FormatKilobytes(item.size)));
    case kPath:
      // A missing file shows an empty size and its path behind a warning text; an item that is not
      // local shows a fixed text instead of its path.
      if (IsMissingFile(item)) return QStringLiteral("文件不存在: ") + Q(item.path);
      return item.local ? Q(item.path) : QStringLiteral("网络");
    default: return {};
  }
}

QVariant TMusicRowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= kColumnCount) return {};
  return QString::fromUtf8(kHeaders[section]);
}

Qt::ItemFlags TMusicRowsModel::flags(const QModelIndex& index) const {
  // Every index, including the invalid root, accepts drops, so rows can be dropped below the last
  // row; only real rows can be dragged.
  const Qt::ItemFlags base = QAbstractTableModel::flags(index) | Qt::ItemIsDropEnabled;
  return index.isValid() ? base | Qt::ItemIsDragEnabled : base;
}

Qt::DropActions TMusicRowsModel::supportedDropActions() const { return Qt::MoveAction; }

QStringList TMusicRowsModel::mimeTypes() const { return {QString::fromLatin1(kRowsMime)}; }

QMimeData* TMusicRowsModel::mimeData(const QModelIndexList& indexes) const {
  auto* data = new QMimeData;
  // Only the first index's row is written, or -1 when there are none. The drop side checks only
  // the format and never reads this value.
  data->setData(QString::fromLatin1(kRowsMime), QByteArray::number(indexes.isEmpty() ? -1 : indexes.first().row()));
  return data;
}

bool TMusicRowsModel::dropMimeData(const QMimeData* data, Qt::DropAction /*action*/, int row, int /*column*/,
                                   const QModelIndex& parent) {
  if (!data || !data->hasFormat(QString::fromLatin1(kRowsMime))) return false;
  // A drop onto a row means before that row, and a drop between rows uses the given row. Row -1
  // (empty space) means after the last row: with 10 rows, before is 10.
  const int before = parent.isValid() ? parent.row() : (row < 0 ? rowCount() : row);
  if (on_drop_) on_drop_(before);
  // Returning false keeps the view from removing the source rows of a move.
  return false;  // the page rebuilt the rows; nothing for the view to remove
}

}  // namespace corvane::media::ui
