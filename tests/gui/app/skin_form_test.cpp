/*
 * Tests the skinned form base and its font helpers on a small sample dialog. ApplyFont must reach
 * the form and every child, with defaults for an empty name and a size of zero or below. Polishing
 * a TSkinForm applies the interface font and drops input-method hints, an owner becomes the parent
 * while the form stays a window of its own, and WidgetRaiser brings a minimised window back.
 */
#include "app/ui/skin_form.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/interface_font.h"
#include "app/ui/apply_font.h"
#include "app/ui/widget_raiser.h"

namespace corvane::app::ui {
namespace {

// A dialog built the way the program's dialogs are: controls made in the
// constructor, one of them asking the input method for digits.
class SampleForm : public TSkinForm {
 public:
  // The children are made in the constructor, before any polish, so the tests can check their
  // state both before and after ensurePolished.
  explicit SampleForm(QWidget* owner = nullptr) : TSkinForm(owner) {
    label = new QLabel(QStringLiteral("帐号"));
    edit = new QLineEdit;
    // The digits-only hint is set here only so the polish test can watch it being cleared to
    // ImhNone.
    edit->setInputMethodHints(Qt::ImhDigitsOnly);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(edit);
  }
  QLabel* label;
  QLineEdit* edit;
};

// Each case gives ApplyFont a name and size and the family and points expected. An empty name with
// 0 falls back to the first case's family at 8 points, a named font at 12 keeps both, and -3 keeps
// the name but drops to 8 points.
TEST(ApplyFontTest, SetsEveryControlWithDefaultsForEmptyNameAndZeroSize) {
  struct Case {
    QString name;
    int size;
    QString family;
    int points;
  } cases[] = {
      {QString(), 0, QStringLiteral("Noto Sans CJK SC"), 8},
      {QStringLiteral("DejaVu Sans"), 12, QStringLiteral("DejaVu Sans"), 12},
      {QStringLiteral("DejaVu Sans"), -3, QStringLiteral("DejaVu Sans"), 8},
  };
  for (const Case& c : cases) {
    // A fresh form for each case, so the font left by one case cannot make the next one pass.
    SampleForm form;
    ApplyFont(&form, c.name, c.size);
    // The form and both children are checked, so a font set only on the top widget fails the test.
    for (QWidget* widget : {static_cast<QWidget*>(&form), static_cast<QWidget*>(form.label),
                            static_cast<QWidget*>(form.edit)}) {
      EXPECT_EQ(widget->font().family(), c.family);
      EXPECT_EQ(widget->font().pointSize(), c.points);
    }
  }
}

TEST(SkinFormTest, PolishAppliesTheInterfaceFontAndClearsInputMethodHints) {
  SampleForm form;
  EXPECT_EQ(form.edit->inputMethodHints(), Qt::ImhDigitsOnly);
  // ensurePolished runs the polish step without showing the window. The hint check just before it
  // proves the clearing happens at polish, not at construction.
  form.ensurePolished();
  // The expected font comes from InterfaceFont rather than constants, so the check follows
  // whatever interface font is configured.
  const FontChoice font = InterfaceFont();
  EXPECT_EQ(form.label->font().family(), QString::fromStdString(font.name));
  EXPECT_EQ(form.edit->font().pointSize(), font.size);
  EXPECT_EQ(form.edit->inputMethodHints(), Qt::ImhNone);
}

TEST(SkinFormTest, OwnerBecomesTheParentOfAWindowOfItsOwn) {
  QWidget owner;
  SampleForm owned(&owner);
  EXPECT_EQ(owned.parentWidget(), &owner);
  // An owner makes the form its parent widget, yet the form stays a top-level window rather than
  // becoming a child inside the owner.
  EXPECT_TRUE(owned.isWindow());
  SampleForm alone;
  EXPECT_EQ(alone.parentWidget(), nullptr);
}

TEST(BringToFrontTest, ShowsAndRestoresAMinimisedWindow) {
  QWidget window;
  window.showMinimized();
  // ASSERT rather than EXPECT: if the platform never reports the window as minimised, the restore
  // checks below would prove nothing.
  ASSERT_TRUE(window.isMinimized());
  WidgetRaiser raiser(&window);
  raiser.BringToFront();
  EXPECT_TRUE(window.isVisible());
  EXPECT_FALSE(window.isMinimized());
}

}  // namespace
}  // namespace corvane::app::ui
