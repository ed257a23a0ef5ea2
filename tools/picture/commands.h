// The commands of the picture tool.  Each returns the exit status; picture
// errors propagate as exceptions and command-line mistakes as TUsageError.
#pragma once

#include <QString>
#include <QStringList>

int RunConvert(const QStringList& args);
int RunInfo(const QStringList& args);
int RunFilter(const QStringList& args);
int RunPipeline(const QStringList& args);

QString UsageText();
