#include "timelapse/video/maketimelapse.h"

#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "pictures/fileformat.h"
#include "pictures/pixelgraphic.h"

namespace {

QString AvError(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return QString::fromUtf8(text);
}

void Check(int code, const char* what) {
  if (code < 0) throw ETimeLapse(QStringLiteral("%1: %2").arg(QLatin1String(what), AvError(code)));
}

// The video under a hidden temporary name in the target's directory, so that
// moving it into place is one step on one file system.  Removed unless it
// was published.
class TTempVideo {
 public:
  explicit TTempVideo(const QString& target) : target_(QFile::encodeName(target)) {
    const QFileInfo info(target);
    const QString stem = info.absolutePath() + QStringLiteral("/.") + info.fileName() + u'.';
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
      path_ = QFile::encodeName(stem + QString::number(QRandomGenerator::global()->generate(), 36) +
                                QStringLiteral(".part"));
      fd_ = ::open(path_.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0)
      throw ETimeLapse(QStringLiteral("%1: cannot create a file there: %2")
                           .arg(info.absolutePath(), QString::fromLocal8Bit(std::strerror(errno))));
    // The muxer opens the file by its name (and again to move the index to the front).
    ::close(fd_);
  }
  ~TTempVideo() {
    if (!published_) ::unlink(path_.constData());
  }
  TTempVideo(const TTempVideo&) = delete;
  TTempVideo& operator=(const TTempVideo&) = delete;

  const QByteArray& Path() const { return path_; }

  // link(2) never replaces an existing file; where the file system has no
  // hard links, a rename that refuses to replace does the same.
  void Publish() {
    if (::link(path_.constData(), target_.constData()) != 0) {
      if (errno == EEXIST) throw ExistsError();
      if (::renameat2(AT_FDCWD, path_.constData(), AT_FDCWD, target_.constData(), RENAME_NOREPLACE) != 0) {
        if (errno == EEXIST) throw ExistsError();
        throw ETimeLapse(QStringLiteral("%1: %2").arg(QFile::decodeName(target_),
                                                      QString::fromLocal8Bit(std::strerror(errno))));
      }
    }
    ::unlink(path_.constData());  // after a rename this name is gone already
    published_ = true;
  }

  ETimeLapse ExistsError() const {
    return ETimeLapse(
        QStringLiteral("%1 exists already; choose another name (a file is never replaced)")
            .arg(QFile::decodeName(target_)));
  }

 private:
  QByteArray target_;
  QByteArray path_;
  int fd_ = -1;
  bool published_ = false;
};

// Kept in step with bench/timelapse_compare.sh, which gives ffmpeg the same.
constexpr char kX264Params[] = "rc-lookahead=5:sliced-threads=1";

// H.264 (libx264, its default settings but the memory ones above) in yuv420p, muxed into MP4 with the
// index at the front so that a browser plays it while it loads.
class TEncoder {
 public:
  TEncoder(const QByteArray& path, int width, int height, AVRational fps) {
    Check(avformat_alloc_output_context2(&format_, nullptr, "mp4", path.constData()), "MP4 muxer");
    const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
    if (!codec) throw ETimeLapse(QStringLiteral("the H.264 encoder libx264 is not available"));
    stream_ = avformat_new_stream(format_, nullptr);
    codec_ = avcodec_alloc_context3(codec);
    frame_ = av_frame_alloc();
    packet_ = av_packet_alloc();
    if (!stream_ || !codec_ || !frame_ || !packet_) throw ETimeLapse(QStringLiteral("out of memory"));
    codec_->width = width;
    codec_->height = height;
    codec_->pix_fmt = AV_PIX_FMT_YUV420P;
    codec_->time_base = av_inv_q(fps);
    codec_->framerate = fps;
    codec_->color_range = AVCOL_RANGE_MPEG;
    codec_->colorspace = AVCOL_SPC_SMPTE170M;
    if (format_->oformat->flags & AVFMT_GLOBALHEADER) codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    // x264's defaults hold some 40 frames of look-ahead plus a set per frame
    // thread (more threads on more cores): about half a gigabyte at 1080p.
    // A short look-ahead and threads that share one frame bring that under
    // 200 MB whatever the core count, at a like file size.
    AVDictionary* encoderOptions = nullptr;
    av_dict_set(&encoderOptions, "x264-params", kX264Params, 0);
    const int opened = avcodec_open2(codec_, codec, &encoderOptions);
    av_dict_free(&encoderOptions);
    Check(opened, "H.264 encoder");
    Check(avcodec_parameters_from_context(stream_->codecpar, codec_), "H.264 encoder");
    stream_->time_base = codec_->time_base;
    stream_->avg_frame_rate = fps;

    frame_->format = AV_PIX_FMT_YUV420P;
    frame_->width = width;
    frame_->height = height;
    Check(av_frame_get_buffer(frame_, 0), "frame");

    Check(avio_open(&format_->pb, path.constData(), AVIO_FLAG_WRITE), "open");
    AVDictionary* muxOptions = nullptr;
    av_dict_set(&muxOptions, "movflags", "+faststart", 0);
    const int rc = avformat_write_header(format_, &muxOptions);
    av_dict_free(&muxOptions);
    Check(rc, "write");
  }

