// Following a response and finishing a request: the client's header and
// body events, the outcome of each request, and what happens to a fresh
// picture on its way to the disk and the pictures window.
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <cerrno>
#include <cstring>
#include <exception>

#include "engine/collector.h"
#include "sites/captionfont.h"
#include "common/datemask.h"
#include "common/enginereport.h"
#include "engine/filenaming.h"
#include "engine/sitetable.h"
#include "common/textutil.h"
#include "engine/viewoptions.h"
#include "pictures/pgcaption.h"
#include "pictures/pgfilters.h"
#include "prefs/preferences.h"
#include "sites/sitestore.h"
#include "store/keystore.h"

namespace {

// Empty and size-mismatched bodies set the next visit 10 s after the last one; 10 / 86400 of a
// day.
constexpr double kRetrySecs = 10;
// Sequential names try this many numbers before giving up.
constexpr int kSequentialTries = 100;
// Used when the site's JPGQuality is 0.
constexpr int kDefaultJPEGQuality = 80;

QString MessageOf(const std::exception& e) { return QString::fromUtf8(e.what()); }

QString Num(qint64 value) { return QString::number(value); }


}  // namespace

// ---- the response as it arrives ----

void TCollector::HeaderBegin(THttpCli* sender) {
  // Clients that belong to no session are ignored; sender->Tag is the session number.
  SessionRecord* s = SessionOf(sender);
  if (!s) return;
  const QString text = QStringLiteral("Contacted Server, Getting Header");
  SetSessionLine(sender->Tag, s->Title + QStringLiteral(" - ") + text);
  if (DebugLinesOn) AddDebugLine(Num(sender->Tag) + u'=' + text);
}

void TCollector::HeaderData(THttpCli* sender) {
  SessionRecord* s = SessionOf(sender);
  if (!s) return;
  const QString line = sender->LastResponse();
  if (DebugLinesOn) AddDebugLine(Num(sender->Tag) + QStringLiteral("< ") + line);
  const QString start = line.left(8);
  // A status line starts a response. For "HTTP/1.1 200 OK", mid(9, 3) is "200" and StatusText is
  // "200 OK".
  if (start == QStringLiteral("HTTP/1.0") || start == QStringLiteral("HTTP/1.1")) {
    s->StatusCode = SafeInt(line.mid(9, 3));
    s->StatusText = line.mid(9);
    // A new response: the length and dates of a redirection before it are
    // not the picture's.
    s->LastModified.clear();
    s->DateHeader.clear();
    s->ContentType.clear();
    s->ContentLength = 0;
    return;
  }
  // A name needs at least three characters before its colon.
  const qsizetype colon = line.indexOf(u':');
  // The value is taken from two characters after the colon, one space assumed: "Date: Mon, …"
  // gives "Mon, …".
  if (colon < 3) return;
  const QString name = line.left(colon).toLower();
  const QString value = line.mid(colon + 2);
  if (name == QStringLiteral("last-modified"))
    s->LastModified = value;
  else if (name == QStringLiteral("date"))
    s->DateHeader = value;
  else if (name == QStringLiteral("content-type"))
    s->ContentType = value;
  else if (name == QStringLiteral("content-length"))
    s->ContentLength = SafeInt(value);
}

void TCollector::DocBegin(THttpCli* sender) {
  SessionRecord* s = SessionOf(sender);
  // Body exists only while the session's request runs, so events that arrive after FinishRequest
  // reset it are dropped here.
  if (!s || !s->Body) return;
  s->Body->clear();
  const QString text = QStringLiteral("Getting Body, size ") + GroupDigits(s->ContentLength);
  SetSessionLine(sender->Tag, s->Title + QStringLiteral(" - ") + text);
  if (DebugLinesOn) AddDebugLine(Num(sender->Tag) + u'=' + text);
}

void TCollector::DocData(THttpCli* sender, const char* buffer, int len) {
  SessionRecord* s = SessionOf(sender);
  if (!s || !s->Body || len <= 0) return;
  s->Body->append(buffer, len);
  QString text = QStringLiteral("Getting ") + GroupDigits(s->Body->size());
  // A ContentLength of 0 means none was sent, or a new status line reset it, so only the running
  // count shows.
  if (s->ContentLength != 0) text += QStringLiteral(" of ") + GroupDigits(s->ContentLength);
  SetSessionLine(sender->Tag, s->Title + QStringLiteral(" - ") + text);
}

