/*
 * Drives image collection from a half-second timer: each tick refreshes the status panels, watches
 * the dial-up link, runs the periodic free-space, daily-video and online-time checks, frees
 * sessions past their limit and then, in the current collect mode, may start one site. GetData2
 * checks the site, its save directory and the dial-up link, takes the first idle session and hands
 * it to IssueRequest, which runs an HTTP client or a stream visit. Sessions are indexed from 1 and
 * ActiveSessions counts those not Idle, so each path that starts or frees one adjusts it. Commands
 * set CollectMode, StopRequested and TimerBusy, which the tick reads before starting anything.
 */
#include "engine/collector.h"

#include <QDir>
#include <QFileInfo>
#include <exception>

#include "common/datemask.h"
#include "common/enginereport.h"
#include "engine/dailyperiods.h"
#include "engine/filenaming.h"
#include "engine/sitetable.h"
#include "common/textutil.h"
#include "engine/viewoptions.h"
#include "engine/waits.h"
#include "net/ras.h"
#include "pictures/pixelgraphic.h"
#include "prefs/preferences.h"

namespace {

// With 120 ticks between checks, the minute check comes every 121 × 0.5 = 60.5 seconds.
constexpr int kTimerIntervalMs = 500;
// The minute check runs on the first tick and then every 121 ticks.
constexpr int kTicksPerCheck = 120;
constexpr int kMinTimeoutSecs = 15;
// A stuck session is aborted at its limit and freed this many seconds later if the abort has not
// finished.
constexpr int kFreeStuckAfterSecs = 10;
constexpr int kAllOncePauseMs = 250;
constexpr int kStopSessionPauseMs = 500;
constexpr int kConnectionPollMs = 500;
// WaitForSessions waits up to 61 one-second rounds for sessions to end.
constexpr int kWaitRounds = 61;
// A dial that reports no end for this long counts as failed; a real service
// always ends one, this only keeps a silent one from holding the start forever.
constexpr qint64 kDialLimitMs = 5 * 60 * 1000;

// Converts seconds to the day fraction TDateTime holds: 10 s is 10/86400 of a day.
TDateTime Seconds(double secs) { return secs / kSecsPerDay; }

QString MessageOf(const std::exception& e) { return QString::fromUtf8(e.what()); }

}  // namespace

TCollector::TCollector(SiteTable& sites, TPreferences& prefs, TViewOptions& view, TRAS& ras,
                       TEngineReport& report, QObject* parent)
    : QObject(parent), sites_(sites), prefs_(prefs), view_(view), ras_(ras), report_(report) {
  timer_.setInterval(kTimerIntervalMs);
  connect(&timer_, &QTimer::timeout, this, [this] { TimerTimer(); });
  SessionList.Rebuild(MaxSessions());
  SetMainStatus(mpDialUp, QStringLiteral("DUN:"));
  ras_.OnStateChanged = [this](TRAS*) { RASStateChanged(); };
  // Availability is read once; without it the tick never watches the link and GetData2 never
  // dials.
  DialUp.Available = ras_.Available();
  if (!DialUp.Available) SetMainStatus(mpDialUp, QStringLiteral("DUN: Not Installed"));
}

TCollector::~TCollector() {
  timer_.stop();
  // Cleared first so a state change reported during teardown cannot call into a collector being
  // destroyed.
  ras_.OnStateChanged = nullptr;
  // A client going away may still report; nothing of the engine is left to hear it.
  for (SessionRecord& s : Sessions)
    if (s.Client) {
      s.Client->OnRequestDone = nullptr;
      s.Client.reset();
    }
}

bool TCollector::GifSwitch(const QStringList& arguments) {
  // Characters two to five of the first argument compared without case: "/gif" and "-GIF" qualify,
  // "/gifx" gives "gifx" and does not.
  return !arguments.isEmpty() && arguments.first().mid(1, 4).toLower() == QStringLiteral("gif");
}

void TCollector::EnableTimer(bool enable) {
  if (enable)
    timer_.start();
  else
    timer_.stop();
}

// ---- reporting ----

void TCollector::Log(const QString& line) {
  VisitLog.AppendLine(line);
  report_.VisitLogLine(line);
}

void TCollector::Status(const QString& text) { report_.LogStatus(text); }

void TCollector::EnableDailyVideos(TSiteStore& store, TTimeLapseMaker maker) {
  dailyVideos_ = std::make_unique<TDailyVideos>(store, prefs_, std::move(maker),
                                                [this](const QString& line) { Log(line); });
}

