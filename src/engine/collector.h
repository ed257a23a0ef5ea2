// The collection engine: the pool of download sessions, the 500 ms
// collection timer, starting a collection, following its response, finishing
// it with a saved picture, and the commands that choose what to collect.  It
// owns no window: what it does goes to the text models below and through
// TEngineReport; the main window and the command-line collector drive it.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "camstream/streamworker.h"
#include "common/datetime.h"
#include "engine/dailyvideos.h"
#include "engine/longrun.h"
#include "net/httpcli.h"
#include "prefs/logmodels.h"
#include "store/picturerecord.h"

class SiteTable;
class TEngineReport;
class TPreferences;
class TViewOptions;
class TRAS;
struct SiteRecord;
class TPixelGraphic;
class TDailyVideos;
class TSiteStore;

enum class SessionState { Idle = 1, Starting = 2, Requesting = 3, Aborting = 4 };

struct SessionRecord {
  std::unique_ptr<THttpCli> Client;  // made on first use, then reused
  SessionState State = SessionState::Idle;
  int Site = 0;
  QString Title;
  QString Label;  // "<start time> <title>: ", the prefix of its log lines
  int StatusCode = 0;
  QString StatusText;
  QString ContentType;
  QString LastModified;
  QString DateHeader;
  int ContentLength = 0;
  std::optional<QByteArray> Body;  // exists while a request runs
  // rtsp sites: the visit's worker, made per visit in place of the client.
  std::unique_ptr<TStreamVisit> Stream;
  bool StreamVisit = false;  // the running visit is Stream's, not Client's
};

// Sessions are taken among 1..MaxSessions only, but the preference may be
// lowered while higher sessions still run: whatever looks after running
// sessions (stuck check, stop, exit, the busy-site test) looks at all records.
inline constexpr int kSessionRecords = 9;
inline constexpr int kMaxSessionsLimit = 8;

enum TCollectMode { cmNone = 0, cmSingleContinuous = 1, cmMultipleAuto = 2, cmMultipleContinuous = 3 };

// Main status bar panels.
enum TMainPanel { mpDialUp = 0, mpFreeSpace = 1, mpClock = 2, mpCommand = 3, mpSessions = 4 };

// The enabling of the start commands, settings and their tool buttons that
// Buttons() switches together, and the two that commands switch themselves.
struct TButtons {
  bool doSingleCont = true, doMultipleCont = true, doMultipleAuto = true, doAllOnce = true,
       doDefineSites = true, doPreferences = true;
  bool btSingleCont = true, btMultipleCont = true, btMultipleAuto = true, btAllOnce = true,
       btDefineSites = true, btPreferences = true;
  bool doSingleOnce = true, btSingleOnce = true, btStopCurr = true;
};

// The engine's dial-up state; the component itself is TRAS.
struct TDialUpState {
  bool Available = false;
  QString HeldConnection;  // empty: the engine holds none
  QString LastStateText;
  bool Dialling = false;
  TDateTime ConnectedSince = 0;
  int OnlineMinutes = 0;
  // Minutes; 0 never.  Wide, because the preference has no upper bound and
  // every Reset adds it once more.
  qint64 DisconnectLimit = 0;
  bool WarningShown = false;  // the disconnection warning is open
};

class TCollector : public QObject {
 public:
  TCollector(SiteTable& sites, TPreferences& prefs, TViewOptions& view, TRAS& ras,
             TEngineReport& report, QObject* parent = nullptr);
  ~TCollector() override;
  TCollector(const TCollector&) = delete;
  TCollector& operator=(const TCollector&) = delete;

  // ---- start-up and the timer ----
  // The first argument of one character followed by "gif" (in any case).
  static bool GifSwitch(const QStringList& arguments);
  bool GifEnabled = false;
  // The collection timer runs from the end of start-up until Exit.
  void EnableTimer(bool enable);
  bool TimerEnabled() const { return timer_.isActive(); }
  void TimerTimer();