void TCollector::Command(THttpCli* sender, const QString& line) {
  // The debug window gets request lines with their credentials hidden.
  if (DebugLinesOn && SessionOf(sender))
    AddDebugLine(Num(sender->Tag) + QStringLiteral("> ") + HideCredentials(line));
}

// ---- completion ----

void TCollector::RequestDone(THttpCli* sender, THttpRequest, int error) {
  SessionRecord* found = SessionOf(sender);
  // A completion for a session already Idle is ignored.
  if (!found || found->State == SessionState::Idle) return;
  SessionRecord& s = *found;
  const int session = sender->Tag;
  if (s.Site >= 1 && s.Site <= sites_.SiteCount()) {
    // The scheme the client ended up using is kept on the site.
    sites_.Site(s.Site).ImageAuthScheme = sender->AuthScheme;
    if (sender->HttpsDowngrade() && !sender->Username.isEmpty())
      Log(s.Label + QStringLiteral("Redirected from https to http, password not sent"));
  }
  QString msg;
  // outcome_ and savedHash_ belong to this one completion: the save paths set them and FollowVisit
  // in FinishRequest reads them.
  outcome_ = TVisitOutcome::Neutral;
  savedHash_ = 0;
  try {
    // A request with no status or an error is a failure, and a user's abort is neutral. A session
    // in Aborting (the stuck-session timeout) is checked last, so it stays a failure even when the
    // client reports httperrAborted.
    if (s.StatusCode == 0 || error != 0) {
      msg = sender->ReasonPhrase();
      outcome_ = TVisitOutcome::Failed;
      if (error == httperrAborted) {
        msg = QStringLiteral("Stopped by User");
        outcome_ = TVisitOutcome::Neutral;
      }
      if (s.State == SessionState::Aborting) {
        msg = QStringLiteral("Timeout on Slow Download");
        outcome_ = TVisitOutcome::Failed;
      }
    } else if (s.StatusCode != 200) {
      msg = QStringLiteral("Error ") + s.StatusText;
      outcome_ = TVisitOutcome::Failed;
      // 304 counts as unfresh, and the last saved picture is shown again unless OnlyFresh is set.
      if (s.StatusCode == 304) {
        msg = QStringLiteral("Image Unchanged");
        outcome_ = TVisitOutcome::Unfresh;
        if (!view_.OnlyFresh) ViewImage(nullptr, QString(), session);
      }
    } else {
      msg = ProcessFresh(s, session, Now());
    }
  } catch (const std::exception& e) {
    msg = QStringLiteral("ProcData Error - ") + MessageOf(e);
    outcome_ = TVisitOutcome::Neutral;
  }
  // Every path ends here, so the session always goes back to Idle and ActiveSessions drops by one.
  FinishRequest(s, session, msg);
}

