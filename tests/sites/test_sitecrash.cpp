// A process writing sites is killed at random moments; every site read
// afterwards holds all values of one write.  The writer is this program run
// again with only the Writer case and the store named in the environment.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRandomGenerator>
#include <QThread>
#include <algorithm>
#include <cstdio>

#include "sites/sitetestutil.h"

using namespace rvtest;

namespace {

const char* const kStoreVariable = "RV_SITE_CRASH_STORE";
const QStringList kTitles = {"Alpha", "Beta", "Gamma"};

// FullSite(title, n) carries n in most of its values, so a site mixed from
// two writes never equals the write its sequence number names.
int Generation(const SiteRecord& s) { return s.FileSeqNum - FullSite("", 0).FileSeqNum; }

TEST(SiteCrash, Writer) {
  const QString path = qEnvironmentVariable(kStoreVariable);
  if (path.isEmpty()) GTEST_SKIP() << "runs only as the writer of KilledWriterLeavesWholeSites";
  TKeyStore keys(path);
  TPreferences prefs(&keys);
  TSiteStore store(prefs, &keys);
  for (int n = 1;; ++n) {
    for (const QString& title : kTitles) store.WriteSite(title, FullSite(title, n));
    if (n == 1) {
      std::puts("ready");
      std::fflush(stdout);
    }
  }
}

TEST(SiteCrash, KilledWriterLeavesWholeSites) {
  TempDir dir;
  const QString path = QString::fromStdString(dir.file("store.sqlite"));
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(kStoreVariable, path);
  QRandomGenerator random(20261212);
  QList<int> generations;
  for (int round = 0; round < 8; ++round) {
    QProcess writer;
    writer.setProcessEnvironment(env);
    writer.start(QCoreApplication::applicationFilePath(), {"--gtest_filter=SiteCrash.Writer"});
    ASSERT_TRUE(writer.waitForStarted());
    QByteArray out;
    while (!out.contains("ready") && writer.waitForReadyRead(60000)) out += writer.readAll();
    ASSERT_TRUE(out.contains("ready")) << out.toStdString();
    QThread::msleep(random.bounded(1, 250));
    writer.kill();
    ASSERT_TRUE(writer.waitForFinished());

    SiteStoreFixture check;  // only its preferences and formats; the store is the writer's
    TKeyStore keys(path);
    TSiteStore store(check.prefs, &keys);
    ASSERT_EQ(store.SiteList(), kTitles);
    for (const QString& title : kTitles) {
      SiteRecord s;
      store.AccSiteFull('R', title, s);
      store.AccSiteUpdt('R', title, s);
      const int n = Generation(s);
      EXPECT_EQ(StoredPart(s), StoredPart(FullSite(title, n))) << title.toStdString();
      generations << n;
    }
  }
  // The kills came while writing was well under way, not only after the first write.
  EXPECT_GT(*std::max_element(generations.begin(), generations.end()), 2);
}

}  // namespace
