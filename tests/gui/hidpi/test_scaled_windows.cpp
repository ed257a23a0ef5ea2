// Every window at twice the size, as on a high-density screen: each control
// that shows text must get at least the room it asks for (its minimum size
// hint) and lie inside its parent, or its text is cut off.  Fixed pixel sizes
// that do not grow with the fonts show up here.  Screenshots of each window
// go to $RV_SHOTS when set, to be looked at.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTimer>
#include <cstdlib>

#include "gui/common/asker.h"
#include "gui/mainwindow/mainwindow.h"
#include "net/ras.h"
#include "prefs/preferences.h"
#include "sites/sitestore.h"
#include "store/keystore.h"
#include "support/netservers.h"
#include "support/testutil.h"

namespace {

// Before the application object exists, which reads it once.
const bool kScaled = [] {
  qputenv("QT_SCALE_FACTOR", "2");
  return true;
}();

using rvtest::PumpFor;

bool InsideScrollArea(const QWidget* w) {
  for (const QWidget* p = w->parentWidget(); p; p = p->parentWidget())
    if (qobject_cast<const QScrollArea*>(p)) return true;
  return false;
}

bool ShowsText(const QWidget* w) {
  if (const auto* label = qobject_cast<const QLabel*>(w))
    return !label->text().isEmpty() && !label->wordWrap() && label->pixmap().isNull();
  if (const auto* button = qobject_cast<const QAbstractButton*>(w)) return !button->text().isEmpty();
  return qobject_cast<const QComboBox*>(w) || qobject_cast<const QAbstractSpinBox*>(w) ||
         qobject_cast<const QGroupBox*>(w);
}

QString Describe(const QWidget* w) {
  QString text;
  if (const auto* label = qobject_cast<const QLabel*>(w)) text = label->text();
  if (const auto* button = qobject_cast<const QAbstractButton*>(w)) text = button->text();
  if (const auto* box = qobject_cast<const QGroupBox*>(w)) text = box->title();
  return QStringLiteral("%1 %2 \"%3\"").arg(QLatin1String(w->metaObject()->className()), w->objectName(), text);
}

// The room a control needs to show all of its text.  A push button's own
// hint adds the style's smallest button width (80 pixels for "..."), which
// is a look, not a need: its text decides.
QSize Wants(const QWidget* w) {
  if (const auto* button = qobject_cast<const QPushButton*>(w)) {
    const QString text = QString(button->text()).remove(u'&');
    const QFontMetrics metrics(button->font());
    const int icon = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
    return {metrics.horizontalAdvance(text) + icon + 4, metrics.height()};
  }
  return w->minimumSizeHint();
}

// The visible controls of a window that are smaller than they ask to be or
// stick out of their parent.
QStringList CutOff(QWidget* window) {
  QStringList problems;
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (!w->isVisible() || !ShowsText(w) || InsideScrollArea(w)) continue;
    const QSize want = Wants(w);
    if (w->width() < want.width() || w->height() < want.height())
      problems << QStringLiteral("%1: %2x%3, wants %4x%5")
                      .arg(Describe(w))
                      .arg(w->width())
                      .arg(w->height())
                      .arg(want.width())
                      .arg(want.height());
    const QWidget* parent = w->parentWidget();
    if (parent && !parent->rect().contains(w->geometry()))
      problems << QStringLiteral("%1: outside its parent %2").arg(Describe(w), Describe(parent));
  }
  return problems;
}

class ScaledWindowsTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kScaled);
    ASSERT_DOUBLE_EQ(qApp->devicePixelRatio(), 2.0);
    TPreferences prefs(&keys);
    prefs.DirImageDefault = QString::fromStdString(dir.file("pictures"));
    prefs.RequireDUN = false;
    prefs.Save();
    TSiteStore store(prefs, &keys);
    SiteRecord s;
    s.SiteTitle = QStringLiteral("Harbour Cam");
    s.ImageURL = QStringLiteral("http://127.0.0.1:%1/cam.jpg").arg(rvtest::FreePort());
    store.WriteSite(s.SiteTitle, s);
  }

  // Checks and photographs every visible window.
  void CheckWindows(const QString& step) {
    for (QWidget* window : QApplication::topLevelWidgets()) {
      if (!window->isVisible() || window->windowType() == Qt::ToolTip || window->windowType() == Qt::Popup) continue;
      const QString name = step + u'-' + (window->objectName().isEmpty() ? QLatin1String(window->metaObject()->className())
                                                                        : window->objectName());
      if (seen.contains(name)) continue;
      seen << name;
      CheckPage(window, name);
      // Every page of its tabbed parts, each in front in turn.
      for (QTabWidget* tabs : window->findChildren<QTabWidget*>()) {
        if (!tabs->isVisible()) continue;
        const int front = tabs->currentIndex();
        for (int i = 0; i < tabs->count(); ++i) {
          if (i == front || !tabs->isTabVisible(i)) continue;
          tabs->setCurrentIndex(i);
          QCoreApplication::processEvents();
          CheckPage(window, name + QStringLiteral("-tab%1").arg(i));
        }
        tabs->setCurrentIndex(front);
      }
    }
  }

  void CheckPage(QWidget* window, const QString& name) {
    if (!shots.isEmpty()) window->grab().save(shots + u'/' + name + QStringLiteral(".png"));
    for (const QString& problem : CutOff(window)) ADD_FAILURE() << name.toStdString() << ": " << problem.toStdString();
  }

  // Triggers a command that opens a window, modal or not, checks every
  // window then, and closes what it opened.
  void Open(TMainForm& form, const char* action) {
    SCOPED_TRACE(action);
    QTimer::singleShot(300, [&] {
      CheckWindows(QLatin1String(action));
      if (QWidget* modal = QApplication::activeModalWidget())
        if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
    });
    form.Action(action)->trigger();
    PumpFor(400);
    for (QWidget* window : QApplication::topLevelWidgets())
      if (window != &form && window->isVisible() && window->windowType() != Qt::ToolTip) window->close();
    PumpFor(50);
  }

  rvtest::TempDir dir;
  TKeyStore keys{QString::fromStdString(dir.file("store.sqlite"))};
  TScriptedAsker asker;
  QString shots = qEnvironmentVariable("RV_SHOTS");
  QStringList seen;
};

// The check itself, on a label too narrow for its text and a button
// pushed half out of its dialog.
TEST(CutOffCheck, FindsSqueezedAndProtrudingControls) {
  QDialog dialog;
  dialog.resize(200, 100);
  auto* label = new QLabel(QStringLiteral("A caption far too long for twenty pixels"), &dialog);
  label->setGeometry(0, 0, 20, 40);
  auto* fits = new QLabel(QStringLiteral("Fits"), &dialog);
  fits->setGeometry(0, 50, fits->minimumSizeHint().width(), fits->minimumSizeHint().height());
  auto* button = new QPushButton(QStringLiteral("OK"), &dialog);
  button->setGeometry(180, 60, button->minimumSizeHint().width(), button->minimumSizeHint().height());
  dialog.show();
  PumpFor(20);
  const QString problems = CutOff(&dialog).join(u'\n');
  EXPECT_TRUE(problems.contains(QStringLiteral("A caption far too long"))) << problems.toStdString();
  EXPECT_TRUE(problems.contains(QStringLiteral("\"OK\": outside its parent"))) << problems.toStdString();
  EXPECT_FALSE(problems.contains(QStringLiteral("Fits"))) << problems.toStdString();
}

TEST_F(ScaledWindowsTest, NoWindowCutsOffItsControls) {
  if (!shots.isEmpty()) QDir().mkpath(shots);
  TMainForm form(keys, MakeDefaultRasBackend(), {});
  form.OnQuit = [](int) {};
  form.RunSelSiteDialog = [] { return false; };
  form.show();
  PumpFor(200);
  // Every child window of the main window at once.
  for (QMdiSubWindow* child : form.findChildren<QMdiSubWindow*>()) child->show();
  PumpFor(100);
  CheckWindows(QStringLiteral("main"));
  for (const char* action : {"doDefineSites", "doPreferences", "doTimeLapse", "doHelpCont"}) Open(form, action);
  EXPECT_GE(seen.size(), 5) << seen.join(u' ').toStdString();
  form.Action("doExit")->trigger();
  PumpFor(50);
}

}  // namespace