// The checks of a 200 answer and, when they pass, the fresh picture.
// Returns the outcome line, empty when the picture's own lines said it all.
QString TCollector::ProcessFresh(SessionRecord& s, int session, TDateTime now) {
  const QByteArray body = s.Body ? *s.Body : QByteArray();
  const qint64 size = body.size();
  const QString finished = QStringLiteral("Finished Request, actual ") + GroupDigits(size);
  SetSessionLine(session, s.Title + QStringLiteral(" - ") + finished);
  if (DebugLinesOn) AddDebugLine(Num(session) + QStringLiteral("= ") + finished);

  SiteRecord& r = sites_.Site(s.Site);
  const QString ext = ContentTypeExtension(s.ContentType, GifEnabled);
  // A content type with no extension is a failure; GifEnabled decides whether GIF counts.
  if (ext.isEmpty()) {
    outcome_ = TVisitOutcome::Failed;
    return QStringLiteral("Unsupported Content - ") + s.ContentType;
  }
  const TDateTime lm = ParseHeaderDate(s.LastModified);
  const TDateTime sd = ParseHeaderDate(s.DateHeader);
  // Age is the server's Date minus Last-Modified, in days: Date 12:00:30 and Last-Modified
  // 12:00:00 give 30 s. Without Last-Modified it is 0.
  const TDateTime age = lm != 0 ? sd - lm : 0;
  // An empty body is retried in 10 s and leaves the outcome neutral, not a failure.
  if (size == 0) {
    r.ImageTimeNext = r.ImageTimeLast + kRetrySecs / kSecsPerDay;
    return QStringLiteral("Empty File, Probably Being Updated");
  }
  // A mismatch counts only when a length was sent and IgnoreSize is off. It is a failure and is
  // retried in 10 s.
  if (s.ContentLength != 0 && size != s.ContentLength && !prefs_.IgnoreSize) {
    outcome_ = TVisitOutcome::Failed;
    r.ImageTimeNext = r.ImageTimeLast + kRetrySecs / kSecsPerDay;
    return QStringLiteral("File Size Mismatch - ") + Num(size);
  }
  // Duplicates are found by byte count alone, against the last saved size. Two different pictures
  // of exactly 48,213 bytes count as unchanged unless IgnoreDuplicates is set.
  if (size == r.FileImageSize && !view_.IgnoreDuplicates) {
    outcome_ = TVisitOutcome::Unfresh;
    r.FileImageTime = lm;
    if (!view_.OnlyFresh) ViewImage(nullptr, QString(), session);
    return QStringLiteral("Image Unchanged");
  }

  // The time is set before saving; a failed read or save sets it back to 0.
  r.FileImageTime = lm;
  return SaveFresh(s, session, now, ext, lm, age, body, nullptr);
}

// A fresh picture, from a response's body or a stream's decoded frame: its
// time, name, corrections, saving and the visit-log lines.
QString TCollector::SaveFresh(SessionRecord& s, int session, TDateTime now, const QString& ext, TDateTime lm,
                              TDateTime age, const QByteArray& body, const TPixelGraphic* frame) {
  SiteRecord& r = sites_.Site(s.Site);
  // downloadTime is the time since this visit started, in days; the log shows it in whole seconds.
  const TDateTime downloadTime = now - r.ImageTimeLast;
  QString dir = SaveDir(r);
  if (!dir.endsWith(u'/')) dir += u'/';
  // The server's Last-Modified names the picture unless it is missing or the site names by local
  // time. Then the site-adjusted clock minus the age is used, so an age of 30 s dates the picture
  // 30 s back.
  const TDateTime time =
      lm == 0 || r.FileNaming == fnLocalTime ? AdjustDatime(r.SiteTimeDiff, now) - age : lm;
  const QString ageLine = QStringLiteral("Image at ") + TimeToStr(time) + QStringLiteral(", age ") + AgeText(age);
  r.AgeText = ageLine;
  r.PictureTime = time;

  QString name;
  // FileSeqNum advances on every try, taken names included, so after the loop it points past the
  // name chosen. When all 100 are taken, path holds the last one tried.
  if (r.FileNaming == fnSequential) {
    bool free = false;
    QString path;
    for (int tries = 0; tries < kSequentialTries && !free; ++tries) {
      name = SequentialName(r.FileSeqPrefix, r.FileSeqNum, r.FileSeqLen, ext);
      path = dir + name;
      ++r.FileSeqNum;
      free = !QFileInfo::exists(path);
    }
    if (!free) return QStringLiteral("Tested 100 New Names, All Exist - ") + path;
  } else {
    name = FormatDateTime(r.FileNameMask, time) + ext;
  }
  // The volume counts bytes.  When its limit cannot be found out, the save
  // itself says whether the name fits rather than every picture being refused.
  const int longest = LongestNameOnVolume(dir);
  // The name is measured in the local 8-bit encoding. A 260-byte name on a volume with a 255-byte
  // limit is refused before anything is shown or saved; 0 or less means the limit is unknown.
  if (longest > 0 && longest < QFile::encodeName(name).size())
    return QStringLiteral("File Name Will Be Too Long For Save Volume");

  // ViewImage decodes, corrects, captions and saves, so its log lines come before the age line.
  ViewImage(&body, dir + name, session, frame);
  Log(ageLine + QStringLiteral(" , download time ") + Num(WholeSeconds(downloadTime)) +
      QStringLiteral(" secs"));
  if (view_.NewBeep) {
    if (!prefs_.FileNewSound.isEmpty())
      report_.PlaySound(prefs_.FileNewSound);
    else
      DefaultBeep();
  }
  // Each picture that gets this far makes the next tick refresh the free-space panel.
  DiskTickCounter = 0;
  return QString();
}

