// JPEG reader and writer on libjpeg (the 6b interface of libjpeg-turbo).
//
// Rows pass between the library and the picture unchanged: the library works
// in blue-green-red order (JCS_EXT_BGR) or on one grey component, and reads or
// fills each scanline in place, top row first.
#include <QIODevice>
#include <cstdio>  // jpeglib.h needs FILE
#include <cstring>
#include <memory>

#include <jpeglib.h>

#include "../fileformat.h"
#include "codecguard.h"
#include "formatio.h"

namespace {

// Prefix of every raised message and, through the session, of the title of warning prompts.
const std::string kJpg = "JPG";

[[noreturn]] void raiseJpg(const std::string& text) {
  throw EPGJPGFileFormatReaderWriter(kJpg + ": " + text);
}

// Progressive files repeat whole-picture passes once per scan; real encoders
// write a dozen, a hostile file could ask for millions.
constexpr int kMaxScans = 256;

// libjpeg's error manager routed into the picture library's errors and
// warning actions; client_data of every struct points at the session.
class TJpegSession : public TPGCodecSession {
 protected:
  // jpeg_std_error installs the library's defaults first, so only the two replaced handlers differ
  // and format_message still builds texts from the library's message table.
  explicit TJpegSession(TPGWarningAction warningAction) : TPGCodecSession(kJpg, raiseJpg, warningAction) {
    jpeg_std_error(&errors_);
    errors_.error_exit = onError;
    errors_.emit_message = onMessage;
  }

  // jpeg_create_compress and jpeg_create_decompress clear the struct but keep err and client_data,
  // so attach comes before creation and errors raised while creating already reach this session.
  void attach(j_common_ptr cinfo) {
    cinfo->err = &errors_;
    cinfo->client_data = this;
  }

  static TJpegSession& of(j_common_ptr cinfo) { return *static_cast<TJpegSession*>(cinfo->client_data); }

 private:
  // A plain char array may be skipped by the jump; Fail copies at most 200 characters of it before
  // jumping.
  [[noreturn]] static void onError(j_common_ptr cinfo) {
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    of(cinfo).Fail(text);
  }

  // Level -1 is a warning; higher levels are trace output.
  static void onMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) return;
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    // Warn acts only on a picture's first warning and returns to the library unless the warning
    // action says stop.
    of(cinfo).Warn(text);
  }

  jpeg_error_mgr errors_{};
};

class TJpegDecoder : public TJpegSession {
 public:
  // data must outlive the decoder: the library reads it in place.
  TJpegDecoder(const QByteArray& data, TPGWarningAction warningAction) : TJpegSession(warningAction) {
    attach(reinterpret_cast<j_common_ptr>(&cinfo_));
    // Creation allocates through the library and may fail, so it already runs under the landing.
    Run([&] {
      jpeg_create_decompress(&cinfo_);
      jpeg_mem_src(&cinfo_, reinterpret_cast<const unsigned char*>(data.constData()),
                   static_cast<unsigned long>(data.size()));
    });
    // Set after creation, which would have cleared the progress pointer.
    progress_.progress_monitor = limitScans;
    cinfo_.progress = &progress_;
  }
  ~TJpegDecoder() { jpeg_destroy_decompress(&cinfo_); }

  const jpeg_decompress_struct& Header() {
    // Must come before Decode: chooseOutput reads the dimensions and the output colour space the
    // header fills in.
    Run([&] { jpeg_read_header(&cinfo_, TRUE); });
    return cinfo_;
  }

  // Decodes into picture, which becomes 8-bit grey or 24-bit; an abort from
  // the progress handler keeps the rows read so far.
  void Decode(TPixelGraphic& picture) {
    chooseOutput();
    Run([&] { jpeg_start_decompress(&cinfo_); });
    // Only after jpeg_start_decompress is output_components final, so this check cannot move
    // earlier.
    const bool grey = cinfo_.output_components == 1;
    if (!grey && cinfo_.output_components != 3) raiseJpg(PGMessage(TPGMsg::NotSupportedSubformat));
    picture.SetSize(int(cinfo_.output_width), int(cinfo_.output_height), grey ? pf8Bit : pf24Bit);
    if (grey) picture.SetPaletteKind(pkGray256);
    uint8_t* const top = picture.ScanLine(0);
    const ptrdiff_t stride = picture.Stride();
    const int height = int(cinfo_.output_height);
    Run([&] {
      while (int(cinfo_.output_scanline) < height) {
        // Row n starts at top minus n strides, so scanline 2 with a stride of 3000 starts 6000
        // bytes before row 0.
        JSAMPROW row = top - stride * ptrdiff_t(cinfo_.output_scanline);
        if (jpeg_read_scanlines(&cinfo_, &row, 1) != 1) return;
        // An abort leaves without jpeg_finish_decompress; the rows decoded so far stay in the
        // picture.
        if (picture.Progress(int(cinfo_.output_scanline), height)) return;
      }
      jpeg_finish_decompress(&cinfo_);
    });
  }

