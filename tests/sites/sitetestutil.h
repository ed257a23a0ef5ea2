// A site store in a fresh database with English date formats, and a site
// record with a value in every stored field.
#pragma once

#include <QCryptographicHash>
#include <QString>
#include <cmath>
#include <optional>

#include "common/datetime.h"
#include "common/formatsettings.h"
#include "sites/siterecord.h"
#include "prefs/preferences.h"
#include "store/keystore.h"
#include "sites/sitestore.h"
#include "support/testutil.h"

namespace rvtest {

// Members are built in declaration order and each takes the ones above it: the temporary
// directory, then the English formats for the fixture's whole life, then the key store, then
// preferences reading it, then the site store over both.
struct SiteStoreFixture {
  TempDir dir;
  TScopedFormatSettings english{TFormatSettings::English()};
  // The database file lives in the fixture's own temporary directory, so every fixture starts with
  // no sites.
  TKeyStore keys{QString::fromStdString(dir.file("store.sqlite"))};
  TPreferences prefs{&keys};
  TSiteStore store{prefs, &keys};

  // Reads one stored text directly from the key store under "Sites\<title>", bypassing TSiteStore,
  // so tests can inspect or plant the stored form of a single field.
  std::optional<QString> Raw(const QString& title, const QString& name) const {
    return keys.Read("Sites\\" + title, name);
  }
  void PutRaw(const QString& title, const QString& name, const QString& value) {
    keys.Write("Sites\\" + title, name, value);
  }
};

// Every stored field set away from its default; `n` varies the values.
inline SiteRecord FullSite(const QString& title, int n = 1) {
  SiteRecord s;
  const QString tag = QString::number(n);
  s.SiteTitle = title;
  s.SiteURL = "http://home.example/" + tag;
  s.SiteDesc = "desc " + tag;
  s.SiteAvail = "avail " + tag;
  s.SiteComm = "comm " + tag;
  s.SiteTimeDiff = "-03";
  s.ImageURL = "http://cam.example/" + tag + ".jpg";
  s.ImageAUser = "user" + tag;
  s.ImageAPass = "secret " + tag;
  // The pin is "sha256//" plus the Base64 SHA-256 digest of the tag, so each n gives a different
  // pin.
  s.ImagePin = "sha256//" + QString(QCryptographicHash::hash(tag.toUtf8(), QCryptographicHash::Sha256).toBase64());
  s.ImageIntMins = 5;
  s.ImageIntSecs = 30;
  s.FileSaveDir = "/srv/cams/" + tag;
  s.FileNaming = fnSequential;
  s.FileNameMask = "yymmmdd\"-\"hhnnss";
  s.FileSeqPrefix = "cam" + tag;
  s.FileSeqLen = 6;
  s.JPGQuality = 90;
  s.FileCaption = true;
  s.FileCaptMask = "\"Cam \"dd/mm";
  s.CaptionFont = {0x102030, -13, "DejaVu Sans", TFontPitch::fpVariable, 10, fsBold | fsItalic};
  s.CaptionColour = 0x00FF8000;
  s.FileBorder = true;
  s.FileEnhance = true;
  // Four schedule periods, the third left empty as {0, 0}.
  s.Sched = {{{EncodeTime(8, 30, 0), EncodeTime(12, 0, 0)},
              {EncodeTime(13, 15, 0), EncodeTime(18, 45, 0)},
              {0, 0},
              {EncodeTime(22, 0, 0), EncodeTime(23, 59, 0)}}};
  s.LastUpdate = EncodeDate(2024, 3, 1) + EncodeTime(9, 15, 0);
  s.ImageAuto = true;
  s.SiteDisabled = true;
  s.FileImageLast = "/srv/cams/" + tag + "/20240301-091500.jpg";
  s.ImageAuthScheme = "Digest";
  s.FileImageSize = 12345 + n;
  s.FileImageTime = EncodeDate(2024, 3, 1) + EncodeTime(8, 0, 5);
  s.ImageTimeLast = EncodeDate(2024, 3, 1) + EncodeTime(9, 15, 0);
  s.ImageTimeNext = EncodeDate(2024, 3, 1) + EncodeTime(9, 20, 30);
  // Offset by n, so FileSeqNum minus 4711 gives n back.
  s.FileSeqNum = 4711 + n;
  s.FileBright = -12;
  s.FileContrast = 1.25;
  s.FileGamma = 0.8;
  return s;
}

// The record with its date-times rounded to whole milliseconds, as texts
// carry them, and its run-time part dropped.
inline SiteRecord StoredPart(SiteRecord s) {
  // Rounds t to the nearest multiple of 1/kMSecsPerDay, so sums such as EncodeDate plus EncodeTime
  // compare equal after passing through text.
  auto ms = [](TDateTime& t) { t = std::round(t * kMSecsPerDay) / kMSecsPerDay; };
  for (TSchedule& p : s.Sched) ms(p.Start), ms(p.End);
  for (TDateTime* t : {&s.LastUpdate, &s.FileImageTime, &s.ImageTimeLast, &s.ImageTimeNext}) ms(*t);
  // The run-time fields are set to fixed values, so two records compare equal exactly when their
  // stored fields do.
  s.LoadState = SiteLoad::Changed;
  s.DisplaySlot = 0;
  s.SizeText.clear();
  s.AgeText.clear();
  s.PictureTime = 0;
  return s;
}

}  // namespace rvtest