// A stream's picture is always fresh: nothing to compare it with, no server
// times, no sizes to check; it goes straight into the picture container.
void TCollector::StreamDone(int session, const TStreamResult& result) {
  SessionRecord& s = Sessions[session];
  // A completion for a session already Idle is ignored.
  if (s.State == SessionState::Idle) return;
  QString msg;
  try {
    if (!result.Ok) {
      msg = result.Failure.Reason;
      // A stuck-session timeout replaces the worker's reason.
      if (s.State == SessionState::Aborting) msg = QStringLiteral("Timeout on Slow Download");
    } else {
      const TStreamFrame& f = result.Frame;
      TPixelGraphic frame;
      frame.SetSize(f.Width, f.Height, pf24Bit);
      // The frame's BGR rows are packed at 3 bytes a pixel, so 640 wide gives 1920-byte rows. Each
      // row is copied into its own ScanLine.
      const qsizetype row = qsizetype(f.Width) * 3;
      for (int y = 0; y < f.Height; ++y) std::memcpy(frame.ScanLine(y), f.Bgr.constData() + y * row, size_t(row));
      // A stream has no server time: 0 for both the site's time and lm, so the name is dated by
      // the local clock. An empty body with the frame makes ViewImage encode it as JPEG.
      sites_.Site(s.Site).FileImageTime = 0;
      msg = SaveFresh(s, session, Now(), QStringLiteral(".jpg"), 0, 0, QByteArray(), &frame);
    }
  } catch (const std::exception& e) {
    msg = QStringLiteral("ProcData Error - ") + MessageOf(e);
  }
  FinishRequest(s, session, msg);
}

// The session is freed and counted off before the store writes, so a failing write cannot leave it
// busy. Retention runs afterwards in its own try, outside the transaction, so its failure cannot
// undo the visit.
void TCollector::FinishRequest(SessionRecord& s, int session, const QString& msg) {
  const int site = s.Site;
  const bool siteKnown = site >= 1 && site <= sites_.SiteCount();
  if (!msg.isEmpty()) {
    Log(s.Label + msg);
    if (DebugLinesOn) AddDebugLine(Num(session) + QStringLiteral("= ") + msg);
  }
  if (CollectMode != cmNone && siteKnown)
    Log(QStringLiteral("Next Update at ") + TimeToStr(sites_.Site(site).ImageTimeNext));
  // Clearing Body makes any late DocBegin or DocData for this session return at once.
  s.Body.reset();
  SetSessionLine(session, QStringLiteral("Idle"));
  s.State = SessionState::Idle;
  --ActiveSessions;
  try {
    if (siteKnown) {
      // The new pictures, the health and the collection state go in together.
      TKeyStore::Transaction group(sites_.Store().Keys());
      FollowVisit(site, msg);
      RecordVisit(site);
      sites_.SaveSite(site);
      // Commit is reached only when FollowVisit, RecordVisit and SaveSite have all returned
      // without throwing.
      group.Commit();
    }
  } catch (const std::exception& e) {
    Log(s.Label + QStringLiteral("ProcData Error - ") + MessageOf(e));
  }
  try {
    if (siteKnown) RetainPictures(site, Now());
  } catch (const std::exception& e) {
    Log(sites_.Title(site) + QStringLiteral(": retention failed - ") + MessageOf(e));
  }
}

// ---- the picture ----