void TCollector::AddDebugLine(const QString& line) {
  DebugLog.AppendLine(line);
  report_.DebugLine(line);
}

void TCollector::SetSessionLine(int session, const QString& text) {
  SessionList.DispItem(session, text);
  report_.SessionLine(session, text);
}

void TCollector::SetMainStatus(int panel, const QString& text) {
  MainStatus.at(panel) = text;
  report_.MainStatus(panel, text);
}

void TCollector::DefaultBeep() { report_.Beep(); }

// The preference bounded to 1..kMaxSessionsLimit: 0 gives 1.
int TCollector::MaxSessions() const { return qBound(1, prefs_.MaxSessions, kMaxSessionsLimit); }

SessionRecord* TCollector::SessionOf(THttpCli* sender) {
  // The client's Tag holds its session number, and the client must still be that session's own, so
  // a client that was replaced or freed finds no session.
  const int n = sender ? sender->Tag : 0;
  if (n < 1 || n > kSessionRecords || Sessions[n].Client.get() != sender) return nullptr;
  return &Sessions[n];
}

// ---- the timer ----

void TCollector::TimerTimer() {
  // The tick comes from the event loop: a failure has no caller to go to, and
  // the next tick must still be able to start a collection.
  try {
    Tick();
  } catch (const std::exception& e) {
    // Cleared so a failure halfway through a start cannot block every later start.
    TimerBusy = false;
    qWarning("Collection timer: unhandled error: %s", e.what());
  }
}

void TCollector::Tick() {
  const TDateTime now = Now();
  SetMainStatus(mpClock, TimeToStr(now));
  SetMainStatus(mpSessions, ActiveSessions == 0 ? QStringLiteral("Sessions: All Idle")
                                                : QStringLiteral("Sessions: %1").arg(ActiveSessions));
  if (DialUp.Available && !DialUp.Dialling) {
    DialUpWatch(now);
    // The watch may have ended the engine through Fatal, after which nothing more may run.
    if (terminated_) return;
  }
  if (DiskTickCounter > 0) {
    --DiskTickCounter;
  } else {
    DiskTickCounter = kTicksPerCheck;
    SetMainStatus(mpFreeSpace, FreeSpacePanel());
    if (dailyVideos_) dailyVideos_->Check(now);
    // True when the online limit closed the link, which also stopped collection, so this tick
    // starts nothing.
    if (DialUp.Available && OnlineTimeStep(now)) return;
  }
  // Only with a time-out preference; freeing a session ends the tick, and the slot is used on a
  // later one.
  if (ActiveSessions > 0 && (prefs_.TimeoutOpts == toSeconds || prefs_.TimeoutOpts == toInterval))
    if (FreeStuckSessions(now)) return;
  // TimerBusy keeps a tick that arrives while a start is processing messages from starting another
  // site.
  if (ActiveSessions >= MaxSessions() || StopRequested || TimerBusy) return;
  switch (CollectMode) {
    case cmSingleContinuous:
      // Single continuous only revisits NextSite, which the command set to the selected site.
      if (NextSite >= 1 && NextSite <= sites_.SiteCount() && !sites_.Site(NextSite).SiteDisabled) {
        TimerBusy = true;
        if (IsDue(NextSite, now)) GetData2(NextSite);
        TimerBusy = false;
      }
      break;
    case cmMultipleAuto:
      StartNext(&TCollector::IsAutoSite);
      break;
    case cmMultipleContinuous:
      StartNext(&TCollector::IsSelectedSite);
      break;
    default:
      break;
  }
}

bool TCollector::IsDue(int site, TDateTime now) const {
  const SiteRecord& r = sites_.Site(site);
  // A site that follows the sun stays dark outside its periods even when it
  // was just defined: the user asked for daylight pictures only.
  if (r.DefinitionLoaded() && !InPeriods(r.Sched, now, prefs_.SunPlace(), true)) return false;
  // A site never collected is due at once; any other once its ImageTimeNext has passed.
  return r.LoadState == SiteLoad::Defined || now >= r.ImageTimeNext;
}

bool TCollector::IsAutoSite(int site) const { return sites_.Site(site).ImageAuto; }

bool TCollector::IsSelectedSite(int site) const {
  // MultiSelected is indexed by site number with slot 0 unused; a site past its end counts as not
  // selected.
  return site >= 1 && site < int(MultiSelected.size()) && MultiSelected[site];
}

