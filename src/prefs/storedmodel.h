// A property store over a model object: every property of the model's bag is
// stored, in the order the bag lists them.
#pragma once

#include <QString>

#include "sites/formstorage.h"
#include "sites/storedprops.h"

class TKeyStore;

// key: path below the program key; store: nullptr for the user's store.
inline void BindStorage(TFormStorage& storage, TPropertyBag& bag, const QString& key,
                        const QString& section, TKeyStore* store) {
  storage.IniFileName = key;
  storage.IniSection = section;
  storage.StoredProps.clear();
  for (const TStoredProperty& p : bag.Properties())
    storage.StoredProps << p.component + '.' + p.property;
  storage.Components = &bag;
  storage.Store = store;
}
