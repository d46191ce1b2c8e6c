#pragma once
// TMusicRowsModel: the rows of `DtMenuListShow`, read straight from the
// player's play list so a menu of any length shows without copying. Rows
// are dragged within the view as their row numbers; a drop is handed to the
// page. UI thread only.

#include <QAbstractTableModel>
#include <QIcon>
#include <functional>
#include <string>

#include "media/play_list.h"

namespace corvane::media::ui {

class TMusicRowsModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { kName, kArtist, kAlbum, kSize, kPath, kColumnCount };

  TMusicRowsModel(PlayList& list, std::function<std::string()> now_playing_key, QObject* parent = nullptr);

  // The play list's rows were replaced or reordered.
  void Reload();
  // The now-playing key changed: the playing picture moves.
  void PlayingChanged();
  // Called with the row the dragged rows are dropped before.
  void SetDropHandler(std::function<void(int before_row)> on_drop) { on_drop_ = std::move(on_drop); }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  Qt::DropActions supportedDropActions() const override;
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                    const QModelIndex& parent) override;

 private:
  PlayList& list_;
  std::function<std::string()> now_playing_key_;
  std::function<void(int)> on_drop_;
  QIcon playing_;
};

}  // namespace corvane::media::ui
