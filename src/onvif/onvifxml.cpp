/*
 * Builds the SOAP and WS-Discovery requests sent to cameras and reads the few values needed out of
 * their answers. Every parser goes through Walk, which refuses oversized answers and DTDs and
 * turns a SOAP fault into an error. Walk hands each other start element to a callback, which
 * tracks its place with flags or a pointer to the record being filled. Text taken from answers is
 * trimmed and capped at kMaxText characters, and profiles and service addresses are capped in
 * number too. Requests are built as byte strings with caller text XML-escaped.
 */
#include "onvif/onvifxml.h"

#include <QCryptographicHash>
#include <QUrl>
#include <QXmlStreamReader>
#include <functional>

namespace {

// Caps on what one answer can make us keep: profiles per answer, service addresses per discovered
// device, and characters per text value or fault reason.
constexpr int kMaxProfiles = 64;
constexpr int kMaxXAddrs = 16;
constexpr qsizetype kMaxText = 4096;

TOnvifXmlError Error(const QString& reason) { return {reason}; }

// Walks an answer element by element.  visit gets the reader positioned on
// each start element; returns an error for a refused or broken document or a
// SOAP fault.
TXmlResult Walk(const QByteArray& xml, const std::function<void(QXmlStreamReader&)>& visit,
               bool* faulted = nullptr) {
  // The size check runs before any parsing, so refusing a huge answer costs nothing.
  if (xml.size() > kOnvifMaxAnswer) return Error(QStringLiteral("Answer Too Large"));
  QXmlStreamReader reader(xml);
  // Entities are never expanded: a document that declares any is refused below.
  reader.setNamespaceProcessing(true);
  QString fault;
  bool inFault = false;
  while (!reader.atEnd()) {
    const QXmlStreamReader::TokenType token = reader.readNext();
    if (token == QXmlStreamReader::DTD || token == QXmlStreamReader::EntityReference)
      return Error(QStringLiteral("Answer With a DTD Refused"));
    if (token != QXmlStreamReader::StartElement) continue;
    const QStringView name = reader.name();
    // inFault is never cleared: once a Fault starts, no later element reaches visit, and only the
    // first Text inside it becomes the reason.
    if (name == u"Fault") inFault = true;
    if (inFault && name == u"Text" && fault.isEmpty()) {
      // SkipChildElements keeps nested markup out of the reason, and the cut to kMaxText bounds
      // how long an error message can get.
      fault = reader.readElementText(QXmlStreamReader::SkipChildElements).left(kMaxText);
      continue;
    }
    if (!inFault) visit(reader);
  }
  // Checked before the fault, so a broken document is reported as unreadable and *faulted is left
  // unset.
  if (reader.hasError()) return Error(QStringLiteral("Unreadable Answer - ") + reader.errorString());
  if (faulted) *faulted = inFault;
  if (inFault) return Error(QStringLiteral("Device Refused - ") + (fault.isEmpty() ? QStringLiteral("SOAP fault") : fault));
  return std::nullopt;
}

QString Text(QXmlStreamReader& reader) {
  return reader.readElementText(QXmlStreamReader::SkipChildElements).trimmed().left(kMaxText);
}

int Number(QXmlStreamReader& reader) {
  bool ok = false;
  const int v = Text(reader).toInt(&ok);
  // Anything but a whole number in 1..100000 reads as 0, the same as a missing value: "1920" gives
  // 1920, while "-5" or "abc" gives 0.
  return ok && v > 0 && v <= 100000 ? v : 0;
}

}  // namespace

TXmlResult ParseFault(const QByteArray& xml) {
  bool faulted = false;
  // An empty visitor leaves only Walk's own checks, so a refused or unreadable answer leaves
  // faulted false and yields nothing; only a fault yields its reason.
  const TXmlResult result = Walk(xml, [](QXmlStreamReader&) {}, &faulted);
  return faulted ? result : std::nullopt;
}

// ---- requests ----

QByteArray PasswordDigest(const QByteArray& nonce, const QByteArray& created, const QString& password) {
  // The password is hashed as UTF-8 bytes; created must be the exact text placed in the Created
  // element, or the device computes a different digest.
  return QCryptographicHash::hash(nonce + created + password.toUtf8(), QCryptographicHash::Sha1).toBase64();
}

// Escapes <, >, & and double quotes, enough for element text such as the user name or message id.
static QByteArray XmlEscaped(const QString& text) { return text.toHtmlEscaped().toUtf8(); }