  // ---- commands ----
  // The site selected in the main site list (1-based), 0 none.
  int SelectedSite = 0;
  // The sites picked in the multiple-site selection dialog (index = site number).
  std::array<bool, 101> MultiSelected{};
  void doSingleOnceClick();
  void doSingleContClick();
  // `selected` is what the selection dialog returned; false: cancelled.
  void doMultipleContClick(bool accepted = true);
  void doMultipleAutoClick();
  void doAllOnceClick();
  void doStopCurrClick();
  void doStopContClick();
  void doCloseDUNClick();
  void ClearImages1Click();
  // False when the user cancelled at the dial-up question: the program
  // keeps running with collection stopped.
  bool doExitClick();
  void Buttons(bool enable);
  TButtons ButtonState;
  // Called whenever ButtonState changed, for the windows that show it.
  std::function<void()> OnButtonsChanged;
  // Called when the program must end (after Exit, or a failing dial-up service).
  std::function<void()> OnTerminate;
  // The end came from a failure (the dial-up service, or writing the sites back).
  bool Failed = false;

  // ---- collection ----
  void GetData2(int site);
  void WaitForSessions(bool freeAll);
  std::array<SessionRecord, kSessionRecords + 1> Sessions;  // 1..9; 0 unused
  int ActiveSessions = 0;
  int CollectMode = cmNone;
  int NextSite = 1;
  bool TimerBusy = false;
  bool StopRequested = false;
  int DiskTickCounter = 0;
  bool DebugLinesOn = false;
  bool IgnoreDupsNow = false;

  // ---- display ----
  // Shows the site's newest picture (stream or decoded frame, and path given:
  // a fresh one to correct, caption and save first).
  void ViewImage(const QByteArray* body, const QString& path, int session,
                 const TPixelGraphic* frame = nullptr);
  struct TDisplaySize {
    int Width = 0, Height = 0;
    bool Stretch = false;
  };
  // The size of a slot's image control in a scroll box of the given size.
  static TDisplaySize DisplaySize(int pictureW, int pictureH, int boxW, int boxH, bool resize);
  int ActivePage = 0;  // the slot shown in front, 0 none
  // A front end without a pictures window has nobody to clear its pages: once
  // every slot is taken they are handed out again from the first, so that
  // collection never stops for want of a page that no one would look at.
  bool RecycleDisplaySlots = false;
  std::array<QString, 3> PicturesStatus;

  // ---- daily videos ----
  // From now on the sites that ask for one get a video of every day, made
  // by `maker` (the front end's encoder); the minute check looks for them.
  void EnableDailyVideos(TSiteStore& store, TTimeLapseMaker maker);
  TDailyVideos* DailyVideos() { return dailyVideos_.get(); }

  // ---- publishing the newest picture ----
  // Called after each saved picture of a site with an upload address; the
  // front end's uploader sends it without holding up collecting.
  std::function<void(const SiteRecord& site, const QString& picture)> UploadNewest;

  // ---- dial-up ----
  TDialUpState DialUp;
  void DisWarningReset();
  void DisWarningDisconnect();
  void DisWarningClose();

  // ---- what the windows show ----
  TLogText VisitLog;
  TLogText DebugLog;
  TSessionList SessionList;
  std::array<QString, 5> MainStatus;

  // Event handlers of the session clients (public for the tests that drive
  // a response by hand).
  void HeaderBegin(THttpCli* sender);
  void HeaderData(THttpCli* sender);
  void DocBegin(THttpCli* sender);
  void DocData(THttpCli* sender, const char* buffer, int len);
  void Command(THttpCli* sender, const QString& line);
  void RequestDone(THttpCli* sender, THttpRequest rqType, int error);
  // The end of an rtsp visit, posted back by its worker.
  void StreamDone(int session, const TStreamResult& result);
  // Kept-open streams of rtsp sites, closed when collection stops.
  void CloseKeptStreams();

  SiteTable& Sites() { return sites_; }

  // ---- long unattended runs ----
  // Every health change and disk-guard stop: the site's title, the state
  // ("offline", "stale", "back", "disk") and a detail line.  The front end
  // sends the notification and runs the alert command.
  std::function<void(const QString& site, const QString& state, const QString& detail)> OnAlert;
  // The record of saved pictures in the sites' store.
  TPictureRecord& PictureRecord();
  // Site n's health as the engine follows it (loaded from the record).
  int HealthState(int site);
  // Every site that is not ok, site number -> THealthState, in one read.
  QHash<int, int> UnwellSites();
  // Lines of helpers outside the engine (the alert command): the visit log
  // and the debug window, as the engine's own lines go.
  void OutsideLogLine(const QString& line) { Log(line); }
  void OutsideDebugLine(const QString& line) { AddDebugLine(line); }

