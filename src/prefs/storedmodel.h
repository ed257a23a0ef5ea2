// Property stores over model objects: every property of the model's bag is
// stored, in the order the bag lists them.
#pragma once

#include <QString>

#include "store/formstorage.h"
#include "store/storedprops.h"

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

// A model kept in one key below the program key, standing in for the window
// whose controls will bind to it.
class TStoredModel {
 public:
  TStoredModel(const TStoredModel&) = delete;
  TStoredModel& operator=(const TStoredModel&) = delete;

  void Restore() { storage_.Restore(); }
  void Save() { storage_.Save(); }
  // The store itself, for the window to attach its placement.
  TFormStorage& Storage() { return storage_; }

 protected:
  TStoredModel() = default;
  ~TStoredModel() = default;
  // Once every property is in bag_.
  void Bind(const QString& section, unsigned options, TKeyStore* store) {
    BindStorage(storage_, bag_, QString(), section, store);
    storage_.Options = options;
  }

  TPropertyBag bag_;

 private:
  TFormStorage storage_;
};
