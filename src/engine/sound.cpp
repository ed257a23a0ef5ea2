#include "engine/sound.h"

#include <canberra.h>

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <chrono>
#include <mutex>
#include <optional>

namespace {

// libcanberra falls back to ALSA, which writes a screen of errors to stderr
// on a machine without a sound card.  So it is only asked when a playback
// device or a sound server is there to be found.
bool AudioMayBePresent() {
  if (!QDir(QStringLiteral("/dev/snd")).entryList({QStringLiteral("pcmC*p")}, QDir::System).isEmpty())
    return true;
  if (qEnvironmentVariableIsSet("PULSE_SERVER")) return true;
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  return !runtime.isEmpty() && (QFileInfo::exists(runtime + QStringLiteral("/pulse/native")) ||
                                QFileInfo::exists(runtime + QStringLiteral("/pipewire-0")));
}

// One context for the life of the program.  Opening it connects to the sound
// server; when that fails (no server, no device) we stay silent and try again
// only after a while, so a machine without audio does not pay for a failed
// connection at every beep.
class TSoundOutput {
 public:
  ~TSoundOutput() {
    if (context_) ca_context_destroy(context_);
  }

  template <typename... Props>
  void Play(Props... props) {
    std::lock_guard lock(mutex_);
    if (!Ready()) return;
    // A server that went away is reconnected later; other failures (a missing
    // file, an unknown event) concern one sound only.
    const int result = ca_context_play(context_, 0, props..., nullptr);
    if (result == CA_ERROR_DISCONNECTED || result == CA_ERROR_STATE) Drop();
  }

 private:
  using Clock = std::chrono::steady_clock;
  static constexpr auto kRetryAfter = std::chrono::seconds(30);

  bool Ready() {
    if (context_) return true;
    if (failedAt_ && Clock::now() - *failedAt_ < kRetryAfter) return false;
    if (!AudioMayBePresent()) {
      failedAt_ = Clock::now();
      return false;
    }
    if (ca_context_create(&context_) == CA_SUCCESS &&
        ca_context_change_props(context_, CA_PROP_APPLICATION_NAME, "Reruvudod", nullptr) >= 0 &&
        ca_context_open(context_) == CA_SUCCESS)
      return true;
    Drop();
    return false;
  }

  void Drop() {
    if (context_) ca_context_destroy(context_);
    context_ = nullptr;
    failedAt_ = Clock::now();
  }

  std::mutex mutex_;
  ca_context* context_ = nullptr;
  std::optional<Clock::time_point> failedAt_;
};

TSoundOutput& Output() {
  static TSoundOutput output;
  return output;
}

void PlayEvent(const char* eventId) {
  Output().Play(CA_PROP_EVENT_ID, eventId);
}

}  // namespace

void XPlaySound(const QString& fileName) {
  if (fileName.isEmpty()) return;
  const QByteArray name = fileName.toLocal8Bit();
  // A user's file may change between plays: never serve it from the cache.
  Output().Play(CA_PROP_MEDIA_FILENAME, name.constData(), CA_PROP_CANBERRA_CACHE_CONTROL, "never");
}

void MessageBeep() { PlayEvent("bell"); }

void HandBeep() { PlayEvent("dialog-error"); }
