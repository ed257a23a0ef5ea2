// The pictures window: tabs following the engine's display slots, the status
// bar following the page, fitting pictures into the page, and the hand-over
// to the main window and the editor, and the camera health on the tabs.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QLabel>
#include <QMdiArea>
#include <QTabBar>
#include <QTabWidget>

#include "common/datemask.h"
#include "common/datetime.h"
#include "engine/collectortest.h"
#include "engine/longrun.h"
#include "gui/pictures/pictureswindow.h"

using namespace rvtest;

namespace {

QByteArray Bmp(int w, int h, TColor color) {
  TPixelGraphic pic;
  pic.SetSize(w, h, pf24Bit);
  pic.Fill(color);
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  pic.SaveToStream(buffer, "bmp");
  return buffer.data();
}

struct ImagesFixture : CollectorFixture, testing::Test {
  ImagesFixture() {
    Define({PlainSite("Alpha", "http://127.0.0.1:9/a"), PlainSite("Beta & Co", "http://127.0.0.1:9/b"),
            PlainSite("Gamma", "http://127.0.0.1:9/c")});
    area.resize(700, 500);
    form = new TMImagesForm(*engine, view, &keys);
    area.addSubWindow(form);
    area.show();
    form->OnSelectSite = [this](int site) {
      selected << site;
      engine->SelectedSite = site;
    };
    form->OnEditPicture = [this](int site, const QString& file) { edits << QString::number(site) + " " + file; };
    form->OnBeep = [this] { ++beeps; };
  }

  // A fresh picture of the site through the engine, as a finished download
  // hands it over; the window hears of it as the main window passes it on.
  void Show(const QString& title, int w, int h, TColor color = PGRGB(10, 20, 30)) {
    const int site = SiteNumber(title);
    table.GetDetails(site);
    engine->Sessions[1].Site = site;
    engine->Sessions[1].Label = title + ": ";
    const QByteArray body = Bmp(w, h, color);
    const QString path = SiteDir(title) + QStringLiteral("/p%1.bmp").arg(++pictures);
    QDir().mkpath(SiteDir(title));
    report.shownSlots.clear();
    engine->ViewImage(&body, path, 1);
    ASSERT_EQ(report.shownSlots.size(), 1) << report.visitLog.join("\n").toStdString();
    form->SlotShown(report.shownSlots.first());
  }
  QStringList Tabs() const {
    QStringList tabs;
    for (int i = 0; i < form->PageControl()->count(); ++i)
      if (form->PageControl()->isTabVisible(i)) tabs << form->PageControl()->tabText(i);
    return tabs;
  }

  QMdiArea area;
  TMImagesForm* form;
  QList<int> selected;
  QStringList edits;
  int beeps = 0;
  int pictures = 0;
};

}  // namespace

TEST_F(ImagesFixture, TabsAppearAreNamedAndClearedAsTheEngineReports) {
  EXPECT_EQ(form->windowTitle(), "Web Cam Site Pictures");
  EXPECT_EQ(Tabs(), (QStringList{"Sheet1", "Sheet2", "Sheet3", "Sheet4"}));
  EXPECT_EQ(form->findChild<QWidget*>("Sheet50")->findChild<QWidget*>("ScrollBox50")->objectName(), "ScrollBox50");
  ASSERT_NE(form->findChild<QWidget*>("Image50"), nullptr);

  form->FormCreate();
  EXPECT_TRUE(Tabs().isEmpty());
  EXPECT_FALSE(form->isMinimized());

  Show("Beta & Co", 40, 30);
  Show("Alpha", 50, 20);
  // An ampersand in a title is shown, not taken as a mnemonic.
  EXPECT_EQ(Tabs(), (QStringList{"Beta && Co", "Alpha"}));
  EXPECT_EQ(form->PageControl()->currentWidget()->objectName(), "Sheet2");
  EXPECT_EQ(form->CurrentSite(), SiteNumber("Alpha"));
  EXPECT_EQ(selected.last(), SiteNumber("Alpha"));
  EXPECT_EQ(form->StatusText(0), "Image 50Wx20H");
  EXPECT_EQ(form->StatusText(1), Site("Alpha").AgeText);
  EXPECT_TRUE(form->StatusText(2).startsWith("Site: ")) << form->StatusText(2).toStdString();

  // A site keeps its page; Show Most Recent brings it to the front.
  Show("Beta & Co", 60, 40);
  EXPECT_EQ(Tabs().size(), 2);
  EXPECT_EQ(form->CurrentSlot(), 1);
  EXPECT_EQ(form->StatusText(0), "Image 60Wx40H");
  view.ShowMostRecent = false;
  Show("Gamma", 30, 30);
  EXPECT_EQ(Tabs(), (QStringList{"Beta && Co", "Alpha", "Gamma"}));
  EXPECT_EQ(form->CurrentSlot(), 1);

  engine->ClearImages1Click();
  form->SlotsCleared();
  EXPECT_TRUE(Tabs().isEmpty());
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(form->StatusText(i).isEmpty());
  EXPECT_TRUE(form->Image(1)->Bitmap().isNull());
  Show("Gamma", 30, 30);
  EXPECT_EQ(Tabs(), QStringList{"Gamma"});
}

