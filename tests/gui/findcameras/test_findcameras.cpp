// The Find Cameras window: adding a camera as a site through the ONVIF device
// simulator (a wrong password, a taken title, the right login), and the
// cameras that answer a search on a private network namespace's loopback.
#include <gtest/gtest.h>

#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include "gui/findcameras/findcameras.h"
#include "gui/siteeditor/siteeditor.h"
#include "sites/sitetestutil.h"
#include "support/netservers.h"

using namespace rvtest;

namespace {

struct FindCamerasTest : SiteStoreFixture, testing::Test {
  FindCamerasTest() {
    form.DiscoveryTimeoutMs = 200;
    form.AskLogin = [this](TCameraLogin& login) {
      offeredTitles << login.Title;
      login = answer;
      return true;
    };
  }
  void TearDown() override {
    device.kill();
    device.waitForFinished();
  }
  QString StartDevice() {
    device.start("/usr/bin/python3", {RV_TEST_SOURCE_DIR "/onvif/onvifdevice.py"});
    EXPECT_TRUE(device.waitForReadyRead(20000));
    const QString line = QString::fromUtf8(device.readLine()).trimmed();
    EXPECT_TRUE(line.startsWith("ready ")) << line.toStdString();
    return "http://127.0.0.1:" + line.mid(6) + "/onvif/device_service";
  }
  // Starts the add and lets the camera answer.
  void Add(const TCameraLogin& login) {
    answer = login;
    form.AddCamera();
    ASSERT_TRUE(PumpUntil([this] { return !form.Adding(); }, 20000));
  }