// One round-robin step of the multiple modes: the walk goes on from where
// the last one stopped and starts at most one site.
void TCollector::StartNext(bool (TCollector::*wanted)(int site) const) {
  const int mode = CollectMode;
  const TDateTime now = Now();
  TimerBusy = true;
  while (NextSite <= sites_.SiteCount() && !StopRequested && CollectMode == mode) {
    const int site = NextSite++;
    if ((this->*wanted)(site) && !sites_.Site(site).SiteDisabled && IsDue(site, now)) {
      GetData2(site);
      break;
    }
  }
  // Wraps after the last site: with 5 sites, a walk from 4 that wants neither 4 nor 5 leaves
  // NextSite at 6, reset here to 1.
  if (NextSite > sites_.SiteCount()) NextSite = 1;
  TimerBusy = false;
}

// Elapsed time runs from the site's ImageTimeLast, set when GetData2 started it. With a 30-second
// limit the request is aborted at 30 s and, if still aborting, freed at 40 s; at most one session
// is freed per call.
bool TCollector::FreeStuckSessions(TDateTime now) {
  for (int n = 1; n <= kSessionRecords; ++n) {
    SessionRecord& s = Sessions[n];
    if ((s.State != SessionState::Requesting && s.State != SessionState::Aborting) || !HasWorker(s))
      continue;
    const SiteRecord& r = sites_.Site(s.Site);
    const int limit = StuckLimitSecs(r);
    const int elapsed = WholeSeconds(now - r.ImageTimeLast);
    if (elapsed < limit) continue;
    if (!WorkerAborting(s) && s.State == SessionState::Requesting) {
      s.State = SessionState::Aborting;
      AbortWorker(s);
    }
    if (HasWorker(s) && WorkerAborting(s) && elapsed >= limit + kFreeStuckAfterSecs) {
      Log(s.Title + QStringLiteral(" - Freed Stuck Session"));
      s.Client.reset();
      s.Stream.reset();
      s.Body.reset();
      SetSessionLine(n, QStringLiteral("Idle"));
      s.State = SessionState::Idle;
      --ActiveSessions;
      return true;
    }
  }
  return false;
}

int TCollector::StuckLimitSecs(const SiteRecord& r) const {
  int limit = prefs_.TimeoutSecs;
  // With the interval option the limit is the site's interval less five seconds: 1 min 0 s gives
  // 55; a 10-second interval gives 5, raised to 15 below.
  if (prefs_.TimeoutOpts == toInterval) limit = r.ImageIntMins * 60 + r.ImageIntSecs - 5;
  return std::max(limit, kMinTimeoutSecs);
}

bool TCollector::WorkerAborting(const SessionRecord& s) {
  if (s.StreamVisit) return s.Stream && s.Stream->Aborting();
  return s.Client && s.Client->State() == httpAborting;
}

void TCollector::AbortWorker(SessionRecord& s) {
  if (s.StreamVisit && s.Stream)
    s.Stream->Abort();
  else if (!s.StreamVisit && s.Client)
    s.Client->Abort();
}

// One second of messages first lets aborts finish; with freeAll, sessions still aborting are
// counted out at once, since their completion will not come. Up to 61 more seconds follow while
// any remain.
void TCollector::WaitForSessions(bool freeAll) {
  if (ActiveSessions > 0) {
    Status(QStringLiteral("Waiting for Sessions to Stop"));
    WaitMessages(1000);
    if (freeAll)
      for (int n = 1; n <= kSessionRecords; ++n)
        if (WorkerAborting(Sessions[n])) {
          // Its completion will never come: the client is destroyed below.
          Sessions[n].State = SessionState::Idle;
          --ActiveSessions;
        }
  }
  for (int round = 0; round < kWaitRounds && ActiveSessions > 0; ++round) WaitMessages(1000);
  if (freeAll) {
    for (int n = 1; n <= kSessionRecords; ++n) {
      SessionRecord& s = Sessions[n];
      if (!s.Client && !s.Stream) continue;
      // Sessions already counted out above are Idle, so each is subtracted once.
      if (s.State != SessionState::Idle) --ActiveSessions;
      s.Client.reset();
      s.Stream.reset();
      s.Body.reset();
      s.State = SessionState::Idle;
    }
    ActiveSessions = std::max(ActiveSessions, 0);
  }
  Status(QString());
  SetMainStatus(mpCommand, QString());
}

// ---- commands ----

void TCollector::Buttons(bool enable) {
  TButtons& b = ButtonState;
  // The single-once and stop-current buttons are handled by their own commands and left as they
  // are.
  b.doSingleCont = b.doMultipleCont = b.doMultipleAuto = b.doAllOnce = b.doDefineSites =
      b.doPreferences = enable;
  b.btSingleCont = b.btMultipleCont = b.btMultipleAuto = b.btAllOnce = b.btDefineSites =
      b.btPreferences = enable;
  if (OnButtonsChanged) OnButtonsChanged();
}

