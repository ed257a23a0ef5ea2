// The shared window helpers: the scripted asker and placements kept in the store.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QMdiArea>
#include <QPushButton>
#include <QMdiSubWindow>
#include <QFileInfo>
#include <QWidget>

#include "gui/common/asker.h"
#include "gui/help/helpwindow.h"
#include "gui/common/placement.h"
#include "store/keystore.h"
#include "support/testutil.h"

// While `asker` lives, `MessageDlg` takes its answers from `Answers` in order. The third call
// comes after the list is used up and gets `Cancel`, the one button it offers. `Texts` records
// every text, including the one answered by the fallback, and `LastType` is the type of the latest
// call.
TEST(Asker, ScriptedAnswersInOrderThenFallback) {
  TScriptedAsker asker;
  asker.Answers = {QMessageBox::Yes, QMessageBox::No};
  EXPECT_EQ(MessageDlg("one", TMsgType::Confirmation, QMessageBox::Yes | QMessageBox::No), QMessageBox::Yes);
  EXPECT_EQ(MessageDlg("two", TMsgType::Confirmation, QMessageBox::Yes | QMessageBox::No), QMessageBox::No);
  EXPECT_EQ(MessageDlg("three", TMsgType::Error, QMessageBox::Cancel), QMessageBox::Cancel);
  EXPECT_EQ(asker.Texts, QStringList({"one", "two", "three"}));
  EXPECT_EQ(asker.LastType, TMsgType::Error);
}

// The inner block destroys the first window and area before the second set is built. So `Restore`
// can only get the old geometry back through the store file in the temporary directory, never from
// live widgets.
TEST(WindowPlacement, TopLevelAndDocumentChildComeBackWhereTheyWere) {
  rvtest::TempDir dir;
  TKeyStore store(QString::fromStdString(dir.file("store.db")));
  {
    QWidget top;
    top.setGeometry(40, 50, 300, 200);
    QMdiArea area;
    area.resize(600, 400);
    // The child's geometry is relative to the 600x400 area, which is large enough to hold the rect
    // 10,20,150,120 as it is.
    QMdiSubWindow* child = area.addSubWindow(new QWidget);
    child->setGeometry(10, 20, 150, 120);
    TWindowPlacement(&top, "TopForm", &store).Save();
    TWindowPlacement(child, "ChildForm", &store).Save();
  }
  QWidget top;
  QMdiArea area;
  area.resize(600, 400);
  QMdiSubWindow* child = area.addSubWindow(new QWidget);
  EXPECT_TRUE(TWindowPlacement(&top, "TopForm", &store).Restore());
  EXPECT_TRUE(TWindowPlacement(child, "ChildForm", &store).Restore());
  EXPECT_EQ(top.geometry(), QRect(40, 50, 300, 200));
  EXPECT_EQ(child->geometry(), QRect(10, 20, 150, 120));
  QWidget fresh;
  EXPECT_FALSE(TWindowPlacement(&fresh, "NeverSaved", &store).Restore());
}

TEST(Help, EveryTopicHasItsPage) {
  for (int topic : {HelpTopic::Contents, HelpTopic::MainWindows, HelpTopic::WebCams, HelpTopic::ViewEditImages,
                    HelpTopic::SiteEditor, HelpTopic::SiteFiles, HelpTopic::Preferences, HelpTopic::Collector})
    EXPECT_TRUE(QFileInfo::exists(HelpPage(topic))) << HelpPage(topic).toStdString();
  EXPECT_EQ(HelpPage(999), HelpPage(HelpTopic::Contents));
}

// Help asked for from a modal dialog must not be blocked by it: it comes on
// top as a modal window of its own, and is a plain window again once closed.
TEST(HelpWindow, UsableWhenAskedForFromAModalDialog) {
  QDialog dialog;
  dialog.setModal(true);
  dialog.open();
  // This is an assert, so the modality checks below start with the dialog as the active modal
  // widget.
  ASSERT_EQ(QApplication::activeModalWidget(), &dialog);
  ShowHelp(HelpTopic::SiteEditor);
  THelpWindow& help = THelpWindow::Instance();
  EXPECT_TRUE(help.isVisible());
  EXPECT_EQ(QApplication::activeModalWidget(), &help);
  // If the button is renamed, `findChild` returns null and this line crashes the test instead of
  // failing it.
  help.findChild<QPushButton*>("HelpClose")->click();
  EXPECT_FALSE(help.isVisible());
  EXPECT_EQ(QApplication::activeModalWidget(), &dialog);
  dialog.reject();
  // With no modal dialog open, help is shown non-modal and leaves no active modal widget.
  ShowHelp(HelpTopic::Contents);
  EXPECT_EQ(help.windowModality(), Qt::NonModal);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  // `THelpWindow` is a single shared instance, so it is closed here to keep it from staying
  // visible into later tests.
  help.close();
}
