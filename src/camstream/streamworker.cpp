#include "camstream/streamworker.h"

#include <QCoreApplication>
#include <QDir>
#include <QLibrary>
#include <QMutex>
#include <chrono>

#include "timelapse/timelapsemodule.h"

namespace {

constexpr int kFirstReconnectPauseMs = 1000;
constexpr int kLongestReconnectPauseMs = 60000;
// How long a stopping thread is waited for before it is left to end alone.
// The interrupt ends FFmpeg's waits well within it; what does not end (a name
// lookup) must not hold the GUI thread that stops the collection.
constexpr auto kFinishGrace = std::chrono::milliseconds(250);
constexpr auto kPollSlice = std::chrono::milliseconds(20);

std::atomic<const TStreamBackend*> linkedBackend{nullptr};

QString ModulePath() {
  const QString configured = qEnvironmentVariable("RERUVUDOD_TIMELAPSE_MODULE");
  if (!configured.isEmpty()) return configured;
  return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../lib/reruvudod/") +
                         QLatin1String(kTimeLapseModuleFile));
}

}  // namespace

void SetStreamBackend(const TStreamBackend* backend) { linkedBackend = backend; }

// The module stays loaded for the program's life: FFmpeg keeps threads and
// tables that an unload would pull away.
const TStreamBackend* StreamBackend(QString& error) {
  if (const TStreamBackend* linked = linkedBackend.load()) return linked;
  static QMutex mutex;
  static const TStreamBackend* loaded = nullptr;
  const QMutexLocker lock(&mutex);
  if (loaded) return loaded;
  QLibrary library(ModulePath());
  if (!library.load()) {
    error = QStringLiteral("Stream Support Not Loaded - ") + library.errorString();
    return nullptr;
  }
  const auto version = reinterpret_cast<TTimeLapseModuleVersionFn>(library.resolve(kTimeLapseModuleVersionSymbol));
  const auto entry = reinterpret_cast<TStreamBackendFn>(library.resolve(kStreamBackendSymbol));
  if (!version || !entry || version() != kTimeLapseModuleVersion) {
    error = QStringLiteral("Stream Support Belongs to Another Version - ") + library.fileName();
    return nullptr;
  }
  loaded = entry();
  return loaded;
}

int NextReconnectPauseMs(int previousMs) {
  if (previousMs <= 0) return kFirstReconnectPauseMs;
  return std::min(previousMs * 2, kLongestReconnectPauseMs);
}

TStreamResult GrabStreamFrame(const TStreamBackend& backend, const TStreamOptions& options) {
  TStreamResult result;
  TOpenStream* stream = backend.Open(options, result.Failure);
  if (!stream) return result;
  result.Ok = backend.KeyFrame(stream, result.Frame, result.Failure);
  backend.Close(stream);
  return result;
}

// ---- threads ----

void TStreamThread::Start(std::function<void()> body) {
  Finish();
  shared_ = std::make_shared<Shared>();
  thread_ = std::thread([shared = shared_, body = std::move(body)] {
    body();
    const std::lock_guard lock(shared->Mutex);
    shared->Done = true;
    shared->Ended.notify_all();
  });
}

void TStreamThread::Finish() {
  if (!thread_.joinable()) return;
  std::unique_lock lock(shared_->Mutex);
  const bool done = shared_->Ended.wait_for(lock, kFinishGrace, [this] { return shared_->Done; });
  lock.unlock();
  if (done)
    thread_.join();
  else
    thread_.detach();
}

// ---- the keeper ----

TStreamKeeper::TStreamKeeper(TStreamOptions options) : options_(std::move(options)) {
  // What the thread reads lives in shared state: a detached thread may outlive this object.
  thread_.Start([state = state_, stop = stop_, options = options_] { Run(state, stop, options); });
}

TStreamKeeper::~TStreamKeeper() {
  {
    const std::lock_guard lock(state_->Mutex);
    stop_->store(true);
  }
  state_->Changed.notify_all();
  thread_.Finish();
}