void TCollector::doSingleOnceClick() {
  if (SelectedSite < 1) return;
  if (ActiveSessions >= MaxSessions()) {
    Status(QStringLiteral("No More Free Sessions"));
    return;
  }
  // Disabled while GetData2 runs, since its waits process messages and could take the click again.
  ButtonState.doSingleOnce = ButtonState.btSingleOnce = false;
  if (OnButtonsChanged) OnButtonsChanged();
  StopRequested = false;
  GetData2(SelectedSite);
  ButtonState.doSingleOnce = ButtonState.btSingleOnce = true;
  if (OnButtonsChanged) OnButtonsChanged();
}

void TCollector::doSingleContClick() {
  // NextSite is set even when no site is selected.
  NextSite = SelectedSite;
  if (SelectedSite < 1) return;
  TimerBusy = StopRequested = false;
  SetMainStatus(mpCommand, QStringLiteral("Single Continuous"));
  Buttons(false);
  if (LoadSiteTable()) CollectMode = cmSingleContinuous;
}

// A store that cannot be read refuses the command's start: the failure is
// logged like any failed start and the commands are given back.
bool TCollector::LoadSiteTable() {
  try {
    sites_.GetDetails(0);
    return true;
  } catch (const std::exception& e) {
    Log(QStringLiteral("GetData Error - ") + MessageOf(e));
    DefaultBeep();
    SetMainStatus(mpCommand, QString());
    Buttons(true);
    return false;
  }
}

void TCollector::doMultipleContClick(bool accepted) {
  // Nothing happens when the dialog was not accepted or no site is checked.
  if (!accepted || std::none_of(MultiSelected.begin(), MultiSelected.end(), [](bool b) { return b; }))
    return;
  TimerBusy = StopRequested = false;
  SetMainStatus(mpCommand, QStringLiteral("Multiple Continuous"));
  Buttons(false);
  NextSite = 1;
  if (LoadSiteTable()) CollectMode = cmMultipleContinuous;
}

void TCollector::doMultipleAutoClick() {
  TimerBusy = StopRequested = false;
  if (sites_.SiteCount() == 0) return;
  Buttons(false);
  NextSite = 1;
  if (!LoadSiteTable()) return;
  // The mode is set only if some site has auto collection; otherwise the buttons are given back.
  for (int site = 1; site <= sites_.SiteCount(); ++site)
    if (sites_.Site(site).ImageAuto) {
      SetMainStatus(mpCommand, QStringLiteral("Multiple Auto"));
      CollectMode = cmMultipleAuto;
      return;
    }
  Status(QStringLiteral("No Sites Have Auto Collection Specified"));
  DefaultBeep();
  Buttons(true);
}

// Unlike the other modes, this one starts every site itself in a loop, processing messages to wait
// for a free session; a stop request ends the loop.
void TCollector::doAllOnceClick() {
  TimerBusy = StopRequested = false;
  if (sites_.SiteCount() == 0) return;
  Buttons(false);
  SetMainStatus(mpCommand, QStringLiteral("All Once"));
  if (!LoadSiteTable()) return;
  // The count is read again each time round: the waits let the user edit sites.
  for (int site = 1; site <= sites_.SiteCount(); ++site) {
    while (ActiveSessions >= MaxSessions() && !StopRequested) ProcessMessages();
    if (StopRequested) break;
    GetData2(site);
    WaitMessages(kAllOncePauseMs);
  }
  SetMainStatus(mpCommand, QString());
  Buttons(true);
}

void TCollector::doStopCurrClick() {
  Status(QString());
  // Selected is the zero-based list row, so no selection (-1) gives 0 and is refused.
  const int n = SessionList.Selected + 1;
  if (n < 1 || n > kSessionRecords) {
    Status(QStringLiteral("Must Select a Session to Stop"));
    DefaultBeep();
    return;
  }
  ButtonState.btStopCurr = false;
  if (OnButtonsChanged) OnButtonsChanged();
  // Only a Requesting session is aborted; the half-second wait gives its completion time to
  // arrive.
  if (Sessions[n].State == SessionState::Requesting) AbortWorker(Sessions[n]);
  WaitMessages(kStopSessionPauseMs);
  ButtonState.btStopCurr = true;
  if (OnButtonsChanged) OnButtonsChanged();
}