QByteArray UsernameToken(const QString& user, const QString& password, const QByteArray& nonce,
                         const QDateTime& created) {
  // No user gives an empty header part, so the request carries no credentials at all.
  if (user.isEmpty()) return {};
  // Seconds-precision UTC text ending in Z; the same bytes feed the digest and the Created
  // element.
  const QByteArray when = created.toUTC().toString(Qt::ISODate).toLatin1();
  return "<wsse:Security s:mustUnderstand=\"1\" "
         "xmlns:wsse=\"http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-secext-1.0.xsd\" "
         "xmlns:wsu=\"http://docs.oasis-open.org/wss/2004/01/oasis-200401-wss-wssecurity-utility-1.0.xsd\">"
         "<wsse:UsernameToken><wsse:Username>" +
         XmlEscaped(user) +
         "</wsse:Username><wsse:Password Type=\"http://docs.oasis-open.org/wss/2004/01/"
         "oasis-200401-wss-username-token-profile-1.0#PasswordDigest\">" +
         PasswordDigest(nonce, when, password) +
         "</wsse:Password><wsse:Nonce EncodingType=\"http://docs.oasis-open.org/wss/2004/01/"
         "oasis-200401-wss-soap-message-security-1.0#Base64Binary\">" +
         nonce.toBase64() + "</wsse:Nonce><wsu:Created>" + when +
         "</wsu:Created></wsse:UsernameToken></wsse:Security>";
}

// Declares the device, media and schema prefixes once, so request bodies can use tds:, trt: and
// tt: without declaring them.
QByteArray SoapEnvelope(const QByteArray& header, const QByteArray& body) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
         "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
         "xmlns:tds=\"http://www.onvif.org/ver10/device/wsdl\" "
         "xmlns:trt=\"http://www.onvif.org/ver10/media/wsdl\" "
         "xmlns:tt=\"http://www.onvif.org/ver10/schema\">"
         "<s:Header>" +
         header + "</s:Header><s:Body>" + body + "</s:Body></s:Envelope>";
}

// The Types filter asks only devices that declare themselves network video transmitters to reply.
QByteArray ProbeMessage(const QString& messageId) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
         "<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\" "
         "xmlns:a=\"http://schemas.xmlsoap.org/ws/2004/08/addressing\" "
         "xmlns:d=\"http://schemas.xmlsoap.org/ws/2005/04/discovery\" "
         "xmlns:dn=\"http://www.onvif.org/ver10/network/wsdl\">"
         "<s:Header><a:MessageID>" +
         XmlEscaped(messageId) +
         "</a:MessageID><a:To>urn:schemas-xmlsoap-org:ws:2005:04:discovery</a:To>"
         "<a:Action>http://schemas.xmlsoap.org/ws/2005/04/discovery/Probe</a:Action></s:Header>"
         "<s:Body><d:Probe><d:Types>dn:NetworkVideoTransmitter</d:Types></d:Probe></s:Body></s:Envelope>";
}

// ---- answers ----

QString ScopeValue(const QStringList& scopes, const QString& kind) {
  const QString prefix = QStringLiteral("onvif://www.onvif.org/") + kind + u'/';
  for (const QString& scope : scopes)
    if (scope.startsWith(prefix, Qt::CaseInsensitive))
      return QUrl::fromPercentEncoding(scope.mid(prefix.size()).toUtf8()).left(256);
  return {};
}

TXmlResult ParseProbeMatches(const QByteArray& xml, QList<TOnvifDevice>& devices) {
  TOnvifDevice* current = nullptr;
  QStringList scopes;
  // Copies name and hardware from the scopes gathered for the match being filled; it runs when the
  // next match starts and once after the walk.
  auto finish = [&] {
    if (!current) return;
    current->Name = ScopeValue(scopes, QStringLiteral("name"));
    current->Hardware = ScopeValue(scopes, QStringLiteral("hardware"));
    scopes.clear();
  };
  const TXmlResult error = Walk(xml, [&](QXmlStreamReader& r) {
    const QStringView name = r.name();
    if (name == u"ProbeMatch") {
      finish();
      devices.append(TOnvifDevice{});
      // current is taken again after every append, so it always points at the newest element of
      // devices.
      current = &devices.last();
    } else if (current && name == u"Address" && current->Endpoint.isEmpty()) {
      current->Endpoint = Text(r);
    } else if (current && name == u"XAddrs") {
      // A space-separated list: empty parts are dropped and at most kMaxXAddrs kept.
      current->XAddrs = Text(r).split(u' ', Qt::SkipEmptyParts).mid(0, kMaxXAddrs);
    } else if (current && name == u"Scopes") {
      scopes = Text(r).split(u' ', Qt::SkipEmptyParts);
    }
  });
  finish();
  // On an error the whole list is cleared, including any entries the caller had put in it before.
  if (error) devices.clear();
  return error;
}

