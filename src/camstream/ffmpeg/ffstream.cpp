// A camera's RTSP stream through libavformat and libavcodec: TCP only, the
// first video stream, key frames only.  Every blocking FFmpeg call is cut
// short by the interrupt callback, which watches the caller's cancel flag and
// the deadline of the current step.
#include "camstream/ffmpeg/ffstream.h"

#include <chrono>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

using Clock = std::chrono::steady_clock;

// Owns every FFmpeg object of one open stream together with the flags the interrupt callback sets;
// the pointer FfStreamOpen hands out is this object, and FfStreamClose deletes it.
struct TOpenStream {
  TStreamOptions Options;
  // Deadline of the step in progress, set by StartStep; TimedOut and Stopped record which
  // condition made Interrupt abort, so FailureOf can name it after the FFmpeg call has returned.
  Clock::time_point Deadline;
  bool TimedOut = false;
  bool Stopped = false;
  AVFormatContext* Format = nullptr;
  AVCodecContext* Decoder = nullptr;
  SwsContext* Scaler = nullptr;
  AVPacket* Packet = nullptr;
  AVFrame* Frame = nullptr;
  // Index into Format->streams of the chosen video stream; -1 until av_find_best_stream picks one.
  int Video = -1;

  // Frees in reverse order of creation, and each of these FFmpeg free functions accepts null, so a
  // stream that failed halfway through FfStreamOpen is destroyed the same way as a complete one;
  // avformat_close_input still runs with the interrupt callback installed.
  ~TOpenStream() {
    sws_freeContext(Scaler);
    av_frame_free(&Frame);
    av_packet_free(&Packet);
    avcodec_free_context(&Decoder);
    avformat_close_input(&Format);
  }
  void Trace(const QString& line) const {
    if (Options.Trace) Options.Trace(line);
  }
  // Sets a new deadline of Options.TimeoutMs from now and clears both flags, so one step's timeout
  // or stop never carries into the next call.
  void StartStep() {
    Deadline = Clock::now() + std::chrono::milliseconds(Options.TimeoutMs);
    TimedOut = Stopped = false;
  }
};

namespace {

// A nonzero return makes FFmpeg abort the blocking call. Cancel is checked before the deadline, so
// a user stop wins over a timeout; a flag once set stays set until StartStep, so later polls keep
// returning 1.
int Interrupt(void* opaque) {
  auto* s = static_cast<TOpenStream*>(opaque);
  if (s->Options.Cancelled && s->Options.Cancelled()) s->Stopped = true;
  else if (Clock::now() >= s->Deadline) s->TimedOut = true;
  return s->Stopped || s->TimedOut;
}

QString AvText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return QString::fromUtf8(text);
}

// The failure of a step as the visit log says it.
TStreamFailure FailureOf(const TOpenStream& s, int code, const QString& timeoutReason) {
  // Order matters: the flags outrank the code, because an interrupted call returns a generic exit
  // code that does not say whether the user stopped it or the deadline passed.
  if (s.Stopped) return {TStreamError::Stopped, QStringLiteral("Stopped by User")};
  if (s.TimedOut || code == AVERROR(ETIMEDOUT)) return {TStreamError::Timeout, timeoutReason};
  switch (code) {
    case AVERROR_HTTP_UNAUTHORIZED:
      return {TStreamError::Unauthorized, QStringLiteral("401 Unauthorized")};
    case AVERROR_HTTP_NOT_FOUND:
      return {TStreamError::NotFound, QStringLiteral("404 Not Found")};
    case AVERROR(ECONNREFUSED):
      return {TStreamError::Refused, QStringLiteral("Connection refused")};
    default:
      return {TStreamError::Other, AvText(code)};
  }
}

qint64 MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Multiplies in 64 bits so large sizes cannot overflow int. With the default limit of 67,108,864,
// 8192x8192 equals it exactly and passes; only a larger product is refused, and an unknown 0x0
// size passes.
bool TooLarge(const TOpenStream& s, int w, int h) { return qint64(w) * h > s.Options.MaxPixels; }

TStreamFailure TooLargeFailure(int w, int h) {
  return {TStreamError::TooLarge, QStringLiteral("Frame Too Large - %1x%2").arg(w).arg(h)};
}