TEST_F(ImagesFixture, StatusBarFollowsThePageAndReportsFailures) {
  form->FormCreate();
  Show("Alpha", 50, 20);
  Show("Gamma", 30, 30);
  selected.clear();

  form->PageControl()->setCurrentIndex(0);
  EXPECT_EQ(form->StatusText(0), "Image 50Wx20H");
  EXPECT_EQ(selected, QList<int>{SiteNumber("Alpha")});

  // A site without a size text: panel 0 empty, the age shown, the clock
  // left as it was.
  form->PicturesStatus(2, "clock");
  Site("Gamma").SizeText.clear();
  Site("Gamma").AgeText = "5 mins";
  form->PageControl()->setCurrentIndex(1);
  EXPECT_EQ(form->StatusText(0), "");
  EXPECT_EQ(form->StatusText(1), "5 mins");
  EXPECT_EQ(form->StatusText(2), "clock");
  form->DispTime();
  EXPECT_EQ(form->StatusText(2), "clock");

  // The engine's messages land in the panels.
  form->PicturesStatus(0, "No Image to Display");
  EXPECT_EQ(form->StatusText(0), "No Image to Display");

  form->OnSelectSite = [](int) { throw std::runtime_error("gone"); };
  form->PageControl()->setCurrentIndex(0);
  EXPECT_EQ(form->StatusText(0), "Failed to Display Image");
  EXPECT_EQ(beeps, 1);
}

TEST_F(ImagesFixture, PicturesFitThePageOrScrollAtTheirOwnSize) {
  form->FormCreate();
  form->resize(500, 400);
  Show("Alpha", 320, 240, PGRGB(200, 100, 50));
  TSlotScrollBox* box = form->ScrollBox(1);
  TSlotImage* image = form->Image(1);
  const TCollector::TDisplaySize fit =
      TCollector::DisplaySize(320, 240, box->width(), box->height(), true);
  EXPECT_TRUE(image->isVisible());
  EXPECT_EQ(image->size(), QSize(fit.Width, fit.Height));
  EXPECT_EQ(image->Bitmap().pixel(fit.Width / 2, fit.Height / 2), qRgb(200, 100, 50));

  // A larger window refits the picture.
  form->resize(700, 480);
  const TCollector::TDisplaySize bigger =
      TCollector::DisplaySize(320, 240, box->width(), box->height(), true);
  EXPECT_GT(bigger.Width, fit.Width);
  EXPECT_EQ(image->size(), QSize(bigger.Width, bigger.Height));

  // Resize Images off: the picture at its own size.
  view.ResizeImages = false;
  form->FormResize();
  EXPECT_EQ(image->size(), QSize(320, 240));
  EXPECT_FALSE(image->Stretched());
}

