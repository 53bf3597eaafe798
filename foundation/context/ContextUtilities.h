#pragma once
// The shared utility routines as the settings context calls them (internal to the
// library): truth words, file dates, folders, the Windows folder and waiting.

#include <QDateTime>
#include <QString>
#include <QVariant>

namespace grenlow::contextutil {

bool IsBoolean(const QVariant& v);
bool IsNotEnglishBoolean(const QVariant& v);
bool EnglishBooleanValue(const QVariant& v);
QString BooleanToEnglish(const QVariant& v);

QDateTime GetFileDate(const QString& path);
// True when made; raises the system's refusal.
bool CreateFolderPath(const QString& folder);
QString GetWindowsFolderPath();
void Pause(double seconds);

} // namespace grenlow::contextutil