  TFindCamerasForm form{store};
  QProcess device;
  TCameraLogin answer;
  QStringList offeredTitles;
};

TEST_F(FindCamerasTest, AddsACameraAsASiteWithItsLoginAndSaysWhatWentWrong) {
  const QString url = StartDevice();
  QStringList added;
  QObject::connect(&form, &TFindCamerasForm::SiteAdded, [&](const QString& title) { added << title; });
  form.AddressEdit()->setText(url);

  // The window goes on while the camera is asked.
  answer = {"Door", "admin", "wrong"};
  form.AddCamera();
  EXPECT_TRUE(form.Adding());
  ASSERT_TRUE(PumpUntil([this] { return !form.Adding(); }, 20000));
  EXPECT_TRUE(form.StatusText().contains("Device Refused")) << form.StatusText().toStdString();
  EXPECT_TRUE(store.SiteList().isEmpty());

  Add({"Door", "admin", "secret"});
  ASSERT_EQ(added, QStringList{"Door"}) << form.StatusText().toStdString();
  SiteRecord site;
  store.AccSiteFull('R', "Door", site);
  EXPECT_EQ(site.ImageURL, url.section('/', 0, 2) + "/snapshot/main.jpg");
  EXPECT_EQ(site.ImageAUser, "admin");
  EXPECT_EQ(site.ImageAPass, "secret");
  EXPECT_TRUE(form.StatusText().startsWith("Added site Door: ")) << form.StatusText().toStdString();

  // A taken title or none is refused before the camera is asked again.
  for (const QString& title : {QStringLiteral("door"), QString()}) {
    answer = {title, "admin", "secret"};
    form.AddCamera();
    EXPECT_FALSE(form.Adding()) << title.toStdString();
    EXPECT_FALSE(form.StatusText().isEmpty());
  }
  EXPECT_EQ(added.size(), 1);
  EXPECT_EQ(store.SiteList(), QStringList{"Door"});
}

// From the site editor's Cam Image page the chosen camera fills the page's
// picture address and login; nothing is stored until the user applies.
TEST_F(FindCamerasTest, TheSiteEditorsButtonFillsThePictureAddressAndLogin) {
  const QString url = StartDevice();
  store.WriteSite("Harbour", FullSite("Harbour", 1));
  TSitesForm editor(prefs, &keys, [](const QString&) {});
  editor.Open(store.SiteList(), 0);
  bool asked = false;
  editor.OnFindCameras = [&](TFindCamerasForm& finder) {
    finder.DiscoveryTimeoutMs = 200;
    finder.AskLogin = [&](TCameraLogin& login) {
      asked = true;
      login = {"", "admin", "secret"};
      return true;
    };
    QTimer::singleShot(0, &finder, [&finder, url] {
      EXPECT_EQ(finder.findChild<QPushButton*>("AddButton")->text(), "&Use Camera...");
      finder.AddressEdit()->setText(url);
      finder.AddCamera();
    });
    QTimer::singleShot(20000, &finder, &QDialog::reject);  // never hang on a failure
  };
  editor.findChild<QPushButton*>("doFindCameras")->click();
  EXPECT_TRUE(asked);
  EXPECT_EQ(editor.findChild<QLineEdit*>("ImageURL")->text(), url.section('/', 0, 2) + "/snapshot/main.jpg");
  EXPECT_EQ(editor.findChild<QLineEdit*>("ImageAUser")->text(), "admin");
  EXPECT_EQ(editor.findChild<QLineEdit*>("ImageAPass")->text(), "secret");
  EXPECT_EQ(store.SiteList(), QStringList{"Harbour"});
  SiteRecord stored;
  store.AccSiteFull('R', "Harbour", stored);
  EXPECT_EQ(stored.ImageAUser, FullSite("Harbour", 1).ImageAUser);
}

// ---- the search, inside a private network namespace ----

bool HavePrivateNetwork() { return rvtest::Run("unshare -rn true 2>/dev/null") == 0 && Have("ip"); }

TEST(FindCamerasSearch, ListsTheCamerasThatAnswer) {
  if (qEnvironmentVariableIsSet("RV_IN_NETNS")) GTEST_SKIP() << "run by the test below, in its namespace";
  if (!HavePrivateNetwork()) GTEST_SKIP() << "no private network namespace here";
  TempDir dir;
  // This test program again, alone with a responder on a multicast loopback.
  const std::string script =
      "ip link set lo up && ip link set lo multicast on && ip route add 224.0.0.0/4 dev lo\n"
      "/usr/bin/python3 " RV_TEST_SOURCE_DIR "/onvif/wsresponder.py --ready " + dir.file("ready") + " & pid=$!\n"
      "for i in $(seq 100); do [ -e " + dir.file("ready") + " ] && break; sleep 0.1; done\n"
      "RV_IN_NETNS=1 \"$1\" --gtest_filter='FindCamerasSearch.InNamespace'; rc=$?\n"
      "kill $pid; exit $rc\n";
  WriteFile(dir.file("search.sh"), QByteArray::fromStdString(script));
  const std::string self = QFile::symLinkTarget("/proc/self/exe").toStdString();
  std::string out;
  EXPECT_EQ(rvtest::Run("unshare -rn sh " + dir.file("search.sh") + " " + self + " 2>&1", &out), 0) << out;
  EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}

TEST(FindCamerasSearch, InNamespace) {
  if (!qEnvironmentVariableIsSet("RV_IN_NETNS")) GTEST_SKIP() << "runs inside the test above";
  SiteStoreFixture sites;
  TFindCamerasForm form(sites.store);
  form.DiscoveryTimeoutMs = 1500;
  form.show();
  EXPECT_TRUE(form.Searching());
  ASSERT_TRUE(PumpUntil([&] { return !form.Searching(); }, 20000));
  QStringList rows;
  for (int i = 0; i < form.CameraList()->topLevelItemCount(); ++i) {
    const QTreeWidgetItem* item = form.CameraList()->topLevelItem(i);
    rows << item->text(0) + " | " + item->text(1) + " | " + item->text(2);
  }
  rows.sort();
  // Garden also has an IPv6 address; the window asks the IPv4 one.
  EXPECT_EQ(rows, (QStringList{"Front Door | http://127.0.0.1:8001/onvif/device_service | IPC-1",
                               "Garden | http://127.0.0.1:8002/onvif/device_service | DS-2CD"}));
  EXPECT_EQ(form.StatusText(), "2 camera(s) found.");
  // The first camera is chosen, ready to be added.
  EXPECT_TRUE(form.AddressEdit()->text().startsWith("http://127.0.0.1:800")) << form.AddressEdit()->text().toStdString();
}

}  // namespace
