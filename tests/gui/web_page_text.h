#pragma once
// The text a browser page shows, read through the page's asynchronous call.

#include <gtest/gtest.h>

#include <QString>
#include <QTest>

#include "browser/ui/web_page.h"

namespace corvane::testing {

inline QString ShownText(browser::ui::TWebPage& page) {
  QString text;
  bool done = false;
  page.toPlainText([&](const QString& shown) {
    text = shown;
    done = true;
  });
  EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 5000));
  return text;
}

}  // namespace corvane::testing