// Creates the decoder for the chosen stream; on failure whatever it already allocated stays in s
// for the destructor to free.
bool OpenDecoder(TOpenStream& s, TStreamFailure& failure) {
  const AVStream* st = s.Format->streams[s.Video];
  const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
  if (!codec) {
    failure = {TStreamError::NoVideo, QStringLiteral("No decoder for %1").arg(avcodec_get_name(st->codecpar->codec_id))};
    return false;
  }
  s.Decoder = avcodec_alloc_context3(codec);
  if (!s.Decoder || avcodec_parameters_to_context(s.Decoder, st->codecpar) < 0) {
    failure = {TStreamError::Other, QStringLiteral("Decoder set-up failed")};
    return false;
  }
  // Only key frames are wanted: everything between them is skipped unread.
  s.Decoder->skip_frame = AVDISCARD_NONKEY;
  // The decoder enforces the same pixel limit itself when it allocates pictures.
  s.Decoder->max_pixels = s.Options.MaxPixels;
  s.Decoder->thread_count = 1;
  const int code = avcodec_open2(s.Decoder, codec, nullptr);
  if (code < 0) {
    failure = {TStreamError::Other, QStringLiteral("Decoder set-up failed - ") + AvText(code)};
    return false;
  }
  s.Packet = av_packet_alloc();
  s.Frame = av_frame_alloc();
  return s.Packet && s.Frame;
}

bool ToBgr(TOpenStream& s, TStreamFrame& out) {
  const AVFrame* f = s.Frame;
  // Only the pixel format changes, since source and destination sizes are equal;
  // sws_getCachedContext hands back the previous context while size and format stay the same, so
  // consecutive key frames reuse one scaler.
  s.Scaler = sws_getCachedContext(s.Scaler, f->width, f->height, AVPixelFormat(f->format), f->width, f->height,
                                  AV_PIX_FMT_BGR24, SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT,
                                  nullptr, nullptr, nullptr);
  if (!s.Scaler) return false;
  out.Width = f->width;
  out.Height = f->height;
  // Rows are tightly packed: 1920x1080 gives 6,220,800 bytes and a stride of 5,760, the layout
  // TStreamFrame promises.
  out.Bgr.resize(qsizetype(f->width) * f->height * 3);
  uint8_t* dst[4] = {reinterpret_cast<uint8_t*>(out.Bgr.data()), nullptr, nullptr, nullptr};
  const int dstStride[4] = {f->width * 3, 0, 0, 0};
  // sws_scale returns the number of rows written; anything short of the full height counts as
  // failure.
  return sws_scale(s.Scaler, f->data, f->linesize, 0, f->height, dst, dstStride) == f->height;
}

}  // namespace