  ~TEncoder() {
    av_packet_free(&packet_);
    av_frame_free(&frame_);
    avcodec_free_context(&codec_);
    if (format_) avio_closep(&format_->pb);
    avformat_free_context(format_);
  }
  TEncoder(const TEncoder&) = delete;
  TEncoder& operator=(const TEncoder&) = delete;

  // The frame to fill next; the encoder may still hold the previous one.
  AVFrame* Frame() {
    Check(av_frame_make_writable(frame_), "frame");
    return frame_;
  }

  void Send() {
    frame_->pts = nextPts_++;
    Check(avcodec_send_frame(codec_, frame_), "encode");
    Drain();
  }

  void Finish() {
    Check(avcodec_send_frame(codec_, nullptr), "encode");
    Drain();
    Check(av_write_trailer(format_), "write");
    Check(avio_closep(&format_->pb), "write");
  }

 private:
  void Drain() {
    for (;;) {
      const int rc = avcodec_receive_packet(codec_, packet_);
      if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
      Check(rc, "encode");
      av_packet_rescale_ts(packet_, codec_->time_base, stream_->time_base);
      packet_->stream_index = stream_->index;
      Check(av_interleaved_write_frame(format_, packet_), "write");
    }
  }

  AVFormatContext* format_ = nullptr;
  AVStream* stream_ = nullptr;
  AVCodecContext* codec_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  int64_t nextPts_ = 0;
};

// Scales a picture's rows into its place in a frame.
class TFrameScaler {
 public:
  ~TFrameScaler() { sws_freeContext(sws_); }

  void Scale(const TPixelGraphic& picture, AVFrame* frame) {
    const TFramePlacement place = PlaceInFrame(picture.Width(), picture.Height(), frame->width, frame->height);
    if (place.Width != frame->width || place.Height != frame->height) Black(frame);
    sws_ = sws_getCachedContext(sws_, picture.Width(), picture.Height(), AV_PIX_FMT_BGR24, place.Width,
                                place.Height, AV_PIX_FMT_YUV420P, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!sws_) throw ETimeLapse(QStringLiteral("cannot scale %1x%2").arg(picture.Width()).arg(picture.Height()));
    // The container keeps its rows bottom-up: start at the top row and step back.
    const uint8_t* source[4] = {picture.ScanLine(0), nullptr, nullptr, nullptr};
    const int sourceStride[4] = {-picture.Stride(), 0, 0, 0};
    uint8_t* target[4] = {
        frame->data[0] + place.Y * frame->linesize[0] + place.X,
        frame->data[1] + place.Y / 2 * frame->linesize[1] + place.X / 2,
        frame->data[2] + place.Y / 2 * frame->linesize[2] + place.X / 2, nullptr};
    sws_scale(sws_, source, sourceStride, 0, picture.Height(), target, frame->linesize);
  }

