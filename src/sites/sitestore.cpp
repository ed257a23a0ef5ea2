#include "sites/sitestore.h"

#include <QRandomGenerator>
#include <QStringDecoder>
#include <cctype>
#include <cmath>
#include <functional>
#include <vector>
#include <stdexcept>

#include "common/datemask.h"
#include "common/textutil.h"
#include "prefs/preferences.h"
#include "prefs/storedmodel.h"
#include "store/formstorage.h"
#include "store/keystore.h"
#include "store/picturerecord.h"

ESiteStore::ESiteStore(const QString& message) : std::runtime_error(message.toStdString()) {}

namespace {

const QString kSitesKey = QStringLiteral("Sites");
const QString kEmptyTimeOfDay = QStringLiteral("  :  ");
const QString kFirstNameMask = QStringLiteral("yyyymmdd\"-\"hhnnss");
constexpr quint16 kPasswordKey = 28411;

// ---- tolerant texts of the typed fields ----

// A date-time text too short to be one, or starting with a blank, is none.
TDateTime ParseDateTime(const QString& text) {
  TDateTime value = 0;
  if (text.size() < 8 || text.front() == u' ' || !TryStrToDateTime(text, value)) return 0;
  return value;
}

// 0 is "no date" and is kept as an empty text.
QString DateTimeText(TDateTime value) { return value == 0 ? QString() : DateTimeToStr(value); }

TDateTime ParseTimeOfDay(const QString& text) {
  TDateTime value = 0;
  if (text.size() < 3 || text.front() == u' ' || !TryStrToTime(text, value)) return 0;
  return value;
}

QString FormatTimeOfDay(TDateTime value) {
  return value == 0 ? kEmptyTimeOfDay : FormatDateTime("hh:nn", value);
}

// The locale's decimal separator or "."; anything unreadable or not finite is 0.
double ParseReal(const QString& text) {
  QString s = text.trimmed();
  s.replace(FormatSettings().DecimalSeparator, ".");
  bool ok = false;
  const double value = s.toDouble(&ok);
  return ok && std::isfinite(value) ? value : 0;
}

QString FormatReal(double value) {
  return QString::number(value, 'g', 15).replace('.', FormatSettings().DecimalSeparator);
}

// A real stored as 0 means "no correction".
double OneIfZero(double value) { return value == 0 ? 1.0 : value; }

void AddDateTime(TPropertyBag& bag, const QString& component, TDateTime* field) {
  bag.addText(
      component, "Text", [field] { return DateTimeText(*field); },
      [field](const QString& text) { *field = ParseDateTime(text); });
}

// A daily period's bound: a clock time or one that follows the sun.
void AddPeriodBound(TPropertyBag& bag, const QString& component, TDateTime* time,
                    std::optional<TSunBound>* sun) {
  bag.addText(
      component, "Text",
      [time, sun] { return *sun ? SunBoundText(**sun) : FormatTimeOfDay(*time); },
      [time, sun](const QString& text) {
        *sun = ReadSunBound(text);
        *time = *sun ? 0 : ParseTimeOfDay(text);
      });
}

void AddDecimal(TPropertyBag& bag, const QString& component, int* field) {
  bag.addText(
      component, "Text", [field] { return QString::number(*field); },
      [field](const QString& text) { *field = SafeInt(text); });
}

void AddReal(TPropertyBag& bag, const QString& component, double* field) {
  bag.addText(
      component, "Text", [field] { return FormatReal(*field); },
      [field](const QString& text) { *field = ParseReal(text); });
}

// The definition group, in the order it is stored.  The password is bound to
// its scrambled text, which the caller converts.
void BindDefinition(TPropertyBag& bag, SiteRecord& s, QString* scrambledPassword) {
  bag.addText("SiteTitle", "Text", &s.SiteTitle);
  bag.addText("SiteURL", "Text", &s.SiteURL);
  bag.addText("SiteDesc", "Text", &s.SiteDesc);
  bag.addText("SiteAvail", "Text", &s.SiteAvail);
  bag.addText("SiteComm", "Text", &s.SiteComm);
  bag.addText("SiteTimeDiff", "Text", &s.SiteTimeDiff);
  bag.addText("ImageURL", "Text", &s.ImageURL);
  bag.addText("ImageAUser", "Text", &s.ImageAUser);
  bag.addText("ImageAEnPass", "Text", scrambledPassword);
  bag.addText("ImagePin", "Text", &s.ImagePin);
  bag.addTruth("ImageKeepOpen", "Checked", &s.ImageKeepOpen);
  bag.addInteger("ImageIntMins", "Value", &s.ImageIntMins, 0, 59);
  bag.addInteger("ImageIntSecs", "Value", &s.ImageIntSecs, 0, 59);
  bag.addText("FileSaveDir", "Text", &s.FileSaveDir);
  // A radio group keeps its index below the number of its items.
  bag.addInteger(
      "FileNaming", "ItemIndex", [&s] { return s.FileNaming; },
      [&s](const int& v) { s.FileNaming = std::min(v, int(fnSequential)); });
  bag.addText("FileNameMask", "Text", &s.FileNameMask);
  bag.addText("FileSeqPrefix", "Text", &s.FileSeqPrefix);
  bag.addInteger("FileSeqLen", "Value", &s.FileSeqLen, 3, 8);
  bag.addInteger("JPGQuality", "Value", &s.JPGQuality, 30, 100);
  bag.addTruth("FileCaption", "Checked", &s.FileCaption);
  bag.addText("FileCaptMask", "Text", &s.FileCaptMask);
  bag.addFont("FontDialog", "Font", &s.CaptionFont);
  bag.addInteger("ColorDialog", "Color", &s.CaptionColour);
  bag.addTruth("FileBorder", "Checked", &s.FileBorder);
  bag.addTruth("FileEnhance", "Checked", &s.FileEnhance);
  for (int i = 0; i < int(s.Sched.size()); ++i) {
    const QString name = QString("Sched%1").arg(i + 1);
    AddPeriodBound(bag, name + "Start", &s.Sched[i].Start, &s.Sched[i].StartSun);
    AddPeriodBound(bag, name + "End", &s.Sched[i].End, &s.Sched[i].EndSun);
  }
  AddDateTime(bag, "LastUpdate", &s.LastUpdate);
}

void BindUpdate(TPropertyBag& bag, SiteRecord& s) {
  bag.addTruth("ImageAuto", "Checked", &s.ImageAuto);
  bag.addTruth("SiteDisabled", "Checked", &s.SiteDisabled);
  AddDateTime(bag, "ImageTimeLast", &s.ImageTimeLast);
  AddDateTime(bag, "ImageTimeNext", &s.ImageTimeNext);
  AddDateTime(bag, "FileImageTime", &s.FileImageTime);
  AddDecimal(bag, "FileImageSize", &s.FileImageSize);
  bag.addText("FileImageLast", "Text", &s.FileImageLast);
  // Any other spelling reads as never challenged.
  bag.addText(
      "ImageAuthScheme", "Text", [&s] { return s.ImageAuthScheme; },
      [&s](const QString& text) {
        const QString t = text.trimmed();
        s.ImageAuthScheme = t.compare(QLatin1String("Digest"), Qt::CaseInsensitive) == 0  ? QStringLiteral("Digest")
                            : t.compare(QLatin1String("Basic"), Qt::CaseInsensitive) == 0 ? QStringLiteral("Basic")
                                                                                           : QString();
      });
  bag.addInteger("FileSeqNum", "Value", &s.FileSeqNum, 1, 99999999);
  AddDecimal(bag, "FileBright", &s.FileBright);
  AddReal(bag, "FileContrast", &s.FileContrast);
  AddReal(bag, "FileGamma", &s.FileGamma);
}

// The defaults a definition takes after a read or a clear, in this order.
// The sequence length and JPEG quality are already within their spin ranges
// (a stored 0 length reads as the minimum 3).
void ApplyDefinitionDefaults(SiteRecord& s, const TPreferences& prefs) {
  if (s.ImageIntMins == 0 && s.ImageIntSecs == 0) s.ImageIntMins = 20;
  if (s.SiteTimeDiff.isEmpty()) s.SiteTimeDiff = "+00";  // as site files write it
  if (s.SiteURL.isEmpty()) s.SiteURL = "http://";
  if (s.ImageURL.isEmpty()) s.ImageURL = "http://";
  if (s.JPGQuality <= 30) s.JPGQuality = prefs.JPGQuality;
  if (s.FileCaptMask.isEmpty() && !s.SiteTitle.isEmpty())
    s.FileCaptMask = "\" " + s.SiteTitle + " - \"dd mmm yyyy hh:nn:ss\" \" ";
  if (s.FileNameMask.isEmpty()) s.FileNameMask = kFirstNameMask;
  if (s.FileNaming < 0) s.FileNaming = fnLocalTime;
  if (s.DailyVideoAt.isEmpty()) s.DailyVideoAt = SiteRecord().DailyVideoAt;
}

// Values that came after the first stored sites.  They are stored only while
// they differ from a new site's, so a site that does not use them keeps
// exactly the values (and site files) it always had.
struct TSparseValue {
  QString name;
  QString defaultText;
  std::function<QString()> get;
  std::function<void(const QString&)> set;
};

std::vector<TSparseValue> SparseDefinition(SiteRecord& s, QString* scrambledPublishPass) {
  auto text = [](const QString& name, QString* field, const QString& byDefault = QString()) {
    return TSparseValue{name, byDefault, [field] { return *field; },
                        [field](const QString& v) { *field = v.trimmed(); }};
  };
  const SiteRecord fresh;
  return {
      {"DailyVideo_Checked", "False", [&s] { return s.DailyVideo ? "True" : "False"; },
       [&s](const QString& v) { s.DailyVideo = v.trimmed().compare("True", Qt::CaseInsensitive) == 0; }},
      text("DailyVideoAt_Text", &s.DailyVideoAt, fresh.DailyVideoAt),
      text("PublishFile_Text", &s.PublishFile),
      text("PublishURL_Text", &s.PublishURL),
      text("PublishUser_Text", &s.PublishUser),
      text("PublishPass_Text", scrambledPublishPass),
      text("PublishPin_Text", &s.PublishPin),
  };
}

// The sequence number is already at least 1 and the brightness 0 when unset.
void ApplyUpdateDefaults(SiteRecord& s) {
  s.FileContrast = OneIfZero(s.FileContrast);
  s.FileGamma = OneIfZero(s.FileGamma);
}

// Values a site stores only once they are set (or were stored before): a
// site that never used them keeps exactly its old set of values.
struct TOptionalValue {
  const char* name;
  int SiteRecord::*field;
};
const TOptionalValue kOptionalDefinition[] = {
    {"FileKeepDays_Value", &SiteRecord::FileKeepDays},
    {"FileKeepMB_Value", &SiteRecord::FileKeepMB},
};

// ---- password scrambling ----

quint8 HighByte(quint16 r) { return quint8(r >> 8); }

// The state after a scrambled byte q; unsigned arithmetic wraps as the
// 16-bit state does.
quint16 NextState(quint16 r, quint8 q, quint16 salt) {
  return quint16((quint32(r) + q) * salt - 28375u);
}

QString DecodePassword(const QByteArray& bytes) {
  QStringDecoder utf8(QStringDecoder::Utf8);
  QString text = utf8(bytes);
  // Passwords written by the Windows program are in its single-byte code page.
  return utf8.hasError() ? QString::fromLatin1(bytes) : text;
}

}  // namespace

