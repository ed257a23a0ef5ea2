// ONVIF and WS-Discovery messages: the SOAP requests we send and what we read
// out of the answers.  Answers come from devices on the network and are
// treated as hostile: capped in size, no DTD or entity, only the few
// elements we need, matched by local name whatever the prefixes.
#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

inline constexpr qsizetype kOnvifMaxAnswer = 1024 * 1024;

struct TOnvifDevice {
  QString Endpoint;     // the device's stable address (urn:uuid:...)
  QStringList XAddrs;   // its device service addresses
  QString Name, Hardware;
};

struct TOnvifProfile {
  QString Token, Name;
  int Width = 0, Height = 0;
  QString SnapshotUri, StreamUri;
};

// The address a site takes from a profile: its snapshot, else its stream.
inline QString OnvifPictureUri(const TOnvifProfile& profile) {
  return profile.SnapshotUri.isEmpty() ? profile.StreamUri : profile.SnapshotUri;
}

// A refused or unreadable answer.
struct TOnvifXmlError {
  QString Reason;
};

// ---- requests ----

// The WS-Security header for user and password; created is the device's
// time (our clock corrected by its offset), nonce 16 random bytes.
QByteArray UsernameToken(const QString& user, const QString& password, const QByteArray& nonce,
                         const QDateTime& created);
// Base64 of SHA-1 of nonce + created + password.
QByteArray PasswordDigest(const QByteArray& nonce, const QByteArray& created, const QString& password);
QByteArray SoapEnvelope(const QByteArray& header, const QByteArray& body);
QByteArray ProbeMessage(const QString& messageId);

// ---- answers ----

// Each returns the value or an error; a SOAP fault gives its reason.
using TXmlResult = std::optional<TOnvifXmlError>;
TXmlResult ParseProbeMatches(const QByteArray& xml, QList<TOnvifDevice>& devices);
TXmlResult ParseSystemDateAndTime(const QByteArray& xml, QDateTime& utc);
// The media service address of a GetCapabilities answer.
TXmlResult ParseMediaXAddr(const QByteArray& xml, QString& address);
TXmlResult ParseProfiles(const QByteArray& xml, QList<TOnvifProfile>& profiles);
// The Uri of a GetSnapshotUri or GetStreamUri answer.
TXmlResult ParseMediaUri(const QByteArray& xml, QString& uri);

// The reason of the SOAP fault an answer holds ("Device Refused - ..."),
// nothing when it holds none or cannot be read.
TXmlResult ParseFault(const QByteArray& xml);

// Addresses a device may hand us to fetch pictures from.
bool AcceptablePictureUri(const QString& uri);
// The name and hardware among a device's scopes (onvif://www.onvif.org/name/...).
QString ScopeValue(const QStringList& scopes, const QString& kind);