void TCollector::AbortRequests() {
  for (int n = 1; n <= kSessionRecords; ++n)
    if (Sessions[n].State == SessionState::Requesting) AbortWorker(Sessions[n]);
}

void TCollector::doStopContClick() {
  Status(QString());
  TimerBusy = false;
  // The mode is cleared and the stop flag set before aborting, so neither the tick nor a start
  // loop begins another site while sessions wind down.
  CollectMode = cmNone;
  StopRequested = true;
  AbortRequests();
  WaitForSessions(false);
  CloseKeptStreams();
  Buttons(true);
}

void TCollector::StopSingleContinuous() {
  if (CollectMode == cmSingleContinuous) doStopContClick();
}

void TCollector::doCloseDUNClick() {
  doStopContClick();
  // Whatever the service says, the watch sees the connection go.
  ras_.HangUpAndWait();
}

// Returns false only when the dial-up question is cancelled; an error while saving sets Failed, is
// reported, and the exit goes on.
bool TCollector::doExitClick() {
  Buttons(false);
  EnableTimer(false);
  Status(QString());
  TimerBusy = false;
  CollectMode = cmNone;
  StopRequested = true;
  try {
    AbortRequests();
    WaitForSessions(true);
    CloseKeptStreams();
    if (ras_.HasHandle()) {
      switch (report_.Ask(QStringLiteral("Close Down Dial-Up Connection?"), TAnswer::No)) {
        case TAnswer::Cancel:
          return false;
        case TAnswer::Yes:
          doCloseDUNClick();
          break;
        case TAnswer::No:
          // No, the default, leaves the connection up and only drops its handle.
          ras_.Forget();
          break;
      }
    }
    // The selected site's title is kept for the next start.
    if (SelectedSite >= 1) prefs_.SavedSite = sites_.Title(SelectedSite);
    sites_.SaveDetails();
  } catch (const std::exception& e) {
    Failed = true;
    report_.ErrorMessage(MessageOf(e));
  }
  Terminate();
  return true;
}

void TCollector::Terminate() {
  terminated_ = true;
  EnableTimer(false);
  if (OnTerminate) OnTerminate();
}

// ---- starting a collection ----

QString TCollector::SaveDir(const SiteRecord& r) const {
  return r.FileSaveDir.isEmpty() ? prefs_.ImageDirectory() : r.FileSaveDir;
}

void TCollector::GetData2(int site) {
  // Site 0 means no site.
  if (site == 0) return;
  try {
    const TDateTime now = Now();
    const QString title = sites_.Title(site);
    const QString label = TimeToStr(now) + u' ' + title + QStringLiteral(": ");
    Status(QString());
    sites_.GetDetails(site);
    // GetDetails may reload the table, so the site number is checked again after it.
    if (!sites_.TableLoaded() || site < 1 || site > sites_.SiteCount()) return;
    SiteRecord& r = sites_.Site(site);
    if (r.SiteDisabled) {
      Log(title + QStringLiteral(": Collection Disabled"));
      StopSingleContinuous();
      return;
    }
    for (int n = 1; n <= kSessionRecords; ++n)
      if (Sessions[n].State != SessionState::Idle && Sessions[n].Site == site) {
        // A site already in a session is put off ten seconds rather than started twice.
        r.ImageTimeNext = now + Seconds(10);
        Log(title + QStringLiteral(": One Session Already Active"));
        return;
      }
    // Running out of display slots without recycling stops all collection, not just this site.
    if (sites_.NextDisplaySlot > kDisplaySlots && !RecycleDisplaySlots) {
      Log(title + QStringLiteral(": No Collection, Too Many Images to Display"));
      TimerBusy = false;
      CollectMode = cmNone;
      StopRequested = true;
      return;
    }
    const QString dir = SaveDir(r);
    if (!QFileInfo(dir).isDir()) {
      // With adUseSiteDir a missing directory refuses the site; otherwise it is created with its
      // parents.
      if (prefs_.AutoDir == adUseSiteDir) {
        Log(title + QStringLiteral(": Image Save Directory Not Found"));
        StopSingleContinuous();
        return;
      }
      QDir().mkpath(dir);
      if (!QFileInfo(dir).isDir()) {
        Log(title + QStringLiteral(": Unable to Create Directory ") + dir);
        StopSingleContinuous();
        return;
      }
    }
    // While the dial-up state reads "Connecting" the start polls every half second; a stop request
    // ends the wait and the start.
    while (DialUp.LastStateText == QStringLiteral("Connecting")) {
      Status(QStringLiteral("Waiting for Connection"));
      WaitMessages(kConnectionPollMs);
      Status(QString());
      if (StopRequested) return;
    }
    // Without a dial-up service there is nothing to dial, whatever the
    // preference says: a start must not wait for a dial that cannot happen.
    if (DialUp.Available && DialUp.HeldConnection.isEmpty() && prefs_.RequireDUN &&
        !DialForCollection())
      return;
    Status(QString());
    // The record may have moved while the dial processed messages.
    if (site > sites_.SiteCount()) return;
    SiteRecord& rec = sites_.Site(site);
    // Both times are set before a session is sought, so a start that finds no idle session still
    // waits a full interval.
    rec.ImageTimeNext = NextDueTime(site, now);
    rec.ImageTimeLast = now;
    if (rec.AgeText.isEmpty()) rec.AgeText = QStringLiteral("Cached");
    VisitLog.RemoveLines();
    int session = 0;
    // Only sessions up to MaxSessions are used.
    for (int n = 1; n <= MaxSessions() && !session; ++n)
      if (Sessions[n].State == SessionState::Idle) session = n;
    if (!session || StopRequested) return;
    IssueRequest(site, session, label, title);
  } catch (const std::exception& e) {
    Log(QStringLiteral("GetData Error - ") + MessageOf(e));
    DefaultBeep();
  }
}