TSiteStore::TSiteStore(const TPreferences& prefs, TKeyStore* store)
    : store_(store ? *store : TKeyStore::User()), prefs_(prefs) {}

void TSiteStore::CheckTitle(const QString& title, bool forWrite) {
  // An empty title would name the Sites key itself, and deleting it every site.
  if (title.trimmed().isEmpty()) throw ESiteStore("A site needs a title");
  if (title.contains(u'\\') || (forWrite && title.contains(u'/')))
    throw ESiteStore(QString("Site title \"%1\" must not contain \"\\\" or \"/\"").arg(title));
}

QString TSiteStore::ScramblePassword(const QString& password) {
  return ScramblePassword(password, quint16(QRandomGenerator::global()->bounded(65535)));
}

QString TSiteStore::ScramblePassword(const QString& password, quint16 salt) {
  const QByteArray plain = password.toUtf8();
  if (plain.isEmpty()) return QString();
  if (plain.size() > MaxPasswordBytes)
    throw ESiteStore(QString("Password too long to be stored: %1 bytes, at most %2")
                         .arg(plain.size())
                         .arg(MaxPasswordBytes));
  QByteArray out = QByteArray::number(plain.size() + 2).rightJustified(2, '0');
  out += char(salt & 0xFF);
  out += char(salt >> 8);
  quint16 r = quint16(kPasswordKey + salt);
  for (const char c : plain) {
    const quint8 q = quint8(c) ^ HighByte(r);
    out += char(q);
    r = NextState(r, q, salt);
  }
  return QString::fromLatin1(out.toBase64());
}

