// The disconnection warning: each button closes it and calls its own callback.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>

#include "gui/monitor/disconnectwarning.h"

namespace {

// Each case names a button by its object name and the one callback it must fire. A fresh form per
// case keeps one case's calls out of the next.
TEST(DisForm, EachButtonClosesAndCallsItsCallback) {
  const struct {
    const char* button;
    QString called;
  } cases[] = {{"doReset", "reset"}, {"doDisconnect", "disconnect"}, {"doClose", "close"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    TDisForm form;
    QStringList calls;
    form.OnReset = [&] { calls << "reset"; };
    form.OnDisconnect = [&] { calls << "disconnect"; };
    form.OnClose = [&] { calls << "close"; };
    form.ShowWarning();
    ASSERT_TRUE(form.isVisible());
    // click() goes through the button's own signal, so this checks how the button is wired, not
    // only the handler.
    form.findChild<QPushButton*>(c.button)->click();
    // Comparing the whole list proves that exactly one callback ran, and ran once.
    EXPECT_EQ(calls, QStringList{c.called});
    EXPECT_FALSE(form.isVisible());
  }
}

TEST(DisForm, WarnsInRedWithResetAsTheDefault) {
  TDisForm form;
  EXPECT_EQ(form.windowTitle(), "Disconnection Warning");
  // Without a close button in the title bar, the three buttons and reject are the only ways out.
  EXPECT_FALSE(form.windowFlags() & Qt::WindowCloseButtonHint);
  EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
  auto* label = form.findChild<QLabel*>("Label1");
  ASSERT_NE(label, nullptr);
  EXPECT_TRUE(label->text().startsWith("The session has reached the specified maximum period"));
  EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(Qt::red));
  EXPECT_TRUE(form.findChild<QPushButton*>("doReset")->isDefault());
  // Escape, or a window manager's close, is Close: the engine still hears of it.
  bool closed = false;
  form.OnClose = [&] { closed = true; };
  form.ShowWarning();
  form.reject();
  EXPECT_TRUE(closed);
}

}  // namespace