// Runs on the keeper's thread and touches nothing but the shared state, since
// a thread that does not stop in time is left behind by the keeper.
void TStreamKeeper::Run(std::shared_ptr<State> state, std::shared_ptr<std::atomic<bool>> stop, TStreamOptions options) {
  auto pause = [&](int ms) {
    std::unique_lock lock(state->Mutex);
    return !state->Changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stop->load(); });
  };
  QString error;
  const TStreamBackend* backend = StreamBackend(error);
  if (!backend) {
    const std::lock_guard lock(state->Mutex);
    state->Failure = {TStreamError::Other, error};
    state->Changed.notify_all();
    return;
  }
  options.Cancelled = [stop] { return stop->load(); };
  int pauseMs = 0;
  while (!stop->load()) {
    TStreamFailure failure;
    TOpenStream* stream = backend->Open(options, failure);
    if (stream) {
      ++state->Connections;
      pauseMs = 0;
      TStreamFrame frame;
      while (backend->KeyFrame(stream, frame, failure)) {
        const std::lock_guard lock(state->Mutex);
        state->Frame = std::move(frame);
        state->HasFrame = true;
        state->Changed.notify_all();
      }
      backend->Close(stream);
    }
    {
      // A dropped stream's last picture is no longer the camera's newest.
      const std::lock_guard lock(state->Mutex);
      state->HasFrame = false;
      state->Failure = failure;
      state->Changed.notify_all();
    }
    pauseMs = NextReconnectPauseMs(pauseMs);
    if (stop->load() || !pause(pauseMs)) break;
  }
}

bool TStreamKeeper::Take(TStreamResult& result, const std::function<bool()>& cancelled) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options_.TimeoutMs);
  std::unique_lock lock(state_->Mutex);
  while (!state_->HasFrame) {
    if (cancelled && cancelled()) {
      result.Failure = {TStreamError::Stopped, QStringLiteral("Stopped by User")};
      return false;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      result.Failure = state_->Failure.Kind != TStreamError::None
                           ? state_->Failure
                           : TStreamFailure{TStreamError::Timeout, QStringLiteral("No Key Frame Before the Timeout")};
      return false;
    }
    state_->Changed.wait_for(lock, kPollSlice);
  }
  result.Frame = state_->Frame;
  result.Frame.MsToKeyFrame = 0;
  result.Ok = true;
  return true;
}

// ---- one visit ----

TStreamVisit::TStreamVisit(QObject* parent) : QObject(parent), link_(std::make_shared<Link>()) {
  link_->Owner = this;
}

TStreamVisit::~TStreamVisit() {
  cancel_->store(true);
  {
    const std::lock_guard lock(link_->Mutex);
    link_->Owner = nullptr;
  }
  thread_.Finish();
}

void TStreamVisit::Abort() { cancel_->store(true); }

void TStreamVisit::Start(TStreamOptions options, std::shared_ptr<TStreamKeeper> keeper) {
  thread_.Finish();
  cancel_ = std::make_shared<std::atomic<bool>>(false);
  auto cancel = cancel_;
  auto link = link_;
  const int serial = ++serial_;
  // Posted to the owner while it lives; a visit ended with its owner posts nothing.
  auto post = [link](std::function<void(TStreamVisit&)> call) {
    const std::lock_guard lock(link->Mutex);
    if (TStreamVisit* owner = link->Owner)
      QMetaObject::invokeMethod(owner, [owner, call = std::move(call)] { call(*owner); }, Qt::QueuedConnection);
  };
  options.Cancelled = [cancel] { return cancel->load(); };
  options.Trace = [post, serial](const QString& line) {
    post([line, serial](TStreamVisit& v) {
      if (v.OnTrace && v.serial_ == serial) v.OnTrace(line);
    });
  };
  thread_.Start([options = std::move(options), keeper = std::move(keeper), cancel, post, serial] {
    TStreamResult result;
    if (keeper) {
      keeper->Take(result, options.Cancelled);
      if (result.Ok)
        options.Trace(QStringLiteral("=Kept stream, frame %1x%2").arg(result.Frame.Width).arg(result.Frame.Height));
    } else {
      QString error;
      if (const TStreamBackend* backend = StreamBackend(error))
        result = GrabStreamFrame(*backend, options);
      else
        result.Failure = {TStreamError::Other, error};
    }
    if (cancel->load() && !result.Ok) result.Failure = {TStreamError::Stopped, QStringLiteral("Stopped by User")};
    // A result of an earlier visit still queued is not this visit's.
    post([result = std::move(result), serial](TStreamVisit& v) {
      if (v.OnDone && v.serial_ == serial) v.OnDone(result);
    });
  });
}
