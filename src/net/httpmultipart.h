// Parts of a "multipart/x-mixed-replace" stream, as the HTTP client reads it.
#pragma once

#include <QByteArray>
#include <QString>

// The boundary parameter of a multipart content type, unquoted; empty when none.
QByteArray MultipartBoundary(const QString& contentType);

// Parts of a "multipart/x-mixed-replace" stream read so far.
struct TMjpegState {
  QByteArray delimiter;     // "--" + boundary
  QByteArray altDelimiter;  // the boundary itself, when a camera wrote it with its dashes
  enum { Preamble, PartHeader, PartBody } phase = Preamble;
  QByteArray pending;  // bytes not yet parsed
  qint64 partLength = -1;
  qsizetype searched = 0;  // the part's bytes already searched for a delimiter
  qint64 preambleBytes = 0;  // read before the first delimiter
  bool skippingLine = false;  // a preamble line too long to be a delimiter
};