QString TSiteStore::UnscramblePassword(const QString& text) {
  const auto decoded =
      QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return QString();
  const QByteArray& data = *decoded;
  if (data.size() <= 2 || !std::isdigit(quint8(data[0])) || !std::isdigit(quint8(data[1])))
    return QString();
  // A length below 2 could not even hold the salt.
  const int m = (data[0] - '0') * 10 + (data[1] - '0');
  if (m < 2 || data.size() != m + 2) return QString();
  const quint16 salt = quint16(quint8(data[2]) | (quint8(data[3]) << 8));
  quint16 r = quint16(kPasswordKey + salt);
  QByteArray plain;
  for (const char c : data.mid(4)) {
    const quint8 q = quint8(c);
    plain += char(q ^ HighByte(r));
    r = NextState(r, q, salt);
  }
  return DecodePassword(plain);
}

void TSiteStore::AccSiteFull(char mode, const QString& title, SiteRecord& site) {
  Access(mode, title, site, true);
}

void TSiteStore::AccSiteUpdt(char mode, const QString& title, SiteRecord& site) {
  Access(mode, title, site, false);
}

void TSiteStore::Access(char mode, const QString& title, SiteRecord& site, bool definition) {
  if (mode != 'C' && mode != 'R' && mode != 'W')
    throw std::invalid_argument("site access mode must be C, R or W");
  if (mode != 'C') CheckTitle(title, mode == 'W');
  QString scrambled, scrambledPublish;
  // Scrambling may refuse the password: before anything is written.
  if (definition && mode == 'W') {
    scrambled = ScramblePassword(site.ImageAPass);
    scrambledPublish = ScramblePassword(site.PublishPass);
  }

  TPropertyBag bag;
  if (definition)
    BindDefinition(bag, site, &scrambled);
  else
    BindUpdate(bag, site);
  TFormStorage storage;
  BindStorage(storage, bag, kSitesKey, title, &store_);
  storage.Options = 0;

  const QString key = kSitesKey + '\\' + title;
  std::vector<TSparseValue> sparse;
  if (definition) sparse = SparseDefinition(site, &scrambledPublish);

  if (mode == 'W') {
    TKeyStore::Transaction group(store_);
    storage.Save();
    if (definition)
      for (const TOptionalValue& v : kOptionalDefinition)
        if (site.*v.field != 0 || store_.Read(key, v.name))
          store_.Write(key, v.name, QString::number(std::max(0, site.*v.field)));
    for (const TSparseValue& v : sparse) {
      const QString text = v.get();
      if (text == v.defaultText)
        store_.DeleteValue(key, v.name);
      else
        store_.Write(key, v.name, text);
    }
    group.Commit();
    return;
  }
  storage.Clear();
  if (definition)
    for (const TOptionalValue& v : kOptionalDefinition) site.*v.field = 0;
  for (const TSparseValue& v : sparse) v.set(v.defaultText);
  if (mode == 'R') {
    storage.Restore();
    for (const TSparseValue& v : sparse)
      if (const auto text = store_.Read(key, v.name)) v.set(*text);
    if (definition) {
      site.ImageAPass = UnscramblePassword(scrambled);
      site.PublishPass = UnscramblePassword(scrambledPublish);
      for (const TOptionalValue& v : kOptionalDefinition)
        site.*v.field = std::max(0, SafeInt(store_.Read(key, v.name).value_or(QString())));
    }
  }
  if (definition)
    ApplyDefinitionDefaults(site, prefs_);
  else
    ApplyUpdateDefaults(site);
}

void TSiteStore::WriteSite(const QString& title, SiteRecord site) {
  TKeyStore::Transaction group(store_);
  AccSiteFull('W', title, site);
  AccSiteUpdt('W', title, site);
  // Failures of the camera as it was defined say nothing of the new definition.
  TPictureRecord(store_).ResetHealth(title);
  group.Commit();
}

void TSiteStore::KillSection(const QString& title) {
  CheckTitle(title, false);
  store_.DeleteKey(kSitesKey + '\\' + title);
}

void TSiteStore::ReplaceSite(const QString& oldTitle, const QString& title, const SiteRecord& site) {
  TKeyStore::Transaction group(store_);
  KillSection(oldTitle);
  WriteSite(title, site);
  // Its saved pictures stay its own under the new title.  A deleted site's
  // rows stay too: its files are still there, and a site defined again under
  // that title takes them over.
  TPictureRecord(store_).RenameSite(oldTitle, title);
  group.Commit();
}

QStringList TSiteStore::OptionalValueNames() {
  QStringList names;
  for (const TOptionalValue& v : kOptionalDefinition) names << v.name;
  return names;
}

QStringList TSiteStore::SiteList() const { return store_.SubKeys(kSitesKey); }
