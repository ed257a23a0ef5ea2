/*
 * Saves and restores a window's placement and a chosen list of component properties, either under
 * a key of the key-value store or in a section of an INI file. OpenTarget picks the TValueTarget
 * from UseRegistry, and every value passes through it as text. Fonts are split into six suffixed
 * values, and string lists go into a sibling group holding Count and ItemN. Save writes the
 * placement, then each resolved property, and calls Finish once so the writes land together.
 * Restore reads the placement first, then each property. The window callbacks save only after a
 * restore, and on destroy only if nothing was saved since.
 */
#include "store/formstorage.h"

#include <QHash>
#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <tuple>
#include <optional>

#include "store/inifile.h"
#include "store/keystore.h"

namespace {

// Where one store's values live: a key of the key-value store or a section
// of an INI file, with string lists in the sibling "<section>.<list>".
class TValueTarget {
 public:
  virtual ~TValueTarget() = default;
  virtual std::optional<QString> Read(const QString& name) = 0;
  virtual void Write(const QString& name, const QString& value) = 0;
  // nullopt when the list was never saved (or saved empty).
  virtual std::optional<QStringList> ReadList(const QString& name) = 0;
  virtual void WriteList(const QString& name, const QStringList& lines) = 0;
  // Makes the writes durable, all together.
  virtual void Finish() = 0;
};

// A hostile or damaged store must not make a restore loop for ever.
constexpr int kMaxListLines = 65536;

// Base 10 only, so text such as "0x1F" or "12abc" gives nullopt. Most callers turn that into 0.
std::optional<int> ParseInteger(const QString& text) {
  bool ok = false;
  const int value = text.toInt(&ok, 10);
  return ok ? std::optional(value) : std::nullopt;
}

// With no Count, the result is nullopt and callers leave the property as it is. A Count that is
// unreadable or negative gives an empty list, and one above kMaxListLines is cut to that many.
// Missing items read as empty strings, so Count=3 with only Item0 stored gives [Item0, "", ""].
std::optional<QStringList> ReadListFrom(const std::function<std::optional<QString>(const QString&)>& read) {
  const std::optional<QString> count = read(QStringLiteral("Count"));
  if (!count) return std::nullopt;
  const int lines = std::clamp(ParseInteger(count->trimmed()).value_or(0), 0, kMaxListLines);
  QStringList list;
  for (int i = 0; i < lines; ++i) list << read(QStringLiteral("Item%1").arg(i)).value_or(QString());
  return list;
}

// Reads load the key's values once, on the first Read, into a map keyed by case-folded name, so
// value names match regardless of case. Writes go straight to the store.
class TKeyTarget : public TValueTarget {
 public:
  TKeyTarget(TKeyStore& store, const QString& path, const QString& section, bool writing)
      : store_(store), key_(Join(path, section)), listPrefix_(Join(path, section + u'.')) {
    // Only a writing target holds a transaction, so Finish on a reading target does nothing.
    if (writing) transaction_.emplace(store_);
  }
  std::optional<QString> Read(const QString& name) override {
    if (!values_) {
      values_.emplace();
      for (const auto& [n, v] : store_.Values(key_)) values_->insert(n.toCaseFolded(), v);
    }
    const auto it = values_->constFind(name.toCaseFolded());
    return it == values_->cend() ? std::nullopt : std::optional(*it);
  }
  void Write(const QString& name, const QString& value) override {
    store_.Write(key_, name, value);
  }
  // List values are read from the store one by one, outside the case-folded map.
  std::optional<QStringList> ReadList(const QString& name) override {
    const QString key = listPrefix_ + name;
    return ReadListFrom([&](const QString& n) { return store_.Read(key, n); });
  }
  void WriteList(const QString& name, const QStringList& lines) override {
    const QString key = listPrefix_ + name;
    // Deleting first removes items left over from a longer earlier list. An empty list leaves no
    // key at all, which ReadList then reports as nullopt.
    store_.DeleteKey(key);
    if (lines.isEmpty()) return;
    store_.Write(key, QStringLiteral("Count"), QString::number(lines.size()));
    for (int i = 0; i < lines.size(); ++i) store_.Write(key, QStringLiteral("Item%1").arg(i), lines[i]);
  }
  void Finish() override {
    if (transaction_) transaction_->Commit();
  }

