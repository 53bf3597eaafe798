// EXIFhandler: reading a file through the imaging control, the byte form, and the
// picture's date read directly from a file.
#include "foundation/imageinfo/EXIFhandler.h"
#include "foundation/imageinfo/ExifByteForm.h"
#include "foundation/imageinfo/MetadataSupport.h"
#include "foundation/services/ErrorProtocol.h"
#include "platform/imaging/ImageControl.h"
#include "platform/imaging/Metadata.h"

namespace grenlow {

using metadata::isNull;
using metadata::Null;

namespace {

// Whether a value read from the file is kept.
bool keep(const ExifTagEntry& row, const QVariant& v)
{
    if (row.CommentIndex == 37) { // the user comment: something after its eight-byte header
        if (v.metaType() != QMetaType::fromType<QByteArray>())
            return false;
        const QByteArray b = v.toByteArray();
        for (qsizetype i = 8; i < b.size(); ++i)
            if (b[i] != 0)
                return true;
        return false;
    }
    if (v.metaType() == QMetaType::fromType<QString>())
        return !v.toString().isEmpty();
    return true;
}

} // namespace

bool EXIFhandler::GetExifObject(imaging::ImageControl& LEAD1, const QString& filename)
{
    automation::Trap t(QStringLiteral("Grenlow/EXIFhandler/GetExifObject"), QStringLiteral("Initialize: ") + filename);
    fileValues_.clear();
    useFileValues_ = true;
    // A file without values must not leave the previous file's byte form behind.
    byteForm_.clear();
    byteFormValid_ = false;
    try {
        t.at(10);
        // The kind by content, the facts and the values after one check of the file's
        // identity (raising nothing, the slots untouched); one parse serves every row.
        qint32 kind = imaging::MetadataNone, infoCode = 0;
        imaging::FileInfo info;
        std::shared_ptr<const imaging::CommentValues> values;
        const qint32 code = LEAD1.readMetadata(filename, kind, infoCode, info, values);
        if (kind == imaging::MetadataNone)
            return false; // neither JPEG nor TIFF: its switch and slots are not touched
        t.at(20);
        metadata::ControlReadGuard guard(LEAD1, true);
        if (infoCode != 0)
            return false;
        t.at(30);
        if (code != 0 || !values)
            return false;
        fileValues_.reserve(table_.size());
        for (const ExifTagEntry& row : table_) {
            if (row.CommentIndex < 0 || row.CommentIndex >= imaging::CommentSlotCount)
                continue;
            const QVariant& v = (*values)[size_t(row.CommentIndex)];
            if (!v.isValid() || !keep(row, v))
                continue;
            fileValues_.insert(row.FieldName, v);
        }
    } catch (...) {
        t.capture();
        reportError(services_, t);
        return false;
    }
    if (fileValues_.isEmpty())
        return false;
    try {
        t.at(40);
        return buildByteForm();
    } catch (...) {
        t.capture();
        byteForm_.clear();
        byteFormValid_ = false;
        reportError(services_, t);
        return false;
    }
}

bool EXIFhandler::buildByteForm()
{
    QByteArray form;
    form.reserve(2001);
    for (const ExifTagEntry& row : table_) {
        const auto it = fileValues_.constFind(row.FieldName);
        if (it == fileValues_.constEnd())
            continue;
        // A value of a kind without a byte form is served from the file only.
        exifbytes::appendRecord(form, row.TagId, it.value());
    }
    byteForm_ = form;
    byteFormValid_ = true;
    return true;
}

void EXIFhandler::ExifByteArray(const QByteArray& bytes)
{
    byteForm_ = bytes;
    useFileValues_ = false;
    byteFormValid_ = true;
}

QByteArray EXIFhandler::ExifByteArray() const { return byteForm_; }

QVariant EXIFhandler::ExifTimestampFromFile(imaging::ImageControl& LEAD1, const QString& filename)
{
    automation::Trap t(QStringLiteral("Grenlow/EXIFhandler/ExifTimestampFromFile"));
    QVariant result;
    try {
        metadata::ControlReadGuard guard(LEAD1, true);
        t.at(10);
        result = getExifDateFieldFromFile(LEAD1, filename, 22);
        if (isNull(result)) {
            t.at(20);
            result = getExifDateFieldFromFile(LEAD1, filename, 23);
        }
        if (isNull(result)) {
            t.at(30);
            result = getExifDateFieldFromFile(LEAD1, filename, 2);
        }
    } catch (...) {
        t.capture();
        reportError(services_, t);
    }
    return result;
}

QVariant EXIFhandler::getExifDateFieldFromFile(imaging::ImageControl& LEAD1, const QString& filename, qint32 index)
{
    automation::Trap t(QStringLiteral("Grenlow/EXIFhandler/getExifDateFieldFromFile"));
    try {
        t.at(10);
        const QVariant v = LEAD1.readComment(filename, 0, index);
        if (!v.isValid() || v.metaType() != QMetaType::fromType<QString>())
            return Null();
        t.at(20);
        return metadata::exifDateFromText(v.toString());
    } catch (...) {
        t.capture();
        reportError(services_, t);
        return {};
    }
}

} // namespace grenlow
