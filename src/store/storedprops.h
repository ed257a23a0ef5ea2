// Plain objects with named properties, the things a property store copies to
// and from the key-value store.  A window (or a model standing in for one)
// declares its components' properties in a TPropertyBag, binding each to a
// field or to a getter and setter:
//
//   TPropertyBag bag;
//   bag.addText("SiteURL", "Text", &rec.SiteURL);
//   bag.addInteger("FileSeqLen", "Value", &rec.FileSeqLen, 3, 8);
//   bag.addTruth("FileBorder", "Checked", &rec.FileBorder);
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <variant>

enum class TFontPitch { fpDefault, fpVariable, fpFixed };

// Font style members as bits, in the order of their stored names.
enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

// A font as the font dialog holds it; Color is the 32-bit colour value (red in
// the lowest byte).
struct TStoredFont {
  int Color = 0;
  int Height = 0;
  QString Name;
  TFontPitch Pitch = TFontPitch::fpDefault;
  int Size = 0;
  unsigned Style = 0;  // TFontStyle bits
  bool operator==(const TStoredFont&) const = default;
};

template <class T>
struct TAccessor {
  std::function<T()> get;
  std::function<void(const T&)> set;
};

// An integer; a range (as of a spin control) clamps every assigned value.
struct TIntegerAccess : TAccessor<int> {
  std::optional<std::pair<int, int>> range;
};

// An enumeration (names in value order) or a set (names in bit order).
struct TNamedAccess : TAccessor<int> {
  QStringList names;
  bool isSet = false;
};

struct TTextAccess : TAccessor<QString> {};
struct TTruthAccess : TAccessor<bool> {};
struct TFloatAccess : TAccessor<double> {};
struct TFontAccess : TAccessor<TStoredFont> {};
struct TStringListAccess : TAccessor<QStringList> {};

using TPropertyAccess = std::variant<TTextAccess, TIntegerAccess, TTruthAccess, TNamedAccess,
                                     TFloatAccess, TFontAccess, TStringListAccess>;

struct TStoredProperty {
  QString component;
  QString property;
  TPropertyAccess access;
};

// The components of one window with their published properties.  Names are
// found ignoring letter case.  Fields bound by pointer must outlive the bag.
class TPropertyBag {
 public:
  void addText(const QString& component, const QString& property, QString* field);
  void addText(const QString& component, const QString& property,
               std::function<QString()> get, std::function<void(const QString&)> set);
  void addInteger(const QString& component, const QString& property, int* field);
  void addInteger(const QString& component, const QString& property, int* field, int min,
                  int max);
  void addInteger(const QString& component, const QString& property, std::function<int()> get,
                  std::function<void(const int&)> set);
  void addTruth(const QString& component, const QString& property, bool* field);
  void addTruth(const QString& component, const QString& property, std::function<bool()> get,
                std::function<void(const bool&)> set);
  // names[i] is the stored name of value i.
  void addEnumeration(const QString& component, const QString& property, QStringList names,
                      std::function<int()> get, std::function<void(const int&)> set);
  // names[i] is the stored name of bit i.
  void addSet(const QString& component, const QString& property, QStringList names,
              unsigned* field);
  void addFloat(const QString& component, const QString& property, double* field);
  void addFont(const QString& component, const QString& property, TStoredFont* field);
  void addStringList(const QString& component, const QString& property, QStringList* field);
  void add(TStoredProperty property);

  bool HasComponent(const QString& component) const;
  // nullptr when the component or the property does not exist.
  const TStoredProperty* Find(const QString& component, const QString& property) const;
  const QList<TStoredProperty>& Properties() const { return properties_; }

 private:
  QList<TStoredProperty> properties_;
};
