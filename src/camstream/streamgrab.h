// Pictures from a camera's video stream (RTSP): what crosses between the
// program and the FFmpeg code, which lives in the module loaded on first use.
// Both sides are built from one tree, so C++ types cross; the module version
// (timelapse/timelapsemodule.h) guards their layout.
#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

struct TStreamOptions {
  QString Url;  // credentials already in it; never logged as given
  // The whole open, and the wait for a key frame after it.
  int TimeoutMs = 20000;
  // Frames with more pixels than this are refused before anything is decoded.
  qint64 MaxPixels = qint64(64) * 1024 * 1024;
  // Polled every few milliseconds from inside FFmpeg's waits: true ends the
  // call with the reason "Stopped by User".
  std::function<bool()> Cancelled;
  // The steps, one line each, for the debug window and the fetch tool.
  std::function<void(const QString&)> Trace;
};

// A decoded picture: 24-bit rows top down, blue, green, red, no padding.
struct TStreamFrame {
  int Width = 0, Height = 0;
  QByteArray Bgr;
  qint64 MsToKeyFrame = 0;  // from the start of the call that decoded it
};

// What failures are called, so that callers can tell them apart.
enum class TStreamError { None, Stopped, Timeout, Unauthorized, NotFound, Refused, NoVideo, TooLarge, Other };
struct TStreamFailure {
  TStreamError Kind = TStreamError::None;
  QString Reason;
};

// An open stream; only the implementation knows what is in it.
struct TOpenStream;

// Connects over TCP (interleaved), answers DESCRIBE and sets up the first
// video stream's decoder.  Blocks; nullptr with the failure.
using TStreamOpenFn = TOpenStream* (*)(const TStreamOptions& options, TStreamFailure& failure);
// Reads on until the next key frame decodes, within the options' timeout
// counted from this call.  Blocks.
using TStreamKeyFrameFn = bool (*)(TOpenStream* stream, TStreamFrame& frame, TStreamFailure& failure);
using TStreamCloseFn = void (*)(TOpenStream* stream);

struct TStreamBackend {
  TStreamOpenFn Open = nullptr;
  TStreamKeyFrameFn KeyFrame = nullptr;
  TStreamCloseFn Close = nullptr;
};

// rtsp:// and rtsps:// addresses are stream sites.
bool IsStreamUrl(const QString& url);
// The address with user and password percent-encoded into it, unless it
// carries its own.
QString StreamUrlWithCredentials(const QString& url, const QString& user, const QString& password);
// The address as it may be shown: without a password.
QString StreamUrlForLog(const QString& url);
