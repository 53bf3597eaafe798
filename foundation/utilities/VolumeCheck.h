#pragma once
// Whether a catalogued picture's volume is in a drive now, and where its file is.
//
// The album records for each picture the type of drive it was catalogued from
// (PicDriveType), the volume's label (PicDriveVolLab, " " for none; a network
// drive's share) and serial number (PicDriveSerial), its folder (PicDirectory, with
// leading and trailing "/") and its file name (PicFilename). A picture's path on a
// drive is the drive's root, PicDirectory and PicFilename.

#include "foundation/services/AppServices.h"
#include "platform/database/Recordset.h"
#include "platform/scripting/Drives.h"

#include <QString>

namespace utilities {

// Whether the drive holds the picture's volume (rs on the picture's record): same
// drive type, and for a network drive the same share (or, for a share recorded
// without a label, a ready drive without a volume name that holds the file); for any
// other drive a ready drive with the same serial number and label. Labels compare in
// lower case. A failure is raised again with the source
// "Utilities/IsThisTheCorrectVolume at line: N sub-section: CheckDrv" and the caught
// description followed by CR LF and the eight lines describing the drive.
bool IsThisTheCorrectVolume(database::Recordset& rs, const scripting::Drive& drive);

// Finds the picture's record (fnGetDatabaseRecord) and the first drive, in letter
// order, of the picture's drive type that holds its volume and is ready; true when
// the file exists there, and then path is its full path. A picture without a record
// gives false, and so does a drive that is not ready (error 71); other failures are
// raised again with the source "Utilities/CheckIfImageIsOnline at line: N
// sub-section: Initialize". rs stays on the picture's record.
bool CheckIfImageIsOnline(grenlow::IAppServices* services, database::Recordset& rs, qint32 picId, QString& path);

// The picture's path on the drive (root, PicDirectory, PicFilename).
QString PicturePathOnDrive(database::Recordset& rs, const scripting::Drive& drive);

} // namespace utilities