TDateTime TCollector::NextDueTime(int site, TDateTime now) const {
  const SiteRecord& r = sites_.Site(site);
  // A 2 min 30 s interval adds 150/86400 of a day; the result is then placed within the site's
  // schedule periods.
  const TDateTime next = now + Seconds(r.ImageIntMins * 60.0 + r.ImageIntSecs);
  return NextInPeriods(r.Sched, next, prefs_.SunPlace());
}

void TCollector::IssueRequest(int site, int session, const QString& label, const QString& title) {
  DebugLinesOn = view_.WinDebug;
  if (DebugLinesOn) {
    DebugLog.RemoveLines();
    AddDebugLine(QString());
    AddDebugLine(QString::number(session) + u'=' + label);
  }
  // The debug and duplicate options are read once per request, not followed while it runs.
  IgnoreDupsNow = view_.IgnoreDuplicates;

  SessionRecord& s = Sessions[session];
  // Counted before the request goes out; a failing Get below undoes the count, the state and the
  // body.
  ++ActiveSessions;
  s.State = SessionState::Starting;
  SetSessionLine(session, title + QStringLiteral(" - Contacting Server"));
  // Collected ends the treatment as a newly defined site in IsDue.
  sites_.Site(site).LoadState = SiteLoad::Collected;
  s.Label = label;
  s.Title = title;
  s.Site = site;
  s.StatusCode = 0;
  s.StatusText.clear();
  s.LastModified.clear();
  s.DateHeader.clear();
  s.ContentType.clear();
  s.ContentLength = 0;
  s.Body.emplace();
  s.StreamVisit = IsStreamUrl(sites_.Site(site).ImageURL);
  if (s.StreamVisit) {
    StartStream(s, session, site);
    // A stream visit is Requesting at once: its outcome comes back later through StreamDone.
    s.State = SessionState::Requesting;
    return;
  }
  PrepareClient(s, session, site);
  try {
    s.Client->Get();
  } catch (const std::exception& e) {
    Log(QStringLiteral("Error Opening Page - ") + MessageOf(e));
    DefaultBeep();
    --ActiveSessions;
    s.State = SessionState::Idle;
    s.Body.reset();
    SetSessionLine(session, QStringLiteral("Idle"));
    return;
  }
  s.State = SessionState::Requesting;
}

