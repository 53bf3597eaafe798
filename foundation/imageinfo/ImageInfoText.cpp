/*
 * Composes three display texts for a picture: one from its album record, one from the picture
 * file, and one from fixed sample values. Each composition walks the parallel descriptor, prefix
 * and separator arrays, but only at the positions flagged in required_. For each position it
 * checks the arrays, splits the separator and branches on the descriptor text. Header descriptors
 * are held and placed before the first shown item of their kind. EXIF and IPTC fields come either
 * from a cached CustomFields reader (album) or from EXIFhandler and IPTChandler reading through
 * lead_ (file). Each of those handlers reads at most once per file text. Failures are captured by
 * a Trap and passed on through passCaughtError.
 */
#include "foundation/imageinfo/ImageInfoText.h"

#include "foundation/Grenlow.h"
#include "foundation/imageinfo/CustomFields.h"
#include "foundation/imageinfo/EXIFhandler.h"
#include "foundation/imageinfo/ErrorPassing.h"
#include "foundation/imageinfo/IPTChandler.h"
#include "foundation/imageinfo/InfoTextSupport.h"
#include "foundation/utilities/DriveFolderRoutines.h"
#include "foundation/utilities/LibraryState.h"
#include "foundation/utilities/SqlDialect.h"
#include "foundation/utilities/VolumeCheck.h"
#include "platform/automation/FileNames.h"
#include "platform/automation/Runtime.h"
#include "platform/automation/ValueText.h"
#include "platform/database/Recordset.h"
#include "platform/imaging/ImageControl.h"
#include "platform/scripting/Drives.h"
#include "platform/scripting/FileSystem.h"

#include <QHash>
#include <cmath>
#include <optional>
#include <unistd.h>