TXmlResult ParseSystemDateAndTime(const QByteArray& xml, QDateTime& utc) {
  bool inUtc = false, inDate = false, inTime = false;
  int year = 0, month = 0, day = 0, hour = -1, minute = -1, second = -1;
  const TXmlResult error = Walk(xml, [&](QXmlStreamReader& r) {
    const QStringView name = r.name();
    // Walk shows only start elements, so the UTC flag stays set until a LocalDateTime starts; the
    // local Date and Time are skipped that way.
    if (name == u"UTCDateTime") inUtc = true;
    else if (name == u"LocalDateTime") inUtc = false;
    else if (inUtc && name == u"Date") inDate = true, inTime = false;
    else if (inUtc && name == u"Time") inTime = true, inDate = false;
    else if (inUtc && inDate && name == u"Year") year = Text(r).toInt();
    else if (inUtc && inDate && name == u"Month") month = Text(r).toInt();
    else if (inUtc && inDate && name == u"Day") day = Text(r).toInt();
    else if (inUtc && inTime && name == u"Hour") hour = Text(r).toInt();
    else if (inUtc && inTime && name == u"Minute") minute = Text(r).toInt();
    else if (inUtc && inTime && name == u"Second") second = Text(r).toInt();
  });
  if (error) return error;
  // Missing fields keep their defaults (year 0, hour -1), which make the date or time invalid and
  // so the result invalid.
  utc = QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
  if (!utc.isValid()) return Error(QStringLiteral("No UTC Time in the Answer"));
  return std::nullopt;
}

TXmlResult ParseMediaXAddr(const QByteArray& xml, QString& address) {
  bool inMedia = false;
  const TXmlResult error = Walk(xml, [&](QXmlStreamReader& r) {
    const QStringView name = r.name();
    // inMedia is never cleared, so the first XAddr anywhere after a Media start element is taken.
    if (name == u"Media") inMedia = true;
    else if (inMedia && name == u"XAddr" && address.isEmpty()) address = Text(r);
  });
  if (error) return error;
  if (address.isEmpty()) return Error(QStringLiteral("No Media Service"));
  return std::nullopt;
}

TXmlResult ParseProfiles(const QByteArray& xml, QList<TOnvifProfile>& profiles) {
  TOnvifProfile* current = nullptr;
  bool inVideoEncoder = false;
  const TXmlResult error = Walk(xml, [&](QXmlStreamReader& r) {
    const QStringView name = r.name();
    if (name == u"Profiles") {
      inVideoEncoder = false;
      // Profiles beyond kMaxProfiles are skipped; current becomes null, so their children are
      // ignored by the branch below.
      if (profiles.size() >= kMaxProfiles) {
        current = nullptr;
        return;
      }
      profiles.append(TOnvifProfile{});
      current = &profiles.last();
      current->Token = r.attributes().value(QStringLiteral("token")).toString().left(kMaxText);
    } else if (!current) {
      return;
    } else if (name == u"VideoEncoderConfiguration") {
      inVideoEncoder = true;
    } else if (name == u"Name" && !inVideoEncoder && current->Name.isEmpty()) {
      current->Name = Text(r);
    } else if (inVideoEncoder && name == u"Width" && current->Width == 0) {
      current->Width = Number(r);
    } else if (inVideoEncoder && name == u"Height" && current->Height == 0) {
      current->Height = Number(r);
    }
  });
  if (error) {
    profiles.clear();
    return error;
  }
  // A well-formed answer without any profile is still an error.
  if (profiles.isEmpty()) return Error(QStringLiteral("No Media Profiles"));
  return std::nullopt;
}

TXmlResult ParseMediaUri(const QByteArray& xml, QString& uri) {
  const TXmlResult error = Walk(xml, [&](QXmlStreamReader& r) {
    // The first Uri element in the answer wins.
    if (r.name() == u"Uri" && uri.isEmpty()) uri = Text(r);
  });
  if (error) return error;
  if (uri.isEmpty()) return Error(QStringLiteral("No Address in the Answer"));
  return std::nullopt;
}

bool AcceptablePictureUri(const QString& uri) {
  const QUrl url(uri, QUrl::StrictMode);
  const QString scheme = url.scheme().toLower();
  return url.isValid() && !url.host().isEmpty() &&
         (scheme == u"http" || scheme == u"https" || scheme == u"rtsp" || scheme == u"rtsps");
}