 private:
  // Each returns what the log line says; the report hears it too.
  void Log(const QString& line);
  void Status(const QString& text);
  void AddDebugLine(const QString& line);
  void SetSessionLine(int session, const QString& text);
  void SetMainStatus(int panel, const QString& text);
  void DefaultBeep();
  int MaxSessions() const;
  SessionRecord* SessionOf(THttpCli* sender);

  void Tick();
  bool LoadSiteTable();
  void StartNext(bool (TCollector::*wanted)(int site) const);
  bool IsAutoSite(int site) const;
  bool IsSelectedSite(int site) const;
  bool IsDue(int site, TDateTime now) const;
  void MinuteCheck();
  bool FreeStuckSessions(TDateTime now);
  int StuckLimitSecs(const SiteRecord& r) const;
  void StopSingleContinuous();
  void AbortRequests();
  void Terminate();
  void Fatal();
  QString SaveDir(const SiteRecord& r) const;
  TDateTime NextDueTime(int site, TDateTime now) const;
  bool DialForCollection();
  void IssueRequest(int site, int session, const QString& label, const QString& title);
  void PrepareClient(SessionRecord& s, int session, int site);
  void StartStream(SessionRecord& s, int session, int site);
  int StreamTimeoutMs(const SiteRecord& r) const;
  // A session's request or stream visit, whichever it runs.
  static bool HasWorker(const SessionRecord& s) { return s.StreamVisit ? bool(s.Stream) : bool(s.Client); }
  static bool WorkerAborting(const SessionRecord& s);
  static void AbortWorker(SessionRecord& s);

  void FinishRequest(SessionRecord& s, int session, const QString& msg);
  QString ProcessFresh(SessionRecord& s, int session, TDateTime now);
  QString SaveFresh(SessionRecord& s, int session, TDateTime now, const QString& ext, TDateTime lm,
                    TDateTime age, const QByteArray& body, const TPixelGraphic* frame);
  bool SavePicture(const QByteArray& body, const QString& path, TPixelGraphic* picture,
                   int site, const QString& label);

  // What the engine keeps per site for long runs, by case-folded title.
  struct TSiteRun {
    QList<TPictureEntry> Pending;  // saved, recorded with the site's next write
    TDateTime LastRetention = 0;
    bool DiskStopped = false;
  };
  TSiteRun& Run(int site);
  void FollowVisit(int site, const QString& msg);
  void RecordSaved(int site, const QString& path, const TPixelGraphic* picture);
  void RecordVisit(int site);
  void RetainPictures(int site, TDateTime now);
  void RaiseAlert(int site, const QString& state, const QString& detail);
  bool DiskGuardStops(int site, const QString& path, QString& msg);
  void DiskFull(int site, const QString& detail);
  QString FreeSpacePanel();
  void Publish(const SiteRecord& r, const QString& path, const QString& label);

  void DialUpWatch(TDateTime now);
  bool OnlineTimeStep(TDateTime now);
  void ShowDialUpState();
  void RASStateChanged();

  SiteTable& sites_;
  TPreferences& prefs_;
  TViewOptions& view_;
  TRAS& ras_;
  TEngineReport& report_;
  QTimer timer_;
  bool terminated_ = false;

  std::unique_ptr<TPictureRecord> record_;
  QHash<QString, TSiteRun> runs_;
  // Of the completion running now (completions never nest).
  TVisitOutcome outcome_ = TVisitOutcome::Neutral;
  quint64 freshHash_ = 0;
  quint64 savedHash_ = 0;  // of the picture this completion saved, 0 none
  int freshWidth_ = 0, freshHeight_ = 0;
  // By the stream's address with its credentials.
  std::map<QString, std::shared_ptr<TStreamKeeper>> keptStreams_;
  std::unique_ptr<TDailyVideos> dailyVideos_;
};
