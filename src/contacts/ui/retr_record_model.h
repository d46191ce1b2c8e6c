#pragma once
// The find-and-add window's result list as a virtual list: the rows of the
// page on show in a TRetrRecordClassGroup, read on demand (columns "用户帐号",
// "昵称", "省份", "网络类型"; the online picture beside rows whose status is not 0).
// UI thread only; the owner calls Reset after the page on show changed.

#include <QAbstractTableModel>
#include <QIcon>

#include "contacts/retr_record.h"

namespace corvane::contacts::ui {

class TRetrRecordModel final : public QAbstractTableModel {
  Q_OBJECT

 public:
  // The field tags the first three columns sort by.
  static constexpr std::int32_t kColumnTags[] = {51, 99, 101};

  // `pages` must outlive the model.
  explicit TRetrRecordModel(TRetrRecordClassGroup& pages, QObject* parent = nullptr);

  // The page on show changed (or was sorted).
  void Reset();
  // The row's record on the page on show; none outside it.
  const TRetrARecord* Row(int row) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  TRetrRecordClassGroup& pages_;
  QIcon online_;
};

}  // namespace corvane::contacts::ui
