#pragma once
// IPTChandler: the IPTC values (application record 2) of one picture, read through the
// host's imaging control and served by field name ("IPTC_" + dataset name).
//
// Flow. SetApplicationContext keeps the application-services object and builds the
// 46-row dataset table (IptcTagEntry). GetIPTCObject(control, file) reads every row's
// value through the control's ReadComment into FileValues, replacing those of the file
// before; IPTCValue gives a value as the control gave it (the record version as a
// number), IPTCTimestamp the creation date and time, UpdateADODBFields copies the values
// into a record of the album table IPTC_Comments, and GetFieldDefinitions and
// GetFieldSamples serve the album's custom columns and previews.
//
// Where this class differs from the plain reading of its design, and why:
// - A file is read when its content is JPEG or TIFF, whatever its name.
// - The control's EnableMethodErrors is restored and its comment slots cleared on every
//   path out of GetIPTCObject (also for a refused file, and after a failure).
// - The record version is its two bytes as one big-endian number (0, 4 gives 4; 0, 10
//   gives 10).
// - UpdateADODBFields writes every field it can and names the refused ones in one
//   message (see MetadataSupport.h).
// - A repeated dataset (keywords) is one value, its entries joined by ";" in file order
//   (the imaging layer's mapping, platform/imaging/Metadata.h).

#include "foundation/services/AppServices.h"
#include "platform/automation/Export.h"
#include "platform/automation/Object.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace imaging {
class ImageControl;
}
namespace database {
class Fields;
}
namespace scripting {
class Dictionary;
}

namespace grenlow {

struct IptcTagEntry {
    QString FieldName;
    qint32 CommentIndex = 0;
    qint32 Display = 0;
    qint32 Binary = 0;
    qint32 Size = 0;
    qint32 Kind = 0;
    QVariant Sample;
};

class LUMORI_EXPORT IPTChandler : public automation::Object {
public:
    IPTChandler();
    ~IPTChandler() override;
    QString typeName() const override { return QStringLiteral("IPTChandler"); }

    void SetApplicationContext(IAppServices* services);
    bool GetIPTCObject(imaging::ImageControl& LEAD1, const QString& filename);
    QStringList FieldNames();
    QStringList DisplayFieldNames();
    QVariant IPTCValue(const QVariant& Key);
    QVariant IPTCTimestamp();
    void UpdateADODBFields(database::Fields& fldCol);
    void GetFieldDefinitions(scripting::Dictionary& fldDef);
    void GetFieldSamples(scripting::Dictionary& sampleDef);

    const QList<IptcTagEntry>& Table() const { return table_; }
    bool HasFileValues() const { return hasFileValues_; }
    const QHash<QString, QVariant>& FileValues() const { return fileValues_; }

private:
    void IPTCTagAdd(const QString& name, qint32 CommentIndex, qint32 Display, qint32 Binary, const QVariant& Size,
                    qint32 Kind, const QVariant& Sample);
    QVariant GetIPTCValue(const QVariant& Key);

    IAppServices* services_ = nullptr;
    QList<IptcTagEntry> table_;
    QHash<QString, QVariant> fileValues_;
    bool hasFileValues_ = false;
};

} // namespace grenlow
