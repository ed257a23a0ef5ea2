// libFuzzer target: ONVIF and WS-Discovery answers as a device might send them.
#include <QByteArray>

#include "onvif/onvifxml.h"

// Every parser reads the same bytes in turn; no result is checked, so only a crash or a sanitizer
// report counts as a finding.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Wraps the fuzzer's buffer without copying it.
  const QByteArray xml = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
  QList<TOnvifDevice> devices;
  ParseProbeMatches(xml, devices);
  // Touches each device's addresses.
  for (const TOnvifDevice& d : devices) (void)d.XAddrs.size();
  QDateTime utc;
  ParseSystemDateAndTime(xml, utc);
  QString address;
  ParseMediaXAddr(xml, address);
  QList<TOnvifProfile> profiles;
  ParseProfiles(xml, profiles);
  QString uri;
  if (!ParseMediaUri(xml, uri)) AcceptablePictureUri(uri);
  return 0;
}
