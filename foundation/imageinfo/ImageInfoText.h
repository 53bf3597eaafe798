#pragma once
// ImageInfoText: the information text of one picture in the text markup (see
// TextFormatting.h), for the items a user chose in the text-selection arrays
// (TextRequired, Descriptors, Prefixes, Separators: one element per item, in display
// order), each with its prefix, separator and formatting codes (InfoTextSupport.h).
//
// Three composers share the object and its inputs:
// - GetDatabaseImageInfoText: a picture of the open album (connection, PicID), from the
//   tables Pictures, Keywords, Attributes, RemovableVolumes and the custom EXIF and
//   IPTC tables (read through one CustomFields object kept by this object);
// - GetFileImageInfoText: a picture file (filename), from the file system, the
//   imaging control's file information and the file's EXIF and IPTC values;
// - GetSampleImageInfoText: fixed sample data, for the text selector's live preview.
// Every input keeps its value until set again; arrays are copied.
//
// On this platform:
// - A file counts read-only when this user may not write it.
// - A network drive (no metadata is read from files there) is a remote mount of the
//   volume table (NFS, SMB, SSHFS, ...).
// - "Date Created" is the file's birth time where the file system keeps one, else the
//   time its status last changed.
//
// Where this class differs from the plain reading of its design, and why:
// - Every value from the album, the file system or a picture file is escaped before it
//   enters the markup (the missing file's name, "Filename", "Path" and the file's
//   metadata values too), so a stored "«bold»" shows as those characters.
// - Every value of a query travels as a bound parameter (the picture id, the volume
//   label of "CD ROM", whose quotes so need no writing out).
// - One bad item no longer loses the whole text: "Filename[.ext]" of a name without
//   "." shows the whole name; a second header item of one kind replaces the held
//   one; a Null PicFileSize or PicFilename makes its item append nothing.
// - The album text's custom-field values are kept per album connection, distance
//   unit and picture: a new album or unit is read afresh, while composing one picture
//   twice on one album reads its custom tables once.
// - The sample preview converts the subject distance as the file text does (500
//   gives "1,640.40'" in feet, "546.80y" in yards, "500.00m" otherwise).
// - "Resolution" restores the imaging control's EnableMethodErrors after its call;
//   without an imaging control it shows "n.a.".
//
// Errors: a composer stops at the first error, logs it without a message and raises
// it again with its own number and the description "<number> - <description>".

#include "foundation/imageinfo/SampleInfoText.h"
#include "foundation/services/AppServices.h"
#include "platform/automation/Export.h"
#include "platform/automation/Object.h"
#include "platform/database/Connection.h"
#include "platform/scripting/Dictionary.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>

namespace imaging {
class ImageControl;
}

namespace grenlow {

class CustomFields;
class EXIFhandler;
class IPTChandler;

class LUMORI_EXPORT ImageInfoText : public automation::Object, public ISampleInfoText {
public:
    ImageInfoText();
    ~ImageInfoText() override;
    QString typeName() const override { return QStringLiteral("ImageInfoText"); }

    // ---- inputs (write-only) ----
    void SetApplicationContext(IAppServices* services) override;
    void connection(const database::Connection& conn) { conn_ = conn; }
    // The imaging control (not owned) through which file facts and metadata are read.
    void LEADcontrol(imaging::ImageControl* control) { lead_ = control; }
    void filename(const QString& path) { filename_ = path; }
    void PicID(qint32 id) { picId_ = id; }
    void TextRequired(const QList<bool>& shown) override { required_ = shown; requiredSet_ = true; }
    void Descriptors(const QStringList& keys) override { descriptors_ = keys; }
    void Prefixes(const QStringList& prefixes) override { prefixes_ = prefixes; }
    void Separators(const QStringList& separators) override { separators_ = separators; }
    void CurrentDb(const QString& name) { currentDb_ = name; }
    // The image-format add-ins: only the keys (extensions without the point) are used.
    void ImageFormatAddins(std::shared_ptr<scripting::Dictionary> addins) { addins_ = std::move(addins); }
    void EXIFDistUnit(const QString& unit) { distUnit_ = unit; }
    void UniqueLANId(const QString& id) { lanId_ = id; }
    void CallerPurpose(const QString& purpose) { purpose_ = purpose; }

    // ---- composers ----
    QString GetDatabaseImageInfoText();
    QString GetFileImageInfoText();
    QString GetSampleImageInfoText() override;

    // How often the custom tables and the volumes were read (the tests count them).
    qint32 CustomTableReads() const { return customReads_; }
    qint32 VolumeSearches() const { return volumeSearches_; }

private:
    struct CustomCache {
        bool valid = false;
        database::Connection conn = database::Connection::Nothing();
        QString unit;
        qint32 picId = 0;
        scripting::Dictionary values;
    };

    void checkArrays(qsizetype i) const;
    QString GetEXIFandIPTCFromDatabase(qint32 PicID, const QString& fieldName);
    QString GetEXIFandIPTCFromFile(const QString& file, const QString& fieldName);

    IAppServices* services_ = nullptr;
    database::Connection conn_ = database::Connection::Nothing();
    imaging::ImageControl* lead_ = nullptr;
    QString filename_;
    qint32 picId_ = 0;
    QList<bool> required_;
    bool requiredSet_ = false;
    QStringList descriptors_, prefixes_, separators_;
    QString currentDb_;
    std::shared_ptr<scripting::Dictionary> addins_;
    QString distUnit_, lanId_, purpose_;

    // Album text.
    std::shared_ptr<CustomFields> reader_;
    CustomCache exifCache_, iptcCache_;
    qint32 customReads_ = 0;
    qint32 volumeSearches_ = 0;
    // File text.
    std::unique_ptr<EXIFhandler> exif_;
    std::unique_ptr<IPTChandler> iptc_;
    bool exifRead_ = false, iptcRead_ = false, exifAvailable_ = false, iptcAvailable_ = false;
    // Sample text.
    std::unique_ptr<scripting::Dictionary> exifSamples_, iptcSamples_;
};

} // namespace grenlow
