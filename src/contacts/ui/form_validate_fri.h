#pragma once
// TFormValidateFri ("确认好友邀请"): someone asks to become a friend. Shows the
// account (lower case), nick name and attached text, takes a reply of at most
// 45 characters, and approves ("同意(&A)", waiting for the server on a worker
// thread, the window disabled meanwhile) or refuses ("拒绝(&J)", or closing
// the window in any other way without having approved). It owns the
// requester's record until then. UI thread only; frees itself when closed.

#include <QString>
#include <functional>
#include <memory>

#include "app/ui/skin_form.h"
#include "contacts/a_user.h"

class QLineEdit;
class QPushButton;

namespace corvane::contacts::ui {

class TFormValidateFri final : public app::ui::TSkinForm {
  Q_OBJECT

 public:
  static constexpr int kMaxLength = 45;

  struct Actions {
    // True when the user is in any group already.
    std::function<bool(const std::string& user_name)> in_group;
    // Code 10 kind "0", waiting (runs on a worker thread). True when confirmed.
    std::function<bool(std::shared_ptr<TAUser> requester, const std::string& reply)> approve;
    // Code 10 kind "1", without waiting.
    std::function<void(const TAUser& requester, const std::string& reply)> refuse;
    std::function<void(const std::string& user_name)> open_profile;
  };

  TFormValidateFri(std::shared_ptr<TAUser> requester, const QString& attached, Actions actions,
                   QWidget* owner = nullptr);

  void Approve();  // "同意(&A)"
  bool Busy() const { return busy_; }
  const TAUser& Requester() const { return *requester_; }

 signals:
  // The approval finished (ok) or failed; the window closes after ok.
  void ApprovalFinished(bool ok);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  std::shared_ptr<TAUser> requester_;
  Actions actions_;
  QLineEdit* reply_;
  bool busy_ = false;
  bool answered_ = false;  // approved, or the refusal went out
};

}  // namespace corvane::contacts::ui