namespace grenlow {

using namespace infotext;

namespace {

// Runs once during static initialisation and adds a factory for "Grenlow.ImageInfoText" to the
// class table, so instances can be created by that name. The bool exists only to force the lambda
// to run.
const bool registered = [] {
    classTable().add(QStringLiteral("Grenlow.ImageInfoText"), [] { return std::make_shared<ImageInfoText>(); });
    return true;
}();

// The break marker used in front of held headers, the removed-thumbnail note and the status
// blocks.
const QString Br = QStringLiteral("«br»");

// An invalid QVariant and a null one both count as absent, so a database NULL and a missing value
// are handled the same way.
bool isNullish(const QVariant& v) { return !v.isValid() || v.isNull(); }

// FormatBefore + body + item separator + FormatAfter.
QString itemText(const SeparatorParts& s, const QString& body)
{
    // Every item carries the item separator inside its codes, including the last item of the text.
    // Lists instead end with the end separator (see listText).
    return FormatBefore(s.itemCodes) + body + s.itemSeparator + FormatAfter(s.itemCodes);
}

// The held headers of one composition: a second header of one kind replaces the first.
struct HeldHeaders {
    // One entry per kind. hold overwrites an earlier header of that kind, and take removes it, so
    // a header is emitted at most once. A header whose kind never yields a shown item is dropped
    // without being output.
    QHash<QString, QString> held;
    void hold(const QString& kind, const QString& text) { held.insert(kind, text); }
    QString take(const QString& kind) { return held.take(kind); }
};

// The kind a header descriptor heads ("'Keywords' HEADER" -> "Keywords"), or "".
QString headerKind(const QString& key)
{
    // Only these four kinds are recognised, and only in the exact quoted form: "'IPTC' HEADER"
    // gives "IPTC", while "'Flash' HEADER" or "IPTC HEADER" give "".
    static const QStringList kinds = {QStringLiteral("Keywords"), QStringLiteral("Attributes"),
                                      QStringLiteral("EXIF"), QStringLiteral("IPTC")};
    for (const QString& k : kinds)
        if (key == u'\'' + k + QStringLiteral("' HEADER"))
            return k;
    return {};
}

// "Filename[.ext]": the name up to its last "."; the whole name when it has none.
QString withoutExtension(const QString& name)
{
    // Uses the last dot, so "a.b.jpg" gives "a.b". ".hidden" gives "", because the dot sits at
    // index 0.
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot < 0 ? name : name.left(dot);
}

// The size text: kilobytes rounded down; from 1024 of them on, megabytes.
QString sizeText(double bytes)
{
    // Megabytes are computed from the already floored kilobytes. For example, 1,500,000 bytes
    // gives floor(1464.84) = 1464 Kb, which is at least 1024, so 1464/1024 = 1.4297 goes to
    // groupedNumber with 2 decimals. 500,000 bytes gives 488 Kb.
    const float kb = static_cast<float>(std::floor(bytes / 1024.0));
    if (kb >= 1024.0f)
        return groupedNumber(static_cast<double>(kb / 1024.0f), 2) + QStringLiteral(" Mb");
    return groupedNumber(kb, 0) + QStringLiteral(" Kb");
}

// The status block of "'No Open Album' STATUS" and "'Image is Not in Album' STATUS".
QString statusBlock(const QString& prefix)
{
    // Both status kinds get the bold, centred title between breaks. Only "No Open Album" adds the
    // three-line mouse hint. Any other prefix gets the title alone.
    QString s = Br + QStringLiteral("«bold»«center»") + prefix + QStringLiteral("«/center»«/bold»") + Br;
    if (prefix == QLatin1String("No Open Album")) {
        s += QStringLiteral("«center»Use the right mouse button on«/center»") + Br;
        s += QStringLiteral("«center»folders and thumbnails«/center»") + Br;
        s += QStringLiteral("«center»for popup menus«/center»") + Br;
    }
    return s;
}

// The subject distance in metres in the unit asked for.
QString distanceText(double metres, const QString& unit)
{
    // Uses 3.2808 feet per metre, and yards are that figure divided by 3. Any other unit,
    // including an empty one, shows metres. For example, 2.5 m in "Feet" is 8.202, passed to
    // groupedNumber with 2 decimals and followed by a quote mark.
    if (unit == QLatin1String("Feet"))
        return groupedNumber(metres * 3.2808, 2) + u'\'';
    if (unit == QLatin1String("Yards"))
        return groupedNumber(metres * 3.2808 / 3, 2) + u'y';
    return groupedNumber(metres, 2) + u'm';
}

// A list (keywords, attributes) by the list rule.
QString listText(const SeparatorParts& s, const QStringList& values)
{
    // The list codes wrap the whole list and the item codes wrap each value. Every value except
    // the last is followed by the item separator; the last gets the end separator. For a, b, c
    // that gives a+item, b+item, c+end.
    QString r = FormatBefore(s.listCodes);
    for (qsizetype i = 0; i < values.size(); ++i)
        r += FormatBefore(s.itemCodes) + values.at(i) + (i == values.size() - 1 ? s.endSeparator : s.itemSeparator)
             + FormatAfter(s.itemCodes);
    return r + FormatAfter(s.listCodes);
}

// EXIF_Flash's "None" and "Fired" read as the prefix's first and second part; any other
// field or value has none.
std::optional<QString> flashPart(const QString& key, const QString& prefix, const QString& value)
{
    // Returns nullopt rather than "" so the caller can tell "no flash part" apart from "an empty
    // flash part". An empty part hides the item.
    if (key != QLatin1String("EXIF_Flash"))
        return std::nullopt;
    if (value == QLatin1String("None"))
        return PickPrefixPart(prefix, 1, QStringLiteral("Flash"));
    if (value == QLatin1String("Fired"))
        return PickPrefixPart(prefix, 2, QStringLiteral("Flash"));
    return std::nullopt;
}

// An EXIF or IPTC field's item in the album and file texts: the prefix and the value
// (already escaped), or the flash part alone; nothing when that is empty; the held
// header of the field's kind goes first.
QString fieldItem(HeldHeaders& headers, const SeparatorParts& s, const QString& prefix, const QString& key,
                  const QString& value)
{
    // When a flash part applies it replaces both the prefix and the raw value. Otherwise the
    // prefix is put in front of the value.
    const std::optional<QString> flash = flashPart(key, prefix, value);
    const QString shown = flash ? *flash : value;
    // An empty result leaves the held header in place, so a later non-empty field of the same kind
    // still gets it.
    if (shown.isEmpty())
        return {};
    // The kind is the text before the first "_", so "IPTC_Keywords" takes the held IPTC header.
    return headers.take(key.section(u'_', 0, 0)) + itemText(s, (flash ? QString() : prefix) + shown);
}

// "Read Only" of the picture file at path: the prefix's first part for a writable file,
// the second for a read-only one, the third when its folder cannot be written; nothing
// for a file missing from a writable folder.
QString readOnlyPart(const QString& prefix, const QString& path)
{
    // The folder is checked first, so a folder that cannot be written yields part 3 even when the
    // file itself is missing.
    if (!utilities::FolderIsWritable(path, true))
        return PickPrefixPart(prefix, 3, QStringLiteral("Read Only"));
    if (!scripting::FileExists(path))
        return {};
    // Tests write access on the encoded file-system name of the existing file.
    const bool writable = ::access(fsname::encode(path).constData(), W_OK) == 0;
    return PickPrefixPart(prefix, writable ? 1 : 2, QStringLiteral("Read Only"));
}

const QString RemovedNote = QStringLiteral("«center»Thumbnail has been removed «/center»"
                                           "«center»using the maintenance functions «/center»"
                                           "«center»and not recreated«/center»");

} // namespace

ImageInfoText::ImageInfoText() = default;
ImageInfoText::~ImageInfoText() = default;

void ImageInfoText::SetApplicationContext(IAppServices* services)
{
    // A null services pointer leaves the library's application title unchanged.
    services_ = services;
    if (services_)
        utilities::library().applicationTitle = services_->ApplicationName();
}

void ImageInfoText::checkArrays(qsizetype i) const
{
    // required_ may be longer than the three arrays; any flagged index beyond one of them raises a
    // subscript error instead of being read.
    if (i >= descriptors_.size() || i >= prefixes_.size() || i >= separators_.size())
        automation::raise(automation::ErrSubscript);
}

// ---------------------------------------------------------------------------------
// The album text

QString ImageInfoText::GetDatabaseImageInfoText()
{
    // The sections set inside the loop replace the Trap's context, so a captured error names the
    // separator or descriptor that was being handled.
    automation::Trap t(QStringLiteral("Grenlow/ImageInfoText/GetDatabaseImageInfoText"));
    try {
        // The required flags must have been set before any text can be composed.
        if (!requiredSet_)
            automation::raise(automation::ErrSubscript);
        HeldHeaders headers;
        QString text;
        database::Recordset rs;
        // A static, read-only recordset for the one row with picId_; the col lambda below reads
        // its fields again as often as needed.
        rs.Open(QStringLiteral("SELECT Pictures.* From Pictures where Pictures.PicId = ?;"), conn_,
                database::adOpenStatic, database::adLockReadOnly, database::adCmdText, {picId_});
        auto col = [&](const char* name) { return rs.Fields(QString::fromLatin1(name)).Value(); };

        // The volume check runs only when an Online Status or Read Only item first needs it. Each
        // run increments volumeSearches_. It also fills onlinePath, which Read Only then uses as
        // the file path.
        std::optional<bool> online; // one volume search per text
        QString onlinePath;
        auto isOnline = [&] {
            if (!online) {
                ++volumeSearches_;
                online = utilities::CheckIfImageIsOnline(services_, rs, picId_, onlinePath);
            }
            return *online;
        };

        // The date mask chooses the precision; a null or unrecognised mask falls back to day
        // precision.
        auto precisionFormat = [&]() -> QString {
            const QVariant m = col("PicDateMask");
            const QString mask = isNullish(m) ? QString() : m.toString();
            if (mask == QLatin1String("time"))
                return QStringLiteral("dd mmm yyyy hh:nn am/pm");
            if (mask == QLatin1String("month"))
                return QStringLiteral("mmm yyyy");
            if (mask == QLatin1String("year"))
                return QStringLiteral("yyyy");
            return QStringLiteral("dd mmm yyyy");
        };
        // A null PicDateConfirmed counts as unconfirmed.
        auto confirmed = [&] {
            const QVariant c = col("PicDateConfirmed");
            return !isNullish(c) && c.toBool();
        };
        auto picDate = [&] { return col("PicDate").toDateTime(); };
        auto blank = [](const QString& s) { return s.trimmed().isEmpty(); };

        // The table name is a fixed literal chosen by the caller. The SQL passes through sqdTrans
        // with the connection before it is opened forward-only, because it is read once.
        auto listQuery = [&](const QString& table) {
            database::Recordset lr;
            const QString sql = QStringLiteral("SELECT ") + table + QStringLiteral(".* From ") + table
                                + QStringLiteral(" where ") + table + QStringLiteral(".PicId = ?;");
            lr.Open(utilities::sqdTrans(services_, sql, conn_), conn_, database::adOpenForwardOnly,
                    database::adLockReadOnly, database::adCmdText, {picId_});
            return lr;
        };

        // Positions whose flag is off are skipped before checkArrays, so shorter arrays only
        // matter at flagged positions.
        for (qsizetype i = 0; i < required_.size(); ++i) {
            if (!required_.at(i))
                continue;
            checkArrays(i);
            t.section(QStringLiteral("Separator") + separators_.at(i));
            const SeparatorParts s = splitSeparator(separators_.at(i));
            const QString prefix = prefixes_.at(i);
            const QString key = descriptors_.at(i);
            t.section(QStringLiteral("Descriptor") + key);

            if (key == QLatin1String("Description") || key == QLatin1String("Description/Filename")
                || key == QLatin1String("Dscr. + Date")) {
                const QString desc = EscapeMarkup(col("PicDescription"));
                QString value;
                // Description shows the escaped description as it is, even when it is blank.
                if (key == QLatin1String("Description")) {
                    value = desc;
                } else if (key == QLatin1String("Description/Filename")) {
                    value = desc;
                    // Description/Filename falls back to the filename in brackets when the
                    // description is only whitespace. It gives an empty value when the filename is
                    // null.
                    if (blank(desc)) {
                        const QVariant fn = col("PicFilename");
                        value = isNullish(fn) ? QString() : u'[' + EscapeMarkup(fn) + u']';
                    }
                } else {
                    // Dscr. + Date leaves out the item entirely when there is neither a
                    // description nor a confirmed date.
                    if (blank(desc) && !confirmed())
                        continue;
                    if (confirmed()) {
                        const QString rawDesc = isNullish(col("PicDescription")) ? QString()
                                                                                  : col("PicDescription").toString();
                        const QString when = formatDate(picDate(), precisionFormat());
                        // The year test runs on the raw description, so the date is not repeated.
                        // For example, "Rome 1998" with a confirmed 1998 date shows only "Rome
                        // 1998". With a 2001 date it shows the formatted date, ", " and "Rome
                        // 1998".
                        if (rawDesc.contains(formatDate(picDate(), QStringLiteral("yyyy"))))
                            value = desc;
                        else if (!blank(desc))
                            value = when + QStringLiteral(", ") + desc;
                        else
                            value = when;
                    } else {
                        value = desc;
                    }
                }
                // An empty value still writes the item's codes but not its separator.
                text += value.isEmpty() ? FormatBefore(s.itemCodes) + FormatAfter(s.itemCodes) : itemText(s, value);
            } else if (const QString kind = headerKind(key); !kind.isEmpty()) {
                // The header body is the prefix alone, preceded by a break. It is written only
                // when a later item of the same kind takes it.
                headers.hold(kind, Br + itemText(s, prefix));
            } else if (key == QLatin1String("Keywords") || key == QLatin1String("Attributes")) {
                const bool keywords = key == QLatin1String("Keywords");
                database::Recordset lr = listQuery(keywords ? QStringLiteral("Keywords") : QStringLiteral("Attributes"));
                QStringList values;
                // Only the flag keyword of this lanId_ is shown as the plain "$flag$". Flag
                // keywords of other ids are shown escaped, as stored.
                const QString ownFlag = QStringLiteral("$flag$") + lanId_;
                while (!lr.Eof()) {
                    if (keywords) {
                        const QVariant k = lr.Fields(QStringLiteral("Keyword")).Value();
                        values << (!isNullish(k) && k.toString() == ownFlag ? QStringLiteral("$flag$")
                                                                             : EscapeMarkup(k));
                    } else {
                        values << EscapeMarkup(lr.Fields(QStringLiteral("Attribute")).Value()) + QStringLiteral(" = ")
                                      + EscapeMarkup(lr.Fields(QStringLiteral("Data")).Value());
                    }
                    lr.MoveNext();
                }
                lr.Close();
                // No rows means neither the list nor its held header is written.
                if (!values.isEmpty())
                    text += headers.take(key) + listText(s, values);
            } else if (key == QLatin1String("Filename") || key == QLatin1String("Filename[.ext]")) {
                const QVariant fn = col("PicFilename");
                // A null filename leaves out the item; the prefix is not shown either.
                if (isNullish(fn))
                    continue;
                const QString name = fn.toString();
                text += itemText(s, prefix + EscapeMarkup(key == QLatin1String("Filename") ? name
                                                                                           : withoutExtension(name)));
            } else if (key == QLatin1String("Date Modified")) {
                const QVariant d = col("PicFileDate");
                // Unlike Size, a null date still writes the item with the prefix alone.
                text += itemText(s, prefix + (isNullish(d) ? QString()
                                                           : formatDate(d.toDateTime(),
                                                                        QStringLiteral("dd mmm yy hh:nn am/pm"))));
            } else if (key == QLatin1String("Size")) {
                const QVariant size = col("PicFileSize");
                if (isNullish(size))
                    continue;
                text += itemText(s, prefix + sizeText(size.toDouble()));
            } else if (key == QLatin1String("Resolution")) {
                const qint64 rot = col("PicRotate").toLongLong();
                const QString h = col("PicHeight").toString();
                const QString w = col("PicWidth").toString();
                // At rotation 0 or 180 the height comes first; at any other rotation the width
                // does. For example, height 3072 and width 4096 at 90 show "4096 x 3072".
                text += itemText(s, prefix + (rot == 0 || rot == 180 ? h + QStringLiteral(" x ") + w
                                                                     : w + QStringLiteral(" x ") + h));
            } else if (key == QLatin1String("Rotation")) {
                text += itemText(s, prefix + col("PicRotate").toString() + QStringLiteral("°"));
            } else if (key == QLatin1String("Path") || key == QLatin1String("Folder")) {
                const qint32 type = col("PicDriveType").toInt();
                const QVariant dir = col("PicDirectory");
                // Drive types 1 and 4 show the directory alone; every other type puts the drive
                // letter in front of it.
                const QString value = type == 1 || type == 4
                                          ? EscapeMarkup(dir)
                                          : EscapeMarkup(col("PicDriveLetter")) + EscapeMarkup(dir);
                text += itemText(s, prefix + value);
            } else if (key == QLatin1String("CD ROM")) {
                const qint32 type = col("PicDriveType").toInt();
                // CD ROM appears only for drive types 1 and 4.
                if (type != 1 && type != 4)
                    continue;
                database::Recordset vr;
                const QString sql = QStringLiteral("SELECT UserSpecifiedVolumeName From RemovableVolumes "
                                                   "where PicDriveSerial = ? and PicDriveVolLab = ?;");
                vr.Open(utilities::sqdTrans(services_, sql, conn_), conn_, database::adOpenForwardOnly,
                        database::adLockReadOnly, database::adCmdText, {col("PicDriveSerial"), col("PicDriveVolLab")});
                QString name;
                // A user-given volume name matched by serial and label takes priority. Otherwise
                // the stored label is used, or "[None Set]" when it is null or empty.
                if (!vr.Eof()) {
                    name = EscapeMarkup(vr.Fields(0).Value());
                } else {
                    const QVariant label = col("PicDriveVolLab");
                    name = isNullish(label) || label.toString().isEmpty() ? QStringLiteral("[None Set]")
                                                                          : EscapeMarkup(label);
                }
                vr.Close();
                text += itemText(s, prefix + name);
            } else if (key == QLatin1String("Online Status")) {
                // Part 1 of the prefix is used when online and part 2 when not; an empty part
                // hides the item.
                const QString alt = PickPrefixPart(prefix, isOnline() ? 1 : 2, QStringLiteral("Online"));
                if (!alt.isEmpty())
                    text += itemText(s, alt);
            } else if (key == QLatin1String("Read Only")) {
                // An offline picture shows no Read Only item. An online one is tested at the path
                // the volume check found.
                const QString alt = isOnline() ? readOnlyPart(prefix, onlinePath) : QString();
                if (!alt.isEmpty())
                    text += itemText(s, alt);
            } else if (key == QLatin1String("Source") || key == QLatin1String("Popup Notes")) {
                const QString v = EscapeMarkup(col(key == QLatin1String("Source") ? "PicSource" : "PicPopupNote"));
                // An empty Source or Popup Notes value shows a placeholder instead of being left
                // out.
                text += itemText(s, prefix + (v.isEmpty() ? QStringLiteral("[Not specified]") : v));
            } else if (key == QLatin1String("Quality Rating")) {
                const QVariant q = col("PicQuality");
                // A quality of -1 shows "[Not Set]"; a null quality is escaped like any other
                // value.
                text += itemText(s, prefix + (!isNullish(q) && q.toInt() == -1 ? QStringLiteral("[Not Set]")
                                                                                 : EscapeMarkup(q)));
            } else if (key == QLatin1String("Date")) {
                const QString a1 = PickPrefixPart(prefix, 1, QStringLiteral("Date"));
                // A confirmed date shows part 1, the date at its mask's precision, then part 2. An
                // unconfirmed one shows part 1, then "~ " and the date at day precision, and
                // leaves out part 2.
                const QString dateText =
                    confirmed() ? a1 + formatDate(picDate(), precisionFormat())
                                      + PickPrefixPart(prefix, 2, QStringLiteral("Date"))
                                : a1 + QStringLiteral("~ ") + formatDate(picDate(), QStringLiteral("dd mmm yyyy"));
                text += itemText(s, dateText);
            } else if (key.contains(u'_')) {
                // Any other descriptor containing "_" is taken as an EXIF or IPTC field; fieldItem
                // decides whether the field shows at all.
                text += fieldItem(headers, s, prefix, key, EscapeMarkup(GetEXIFandIPTCFromDatabase(picId_, key)));
            }
        }
        if (purpose_ != QLatin1String("Caption")) {
            const QVariant ls = col("PicLandscapeSize");
            // Outside captions, a PicLandscapeSize of exactly 0 appends the removed-thumbnail
            // note; a null size does not.
            if (!isNullish(ls) && ls.toLongLong() == 0)
                text += Br + Br + RemovedNote;
        }
        rs.Close();
        return TrimTrailingBreaks(text);
    } catch (...) {
        t.capture();
        passCaughtError(services_, t);
    }
}

QString ImageInfoText::GetEXIFandIPTCFromDatabase(qint32 PicID, const QString& fieldName)
{
    automation::Trap t(QStringLiteral("Grenlow/ImageInfoText/GetEXIFandIPTCFromDatabase"));
    try {
        // Only the EXIF and IPTC kinds have a cache; every other field name yields "".
        const QString kind = fieldName.section(u'_', 0, 0);
        CustomCache* cache = kind == QLatin1String("EXIF")   ? &exifCache_
                             : kind == QLatin1String("IPTC") ? &iptcCache_
                                                             : nullptr;
        if (!cache)
            return {};
        if (!reader_)
            reader_ = std::make_shared<CustomFields>();
        // The reader is given the services, connection and distance unit again on every call, so
        // it always matches the current settings.
        reader_->SetApplicationContext(services_);
        reader_->connection(conn_);
        reader_->EXIFDistanceMode(distUnit_);
        // The cache is refilled when the picture, the connection or the distance unit has changed.
        // customReads_ counts the refills.
        if (!cache->valid || cache->picId != PicID || cache->conn != conn_ || cache->unit != distUnit_) {
            // Cleared before reading, so a read that throws leaves the cache marked invalid and
            // the next call reads again.
            cache->valid = false;
            ++customReads_;
            reader_->getFieldDisplayColn(kind, PicID, cache->values);
            cache->valid = true;
            cache->picId = PicID;
            cache->conn = conn_;
            cache->unit = distUnit_;
        }
        // A field with no entry in the cached values yields "".
        return cache->values.Exists(fieldName) ? cache->values.Item(fieldName).toString() : QString();
    } catch (...) {
        t.capture();
        passCaughtError(services_, t);
    }
}

// ---------------------------------------------------------------------------------
// The file text

QString ImageInfoText::GetFileImageInfoText()
{
    automation::Trap t(QStringLiteral("Grenlow/ImageInfoText/GetFileImageInfoText"));
    try {
        // Cleared at the start of each file text, so each handler reads the file again on its
        // first field and at most once per text.
        exifRead_ = false;
        iptcRead_ = false;
        HeldHeaders headers;
        QString text;
        QString status;
        if (!scripting::FileExists(filename_)) {
            // For a missing file, the deleted-file message appears only when the first descriptor
            // is Filename; otherwise the text stays empty. requiredSet_ is not checked on this
            // path.
            if (!descriptors_.isEmpty() && descriptors_.first() == QLatin1String("Filename"))
                text = QStringLiteral("«bold»«center»File: ") + EscapeMarkup(filename_)
                       + QStringLiteral(" appears to have been deleted or is no longer available«/center»«/bold»")
                       + Br + Br;
        } else {
            if (!requiredSet_)
                automation::raise(automation::ErrSubscript);
            const scripting::File file = scripting::GetFile(filename_);
            std::optional<bool> remote;
            // The drive type is fetched only when an EXIF or IPTC field first needs it. A failure
            // to get it clears the error and counts as a local drive.
            auto onNetworkDrive = [&] {
                if (!remote) {
                    try {
                        remote = scripting::GetDrive(filename_).DriveType_() == scripting::Remote;
                    } catch (...) {
                        automation::Err().clear();
                        remote = false;
                    }
                }
                return *remote;
            };
            const QString name = scripting::GetFileName(filename_);
            for (qsizetype i = 0; i < required_.size(); ++i) {
                if (!required_.at(i))
                    continue;
                checkArrays(i);
                const SeparatorParts s = splitSeparator(separators_.at(i));
                const QString prefix = prefixes_.at(i);
                const QString key = descriptors_.at(i);
                t.section(QStringLiteral("NIA: ") + key);

                if (key == QLatin1String("Filename")) {
                    text += itemText(s, prefix + EscapeMarkup(name));
                } else if (key == QLatin1String("Description/Filename") || key == QLatin1String("Dscr. + Date")) {
                    text += itemText(s, EscapeMarkup(name));
                } else if (key == QLatin1String("Filename[.ext]")) {
                    text += itemText(s, prefix + EscapeMarkup(withoutExtension(name)));
                } else if (key == QLatin1String("Path")) {
                    text += itemText(s, prefix + EscapeMarkup(scripting::GetParentFolderName(filename_)));
                } else if (key == QLatin1String("Date Created")) {
                    text += itemText(s, prefix + formatDate(file.DateCreated(), QStringLiteral("dd mmm yy hh:nn am/pm")));
                } else if (key == QLatin1String("Date Modified")) {
                    text += itemText(s, prefix + formatDate(utilities::GetFileDate(file),
                                                            QStringLiteral("dd mmm yy hh:nn am/pm")));
                } else if (key == QLatin1String("Size")) {
                    text += itemText(s, prefix + sizeText(static_cast<double>(file.Size())));
                } else if (key == QLatin1String("Resolution")) {
                    QString value = prefix + QStringLiteral("n.a.");
                    const qsizetype dot = filename_.lastIndexOf(u'.');
                    // The extension is the text after the last dot of the whole path. With no dot
                    // the whole path is looked up. An addin extension keeps "n.a.".
                    const QString ext = dot < 0 ? filename_ : filename_.mid(dot + 1);
                    const bool addin = addins_ && addins_->Exists(ext);
                    if (!addin && lead_) {
                        // Errors here are ignored; the control's switch is restored.
                        const bool methodErrors = lead_->enableMethodErrors();
                        try {
                            lead_->setEnableMethodErrors(false);
                            imaging::FileInfo info;
                            // A return of 0 counts as success; any other result or a throw leaves
                            // "n.a.". For example, a 4096 by 3072 24-bit file shows "4096 x 3072
                            // 24-bit color" after the prefix.
                            if (lead_->fileInfo(filename_, info) == 0)
                                value = prefix + QString::number(static_cast<float>(info.width)) + QStringLiteral(" x ")
                                        + QString::number(static_cast<float>(info.height)) + u' '
                                        + QString::number(static_cast<qint16>(info.bitsPerPixel))
                                        + QStringLiteral("-bit color");
                        } catch (...) {
                            automation::Err().clear();
                        }
                        lead_->setEnableMethodErrors(methodErrors);
                    }
                    text += itemText(s, value);
                } else if (key == QLatin1String("Read Only")) {
                    const QString alt = readOnlyPart(prefix, filename_);
                    if (!alt.isEmpty())
                        text += itemText(s, alt);
                } else if (key == QLatin1String("'No Open Album' STATUS")) {
                    // The status blocks are gathered separately and appended after the text. "No
                    // Open Album" shows when no database is current, and "Image is Not in Album"
                    // when one is.
                    if (currentDb_.isEmpty())
                        status += statusBlock(prefix);
                } else if (key == QLatin1String("'Image is Not in Album' STATUS")) {
                    if (!currentDb_.isEmpty())
                        status += statusBlock(prefix);
                } else if (key == QLatin1String("'EXIF' HEADER") || key == QLatin1String("'IPTC' HEADER")) {
                    // Only EXIF and IPTC headers are held here. The separator comes before the
                    // prefix and there is no break after it, unlike the album text. Other header
                    // descriptors are ignored.
                    headers.hold(headerKind(key),
                                 Br + FormatBefore(s.itemCodes) + s.itemSeparator + prefix + FormatAfter(s.itemCodes));
                } else if (key.contains(u'_') && key != QLatin1String("CD ROM")) {
                    // EXIF and IPTC fields are not read from files on a remote drive.
                    if (onNetworkDrive())
                        continue;
                    text += fieldItem(headers, s, prefix, key, EscapeMarkup(GetEXIFandIPTCFromFile(filename_, key)));
                }
            }
        }
        // The status is appended after the trim, so its breaks are kept.
        return TrimTrailingBreaks(text) + status;
    } catch (...) {
        t.capture();
        passCaughtError(services_, t);
    }
}

QString ImageInfoText::GetEXIFandIPTCFromFile(const QString& file, const QString& fieldName)
{
    const QString source = QStringLiteral("Grenlow/ImageInfoText/GetEXIFandIPTCFromFile");
    // The Trap starts with "Get " and the field name as its context; it is later replaced by
    // "Format" and the value's type name once a value is found.
    automation::Trap t(source, QStringLiteral("Get ") + fieldName);
    try {
        const QString kind = fieldName.section(u'_', 0, 0);
        // Any kind other than EXIF or IPTC yields "" without touching the imaging control.
        if (kind != QLatin1String("EXIF") && kind != QLatin1String("IPTC"))
            return {};
        if (!lead_)
            automation::raise(automation::ErrObjectNotSet);
        // Each formatting problem is logged and flags an error on the services. Without services
        // it is silent.
        auto logLine = [&](const QString& line) {
            if (services_) {
                services_->log(line);
                services_->SetError();
            }
        };
        if (kind == QLatin1String("EXIF")) {
            if (!exif_) {
                exif_ = std::make_unique<EXIFhandler>();
                exif_->SetApplicationContext(services_);
            }
            if (!exifRead_) {
                // The outcome is stored so a file without EXIF data is not read again for each
                // EXIF field of the same text.
                exifAvailable_ = exif_->GetExifObject(*lead_, file);
                exifRead_ = true;
            }
            if (!exifAvailable_)
                return {};
            const QVariant v = exif_->ExifValue(fieldName);
            if (isNullish(v))
                return {};
            t.section(QStringLiteral("Format ") + fieldName + u' ' + QString::fromLatin1(v.typeName()));
            if (fieldName == QLatin1String("EXIF_SubjectDistance")) {
                // A numeric distance is converted to distUnit_. Any other value is logged and
                // shown as its text followed by "?".
                if (automation::isNumberType(v))
                    return distanceText(v.toDouble(), distUnit_);
                logLine(source + QStringLiteral(" EXIF_SubjectDistance not numeric: '") + v.toString()
                        + QStringLiteral("'"));
                return v.toString() + u'?';
            }
            if (v.typeId() == QMetaType::QDateTime) {
                const QDateTime d = v.toDateTime();
                // A valid date gets the full date-time format. An invalid one is logged and shown
                // as the raw string.
                if (d.isValid())
                    return formatDate(d, QStringLiteral("dd mmm yyyy hh:nn:ss am/pm"));
                logLine(source + u' ' + t.section() + QStringLiteral(" Date formatting failed: '") + v.toString()
                        + QStringLiteral("'"));
                return v.toString();
            }
            // Lists are excluded even when convertible, so array values go to the logging path
            // below.
            if (v.canConvert<QString>() && v.typeId() != QMetaType::QVariantList)
                return automation::valueText(v);
            logLine(source + u' ' + t.section() + QStringLiteral(" Conversion to string failed"));
            QStringList parts;
            // At most 64 elements are written to the session log. The count shown is the size
            // minus one, so a 3-element list logs "Array(2), a, b, c". The field itself shows
            // "ERROR".
            for (const QVariant& x : v.toList().mid(0, 64))
                parts << automation::valueText(x);
            if (services_)
                services_->SessionLogAdd(QStringLiteral("Field Value: Array(") + QString::number(v.toList().size() - 1)
                                         + QStringLiteral("), ") + parts.join(QStringLiteral(", ")));
            return QStringLiteral("ERROR");
        }
        if (!iptc_) {
            iptc_ = std::make_unique<IPTChandler>();
            iptc_->SetApplicationContext(services_);
        }
        if (!iptcRead_) {
            // As for EXIF, one read per file text; a file with no IPTC data gives "" for every
            // IPTC field.
            iptcAvailable_ = iptc_->GetIPTCObject(*lead_, file);
            iptcRead_ = true;
        }
        if (!iptcAvailable_)
            return {};
        const QVariant v = iptc_->IPTCValue(fieldName);
        if (isNullish(v))
            return {};
        // A value that cannot become text raises a type mismatch, which the catch below passes on.
        if (!v.canConvert<QString>())
            automation::raise(automation::ErrTypeMismatch);
        return automation::valueText(v);
    } catch (...) {
        t.capture();
        passCaughtError(services_, t);
    }
}

// ---------------------------------------------------------------------------------
// The sample text

QString ImageInfoText::GetSampleImageInfoText()
{
    automation::Trap t(QStringLiteral("Grenlow/ImageInfoText/GetSampleImageInfoText"));
    try {
        if (!requiredSet_)
            automation::raise(automation::ErrSubscript);
        // The sample values are built once and shared by every instance.
        static const QString description = QStringLiteral("Great Pyramid of Harsu");
        static const QStringList keywords = QStringLiteral("Pyramid;Egypt;Stone;Seven Wonders;Tavrin").split(u';');
        static const QStringList attributes =
            QStringLiteral("Building Type=monument;Construction System=cut stone;Climate=desert;Context=rural;"
                           "Height=153 m")
                .split(u';');
        static const QString fileName = QStringLiteral("IMG007-23456.JPG");
        static const QDateTime fileDate(QDate(1999, 12, 3), QTime(8, 20, 37));
        static const QDateTime picDate(QDate(1990, 4, 13), QTime(16, 45, 12));
        const QString dateFormat = QStringLiteral("dd mmm yy hh:nn am/pm");

        HeldHeaders headers;
        QString text;
        QString status;
        for (qsizetype i = 0; i < required_.size(); ++i) {
            if (!required_.at(i))
                continue;
            checkArrays(i);
            t.section(QStringLiteral("Separator") + separators_.at(i));
            const SeparatorParts s = splitSeparator(separators_.at(i));
            const QString prefix = prefixes_.at(i);
            const QString key = descriptors_.at(i);
            t.section(QStringLiteral("Descriptor") + key);

            // Used for plain sample values: puts the prefix in front and escapes the value.
            auto item = [&](const QString& value) { text += itemText(s, prefix + EscapeMarkup(value)); };
            if (key == QLatin1String("Description"))
                item(description);
            else if (key == QLatin1String("Description/Filename"))
                item(u'[' + fileName + u']');
            else if (key == QLatin1String("Dscr. + Date"))
                item(formatDate(picDate, dateFormat) + QStringLiteral(", ") + description);
            else if (const QString kind = headerKind(key); !kind.isEmpty())
                headers.hold(kind, Br + itemText(s, prefix));
            else if (key == QLatin1String("Keywords")) {
                QStringList values;
                for (const QString& k : keywords)
                    values << EscapeMarkup(k);
                text += headers.take(key) + listText(s, values);
            } else if (key == QLatin1String("Attributes")) {
                QStringList values;
                for (const QString& a : attributes)
                    values << EscapeMarkup(a.section(u'=', 0, 0)) + QStringLiteral(" = ")
                                  + EscapeMarkup(a.section(u'=', 1));
                text += headers.take(key) + listText(s, values);
            } else if (key == QLatin1String("Filename"))
                item(fileName);
            else if (key == QLatin1String("Filename[.ext]"))
                item(withoutExtension(fileName));
            else if (key == QLatin1String("Date Modified"))
                item(formatDate(fileDate, dateFormat));
            else if (key == QLatin1String("Date Created"))
                item(formatDate(picDate, dateFormat));
            else if (key == QLatin1String("Size"))
                item(QStringLiteral("1.32 Mb"));
            else if (key == QLatin1String("Resolution"))
                item(QStringLiteral("4096 x 3072"));
            else if (key == QLatin1String("Rotation"))
                item(QStringLiteral("90°"));
            else if (key == QLatin1String("Path"))
                item(QStringLiteral("\\Photos\\Major Construction Works\\"));
            else if (key == QLatin1String("CD ROM"))
                item(QStringLiteral("Buildings #13"));
            else if (key == QLatin1String("Online Status"))
                text += itemText(s, PickPrefixPart(prefix, 2, QStringLiteral("Online")));
            else if (key == QLatin1String("Read Only"))
                text += itemText(s, PickPrefixPart(prefix, 3, QStringLiteral("Read Only")));
            else if (key == QLatin1String("Source"))
                item(QStringLiteral("The seven wonders of the ancient world. 1990"));
            else if (key == QLatin1String("Popup Notes"))
                item(QStringLiteral("It is quite possible that Tavrin's Great Pyramid consumed more dressed stone "
                                    "blocks than any structure ever built, an estimated 2,300,000 of them averaging "
                                    "2.5 tons each."));
            else if (key == QLatin1String("Quality Rating"))
                item(QStringLiteral("8"));
            else if (key == QLatin1String("Date"))
                text += itemText(s, PickPrefixPart(prefix, 1, QStringLiteral("Date")) + formatDate(picDate, dateFormat)
                                        + PickPrefixPart(prefix, 2, QStringLiteral("Date")));
            else if (key == QLatin1String("'No Open Album' STATUS")
                     || key == QLatin1String("'Image is Not in Album' STATUS"))
                status += statusBlock(prefix);
            else if (key.contains(u'_')) {
                const QString kind = key.section(u'_', 0, 0);
                // The header is always taken here, because every sample field shows; the first
                // EXIF or IPTC field therefore always carries its held header.
                const QString header = headers.take(kind);
                QString value = QStringLiteral("n.a.");
                if (kind == QLatin1String("EXIF")) {
                    // The sample dictionaries are filled once per object from temporary handlers.
                    if (!exifSamples_) {
                        exifSamples_ = std::make_unique<scripting::Dictionary>();
                        EXIFhandler h;
                        h.SetApplicationContext(services_);
                        h.GetFieldSamples(*exifSamples_);
                        exif_.reset(); // a later file text reads with a new reader
                    }
                    if (exifSamples_->Exists(key)) {
                        const QVariant v = exifSamples_->Item(key);
                        if (key == QLatin1String("EXIF_SubjectDistance") && automation::isNumberType(v))
                            value = distanceText(v.toDouble(), services_ ? services_->EXIFDistUnit() : QString());
                        else
                            value = automation::valueText(v);
                    }
                } else if (kind == QLatin1String("IPTC")) {
                    if (!iptcSamples_) {
                        iptcSamples_ = std::make_unique<scripting::Dictionary>();
                        IPTChandler h;
                        h.SetApplicationContext(services_);
                        h.GetFieldSamples(*iptcSamples_);
                        // The IPTC file reader is discarded in the same way, so the next file text
                        // builds a new handler.
                        iptc_.reset();
                    }
                    if (iptcSamples_->Exists(key))
                        value = automation::valueText(iptcSamples_->Item(key));
                }
                // Every field shows ("n.a." without a sample value), its header first.
                if (key == QLatin1String("EXIF_Flash")) {
                    // For EXIF_Flash the value is not escaped, and a flash part replaces the
                    // prefix and value just as in fieldItem.
                    const std::optional<QString> flash = flashPart(key, prefix, value);
                    text += header + itemText(s, flash ? *flash : prefix + value);
                } else {
                    text += header + itemText(s, prefix + EscapeMarkup(value));
                }
            }
        }
        // As in the file text, the status is appended after the trim so its breaks stay.
        return TrimTrailingBreaks(text) + status;
    } catch (...) {
        t.capture();
        passCaughtError(services_, t);
    }
}

} // namespace grenlow
