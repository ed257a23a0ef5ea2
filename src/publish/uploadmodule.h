// The upload module: UploadFile over libcurl as a library the desktop program
// loads at its first upload, so that libcurl and the score of libraries it
// brings (TLS, SSH, Kerberos, LDAP...) are not loaded at every start.  Module
// and program are built from one tree; the version keeps a module of another
// build from being called.
#pragma once

#include <QString>

#include "publish/upload.h"

inline constexpr int kUploadModuleVersion = 1;
inline constexpr char kUploadModuleFile[] = "reruvudod-upload.so";

// extern "C" int RvUploadModuleVersion();
using TUploadModuleVersionFn = int (*)();
inline constexpr char kUploadModuleVersionSymbol[] = "RvUploadModuleVersion";
// extern "C" QString RvUploadFile(target, localFile, cancel): UploadFile;
// nothing is thrown across.
using TUploadFileFn = QString (*)(const TUploadTarget& target, const QString& localFile,
                                  const std::atomic<bool>* cancel);
inline constexpr char kUploadFileSymbol[] = "RvUploadFile";

// $RERUVUDOD_UPLOAD_MODULE, else reruvudod-upload.so in the program's
// ../lib/reruvudod/.
QString UploadModulePath();

// Loaded on first use (from any thread) and kept; nullptr with the reason
// when it cannot be loaded (tried again at the next call).
TUploadFileFn LoadUploadModule(QString& error);

// An upload through the module, for TPublisher: the module's failure to load
// is the upload's error.
QString UploadThroughModule(const TUploadTarget& target, const QString& localFile, const std::atomic<bool>* cancel);