 private:
  void chooseOutput() {
    // Checked before SetSize allocates, on the header's dimensions, which equal the output ones
    // because scaling is fixed at 1/1 below.
    PGCheckPictureSize(cinfo_.image_width, cinfo_.image_height, raiseJpg);
    // The library has picked the natural output space for the file's colours.
    switch (cinfo_.out_color_space) {
      case JCS_GRAYSCALE: break;
      // libjpeg-turbo's extended space hands out bytes already in the picture's blue-green-red
      // order; other spaces such as CMYK are refused.
      case JCS_RGB: cinfo_.out_color_space = JCS_EXT_BGR; break;
      default: raiseJpg(PGMessage(TPGMsg::NotSupportedSubformat));
    }
    cinfo_.scale_num = 1;
    cinfo_.scale_denom = 1;
    cinfo_.quantize_colors = FALSE;
    // Set explicitly so full size, unquantized output and the accurate integer DCT hold whatever
    // the library's defaults are.
    cinfo_.dct_method = JDCT_ISLOW;
  }

  // The library calls this during decoding; past 256 scans Fail jumps back to the landing of the
  // Run in progress.
  static void limitScans(j_common_ptr cinfo) {
    if (reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans)
      of(cinfo).Fail("Too many scans in a progressive file");
  }

  jpeg_decompress_struct cinfo_{};
  jpeg_progress_mgr progress_{};
};

// Compresses into a buffer that goes to the device in large blocks.
class TJpegEncoder : public TJpegSession {
 public:
  TJpegEncoder(QIODevice& stream, TPGWarningAction warningAction)
      : TJpegSession(warningAction), stream_(stream), buffer_(new JOCTET[kBufferSize]) {
    attach(reinterpret_cast<j_common_ptr>(&cinfo_));
    Run([&] { jpeg_create_compress(&cinfo_); });
    // The destination is hooked up after creation, which clears cinfo_.dest.
    destination_.init_destination = startBuffer;
    destination_.empty_output_buffer = flushFullBuffer;
    destination_.term_destination = flushLastBuffer;
    cinfo_.dest = &destination_;
  }
  ~TJpegEncoder() { jpeg_destroy_compress(&cinfo_); }

  void Encode(TPixelGraphic& picture) {
    // Other 8-bit palettes have no JPEG form, so only grey 8-bit and 24-bit pictures pass.
    const bool grey = picture.PixelFormat() == pf8Bit && picture.PaletteKind() == pkGray256;
    if (!grey && picture.PixelFormat() != pf24Bit) raiseJpg(PGMessage(TPGMsg::InvalidValueFor, "BitCount"));
    const TPGSettings& settings = PGSettings();
    // Empty pictures get no ScanLine call; with a height of 0 the loop never uses the null
    // pointer.
    uint8_t* const top = picture.Empty() ? nullptr : picture.ScanLine(0);
    const ptrdiff_t stride = picture.Stride();
    const int height = picture.Height();
    Run([&] {
      cinfo_.image_width = JDIMENSION(picture.Width());
      cinfo_.image_height = JDIMENSION(height);
      cinfo_.input_components = grey ? 1 : 3;
      cinfo_.in_color_space = grey ? JCS_GRAYSCALE : JCS_EXT_BGR;
      // jpeg_set_defaults derives its choices from in_color_space, so the colour fields come first
      // and what it would overwrite comes after.
      jpeg_set_defaults(&cinfo_);
      jpeg_set_quality(&cinfo_, settings.JPEGQuality, TRUE);
      if (settings.JPEGProgressive) jpeg_simple_progression(&cinfo_);
      cinfo_.dct_method = dctMethod(settings.JPEGDCTMethod);
      jpeg_start_compress(&cinfo_, TRUE);
      while (int(cinfo_.next_scanline) < height) {
        JSAMPROW row = top - stride * ptrdiff_t(cinfo_.next_scanline);
        jpeg_write_scanlines(&cinfo_, &row, 1);
        // A half-written file is worth nothing, so the writer ignores Abort.
        picture.Progress(int(cinfo_.next_scanline), height);
      }
      jpeg_finish_compress(&cinfo_);
    });
  }

 private:
  static constexpr size_t kBufferSize = size_t(1) << 18;

