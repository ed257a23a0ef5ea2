// Long runs through the engine: each saved picture recorded with the site's
// state, cameras that fail, repeat their bytes or freeze behind a changing
// byte count going offline or stale and coming back, the health kept across
// restarts, and the disk guard stopping and resuming saving.
#include <gtest/gtest.h>

#include <QBuffer>

#include "collectortest.h"
#include "support/scene.h"

using namespace rvtest;

namespace {

QByteArray Jpeg(unsigned seed, int quality) { return HashSceneJpeg(160, 120, seed, quality); }

std::string Picture(const QByteArray& body) {
  return "HTTP/1.0 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body.toStdString();
}

struct CollectorLongRun : CollectorFixture, testing::Test {
  // What each camera answers now, by the path it is asked for.
  std::map<std::string, std::function<std::string()>> answers;
  ScriptServer server{[this](const std::string& request) {
    for (auto& [path, answer] : answers)
      if (request.find("GET " + path + " ") != std::string::npos) return Script{Send(answer())};
    return Script{Send("HTTP/1.0 404 Not Found\r\n\r\n")};
  }};
  QStringList alerts;  // "site state detail"

  CollectorLongRun() {
    prefs.AlertAfter = 2;
    engine->OnAlert = [this](const QString& site, const QString& state, const QString& detail) {
      alerts << site + " " + state + " " + detail;
    };
  }
  void DefineCams(const QStringList& titles) {
    QList<SiteRecord> sites;
    for (const QString& t : titles) sites << PlainSite(t, server.url("/" + t.toStdString() + ".jpg"));
    Define(sites);
  }
  int Health(const QString& title) { return engine->PictureRecord().Health(title).State; }
};

TEST_F(CollectorLongRun, CamerasGoOfflineOrStaleAndComeBackWithOneLineAndAlertEach) {
  DefineCams({"Down", "Frozen", "Same"});
  int quality = 0;
  answers["/Down.jpg"] = [] { return std::string("HTTP/1.0 500 Internal Server Error\r\n\r\n"); };
  // A frozen camera: the same scene, re-encoded each time at another quality.
  answers["/Frozen.jpg"] = [&quality] { return Picture(Jpeg(7, 90 - 20 * (quality++ % 3))); };
  answers["/Same.jpg"] = [] { return Picture(Jpeg(3, 80)); };
  for (int visit = 0; visit < 3; ++visit)
    for (const char* cam : {"Down", "Frozen", "Same"}) Collect(cam);

  EXPECT_EQ(alerts, QStringList({
                        "Down offline camera offline, 2 failed visits in a row (last: Error 500 Internal Server Error)",
                        "Frozen stale camera stale, 2 visits in a row without a fresh picture",
                        "Same stale camera stale, 2 visits in a row without a fresh picture",
                    }));
  EXPECT_EQ(LogCount("Down: camera offline, 2 failed visits in a row (last: Error 500 Internal Server Error)"), 1);
  EXPECT_EQ(LogCount("Same: camera stale, 2 visits in a row without a fresh picture"), 1);
  EXPECT_EQ(Files("Frozen").size(), 3);  // still saved: only health tells they are the same
  EXPECT_EQ(report.health, (QList<QPair<int, int>>{{1, hsOffline}, {2, hsStale}, {3, hsStale}}));

  // Every saved picture is in the record with its state.
  const auto frozen = engine->PictureRecord().Pictures("Frozen");
  ASSERT_EQ(frozen.size(), 3);
  EXPECT_EQ(frozen.first().File, SiteDir("Frozen") + "/pic003.jpg");
  EXPECT_EQ(frozen.first().Bytes, QFileInfo(frozen.first().File).size());
  EXPECT_EQ(frozen.first().Width, 160);
  EXPECT_EQ(frozen[0].Hash, frozen[2].Hash);
  EXPECT_EQ(Health("Frozen"), hsStale);

  // A restarted engine knows; fresh pictures bring the cameras back.
  engine.reset();
  engine = std::make_unique<TCollector>(table, prefs, view, ras, report);
  engine->OnAlert = [this](const QString& site, const QString& state, const QString&) { alerts << site + " " + state; };
  EXPECT_EQ(engine->HealthState(SiteNumber("Down")), hsOffline);
  answers["/Down.jpg"] = [] { return Picture(Jpeg(11, 80)); };
  answers["/Frozen.jpg"] = [] { return Picture(Jpeg(12, 80)); };
  answers["/Same.jpg"] = [] { return Picture(Jpeg(13, 80)); };
  for (const char* cam : {"Down", "Frozen", "Same"}) Collect(cam);
  EXPECT_EQ(alerts.mid(3), QStringList({"Down back", "Frozen back", "Same back"}));
  EXPECT_EQ(LogCount("Down: camera back, fresh picture saved"), 1);
  EXPECT_EQ(Health("Down"), hsOk);
  EXPECT_EQ(Health("Same"), hsOk);
}

TEST_F(CollectorLongRun, DiskGuardStopsSavingOnceAlertsOnceAndResumes) {
  DefineCams({"Cam"});
  unsigned seed = 20;
  answers["/Cam.jpg"] = [&seed] { return Picture(Jpeg(seed++, 80)); };
  prefs.DiskMinFreeMB = 1 << 30;  // more than any disk here has free
  Collect("Cam");
  Collect("Cam");
  EXPECT_EQ(LogCount("Cam: Not saved: less than 1073741824 MB free"), 2);
  EXPECT_TRUE(Files("Cam").isEmpty());  // not even a temporary file
  EXPECT_EQ(alerts, QStringList({"Cam disk Not saved: less than 1073741824 MB free"}));
  EXPECT_TRUE(engine->MainStatus[mpFreeSpace].endsWith("Not saved: less than 1073741824 MB free"));
  EXPECT_TRUE(engine->PictureRecord().Pictures("Cam").isEmpty());

  prefs.DiskMinFreeMB = 1;
  Collect("Cam");
  // The refused pictures used up their sequence numbers: names never repeat.
  EXPECT_EQ(Files("Cam"), QStringList({"pic003.jpg"}));
  ASSERT_EQ(engine->PictureRecord().Pictures("Cam").size(), 1);
  EXPECT_EQ(engine->PictureRecord().Newest("Cam")->File, SiteDir("Cam") + "/pic003.jpg");
  prefs.DiskMinFreeMB = 1 << 30;
  Collect("Cam");
  EXPECT_EQ(alerts.size(), 2);  // a new stop after saving resumed alerts again
}

}  // namespace