 private:
  // For example, path "Forms" and section "Main" give the key "Forms\Main", and a list "Picks"
  // lives under "Forms\Main.Picks". An empty path puts the section at the store's root.
  static QString Join(const QString& path, const QString& section) {
    return path.isEmpty() ? section : path + u'\\' + section;
  }
  TKeyStore& store_;
  QString key_, listPrefix_;
  std::optional<QHash<QString, QString>> values_;
  std::optional<TKeyStore::Transaction> transaction_;
};

// The INI form of a target: values sit in the section and lists in section "<section>.<name>".
// Finish writes the file through UpdateFile.
class TIniTarget : public TValueTarget {
 public:
  TIniTarget(const QString& file, const QString& section) : ini_(file), section_(section) {}
  std::optional<QString> Read(const QString& name) override { return Read(section_, name); }
  void Write(const QString& name, const QString& value) override {
    ini_.WriteString(section_, name, value);
  }
  std::optional<QStringList> ReadList(const QString& name) override {
    const QString section = section_ + u'.' + name;
    return ReadListFrom([&](const QString& n) { return Read(section, n); });
  }
  void WriteList(const QString& name, const QStringList& lines) override {
    const QString section = section_ + u'.' + name;
    ini_.EraseSection(section);
    if (lines.isEmpty()) return;
    ini_.WriteString(section, QStringLiteral("Count"), QString::number(lines.size()));
    for (int i = 0; i < lines.size(); ++i)
      ini_.WriteString(section, QStringLiteral("Item%1").arg(i), lines[i]);
  }
  void Finish() override { ini_.UpdateFile(); }

