// Stream visits off the GUI thread.  A visit runs on its own thread and posts
// its trace and result back to the object that started it; a keeper holds a
// site's stream open between visits and keeps its newest key frame.
#pragma once

#include <QObject>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "camstream/streamgrab.h"

// The backend the program uses: one given by what links FFmpeg itself, or
// else the one in the module, loaded on the first stream (thread-safe).
void SetStreamBackend(const TStreamBackend* backend);
const TStreamBackend* StreamBackend(QString& error);

struct TStreamResult {
  bool Ok = false;
  TStreamFrame Frame;
  TStreamFailure Failure;
};

// Growing pauses between reconnections of a kept stream.
int NextReconnectPauseMs(int previousMs);

// A thread that is asked to stop and given a moment to do so; one that hangs
// in a call nothing can interrupt (a name lookup) is left to end on its own.
class TStreamThread {
 public:
  TStreamThread() = default;
  ~TStreamThread() { Finish(); }
  TStreamThread(const TStreamThread&) = delete;
  TStreamThread& operator=(const TStreamThread&) = delete;
  void Start(std::function<void()> body);
  void Finish();

 private:
  struct Shared {
    std::mutex Mutex;
    std::condition_variable Ended;
    bool Done = false;
  };
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

class TStreamKeeper {
 public:
  explicit TStreamKeeper(TStreamOptions options);
  ~TStreamKeeper();
  TStreamKeeper(const TStreamKeeper&) = delete;
  TStreamKeeper& operator=(const TStreamKeeper&) = delete;

  // The newest key frame, waiting for one while the stream (re)connects,
  // at most the options' timeout; false with the latest failure.
  bool Take(TStreamResult& result, const std::function<bool()>& cancelled);
  // Connections made so far (the first one and every reconnection).
  int Connections() const { return state_->Connections; }

 private:
  struct State {
    std::atomic<int> Connections{0};
    std::mutex Mutex;
    std::condition_variable Changed;
    bool HasFrame = false;
    TStreamFrame Frame;
    TStreamFailure Failure;
  };
  static void Run(std::shared_ptr<State> state, std::shared_ptr<std::atomic<bool>> stop, TStreamOptions options);
  TStreamOptions options_;
  std::shared_ptr<State> state_ = std::make_shared<State>();
  std::shared_ptr<std::atomic<bool>> stop_ = std::make_shared<std::atomic<bool>>(false);
  TStreamThread thread_;
};

// One visit: a picture from the stream, or from the keeper when there is one.
class TStreamVisit : public QObject {
 public:
  explicit TStreamVisit(QObject* parent = nullptr);
  ~TStreamVisit() override;

  // Both run on the thread that owns this object, from posted events.
  std::function<void(const QString& line)> OnTrace;
  std::function<void(const TStreamResult& result)> OnDone;

  // `keeper` may be null: the stream is opened for this visit alone.
  void Start(TStreamOptions options, std::shared_ptr<TStreamKeeper> keeper);
  void Abort();
  bool Aborting() const { return cancel_->load(); }

 private:
  struct Link {
    std::mutex Mutex;
    TStreamVisit* Owner = nullptr;
  };
  std::shared_ptr<Link> link_;
  std::shared_ptr<std::atomic<bool>> cancel_ = std::make_shared<std::atomic<bool>>(false);
  int serial_ = 0;
  TStreamThread thread_;
};

// Opens, waits for a key frame and closes, on the calling thread.
TStreamResult GrabStreamFrame(const TStreamBackend& backend, const TStreamOptions& options);
