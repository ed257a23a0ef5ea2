/*
 * Fills a TPropertyBag with named component properties, each a getter and setter held in a
 * TPropertyAccess variant. The pointer overloads wrap the field in lambdas and take the same route
 * as the function overloads, so every registration ends in add, which appends in call order.
 * HasComponent and Find scan that list, ignoring letter case.
 */
#include "store/storedprops.h"

#include <algorithm>

namespace {

// Captures the address, not the value, so each get reads the field as it is at that moment; this
// is why bound fields must outlive the bag.
template <class T>
auto FieldGetter(T* field) {
  return [field] { return *field; };
}

template <class T>
auto FieldSetter(T* field) {
  return [field](const T& value) { *field = value; };
}

}  // namespace

// There is no duplicate check: Find returns the first matching entry, so a later entry with the
// same names is never found by it.
void TPropertyBag::add(TStoredProperty property) { properties_.append(std::move(property)); }

void TPropertyBag::addText(const QString& component, const QString& property, QString* field) {
  addText(component, property, FieldGetter(field), FieldSetter(field));
}

void TPropertyBag::addText(const QString& component, const QString& property,
                           std::function<QString()> get, std::function<void(const QString&)> set) {
  add({component, property, TTextAccess{{std::move(get), std::move(set)}}});
}

void TPropertyBag::addInteger(const QString& component, const QString& property, int* field) {
  addInteger(component, property, FieldGetter(field), FieldSetter(field));
}

void TPropertyBag::addInteger(const QString& component, const QString& property, int* field,
                              int min, int max) {
  // The bounds are only recorded here; nothing in this file clamps values or checks that min is at
  // most max.
  TIntegerAccess access{{FieldGetter(field), FieldSetter(field)}, std::pair{min, max}};
  add({component, property, std::move(access)});
}

void TPropertyBag::addInteger(const QString& component, const QString& property,
                              std::function<int()> get, std::function<void(const int&)> set) {
  add({component, property, TIntegerAccess{{std::move(get), std::move(set)}, std::nullopt}});
}

void TPropertyBag::addTruth(const QString& component, const QString& property, bool* field) {
  addTruth(component, property, FieldGetter(field), FieldSetter(field));
}

void TPropertyBag::addTruth(const QString& component, const QString& property,
                            std::function<bool()> get, std::function<void(const bool&)> set) {
  add({component, property, TTruthAccess{{std::move(get), std::move(set)}}});
}

void TPropertyBag::addEnumeration(const QString& component, const QString& property,
                                  QStringList names, std::function<int()> get,
                                  std::function<void(const int&)> set) {
  // Here the int is an index into names: value 2 is stored as names[2].
  add({component, property,
       TNamedAccess{{std::move(get), std::move(set)}, std::move(names), false}});
}

void TPropertyBag::addSet(const QString& component, const QString& property, QStringList names,
                          unsigned* field) {
  // The unsigned field is seen as an int so that sets share TNamedAccess with enumerations. The
  // casts keep the bits, so fsBold | fsItalic stays 3, and isSet marks the names as bit positions.
  TNamedAccess access{{[field] { return int(*field); },
                       [field](const int& bits) { *field = unsigned(bits); }},
                      std::move(names),
                      true};
  add({component, property, std::move(access)});
}

void TPropertyBag::addFloat(const QString& component, const QString& property, double* field) {
  add({component, property, TFloatAccess{{FieldGetter(field), FieldSetter(field)}}});
}

void TPropertyBag::addFont(const QString& component, const QString& property, TStoredFont* field) {
  add({component, property, TFontAccess{{FieldGetter(field), FieldSetter(field)}}});
}

void TPropertyBag::addStringList(const QString& component, const QString& property,
                                 QStringList* field) {
  add({component, property, TStringListAccess{{FieldGetter(field), FieldSetter(field)}}});
}

bool TPropertyBag::HasComponent(const QString& component) const {
  return std::any_of(properties_.cbegin(), properties_.cend(), [&](const TStoredProperty& p) {
    return p.component.compare(component, Qt::CaseInsensitive) == 0;
  });
}

// The returned pointer points into properties_ and may dangle after a later add reallocates the
// list.
const TStoredProperty* TPropertyBag::Find(const QString& component,
                                          const QString& property) const {
  for (const TStoredProperty& p : properties_)
    if (p.component.compare(component, Qt::CaseInsensitive) == 0 &&
        p.property.compare(property, Qt::CaseInsensitive) == 0)
      return &p;
  return nullptr;
}