  static J_DCT_METHOD dctMethod(TJPEGDCTMethod method) {
    switch (method) {
      case jdmIntegerFast: return JDCT_IFAST;
      case jdmFloatingPoint: return JDCT_FLOAT;
      default: return JDCT_ISLOW;
    }
  }

  static TJpegEncoder& encoder(j_compress_ptr cinfo) {
    return static_cast<TJpegEncoder&>(of(reinterpret_cast<j_common_ptr>(cinfo)));
  }

  static void startBuffer(j_compress_ptr cinfo) {
    cinfo->dest->next_output_byte = encoder(cinfo).buffer_.get();
    cinfo->dest->free_in_buffer = kBufferSize;
  }

  // The library calls this only when the buffer is full, so all kBufferSize bytes are written;
  // returning TRUE says no suspension.
  static boolean flushFullBuffer(j_compress_ptr cinfo) {
    if (!encoder(cinfo).flush(kBufferSize)) encoder(cinfo).Fail("Write failed");
    startBuffer(cinfo);
    return TRUE;
  }

  // Writes only the used part: with 1000 bytes still free, 261144 bytes go out.
  static void flushLastBuffer(j_compress_ptr cinfo) {
    if (!encoder(cinfo).flush(kBufferSize - cinfo->dest->free_in_buffer))
      encoder(cinfo).Fail("Write failed");
  }

  // Runs inside library callbacks, so an exception from the device is turned into false and then
  // into Fail rather than thrown through C frames.
  bool flush(size_t size) noexcept {
    try {
      return stream_.write(reinterpret_cast<const char*>(buffer_.get()), qint64(size)) == qint64(size);
    } catch (...) {
      return false;
    }
  }

  QIODevice& stream_;
  std::unique_ptr<JOCTET[]> buffer_;
  jpeg_compress_struct cinfo_{};
  jpeg_destination_mgr destination_{};
};

class TJPGFileFormatReader : public TFileFormatReader {
 public:
  const char* ClassName() const override { return "TJPGFileFormatReader"; }

  bool IsFormat(const uint8_t* head, int size) const override {
    return size >= 2 && head[0] == 0xFF && head[1] == 0xD8;
  }

  void Read(QIODevice& stream, TPixelGraphic& picture, int imageIndex) override {
    // A JPEG file holds one picture, so only index 0 exists.
    if (imageIndex != 0) raiseJpg(PGMessage(TPGMsg::Invalid, "Index"));
    const QByteArray data = PGReadAll(stream, raiseJpg);
    picture.Gamma = PGSettings().DisplayGamma;
    // Declared after data, so it is destroyed first while the bytes it reads in place still exist.
    TJpegDecoder decoder(data, picture.ReadWarningAction);
    decoder.Header();
    TPGRowProgress progress(picture);
    decoder.Decode(picture);
  }

  TPGFileInfo Info(QIODevice& stream) override {
    const QByteArray data = PGReadAll(stream, raiseJpg);
    // Info never prompts: warnings are ignored while the header is read.
    TJpegDecoder decoder(data, pgwaIgnore);
    const jpeg_decompress_struct& header = decoder.Header();
    TPGFileInfo info;
    info.Width = int(header.image_width);
    info.Height = int(header.image_height);
    // Counts stored components, so a CMYK file reports 32 even though Read refuses it.
    info.BitsPerPixel = 8 * header.num_components;
    info.Details = header.progressive_mode ? "Progressive" : "Sequential";
    return info;
  }
};

class TJPGFileFormatWriter : public TFileFormatWriter {
 public:
  const char* ClassName() const override { return "TJPGFileFormatWriter"; }

  void Write(QIODevice& stream, TPixelGraphic& picture) override {
    TJpegEncoder encoder(stream, picture.ReadWarningAction);
    TPGRowProgress progress(picture);
    encoder.Encode(picture);
  }
};

template <class T>
T* registered(std::vector<std::unique_ptr<T>>& registry, std::unique_ptr<T> item, const char* extension) {
  item->Extension = extension;
  item->Description = "JPEG (JFIF compliant)";
  registry.push_back(std::move(item));
  return registry.back().get();
}

}  // namespace

void RegisterJpegFormats() {
  for (const char* extension : {"jpg", "jpeg", "jif"}) {
    registered<TFileFormatReader>(FileFormatReaders(), std::make_unique<TJPGFileFormatReader>(), extension);
    TFileFormatWriter* writer =
        registered<TFileFormatWriter>(FileFormatWriters(), std::make_unique<TJPGFileFormatWriter>(), extension);
    writer->CanWriteResolutions = 1 << cr256Grays | 1 << crTrueColor;
    // Only the jpg entry is listed in the dialog, so JPEG appears there once among the writers.
    writer->ListInDialog = std::strcmp(extension, "jpg") == 0;
  }
}