 private:
  std::optional<QString> Read(const QString& section, const QString& name) const {
    // Checking existence first lets an absent value read as nullopt rather than as empty text.
    if (!ini_.ValueExists(section, name)) return std::nullopt;
    return ini_.ReadString(section, name);
  }
  TIniFile ini_;
  QString section_;
};

// ---- Encodings ------------------------------------------------------------

const QStringList kPitchNames{"fpDefault", "fpVariable", "fpFixed"};
const QStringList kStyleNames{"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};

QString TruthText(bool value) { return value ? QStringLiteral("True") : QStringLiteral("False"); }

// A set is held in an unsigned int, one bit per member.
constexpr int kMaxSetMembers = 32;

qsizetype IndexOfName(const QStringList& names, const QString& name) {
  for (qsizetype i = 0; i < names.size(); ++i)
    if (names[i].compare(name, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

// An enumeration gives the name at its index, or the number itself when out of range. A set lists
// the names of its set bits in brackets, for example Style 5 gives "[fsBold,fsUnderline]". Bits
// beyond the names are dropped.
QString NamedText(const TNamedAccess& a, int value) {
  if (!a.isSet)
    return value >= 0 && value < a.names.size() ? a.names[value] : QString::number(value);
  QStringList members;
  for (int bit = 0; bit < a.names.size() && bit < kMaxSetMembers; ++bit)
    if (unsigned(value) & (1u << bit)) members << a.names[bit];
  return u'[' + members.join(u',') + u']';
}

// An unknown enumeration name gives nullopt, so the caller keeps its value. For a set, the
// brackets are optional and unknown words are skipped, so any text yields a value. For example,
// "[fsItalic, fsStrikeOut]" gives 2|8 = 10, and "" gives 0.
std::optional<int> NamedValue(const TNamedAccess& a, const QString& text) {
  if (!a.isSet) {
    const qsizetype i = IndexOfName(a.names, text);
    return i < 0 ? std::nullopt : std::optional(int(i));
  }
  QString words = text;
  if (words.startsWith(u'[')) words.remove(0, 1);
  if (words.endsWith(u']')) words.chop(1);
  unsigned bits = 0;
  for (const QString& word : words.split(u',', Qt::SkipEmptyParts)) {
    const qsizetype i = IndexOfName(a.names, word.trimmed());
    if (i >= 0 && i < kMaxSetMembers) bits |= 1u << i;
  }
  return int(bits);
}

// Only "True" and "False" in any case are accepted; "1" or "yes" give nullopt.
std::optional<bool> TruthValue(const QString& text) {
  if (text.compare(u"True", Qt::CaseInsensitive) == 0) return true;
  if (text.compare(u"False", Qt::CaseInsensitive) == 0) return false;
  return std::nullopt;
}

// The six values of a font, named after the font's own value name.
struct TFontPart {
  const char* suffix;
  // text gives a part's stored form; assign parses stored text back into that field of the font.
  QString (*text)(const TStoredFont&);
  void (*assign)(TStoredFont&, const QString&);
};

// Unreadable text stores 0.
void AssignInteger(int& field, const QString& text) { field = ParseInteger(text).value_or(0); }

// Only the names and the set flag of these two are used, by NamedText and NamedValue.
const TNamedAccess kPitch{{}, kPitchNames, false};
const TNamedAccess kStyle{{}, kStyleNames, true};

// Each part is stored under the property's value name plus its suffix, for example
// "Label1_FontColor".
const TFontPart kFontParts[] = {
    {"Color", [](const TStoredFont& f) { return QString::number(f.Color); },
     [](TStoredFont& f, const QString& t) { AssignInteger(f.Color, t); }},
    {"Height", [](const TStoredFont& f) { return QString::number(f.Height); },
     [](TStoredFont& f, const QString& t) { AssignInteger(f.Height, t); }},
    {"Name", [](const TStoredFont& f) { return f.Name.trimmed(); },
     // A font never loses its face to an empty name.
     [](TStoredFont& f, const QString& t) { if (!t.isEmpty()) f.Name = t; }},
    {"Pitch", [](const TStoredFont& f) { return NamedText(kPitch, int(f.Pitch)); },
     [](TStoredFont& f, const QString& t) {
       // An unknown pitch name leaves the pitch unchanged.
       if (auto v = NamedValue(kPitch, t)) f.Pitch = TFontPitch(*v);
     }},
    {"Size", [](const TStoredFont& f) { return QString::number(f.Size); },
     [](TStoredFont& f, const QString& t) { AssignInteger(f.Size, t); }},
    {"Style", [](const TStoredFont& f) { return NamedText(kStyle, int(f.Style)); },
     [](TStoredFont& f, const QString& t) { f.Style = unsigned(*NamedValue(kStyle, t)); }},
};

// The stored text of a single-valued property.
QString Encode(const TPropertyAccess& access) {
  // Text is stored trimmed and floats with 15 significant digits. Fonts and string lists never
  // come here from SaveProperty, which handles them separately.
  return std::visit(
      [](const auto& a) -> QString {
        using A = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<A, TTextAccess>) return a.get().trimmed();
        else if constexpr (std::is_same_v<A, TIntegerAccess>) return QString::number(a.get());
        else if constexpr (std::is_same_v<A, TTruthAccess>) return TruthText(a.get());
        else if constexpr (std::is_same_v<A, TNamedAccess>) return NamedText(a, a.get());
        else if constexpr (std::is_same_v<A, TFloatAccess>) return QString::number(a.get(), 'g', 15);
        else return QString();
      },
      access);
}

// Assigns a single-valued property from its (trimmed) stored text.
void Assign(const TPropertyAccess& access, const QString& text) {
  // Unparsable text sets an integer to 0, then clamps it into its range. For a range of 1..10,
  // "25" gives 10 and "" gives 1. Unparsable truth, named or float text leaves the value as it
  // was, except a set, which always parses.
  std::visit(
      [&](const auto& a) {
        using A = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<A, TTextAccess>) {
          a.set(text);
        } else if constexpr (std::is_same_v<A, TIntegerAccess>) {
          int value = ParseInteger(text).value_or(0);
          // A spin control keeps its value inside its range.
          if (a.range) value = std::clamp(value, a.range->first, a.range->second);
          a.set(value);
        } else if constexpr (std::is_same_v<A, TTruthAccess>) {
          if (auto v = TruthValue(text)) a.set(*v);
        } else if constexpr (std::is_same_v<A, TNamedAccess>) {
          if (auto v = NamedValue(a, text)) a.set(*v);
        } else if constexpr (std::is_same_v<A, TFloatAccess>) {
          bool ok = false;
          const double v = text.toDouble(&ok);  // always "." whatever the locale
          if (ok) a.set(v);
        }
      },
      access);
}

struct TResolved {
  const TStoredProperty* property;
  QString valueName;  // "<Component>_<Property>" as the entry spells them
};

// Each entry is "Component.Property", split at the first dot, with both sides trimmed. Malformed
// entries and ones the bag cannot find are dropped silently, and a null bag gives an empty list.
// For example, "Edit1.Text" resolves with the value name "Edit1_Text".
QList<TResolved> Resolve(const QStringList& entries, const TPropertyBag* bag) {
  QList<TResolved> resolved;
  if (!bag) return resolved;
  for (const QString& entry : entries) {
    const qsizetype dot = entry.indexOf(u'.');
    if (dot < 0) continue;
    const QString component = entry.left(dot).trimmed(), property = entry.mid(dot + 1).trimmed();
    if (component.isEmpty() || property.isEmpty()) continue;
    if (const TStoredProperty* p = bag->Find(component, property))
      resolved.append({p, component + u'_' + property});
  }
  return resolved;
}

// Fonts are written as six values, lists as a list group, and everything else as one encoded
// value.
void SaveProperty(TValueTarget& target, const TResolved& r) {
  const TPropertyAccess& access = r.property->access;
  if (const auto* font = std::get_if<TFontAccess>(&access)) {
    const TStoredFont f = font->get();
    for (const TFontPart& part : kFontParts)
      target.Write(r.valueName + QLatin1String(part.suffix), part.text(f));
  } else if (const auto* list = std::get_if<TStringListAccess>(&access)) {
    target.WriteList(r.valueName, list->get());
  } else {
    target.Write(r.valueName, Encode(access));
  }
}

// A missing value falls back to the property's own current text, so an absent entry reassigns what
// the property already holds instead of clearing it. An absent list likewise leaves the list
// alone.
void RestoreProperty(TValueTarget& target, const TResolved& r) {
  const TPropertyAccess& access = r.property->access;
  if (const auto* font = std::get_if<TFontAccess>(&access)) {
    TStoredFont f = font->get();
    for (const TFontPart& part : kFontParts) {
      const QString name = r.valueName + QLatin1String(part.suffix);
      part.assign(f, target.Read(name).value_or(part.text(f)).trimmed());
    }
    font->set(f);
  } else if (const auto* list = std::get_if<TStringListAccess>(&access)) {
    if (auto lines = target.ReadList(r.valueName)) list->set(*lines);
  } else {
    Assign(access, target.Read(r.valueName).value_or(Encode(access)).trimmed());
  }
}

// Feeds empty text through the usual assign rules. Text becomes empty, an integer 0 (or its range
// minimum), and a set 0, while truth, enumeration and float values stay as they are. A font
// therefore gets Color, Height, Size and Style 0 but keeps its Name and Pitch.
void ClearProperty(const TPropertyAccess& access) {
  if (const auto* font = std::get_if<TFontAccess>(&access)) {
    TStoredFont f = font->get();
    for (const TFontPart& part : kFontParts) part.assign(f, QString());
    font->set(f);
  } else if (const auto* list = std::get_if<TStringListAccess>(&access)) {
    list->set({});
  } else {
    Assign(access, QString());
  }
}

// "%d,%d,%d,%d", each missing or unreadable part taken from fallback.
std::array<int, 4> ParseFour(const QString& text, const std::array<int, 4>& fallback) {
  std::array<int, 4> values = fallback;
  const QStringList parts = text.split(u',');
  for (int i = 0; i < 4 && i < parts.size(); ++i)
    if (auto v = ParseInteger(parts[i].trimmed())) values[i] = *v;
  return values;
}

QString FourText(int a, int b, int c, int d) {
  return QStringLiteral("%1,%2,%3,%4").arg(a).arg(b).arg(c).arg(d);
}

// For example, "NormPos" on a 1920 by 1080 screen becomes "NormPos(1920x1080)".
QString SizedName(const char* name, QSize screen) {
  return QStringLiteral("%1(%2x%3)").arg(QLatin1String(name)).arg(screen.width()).arg(screen.height());
}

// Under the name with the screen size, else under the plain name.
std::optional<QString> ReadSized(TValueTarget& target, const char* name, QSize screen) {
  std::optional<QString> text = target.Read(SizedName(name, screen));
  // A sized value that is present but blank also falls back to the plain name.
  if (!text || text->trimmed().isEmpty()) text = target.Read(QLatin1String(name));
  return text;
}

TWindowState StateOfShowCmd(int showCmd) {
  switch (showCmd) {
    case 2: case 6: case 7: return TWindowState::wsMinimized;
    case 3: return TWindowState::wsMaximized;
    default: return TWindowState::wsNormal;
  }
}

}  // namespace

// ---- TFormStorage ---------------------------------------------------------

namespace {

// IniFileName serves as the INI file name, or as the key path inside the key store (the given
// Store, else the user's).
std::unique_ptr<TValueTarget> OpenTarget(const TFormStorage& s, bool writing) {
  if (!s.UseRegistry) return std::make_unique<TIniTarget>(s.IniFileName, s.IniSection);
  TKeyStore& store = s.Store ? *s.Store : TKeyStore::User();
  return std::make_unique<TKeyTarget>(store, s.IniFileName, s.IniSection, writing);
}

// Both the sized and the plain names are written, so a later read on a different screen size falls
// back to the last plain value written. Visible is "1" only when saving on destroy.
void WritePlacement(TValueTarget& target, const TStoredWindow& w, bool destroying) {
  const TFormPlacement& p = w.Placement;
  const QString minMax = FourText(p.MinPosition.x(), p.MinPosition.y(), p.MaxPosition.x(),
                                  p.MaxPosition.y());
  const QString norm = FourText(p.Left, p.Top, p.Right, p.Bottom);
  target.Write(QStringLiteral("Flags"), QString::number(p.Flags));
  target.Write(QStringLiteral("ShowCmd"), QString::number(p.ShowCmd));
  target.Write(SizedName("MinMaxPos", w.Screen), minMax);
  target.Write(QStringLiteral("MinMaxPos"), minMax);
  target.Write(SizedName("NormPos", w.Screen), norm);
  target.Write(QStringLiteral("NormPos"), norm);
  target.Write(QStringLiteral("Visible"), destroying ? QStringLiteral("1") : QStringLiteral("0"));
}

// Flags are taken whenever stored. The rest of the placement changes only when a position value
// exists and yields a usable rectangle.
void ReadPosition(TValueTarget& target, TStoredWindow& w) {
  TFormPlacement& p = w.Placement;
  if (auto flags = target.Read(QStringLiteral("Flags")))
    p.Flags = ParseInteger(flags->trimmed()).value_or(0);
  const std::optional<QString> minMax = ReadSized(target, "MinMaxPos", w.Screen);
  const std::optional<QString> norm = ReadSized(target, "NormPos", w.Screen);
  if (!minMax && !norm) return;
  const auto mm = ParseFour(minMax.value_or(QString()), {0, 0, 0, 0});
  // Missing or unreadable parts of the normal rectangle keep the current edges.
  auto rect = ParseFour(norm.value_or(QString()), {p.Left, p.Top, p.Right, p.Bottom});
  // A window that cannot be resized keeps its current width and height. For example, current edges
  // 100..400 with a stored left of 50 give a right of 350.
  if (!w.Sizeable) {
    rect[2] = rect[0] + (p.Right - p.Left);
    rect[3] = rect[1] + (p.Bottom - p.Top);
  }
  // A rectangle with no width leaves the placement and PositionRestored untouched.
  if (rect[0] >= rect[2]) return;
  p.MinPosition = {mm[0], mm[1]};
  p.MaxPosition = {mm[2], mm[3]};
  std::tie(p.Left, p.Top, p.Right, p.Bottom) = std::tie(rect[0], rect[1], rect[2], rect[3]);
  w.PositionRestored = true;
}

void ReadState(TValueTarget& target, TStoredWindow& w) {
  const std::optional<QString> showCmd = target.Read(QStringLiteral("ShowCmd"));
  if (showCmd) {
    w.Placement.ShowCmd = ParseInteger(showCmd->trimmed()).value_or(0);
    w.State = StateOfShowCmd(w.Placement.ShowCmd);
  } else {
    // Without a stored ShowCmd, an MDI main window opens maximized and any other window normal.
    // StateRestored is set either way.
    w.State = w.MdiMainWindow ? TWindowState::wsMaximized : TWindowState::wsNormal;
  }
  w.StateRestored = true;
}

}  // namespace

// Finish runs once after every write, so on the key store the placement and all properties commit
// in one transaction. Setting savedSinceRestore_ stops WindowDestroyed from saving again.
void TFormStorage::Save(bool destroying) {
  auto target = OpenTarget(*this, true);
  if (Window && (Options & (fpState | fpPosition))) WritePlacement(*target, *Window, destroying);
  for (const TResolved& r : Resolve(StoredProps, Components)) SaveProperty(*target, r);
  target->Finish();
  savedSinceRestore_ = true;
}

void TFormStorage::SaveFormPlacement(bool destroying) {
  // Writes nothing without a window or without fpState or fpPosition.
  if (!Window || !(Options & (fpState | fpPosition))) return;
  auto target = OpenTarget(*this, true);
  WritePlacement(*target, *Window, destroying);
  target->Finish();
}

void TFormStorage::RestoreFormPlacement() {
  if (!Window || !(Options & (fpState | fpPosition))) return;
  auto target = OpenTarget(*this, false);
  // The flags are reset first so they report only this restore. Position is read before state.
  Window->PositionRestored = Window->StateRestored = false;
  if (Options & fpPosition) ReadPosition(*target, *Window);
  if (Options & fpState) ReadState(*target, *Window);
}

void TFormStorage::Restore() {
  RestoreFormPlacement();
  auto target = OpenTarget(*this, false);
  for (const TResolved& r : Resolve(StoredProps, Components)) {
    // One unreadable or unassignable property never costs the others.
    try {
      RestoreProperty(*target, r);
    } catch (const std::exception&) {
    }
  }
  // restored_ lets WindowClosed and WindowDestroyed save; savedSinceRestore_ is cleared so the
  // next destroy saves unless a save comes first.
  restored_ = true;
  savedSinceRestore_ = false;
}

// Changes only the components, never the store, and skips any property whose assignment throws.
void TFormStorage::Clear() {
  for (const TResolved& r : Resolve(StoredProps, Components)) {
    try {
      ClearProperty(r.property->access);
    } catch (const std::exception&) {
    }
  }
}

// Restores only while Active, as the window appears.
void TFormStorage::WindowShown() {
  if (Active) Restore();
}

void TFormStorage::WindowClosed() {
  // Saves only after a restore has happened, so a window closed before its values were ever read
  // does not overwrite them.
  if (Active && restored_) Save();
}

void TFormStorage::WindowDestroyed() {
  // Saves with Visible "1", and only if no save has happened since the last restore.
  if (Active && restored_ && !savedSinceRestore_) Save(true);
}
