// The client's reading of "multipart/x-mixed-replace", the endless stream of
// pictures many cameras send: the first whole part is taken as the document.
#include <algorithm>
#include <utility>

#include "net/httpcli.h"

namespace {

QByteArray Unquoted(QByteArray text) {
  text = text.trimmed();
  if (text.size() >= 2 && text.startsWith('"') && text.endsWith('"')) text = text.mid(1, text.size() - 2);
  return text;
}

}  // namespace

QByteArray MultipartBoundary(const QString& contentType) {
  const QByteArray type = contentType.toLatin1();
  static constexpr char kParameter[] = "boundary=";
  const qsizetype at = type.toLower().indexOf(kParameter);
  if (at < 0) return {};
  QByteArray value = type.mid(at + qsizetype(sizeof kParameter) - 1);
  const qsizetype semicolon = value.indexOf(';');
  if (semicolon >= 0) value.truncate(semicolon);
  return Unquoted(value);
}

// A camera's stream of pictures: the first whole part is the document.
void THttpCli::StartMjpeg() {
  if (!contentType_.startsWith(QLatin1String("multipart/x-mixed-replace"), Qt::CaseInsensitive)) return;
  const QByteArray boundary = MultipartBoundary(contentType_);
  if (boundary.isEmpty()) return;
  mjpeg_ = true;
  mjpegState_ = {};
  mjpegState_.delimiter = "--" + boundary;
  if (boundary.startsWith("--")) mjpegState_.altDelimiter = boundary;
}

void THttpCli::MjpegData(const char* data, int len) {
  TMjpegState& m = mjpegState_;
  if (m.pending.size() + len > kMaxDocumentSize)
    return EndLikeAbort(QStringLiteral("Document too large"), httperrOverflow);
  m.pending.append(data, len);
  // Lines are taken at an offset and the buffer shortened once per chunk: a
  // stream of tiny lines would otherwise move the whole buffer per line.
  qsizetype at = 0;
  QByteArrayView line;
  while (m.phase != TMjpegState::PartBody) {
    const qsizetype start = at;
    if (!MjpegLine(at, line)) break;
    if (m.phase == TMjpegState::Preamble) {
      // A stream whose delimiter never comes is read no further than a
      // document would be.
      m.preambleBytes += at - start;
      if (m.preambleBytes > kMaxDocumentSize)
        return EndLikeAbort(QStringLiteral("Stream preamble too large"), httperrOverflow);
      if (std::exchange(m.skippingLine, false)) continue;
      if (line == m.delimiter || (!m.altDelimiter.isEmpty() && line == m.altDelimiter))
        m.phase = TMjpegState::PartHeader;
      continue;
    }
    // A part's header is a header like the response's and shares its limit.
    if (HeaderTooLarge(at - start)) return EndLikeAbort(QStringLiteral("Header too large"), httperrOverflow);
    if (line.isEmpty()) {
      m.phase = TMjpegState::PartBody;
    } else {
      MjpegHeaderLine(line.toByteArray());
      if (!connected_) return;
    }
  }
  m.pending.remove(0, at);
  if (m.phase == TMjpegState::Preamble) {
    // A delimiter line is short: a longer one is dropped as it comes rather
    // than held until its end.
    if (m.pending.size() > kBufferSize) {
      m.preambleBytes += m.pending.size();
      m.pending.clear();
      m.skippingLine = true;
      if (m.preambleBytes > kMaxDocumentSize)
        return EndLikeAbort(QStringLiteral("Stream preamble too large"), httperrOverflow);
    }
    return;
  }
  if (m.phase == TMjpegState::PartHeader) {
    if (headerBytes_ + m.pending.size() > kMaxHeaderSize)
      EndLikeAbort(QStringLiteral("Header too large"), httperrOverflow);
    return;
  }
  qsizetype end = m.partLength;
  if (end < 0) {
    // Without a length the next delimiter ends the part.
    end = MjpegPartEnd();
    if (end < 0) return;
  } else if (m.pending.size() < end) {
    return;
  }
  m.pending.truncate(end);
  MjpegPartDone(m.pending);
}

// Where the line break before the next delimiter line begins, -1 while none
// has come.  Only the bytes not searched before are searched.
qsizetype THttpCli::MjpegPartEnd() {
  TMjpegState& m = mjpegState_;
  for (const QByteArray& delimiter : {m.delimiter, m.altDelimiter}) {
    if (delimiter.isEmpty()) continue;
    const QByteArray marker = "\n" + delimiter;
    for (qsizetype at = std::max<qsizetype>(0, m.searched - marker.size());
         (at = m.pending.indexOf(marker, at)) >= 0; ++at) {
      const qsizetype after = at + marker.size();
      if (after >= m.pending.size()) return -1;  // wait for what follows it
      const char c = m.pending[after];
      if (c == '\r' || c == '\n' || c == '-' || c == ' ' || c == '\t')
        return at > 0 && m.pending[at - 1] == '\r' ? at - 1 : at;
    }
  }
  m.searched = m.pending.size();
  return -1;
}

// The next line from offset at, which moves past its line feed; false while
// the line has not ended.  The view is into the pending bytes: no copy per line.
bool THttpCli::MjpegLine(qsizetype& at, QByteArrayView& line) {
  const QByteArray& pending = mjpegState_.pending;
  const qsizetype lf = pending.indexOf('\n', at);
  if (lf < 0) return false;
  line = QByteArrayView(pending).sliced(at, lf - at).trimmed();
  at = lf + 1;
  return true;
}

// A part's own header line, reported as the document's: written in the usual
// "Name: value" form, since readers take the value from after ": ".
void THttpCli::MjpegHeaderLine(const QByteArray& line) {
  const qsizetype colon = line.indexOf(':');
  if (colon < 0) return;
  const QByteArray name = line.left(colon).trimmed();
  const QByteArray value = line.mid(colon + 1).trimmed();
  lastResponse_ = name + ": " + value;
  rcvdHeader_ << QString::fromLatin1(lastResponse_);
  const QByteArray lower = name.toLower();
  if (lower == "content-type") {
    contentType_ = QString::fromLatin1(value);
  } else if (lower == "content-length") {
    contentLength_ = HeaderNumber(value);
    mjpegState_.partLength = contentLength_ > 0 ? contentLength_ : -1;
  }
  if (OnHeaderData) OnHeaderData(this);
}

void THttpCli::MjpegPartDone(const QByteArray& part) {
  mjpeg_ = false;
  BodyChunk(part.constData(), int(part.size()));
  // The stream would go on for ever.
  if (connected_) socket_.Close();
}