TEST_F(ImagesFixture, DoubleClickOpensTheEditorAndTabClicksSelectTheSite) {
  form->FormCreate();
  // No site on the page: nothing.
  form->ImageDblClick();
  EXPECT_TRUE(edits.isEmpty());
  EXPECT_TRUE(selected.isEmpty());

  Show("Alpha", 50, 20);
  selected.clear();
  form->ImageDblClick();
  EXPECT_EQ(edits, QStringList{QString::number(SiteNumber("Alpha")) + " " + Site("Alpha").FileImageLast});
  EXPECT_EQ(selected, QList<int>{SiteNumber("Alpha")});

  // A click on the tab of the site already selected leaves the list alone;
  // after the user picked another site it selects the page's site again.
  selected.clear();
  form->PageControlMouseDown();
  EXPECT_TRUE(selected.isEmpty());
  engine->SelectedSite = SiteNumber("Gamma");
  form->PageControlMouseDown();
  EXPECT_EQ(selected, QList<int>{SiteNumber("Alpha")});
}

TEST_F(ImagesFixture, TabsCarryTheCameraHealthOfTheirSite) {
  form->FormCreate();
  // Alpha went offline in an earlier run: the record says so.
  engine->PictureRecord().SetHealth("Alpha", TSiteHealth{hsOffline, 5, 0, 0});
  form->SetHealth(engine->UnwellSites());
  Show("Alpha", 50, 20);
  Show("Gamma", 30, 30);
  QTabWidget* tabs = form->PageControl();
  ASSERT_EQ(tabs->tabText(0), "Alpha");
  EXPECT_FALSE(tabs->tabIcon(0).isNull());
  EXPECT_TRUE(tabs->tabToolTip(0).startsWith("Camera offline")) << tabs->tabToolTip(0).toStdString();
  EXPECT_TRUE(tabs->tabIcon(1).isNull());
  EXPECT_TRUE(tabs->tabToolTip(1).isEmpty());

  // As the engine reports: Gamma freezes, Alpha comes back; a site without a
  // tab is remembered for when its tab appears.
  form->SiteHealth(SiteNumber("Gamma"), hsStale);
  form->SiteHealth(SiteNumber("Alpha"), hsOk);
  form->SiteHealth(SiteNumber("Beta & Co"), hsOffline);
  EXPECT_EQ(form->TabHealth(1), hsOk);
  EXPECT_TRUE(tabs->tabIcon(0).isNull());
  EXPECT_TRUE(tabs->tabToolTip(0).isEmpty());
  EXPECT_EQ(form->TabHealth(2), hsStale);
  EXPECT_TRUE(tabs->tabToolTip(1).startsWith("Camera stale")) << tabs->tabToolTip(1).toStdString();
  Show("Beta & Co", 40, 30);
  EXPECT_EQ(form->TabHealth(3), hsOffline);
  EXPECT_FALSE(tabs->tabIcon(2).isNull());

  // Cleared pages lose their icons; a page given to another site shows that
  // site's state, not the one before.
  engine->ClearImages1Click();
  form->SlotsCleared();
  for (int slot = 1; slot <= 3; ++slot) EXPECT_TRUE(tabs->tabIcon(slot - 1).isNull()) << slot;
  Show("Alpha", 50, 20);
  EXPECT_EQ(form->TabHealth(1), hsOk);
  Show("Gamma", 30, 30);
  EXPECT_EQ(form->TabHealth(2), hsStale);
  EXPECT_FALSE(tabs->tabIcon(1).isNull());
}

// At the window's default size the panels show the engine's longest usual
// texts whole; where a window is narrower the tooltip has them.
TEST_F(ImagesFixture, StatusPanelsShowTheirWholeTextsAtTheDefaultSize) {
  form->FormCreate();
  form->resize(TMImagesForm(*engine, view, &keys).size());
  const QString time = TimeToStr(EncodeTime(10, 25, 33));
  const QStringList texts = {"Image 1920Wx1080H", "Image at " + time + ", age 59 min(s)", "Site: " + time};
  for (int i = 0; i < 3; ++i) form->PicturesStatus(i, texts[i]);
  QCoreApplication::processEvents();
  for (int i = 0; i < 3; ++i) {
    auto* panel = form->findChild<QLabel*>(QStringLiteral("StatusPanel%1").arg(i));
    EXPECT_GE(panel->contentsRect().width(), panel->fontMetrics().horizontalAdvance(texts[i])) << i;
    EXPECT_EQ(panel->toolTip(), texts[i]);
  }
}