void TCollector::PrepareClient(SessionRecord& s, int session, int site) {
  // Callbacks are wired once, when the client is made; a reused client only gets its per-request
  // fields below.
  if (!s.Client) {
    s.Client = std::make_unique<THttpCli>();
    THttpCli& c = *s.Client;
    c.OnHeaderBegin = [this](THttpCli* sender) { HeaderBegin(sender); };
    c.OnHeaderData = [this](THttpCli* sender) { HeaderData(sender); };
    c.OnDocBegin = [this](THttpCli* sender) { DocBegin(sender); };
    c.OnDocData = [this](THttpCli* sender, const char* buffer, int len) {
      DocData(sender, buffer, len);
    };
    c.OnCommand = [this](THttpCli* sender, const QString& line) { Command(sender, line); };
    c.OnRequestDone = [this](THttpCli* sender, THttpRequest rqType, int error) {
      RequestDone(sender, rqType, error);
    };
  }
  THttpCli& c = *s.Client;
  const SiteRecord& r = sites_.Site(site);
  c.Tag = session;
  c.URL = r.ImageURL;
  // If-Modified-Since is sent only when a file time is known and duplicates are not ignored.
  c.ModifiedSince = r.FileImageTime != 0 && !IgnoreDupsNow ? r.FileImageTime : 0;
  c.Proxy = prefs_.ProxyServer;
  c.ProxyPort = prefs_.ProxyPort;
  c.NoCache = true;
  c.SslPin = r.ImagePin;
  c.AuthScheme = r.ImageAuthScheme;
  // A time-out preference bounds the request through the stuck-session
  // check; without one the client's own ceiling does.
  c.RequestTimeLimit = prefs_.TimeoutOpts == toNone ? 0 : -1;
  // The user name is cleared each time and set, with the password, only when the site has one.
  c.Username.clear();
  if (!r.ImageAUser.isEmpty()) {
    c.Username = r.ImageAUser;
    c.Password = r.ImageAPass;
  }
}

// An rtsp visit runs on a worker of its own; its steps and its picture come
// back as posted events, so the session lives exactly like an http one.
void TCollector::StartStream(SessionRecord& s, int session, int site) {
  if (!s.Stream) s.Stream = std::make_unique<TStreamVisit>();
  TStreamVisit& v = *s.Stream;
  v.OnTrace = [this, session](const QString& line) {
    SessionRecord& rec = Sessions[session];
    if (rec.State == SessionState::Idle) return;
    // Trace lines beginning with "=" lose one character and others two before showing on the
    // session line; they are ignored once the session is Idle.
    SetSessionLine(session, rec.Title + QStringLiteral(" - ") + line.mid(line.startsWith(u'=') ? 1 : 2));
    if (DebugLinesOn) AddDebugLine(QString::number(session) + line);
  };
  v.OnDone = [this, session](const TStreamResult& result) { StreamDone(session, result); };
  const SiteRecord& r = sites_.Site(site);
  TStreamOptions options;
  options.Url = StreamUrlWithCredentials(r.ImageURL, r.ImageAUser, r.ImageAPass);
  options.TimeoutMs = StreamTimeoutMs(r);
  options.MaxPixels = kPGMaxPixels;
  std::shared_ptr<TStreamKeeper> keeper;
  if (r.ImageKeepOpen) {
    // Kept streams are shared by URL, credentials included, so sites with the same URL use one
    // keeper until CloseKeptStreams.
    std::shared_ptr<TStreamKeeper>& kept = keptStreams_[options.Url];
    if (!kept) kept = std::make_shared<TStreamKeeper>(options);
    keeper = kept;
  }
  v.Start(options, keeper);
}

// The stream's own timeout ends a visit just before the stuck check would.
int TCollector::StreamTimeoutMs(const SiteRecord& r) const {
  constexpr int kUnlimitedStreamSecs = 60;
  const int secs = prefs_.TimeoutOpts == toNone ? kUnlimitedStreamSecs : StuckLimitSecs(r);
  // A 30-second limit gives 29,500 ms; without a time-out, 59,500 ms.
  return secs * 1000 - 500;
}

void TCollector::CloseKeptStreams() { keptStreams_.clear(); }

bool TCollector::DialForCollection() {
  const QString name = prefs_.DUNConnection;
  // The connection is held before dialling; every failure path below clears it again.
  DialUp.HeldConnection = name;
  ras_.EntryName = name;
  int error = ras_.GetDialParams();
  if (error == 0) {
    if (ras_.UserName.isEmpty() || ras_.Password.isEmpty()) {
      const QString question = QStringLiteral("Connection: ") + name + u'\n' +
                               QStringLiteral("DUN Logon Details Need Completion") + u'\n' +
                               QStringLiteral("Cancel Connection?");
      // Yes stands for OK: unattended, a dial that cannot log on is not tried.
      if (report_.Ask(question, TAnswer::Yes) == TAnswer::Yes) {
        DialUp.HeldConnection.clear();
        StopSingleContinuous();
        return false;
      }
    }
    Status(name + QStringLiteral(" - Starting Connection"));
    // While Dialling is set, the tick skips the dial-up watch.
    DialUp.Dialling = true;
    error = ras_.Dial();
  }
  if (error != 0) {
    // StopRequested also halts the tick's later starts until a command clears it.
    StopRequested = true;
    DialUp.HeldConnection.clear();
    DialUp.Dialling = false;
    Status(QStringLiteral("Connection Failed - ") + ras_.StatusText());
    DefaultBeep();
    return false;
  }
  const qint64 giveUp = TickCount() + kDialLimitMs;
  // A failing dial reports its error in the state it reached, which may well be
  // an in-progress one: the error ends the wait as surely as a final state.
  while (ras_.ConnectState() < kRasPendingLimit && ras_.LastError() == 0 && !StopRequested &&
         TickCount() < giveUp)
    ProcessMessages();
  // Only a connected state without a stop request succeeds; any other end hangs up and stops
  // collection.
  if (ras_.ConnectState() == kRasConnected && !StopRequested) {
    DialUp.Dialling = false;
    return true;
  }
  StopRequested = true;
  ras_.HangUpAndWait();
  DialUp.HeldConnection.clear();
  DialUp.Dialling = false;
  Status(QStringLiteral("Connection Terminated"));
  DefaultBeep();
  return false;
}