 private:
  static void Black(AVFrame* frame) {
    for (int plane = 0; plane < 3; ++plane) {
      const int rows = plane ? frame->height / 2 : frame->height;
      const int bytes = plane ? frame->width / 2 : frame->width;
      for (int y = 0; y < rows; ++y)
        std::memset(frame->data[plane] + y * frame->linesize[plane], plane ? 128 : 16, bytes);
    }
  }

  SwsContext* sws_ = nullptr;
};

// A picture in 24-bit form; palette pictures are converted.
bool LoadPicture(const QString& path, TPixelGraphic& picture, const TTimeLapseEvents& events) {
  try {
    picture.ReadWarningAction = pgwaRaise;  // a torn file is not a frame
    picture.LoadFromFile(path);
    if (picture.Empty()) throw EPixelGraphic(TPGMsg::WidthOrHeightZero);
    if (picture.PixelFormat() != pf24Bit) {
      TPixelGraphic trueColour;
      trueColour.SetSize(picture.Width(), picture.Height(), pf24Bit);
      trueColour.ConvertFrom(picture);
      picture.Assign(&trueColour);
    }
    return true;
  } catch (const std::exception& e) {
    if (events.Warning)
      events.Warning(QStringLiteral("%1: skipped: %2").arg(path, QString::fromUtf8(e.what())));
    return false;
  }
}

AVRational FrameRate(double fps) {
  if (!(fps > 0 && fps <= 1000)) throw ETimeLapse(QStringLiteral("the frame rate must be above 0 and at most 1000"));
  return av_d2q(fps, 100000);
}

}  // namespace

TTimeLapseResult MakeTimeLapse(const TTimeLapseOptions& options, const TTimeLapseEvents& events) {
  // The encoder's chatter would break the caller's progress line; every
  // failure comes back as an error code and is reported from there.
  av_log_set_level(AV_LOG_QUIET);
  const AVRational fps = FrameRate(options.Fps);
  if (options.Width < 0 || options.Width > 16384)
    throw ETimeLapse(QStringLiteral("the width must be between 2 and 16384"));
  if (QFileInfo::exists(options.Output) || QFileInfo(options.Output).isSymLink())
    throw ETimeLapse(QStringLiteral("%1 exists already; choose another name (a file is never replaced)")
                         .arg(options.Output));
  const std::vector<TPictureFile> files = ListPictures(options.PictureDir, options.MorePictureDirs, options.Since, options.Until);
  if (files.empty()) throw ETimeLapse(QStringLiteral("%1: no pictures to make a video of").arg(options.PictureDir));

  TTimeLapseResult result;
  const auto cancelled = [&] { return events.Cancelled && events.Cancelled(); };
  TTempVideo temp(options.Output);
  std::unique_ptr<TEncoder> encoder;  // opened with the first picture that reads
  TFrameScaler scaler;
  const int total = int(files.size());
  for (int i = 0; i < total; ++i) {
    if (cancelled()) return {.Cancelled = true};
    TPixelGraphic picture;
    if (LoadPicture(files[size_t(i)].Path, picture, events)) {
      if (!encoder) {
        FrameSize(picture.Width(), picture.Height(), options.Width, result.Width, result.Height);
        encoder = std::make_unique<TEncoder>(temp.Path(), result.Width, result.Height, fps);
      }
      scaler.Scale(picture, encoder->Frame());
      encoder->Send();
      ++result.Frames;
    } else {
      ++result.Skipped;
    }
    if (events.Progress) events.Progress(i + 1, total);
  }
  if (!encoder)
    throw ETimeLapse(QStringLiteral("%1: none of the %2 pictures could be read").arg(options.PictureDir).arg(total));
  encoder->Finish();
  encoder.reset();
  if (cancelled()) return {.Cancelled = true};
  temp.Publish();
  return result;
}