void TCollector::ViewImage(const QByteArray* body, const QString& freshPath, int session,
                           const TPixelGraphic* frame) {
  const SessionRecord& s = Sessions[session];
  const int site = s.Site;
  if (site < 1 || site > sites_.SiteCount()) return;
  SiteRecord& r = sites_.Site(site);
  // A picture is fresh only with both a body or frame and a path; otherwise the site's last saved
  // file is shown. When that file is missing or empty, the site's last-picture name, size and time
  // are cleared.
  const bool fresh = (body || frame) && !freshPath.isEmpty();
  const QByteArray noBody;
  if (!body) body = &noBody;
  const QString path = fresh ? freshPath : r.FileImageLast;
  // Zeroing these before decoding means a picture that fails to decode leaves no hash or size
  // behind.
  freshHash_ = 0;
  freshWidth_ = freshHeight_ = 0;
  if (!fresh) {
    const QFileInfo last(path);
    if (path.isEmpty() || !last.isFile() || last.size() == 0) {
      r.FileImageLast.clear();
      r.FileImageSize = 0;
      r.FileImageTime = 0;
      PicturesStatus[0] = QStringLiteral("No Image to Display");
      report_.PicturesStatus(0, PicturesStatus[0]);
      DefaultBeep();
      return;
    }
  }
  try {
    // With RecycleDisplaySlots, a site without a page clears every page once all are taken,
    // instead of going unshown.
    if (r.DisplaySlot == 0 && sites_.NextDisplaySlot > kDisplaySlots && RecycleDisplaySlots)
      ClearImages1Click();
    int slot = r.DisplaySlot;
    // With no page left, a fresh picture is still saved; a frame is first copied so that it can be
    // encoded.
    if (slot == 0 && sites_.NextDisplaySlot > kDisplaySlots) {
      TPixelGraphic unshown;
      if (frame) unshown.Assign(frame);
      if (fresh && SavePicture(*body, path, frame ? &unshown : nullptr, site, s.Label)) {
        PicturesStatus[0] = QStringLiteral("Saved OK, But Too Many Images to Display");
        report_.PicturesStatus(0, PicturesStatus[0]);
        Log(s.Label + PicturesStatus[0]);
      }
      DefaultBeep();
      return;
    }
    // A site keeps the slot it gets here until the pages are cleared.
    if (slot == 0) {
      slot = sites_.NextDisplaySlot++;
      r.DisplaySlot = slot;
      sites_.Slot(slot).SlotSite = site;
    }
    TDisplaySlot& page = sites_.Slot(slot);
    if (view_.ShowMostRecent) {
      page.ImageVisible = false;
      ActivePage = slot;
    }
    page.Caption = sites_.Title(site);
    page.TabVisible = true;

    TPixelGraphic& pic = page.SlotPicture;
    pic.ReadWarningAction = pgwaRaise;
    pic.SaveColorResWarningAction = pgwaIgnore;
    if (fresh && frame) {
      pic.Assign(frame);
    } else if (fresh) {
      QBuffer stream;
      stream.setData(*body);
      stream.open(QIODevice::ReadOnly);
      pic.LoadFromStream(stream, QString());
    } else {
      pic.LoadFromFile(path);
    }
    r.SizeText = QStringLiteral("Image %1Wx%2H").arg(pic.Width()).arg(pic.Height());
    if (fresh) {
      // The hash is taken before brightness and caption changes, so a caption's changing time
      // cannot hide a frozen camera from FollowVisit.
      freshHash_ = DifferenceHash(pic);
      freshWidth_ = pic.Width();
      freshHeight_ = pic.Height();
    }
    bool modified = false;
    if (fresh && r.FileEnhance) {
      modified = true;
      pic.BeginUpdate();
      TBCGFilter bcg;
      bcg.Brightness = r.FileBright;
      bcg.Contrast = r.FileContrast;
      bcg.Gamma = r.FileGamma;
      try {
        // EndUpdate is called whether or not the filter throws.
        pic.ApplyFilter(bcg, pic);
      } catch (...) {
        pic.EndUpdate();
        throw;
      }
      r.SizeText += QStringLiteral(" (E)");
      pic.EndUpdate();
    }
    if (fresh && (r.FileCaption || r.FileBorder)) {
      modified = true;
      try {
        std::optional<TPGCaption> caption;
        if (r.FileCaption)
          caption = TPGCaption{FormatDateTime(r.FileCaptMask, r.PictureTime), r.FileCaptMask,
                               CaptionQFont(r.CaptionFont), TColor(r.CaptionFont.Color)};
        PGAddBorderAndCaption(pic, r.FileBorder, caption ? &*caption : nullptr,
                              TColor(r.CaptionColour));
      } catch (const std::exception& e) {
        // A drawing failure is logged and the picture is still saved.
        Log(s.Label + QStringLiteral("Drawing Error - ") + MessageOf(e));
      }
    }
    // A decoded frame has no file form of its own: it is always encoded.
    if (fresh) SavePicture(*body, path, modified || frame ? &pic : nullptr, site, s.Label);
    report_.SlotShown(slot);
  } catch (const std::exception& e) {
    // A decode failure skips the save.
    Log(s.Label + QStringLiteral("ViewImage Error - ") + MessageOf(e));
    // A picture that does not read is a failure of the camera.
    if (fresh) outcome_ = TVisitOutcome::Failed;
    // A picture caught half-written by its camera is fetched again at the
    // next visit instead of being answered as unchanged.
    if (fresh) r.FileImageTime = 0;
  }
}

