// A remote-access service played in memory, scripted by tests: entries with
// stored dial parameters, dialling that walks through progress states posted as
// queued events, lines that drop, hang-ups that take a while, and failures.
#pragma once

#include <QMap>
#include <QObject>

#include "net/ras.h"

class TRasSimulated : public QObject, public TRasBackend {
 public:
  // Calls made so far, by operation.
  struct TCalls {
    int Dial = 0, EnumConnections = 0, EnumEntries = 0, GetConnectStatus = 0, HangUp = 0,
        GetEntryDialParams = 0, SetEntryDialParams = 0, EditEntry = 0, CreateEntry = 0;
  };
  struct TEntry {
    TRasDialParams Params;
    bool PasswordStored = false;
  };

  // Script.
  bool IsLoaded = true;
  // The states the next dials walk through, each posted DialStepMs after the one before.
  QList<int> DialStates = {0, 1, 2, 3, 4, 5, 14, kRasConnected};
  int DialStepMs = 0;
  // When not 0, the next Dial fails at once with this code (once).
  int DialFailCode = 0;
  // When DialErrorCode is not 0, dials end at state DialErrorState reported with this error;
  // the failed connection is no longer listed and status reads give the error.
  int DialErrorState = 0, DialErrorCode = 0;
  // The states status reads report after a hang-up, one read each; then the handle is invalid.
  QList<int> HangUpStates;
  // When not 0, these calls fail with the code.
  int EnumConnectionsError = 0, GetConnectStatusError = 0, HangUpError = 0;
  QMap<int, QString> ErrorTexts;
  QMap<QString, TEntry> PhoneBook;

  void AddEntry(const TRasDialParams& params, bool passwordStored);
  // A connection made outside the program, already in the given state.
  quintptr AddConnection(const QString& entry, int state = kRasConnected);
  // The line drops: the connection vanishes and its handle becomes invalid.
  void DropLine(quintptr handle);
  bool IsConnection(quintptr handle) const { return connections_.contains(handle); }

  // Observation.
  TCalls Calls;
  TRasDialParams LastDialParams;
  bool LastRemovePassword = false;
  QString DeviceType = "modem", DeviceName = "Simulated Modem";

  bool Loaded() override { return IsLoaded; }
  int Dial(const TRasDialParams& params, quintptr& handle,
           std::function<void(int state, int error)> progress) override;
  int EnumConnections(QList<TRasConnection>& list, int room) override;
  int EnumEntries(QStringList& names, int room) override;
  int GetConnectStatus(quintptr handle, int& state, QString& deviceType, QString& deviceName) override;
  QString ErrorString(int code) override { return ErrorTexts.value(code); }
  int HangUp(quintptr handle) override;
  int GetEntryDialParams(TRasDialParams& params, bool& passwordStored) override;
  int SetEntryDialParams(const TRasDialParams& params, bool removePassword) override;
  int EditEntry(const QString& entry) override;
  int CreateEntry() override;

 private:
  struct TLine {
    QString Entry;
    int State = 0;
    int Error = 0;
    bool HangingUp = false;
    QList<int> HangUpStates;
    std::function<void(int, int)> Progress;
  };
  void Step(quintptr handle, int index);
  quintptr NewHandle() { return nextHandle_ += 0x10; }

  QMap<quintptr, TLine> connections_;  // ordered by handle, i.e. by age
  quintptr nextHandle_ = 0x1000;
};
