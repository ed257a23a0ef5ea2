// One web-cam site: its definition (changed only by the site editor), its
// collection state (changed by the engine and written back after each visit)
// and the run-time data of its display.  The site store fills and takes these
// records directly; the title is the site's key, kept here for the editor.
#pragma once

#include <QString>
#include <array>
#include <optional>

#include "common/datetime.h"
#include "common/suntimes.h"
#include "store/storedprops.h"

// The most sites a store holds.
inline constexpr int kMaxSites = 100;

// What of a site's record is loaded (SiteRecord::LoadState).
namespace SiteLoad {
inline constexpr char Changed = 0;      // the editor changed the site: read it again
inline constexpr char StateOnly = ' ';  // collection state loaded, definition not
inline constexpr char Defined = 'A';    // definition loaded, no collection since
inline constexpr char Collected = 'U';  // collected since the load: write the state back
// Below this the definition is not loaded.
inline constexpr char FirstDefined = 33;
}  // namespace SiteLoad

enum TFileNaming { fnServerTime = 0, fnLocalTime = 1, fnSequential = 2 };

// A daily collection period; a start of 0 means the period is not set.  A
// bound may follow the sun instead of the clock: its time is then 0 and the
// engine works it out for each day.
struct TSchedule {
  TDateTime Start = 0;
  TDateTime End = 0;
  std::optional<TSunBound> StartSun;
  std::optional<TSunBound> EndSun;
  bool IsSet() const { return Start != 0 || StartSun; }
  bool FollowsSun() const { return StartSun || EndSun; }
  bool operator==(const TSchedule&) const = default;
};

struct SiteRecord {
  char LoadState = SiteLoad::Changed;

  // ---- definition ----
  QString SiteTitle;
  QString SiteURL;
  QString SiteDesc;
  QString SiteAvail;
  QString SiteComm;
  QString SiteTimeDiff = "+00";  // hours, a sign and two digits
  QString ImageURL;
  QString ImageAUser;  // empty: no authorisation
  QString ImageAPass;  // in clear; the store keeps it scrambled
  // https only: "sha256//" + Base64 of the server key's SHA-256, trusted in
  // place of a CA (self-signed cameras).  Empty: the CA check.
  QString ImagePin;
  // rtsp only: the stream stays connected between visits.
  bool ImageKeepOpen = false;
  int ImageIntMins = 1;
  int ImageIntSecs = 1;
  QString FileSaveDir;
  int FileNaming = fnLocalTime;  // TFileNaming
  QString FileNameMask;
  QString FileSeqPrefix;  // at most 10 characters
  int FileSeqLen = 3;
  int JPGQuality = 60;
  bool FileCaption = false;
  QString FileCaptMask;
  TStoredFont CaptionFont;
  int CaptionColour = 0;  // red in the lowest byte
  bool FileBorder = false;
  bool FileEnhance = false;
  std::array<TSchedule, 4> Sched{};
  TDateTime LastUpdate = 0;  // when the definition was last applied
  // Retention of the recorded pictures; 0 keeps them all.  Stored only once
  // set, so sites that never use it keep the values they always had.
  int FileKeepDays = 0;
  int FileKeepMB = 0;  // MiB
  // Yesterday's time-lapse made every day at DailyVideoAt ("HH:MM").
  bool DailyVideo = false;
  QString DailyVideoAt = QStringLiteral("00:10");
  // The newest saved picture copied to a local file and/or uploaded
  // (sftp://, ftp://, ftps://, https://); empty: not published.
  QString PublishFile;
  QString PublishURL;
  QString PublishUser;
  QString PublishPass;  // in clear; the store keeps it scrambled
  QString PublishPin;   // as ImagePin, for a self-signed upload server

  // ---- collection state ----
  bool ImageAuto = false;
  bool SiteDisabled = false;
  QString FileImageLast;
  // What the camera's server last asked for, "Basic" or "Digest"; empty
  // when it never challenged.  Learnt while collecting: a Digest server is
  // never sent the password in Basic unasked.
  QString ImageAuthScheme;
  int FileImageSize = 0;
  TDateTime FileImageTime = 0;  // server time of the last picture; 0 none
  TDateTime ImageTimeLast = 0;
  TDateTime ImageTimeNext = 0;
  int FileSeqNum = 1;
  int FileBright = 0;
  double FileContrast = 1;
  double FileGamma = 1;

  // ---- run time, never stored ----
  int DisplaySlot = 0;  // 1..50, 0 none yet
  QString SizeText;
  QString AgeText;
  TDateTime PictureTime = 0;
  // Health counts and the pictures to record live in the picture record and
  // the engine, not here.

  bool DefinitionLoaded() const { return LoadState >= SiteLoad::FirstDefined; }
  bool operator==(const SiteRecord&) const = default;
};