// Saves a fresh picture, re-encoded (picture given) or as downloaded, never
// over an existing file.  Logs the outcome; true when the file was written.
bool TCollector::SavePicture(const QByteArray& body, const QString& path, TPixelGraphic* picture,
                             int site, const QString& label) {
  SiteRecord& r = sites_.Site(site);
  // When the file already exists this is the logged outcome, and nothing is written.
  QString msg = QStringLiteral("Image Already Exists - ") + path;
  const QString ext = QFileInfo(path).suffix();
  // GIF pictures are kept as they came: corrections show on screen only.
  if (path.endsWith(QStringLiteral(".gif"))) picture = nullptr;
  bool saved = false;
  // The disk guard is consulted only for a name not yet on disk.
  if (!QFileInfo::exists(path) && DiskGuardStops(site, path, msg)) {
    // Fetched again once there is room, not taken for unchanged.
    r.FileImageTime = 0;
  } else if (!QFileInfo::exists(path)) {
    try {
      const TSaveResult result = SaveNewFile(path, [&](QIODevice& dev) {
        if (picture) {
          // Quality applies to the re-encoded picture only.
          PGSettings().JPEGQuality = r.JPGQuality != 0 ? r.JPGQuality : kDefaultJPEGQuality;
          picture->SaveToStream(dev, ext);
        } else if (dev.write(body) != body.size()) {
          throw ESaveError(dev.errorString().toStdString());
        }
      });
      if (result == TSaveResult::Saved) {
        saved = true;
        msg = QStringLiteral("Saved Image ") + path;
        r.FileImageLast = path;
        // The body's size is what the next duplicate test compares against. For a frame the body
        // is empty, so the written file's size is used.
        r.FileImageSize = int(body.isEmpty() ? QFileInfo(path).size() : body.size());
        RecordSaved(site, path, picture);
      }
    } catch (const std::exception& e) {
      msg = QStringLiteral("Error Saving Image - ") + MessageOf(e);
      // An error whose message holds the system's no-space text also marks the site as
      // disk-stopped.
      if (MessageOf(e).contains(QString::fromLocal8Bit(std::strerror(ENOSPC)))) DiskFull(site, msg);
      // The next visit must fetch this picture again rather than be told it
      // has not changed since: it never reached the disk.
      r.FileImageTime = 0;
    }
  }
  Log(label + msg);
  // Only a picture that was written is published.
  if (saved) Publish(r, path, label);
  return saved;
}

TCollector::TDisplaySize TCollector::DisplaySize(int pictureW, int pictureH, int boxW, int boxH,
                                                 bool resize) {
  // Without resizing, or with any size of zero or less, the image control takes the box's size and
  // does not stretch.
  if (!resize || pictureW <= 0 || pictureH <= 0 || boxW <= 0 || boxH <= 0)
    return {boxW, boxH, false};
  const qint64 w = pictureW, h = pictureH;
  // Whole-percent scale, limited by whichever side is tighter. For 640×480 in 800×400, 200 ≥ 133
  // so height limits: 400·100/480 = 83, giving 531×398.
  const qint64 scale =
      qint64(boxW) * 100 / boxH >= w * 100 / h ? qint64(boxH) * 100 / h : qint64(boxW) * 100 / w;
  return {int(scale * w / 100), int(h * scale / 100), true};
}

void TCollector::ClearImages1Click() {
  // ActivePage 0 shows no page in front; the status panels are emptied with the pages.
  ActivePage = 0;
  sites_.ClearSlots();
  for (QString& panel : PicturesStatus) panel.clear();
  report_.SlotsCleared();
}