// ---- dial-up watch ----

void TCollector::DialUpWatch(TDateTime now) {
  const int error = ras_.GetConnections();
  // Any error other than a too-small buffer ends the engine.
  if (error != 0 && error != kRasBufferTooSmall) {
    Fatal();
    return;
  }
  if (!ras_.Connections.isEmpty()) {
    const QString name = ras_.Connections.first().EntryName;
    // Only the first connection is followed; a new name becomes the held one and is attached.
    if (name != DialUp.HeldConnection) {
      DialUp.HeldConnection = name;
      ras_.Attach(0);
    }
    const QString text = ras_.GetStatusText();
    if (text != DialUp.LastStateText) {
      // Connect time is recorded once, on a new state text while connected, and the disconnect
      // limit restarts from the preference.
      if (DialUp.ConnectedSince == 0 && ras_.ConnectState() == kRasConnected) {
        DialUp.ConnectedSince = now;
        DialUp.DisconnectLimit = prefs_.AutoDisMins;
      }
      DialUp.LastStateText = text;
      Log(TimeToStr(now) + QStringLiteral(": DUN ") + text);
    }
  } else if (!DialUp.HeldConnection.isEmpty()) {
    DialUp.ConnectedSince = 0;
    DialUp.OnlineMinutes = 0;
    DialUp.DisconnectLimit = 0;
    DialUp.LastStateText.clear();
    DialUp.HeldConnection.clear();
    SetMainStatus(mpDialUp, QStringLiteral("DUN: Offline"));
    ras_.HangUp();
    if (CollectMode != cmNone) doStopContClick();
  }
}

void TCollector::Fatal() {
  Failed = true;
  EnableTimer(false);
  report_.ErrorMessage(QStringLiteral("RAS Failure, Terminating"));
  Terminate();
}

bool TCollector::OnlineTimeStep(TDateTime now) {
  // With AutoDisMins 30, warnings come from minute 30 at each check and the link is closed at
  // minute 32; a limit of 0 turns this off.
  DialUp.OnlineMinutes = DialUp.ConnectedSince != 0 ? WholeSeconds(now - DialUp.ConnectedSince) / 60 : 0;
  ShowDialUpState();
  const qint64 limit = DialUp.DisconnectLimit;
  if (limit == 0) return false;
  if (DialUp.OnlineMinutes >= limit + 2) {
    DisWarningClose();
    doCloseDUNClick();
    return true;
  }
  if (DialUp.OnlineMinutes >= limit) {
    report_.WarningBeep();
    DialUp.WarningShown = true;
    report_.DisconnectWarning(true);
  }
  return false;
}

void TCollector::ShowDialUpState() {
  if (DialUp.HeldConnection.isEmpty()) {
    SetMainStatus(mpDialUp, QStringLiteral("DUN: Offline"));
    return;
  }
  QString text = QStringLiteral("DUN: ") + DialUp.HeldConnection + QStringLiteral(" - ") + ras_.StatusText();
  if (ras_.ConnectState() == kRasConnected)
    text += QStringLiteral(" for %1 minute(s)").arg(DialUp.OnlineMinutes);
  SetMainStatus(mpDialUp, text);
}

void TCollector::RASStateChanged() { ShowDialUpState(); }

void TCollector::DisWarningReset() {
  // Extends the limit by another AutoDisMins: 30 becomes 60.
  DialUp.DisconnectLimit += prefs_.AutoDisMins;
  DisWarningClose();
}

void TCollector::DisWarningDisconnect() {
  doCloseDUNClick();
  DisWarningClose();
}

void TCollector::DisWarningClose() {
  if (!DialUp.WarningShown) return;
  DialUp.WarningShown = false;
  report_.DisconnectWarning(false);
}