TOpenStream* FfStreamOpen(const TStreamOptions& options, TStreamFailure& failure) {
  static std::once_flag network;
  // Network set-up and silencing FFmpeg's log happen once per process, whichever thread opens the
  // first stream.
  std::call_once(network, [] {
    avformat_network_init();
    av_log_set_level(AV_LOG_QUIET);
  });
  // Held in a unique_ptr so every early return below destroys the partial stream.
  auto s = std::make_unique<TOpenStream>();
  s->Options = options;
  // One deadline covers connecting, DESCRIBE and decoder set-up together.
  s->StartStep();
  s->Format = avformat_alloc_context();
  if (!s->Format) {
    failure = {TStreamError::Other, QStringLiteral("Out of memory")};
    return nullptr;
  }
  // Installed before avformat_open_input so that connecting and DESCRIBE can already be cut short.
  s->Format->interrupt_callback = {Interrupt, s.get()};
  const auto start = Clock::now();
  s->Trace(QStringLiteral("=Connecting to ") + StreamUrlForLog(options.Url) + QStringLiteral(" over TCP"));
  AVDictionary* dict = nullptr;
  // Asks for RTSP interleaved over the TCP connection instead of UDP transport.
  av_dict_set(&dict, "rtsp_transport", "tcp", 0);
  av_dict_set(&dict, "rtsp_flags", "prefer_tcp", 0);
  const QByteArray url = options.Url.toUtf8();
  int code = avformat_open_input(&s->Format, url.constData(), nullptr, &dict);
  // avformat_open_input consumes the options it recognises; freeing here releases whatever is
  // left, on success and failure alike.
  av_dict_free(&dict);
  if (code < 0) {
    // avformat_open_input frees the context on failure.
    s->Format = nullptr;
    failure = FailureOf(*s, code, QStringLiteral("No Answer Before the Timeout"));
    return nullptr;
  }
  s->Trace(QStringLiteral("< DESCRIBE answered 200 OK in %1 ms, %2 stream(s)")
               .arg(MsSince(start))
               .arg(s->Format->nb_streams));
  // A negative error code comes back when the input has no video stream.
  s->Video = av_find_best_stream(s->Format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (s->Video < 0) {
    failure = {TStreamError::NoVideo, QStringLiteral("No Video Stream")};
    return nullptr;
  }
  const AVCodecParameters* par = s->Format->streams[s->Video]->codecpar;
  s->Trace(QStringLiteral("=Codec ") + QString::fromLatin1(avcodec_get_name(par->codec_id)));
  // Sizes from the stream parameters are checked before any decoder exists; a size still unknown
  // here is checked again while decoding.
  if (TooLarge(*s, par->width, par->height)) {
    failure = TooLargeFailure(par->width, par->height);
    return nullptr;
  }
  // Marked discarded so the demuxer drops the packets of every other stream.
  for (unsigned i = 0; i < s->Format->nb_streams; ++i)
    if (int(i) != s->Video) s->Format->streams[i]->discard = AVDISCARD_ALL;
  if (!OpenDecoder(*s, failure)) return nullptr;
  // Ownership passes to the caller, who must end it with FfStreamClose.
  return s.release();
}

bool FfStreamKeyFrame(TOpenStream* s, TStreamFrame& frame, TStreamFailure& failure) {
  const auto start = Clock::now();
  // The timeout of this call runs from here, not from the open.
  s->StartStep();
  for (;;) {
    int code = av_read_frame(s->Format, s->Packet);
    // A read error or an interrupt ends the search; an end of stream that was neither a stop nor a
    // timeout is given its own reason.
    if (code < 0) {
      failure = FailureOf(*s, code, QStringLiteral("No Key Frame Before the Timeout"));
      if (code == AVERROR_EOF && failure.Kind == TStreamError::Other)
        failure.Reason = QStringLiteral("Stream Ended");
      return false;
    }
    if (s->Packet->stream_index != s->Video) {
      av_packet_unref(s->Packet);
      continue;
    }
    code = avcodec_send_packet(s->Decoder, s->Packet);
    // Released right after sending because av_read_frame fills the same packet on the next round.
    av_packet_unref(s->Packet);
    // The decoder learns the size from the stream's parameter sets and
    // refuses to allocate beyond max_pixels; the refusal has a cause to name.
    if (TooLarge(*s, s->Decoder->width, s->Decoder->height)) {
      failure = TooLargeFailure(s->Decoder->width, s->Decoder->height);
      return false;
    }
    // A damaged packet costs one picture, not the stream.
    if (code < 0 && code != AVERROR(EAGAIN) && code != AVERROR_INVALIDDATA) {
      failure = FailureOf(*s, code, QStringLiteral("No Key Frame Before the Timeout"));
      return false;
    }
    // Drains every frame the decoder has ready; the first key frame that converts to BGR is
    // returned, and frames failing either test are released and passed over.
    while (avcodec_receive_frame(s->Decoder, s->Frame) == 0) {
      const AVFrame* f = s->Frame;
      if (TooLarge(*s, f->width, f->height)) {
        failure = TooLargeFailure(f->width, f->height);
        av_frame_unref(s->Frame);
        return false;
      }
      const bool key = f->key_frame || f->pict_type == AV_PICTURE_TYPE_I;
      if (key && ToBgr(*s, frame)) {
        frame.MsToKeyFrame = MsSince(start);
        s->Trace(QStringLiteral("=Frame %1x%2, key frame after %3 ms").arg(f->width).arg(f->height).arg(frame.MsToKeyFrame));
        av_frame_unref(s->Frame);
        return true;
      }
      av_frame_unref(s->Frame);
    }
    // Calling Interrupt directly after each packet updates the flags, so a stream that keeps
    // delivering packets without a usable key frame still ends at the deadline or on cancel.
    if (Interrupt(s)) {
      failure = FailureOf(*s, AVERROR_EXIT, QStringLiteral("No Key Frame Before the Timeout"));
      return false;
    }
  }
}

void FfStreamClose(TOpenStream* stream) {
  if (!stream) return;
  // Closing sends TEARDOWN; a server that does not answer must not hold the caller.
  stream->Options.TimeoutMs = std::min(stream->Options.TimeoutMs, 1000);
  // A fresh deadline is needed because the last step's may already have passed, which would abort
  // the close at once.
  stream->StartStep();
  delete stream;
}

const TStreamBackend& FfStreamBackend() {
  // Function-local static: built once, thread-safely, and valid for the program's life.
  static const TStreamBackend backend{FfStreamOpen, FfStreamKeyFrame, FfStreamClose};
  return backend;
}
