/*
 * Thin forwarders that let the settings context reach the shared utility routines, each passing
 * its argument straight through or adapting its type first.
 */
#include "foundation/context/ContextUtilities.h"

#include "foundation/utilities/DriveFolderRoutines.h"
#include "foundation/utilities/ValueRoutines.h"
#include "foundation/utilities/WindowsRoutines.h"
#include "platform/scripting/FileSystem.h"

namespace grenlow::contextutil {

bool IsBoolean(const QVariant& v) { return utilities::IsBoolean(v); }
bool IsNotEnglishBoolean(const QVariant& v) { return utilities::IsNotEnglishBoolean(v); }
bool EnglishBooleanValue(const QVariant& v) { return utilities::EnglishBooleanValue(v); }
QString BooleanToEnglish(const QVariant& v) { return utilities::BooleanToEnglish(v); }

// The routine takes a file object, so the path is wrapped in a scripting::File first.
QDateTime GetFileDate(const QString& path) { return utilities::GetFileDate(scripting::File(path)); }
bool CreateFolderPath(const QString& folder) { return utilities::CreateFolderPath(folder); }
QString GetWindowsFolderPath() { return utilities::GetWindowsFolderPath(); }
// Narrowed to float for the routine, so precision beyond float's range is lost.
void Pause(double seconds) { utilities::Pause(static_cast<float>(seconds)); }

} // namespace grenlow::contextutil
