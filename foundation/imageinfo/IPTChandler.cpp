/*
 * Holds a fixed table of IPTC field rows and serves one image file's values for them. It turns the
 * binary version record into a number and combines date and time pairs into a timestamp.
 * SetApplicationContext must run first to build the table; GetIPTCObject then reads every slot
 * with one readMetadata call into fileValues_, keyed by field name. GetIPTCValue is the single
 * reader behind IPTCValue, IPTCTimestamp and UpdateADODBFields, while the name, definition and
 * sample methods describe the table alone.
 */
#include "foundation/imageinfo/IPTChandler.h"

#include "foundation/Grenlow.h"
#include "foundation/imageinfo/MetadataSupport.h"
#include "foundation/services/ErrorProtocol.h"
#include "foundation/utilities/LibraryState.h"
#include "platform/database/Recordset.h"
#include "platform/imaging/ImageControl.h"
#include "platform/imaging/Metadata.h"
#include "platform/scripting/Dictionary.h"

namespace grenlow {

using metadata::isNull;
using metadata::Null;

namespace {

// Registers a factory under "Grenlow.IPTChandler" during static initialization, so the class table
// can create handlers by that name.
const bool registered = [] {
    classTable().add(QStringLiteral("Grenlow.IPTChandler"), [] { return std::make_shared<IPTChandler>(); });
    return true;
}();

// Raises an automation error with the given number and its standard description under the source
// "Grenlow". It never returns, so callers need no code after it.
[[noreturn]] void fail(qint32 number)
{
    automation::raise(number, QStringLiteral("Grenlow"), automation::standardDescription(number));
}

// Whole number of the digits text (at least `count` digits from `from`); error 13 otherwise.
qint64 digits(const QString& text, qsizetype from, qsizetype count)
{
    // Reads exactly count characters starting at from, and fails with the type-mismatch error when
    // they run past the text; for example digits("1999", 2, 4) would need six characters. By
    // contrast digits("19991203", 4, 2) takes "12" and returns 12.
    if (from < 0 || from + count > text.size())
        fail(automation::ErrTypeMismatch);
    bool ok = false;
    const QString part = text.mid(from, count);
    // Every character must be a digit, so signs or spaces that toLongLong might accept are
    // rejected here. A count of 0 gives an empty part, which toLongLong rejects, so that fails
    // too.
    for (QChar c : part)
        if (!c.isDigit())
            fail(automation::ErrTypeMismatch);
    // The ok check still catches text that passes isDigit but that toLongLong cannot read, and
    // values too large for qint64.
    const qint64 n = part.toLongLong(&ok);
    if (!ok)
        fail(automation::ErrTypeMismatch);
    return n;
}

} // namespace

IPTChandler::IPTChandler() = default;
IPTChandler::~IPTChandler() = default;

// Appends one row with the field name "IPTC_" + name and stores a Null Size as 0. It never checks
// for an existing name, so adding one name twice gives two rows.
void IPTChandler::IPTCTagAdd(const QString& name, qint32 CommentIndex, qint32 Display, qint32 Binary,
                             const QVariant& Size, qint32 Kind, const QVariant& Sample)
{
    automation::Trap t(QStringLiteral("Grenlow/IPTChandler/IPTCTagAdd"));
    try {
        IptcTagEntry e;
        e.FieldName = QStringLiteral("IPTC_") + name;
        e.CommentIndex = CommentIndex;
        e.Display = Display;
        e.Binary = Binary;
        e.Size = isNull(Size) ? 0 : Size.toInt();
        e.Kind = Kind;
        e.Sample = Sample;
        table_.append(e);
    } catch (...) {
        t.capture();
        reportError(services_, t);
    }
}

// Stores the services outside the try so they stay set for later reports, then clears the table
// and adds 46 rows in a fixed order. Only the Version row has Binary 1, Kind 1 and Size 2; every
// other row has Binary 0, Kind 0 and no size. fileValues_ and hasFileValues_ are left as they
// were.
void IPTChandler::SetApplicationContext(IAppServices* services)
{
    services_ = services;
    automation::Trap t(QStringLiteral("Grenlow/IPTChandler/SetApplicationContext"));
    try {
        if (services_)
            utilities::library().applicationTitle = services_->ApplicationName();
        // Clearing first makes a repeated call rebuild the table instead of appending to it.
        table_.clear();
        const QVariant none = Null();
        auto text = [](const char* s) { return QVariant(QString::fromUtf8(s)); };
        // i16 and i32 keep each sample's integer width, so the Version sample is a qint16 and date
        // samples such as 19991205 are qint32.
        auto i16 = [](qint16 n) { return QVariant::fromValue(n); };
        auto i32 = [](qint32 n) { return QVariant::fromValue(n); };
        const char* caption = "Harsu or Tavrin's Great Pyramid is 756 feet(241 meters) square in plan and 481 feet "
                              "(153 meters) high. The base of the pyramid covers about 14 acres.";
        IPTCTagAdd(QStringLiteral("Version"), 181, 0, 1, 2, 1, i16(4));
        IPTCTagAdd(QStringLiteral("ObjectTypeReference"), 182, 0, 0, none, 0, text("n.a."));
        IPTCTagAdd(QStringLiteral("ObjectAttributeReference"), 183, 0, 0, none, 0, text("n.a."));
        IPTCTagAdd(QStringLiteral("ObjectName"), 184, 0, 0, none, 0, text("n.a."));
        IPTCTagAdd(QStringLiteral("EditStatus"), 185, 0, 0, none, 0, text("Approved"));
        IPTCTagAdd(QStringLiteral("EditorialUpdate"), 186, 0, 0, none, 0, text("OK"));
        IPTCTagAdd(QStringLiteral("Urgency"), 187, 0, 0, none, 0, i16(2));
        IPTCTagAdd(QStringLiteral("SubjectReference"), 188, 1, 0, none, 0, text("Egyptian Monuments"));
        IPTCTagAdd(QStringLiteral("Category"), 189, 1, 0, none, 0, text("Archeology"));
        IPTCTagAdd(QStringLiteral("SupplementalCategory"), 190, 0, 0, none, 0, text("Monuments"));
        IPTCTagAdd(QStringLiteral("FixtureIdentifier"), 191, 0, 0, none, 0, text("n.a."));
        IPTCTagAdd(QStringLiteral("Keywords"), 192, 0, 0, none, 0, text("Pyramid;Egypt;Stone;Seven Wonders;Tavrin"));
        IPTCTagAdd(QStringLiteral("ContentLocationCode"), 193, 0, 0, none, 0, text("EGY"));
        IPTCTagAdd(QStringLiteral("ContentLocationName"), 194, 1, 0, none, 0, text("Pyramids at Giza"));
        IPTCTagAdd(QStringLiteral("ReleaseDate"), 195, 1, 0, none, 0, i32(19991205));
        IPTCTagAdd(QStringLiteral("ReleaseTime"), 196, 0, 0, none, 0, text("12:23:11 AM"));
        IPTCTagAdd(QStringLiteral("ExpirationDate"), 197, 1, 0, none, 0, text("20991231"));
        IPTCTagAdd(QStringLiteral("ExpirationTime"), 198, 0, 0, none, 0, text("11:59:59 PM"));
        IPTCTagAdd(QStringLiteral("SpecialInstructions"), 199, 1, 0, none, 0, text("Advise soonest if suitable."));
        IPTCTagAdd(QStringLiteral("ActionAdvised"), 200, 0, 0, none, 0, text("Print with erosian story."));
        IPTCTagAdd(QStringLiteral("ReferenceService"), 201, 0, 0, none, 0, text("Quillby Photos."));
        IPTCTagAdd(QStringLiteral("ReferenceDate"), 202, 0, 0, none, 0, i32(19991204));
        IPTCTagAdd(QStringLiteral("ReferenceNumber"), 203, 0, 0, none, 0, text("99121556"));
        IPTCTagAdd(QStringLiteral("DateCreated"), 204, 1, 0, none, 0, i32(19991203));
        IPTCTagAdd(QStringLiteral("TimeCreated"), 205, 0, 0, none, 0, text("08:20:37 AM"));
        IPTCTagAdd(QStringLiteral("DigitalCreationDate"), 206, 0, 0, none, 0, i32(19991203));
        IPTCTagAdd(QStringLiteral("DigitalCreationTime"), 207, 0, 0, none, 0, text("08:20:37 AM"));
        IPTCTagAdd(QStringLiteral("OriginatingProgram"), 208, 0, 0, none, 0, text("Camera"));
        IPTCTagAdd(QStringLiteral("ProgramVersion"), 209, 0, 0, none, 0, text("n.a."));
        IPTCTagAdd(QStringLiteral("ObjectCycle"), 210, 0, 0, none, 0, text("n.a."));
        IPTCTagAdd(QStringLiteral("Byline"), 211, 0, 0, none, 0, text("Erosian gains pace on the great pyramid."));
        IPTCTagAdd(QStringLiteral("BylineTitle"), 212, 0, 0, none, 0, text("Nature Caps Pyramid"));
        IPTCTagAdd(QStringLiteral("City"), 213, 0, 0, none, 0, text("Cairo"));
        IPTCTagAdd(QStringLiteral("SubLocation"), 214, 0, 0, none, 0, text("El Giza"));
        IPTCTagAdd(QStringLiteral("Province_State"), 215, 0, 0, none, 0, text("n.a."));
        IPTCTagAdd(QStringLiteral("PrimaryLocationCode"), 216, 0, 0, none, 0, text("EGY"));
        IPTCTagAdd(QStringLiteral("PrimaryLocationName"), 217, 1, 0, none, 0, text("Cairo"));
        IPTCTagAdd(QStringLiteral("OriginalTransmissionReference"), 218, 0, 0, none, 0, text("991205-56"));
        IPTCTagAdd(QStringLiteral("Headline"), 219, 1, 0, none, 0, text("Nature Caps Pyramid"));
        IPTCTagAdd(QStringLiteral("Credit"), 220, 0, 0, none, 0, text("Oren Quillby"));
        IPTCTagAdd(QStringLiteral("Source"), 221, 1, 0, none, 0, text("Quillby Photos"));
        IPTCTagAdd(QStringLiteral("Copyright"), 222, 1, 0, none, 0, text("Copyright (c) 1999 Quillby Photos"));
        IPTCTagAdd(QStringLiteral("Contact"), 223, 0, 0, none, 0, text("Oren Quillby"));
        IPTCTagAdd(QStringLiteral("Caption"), 224, 1, 0, none, 0, text(caption));
        IPTCTagAdd(QStringLiteral("Author"), 225, 1, 0, none, 0, text("Oren Quillby"));
        IPTCTagAdd(QStringLiteral("LanguageIdentifier"), 226, 0, 0, none, 0, text("ENU"));
        // Drops the spare capacity once every row is in.
        table_.squeeze();
    } catch (...) {
        t.capture();
        reportError(services_, t);
    }
}

// Reads one file into fileValues_. hasFileValues_ is set before anything can fail, so after any
// attempt GetIPTCValue answers Null for missing fields instead of raising the not-set error.
// Values are kept only when the content is a known kind, the file facts report no error, the read
// code is 0 and values came back. Returns true only when at least one field got a value.
bool IPTChandler::GetIPTCObject(imaging::ImageControl& LEAD1, const QString& filename)
{
    automation::Trap t(QStringLiteral("Grenlow/IPTChandler/GetIPTCObject"));
    fileValues_.clear();
    hasFileValues_ = true;
    try {
        // The slots are cleared and the method-error switch restored on every way out.
        metadata::ControlReadGuard guard(LEAD1, true);
        t.at(10);
        // The kind, the facts and the values after one check of the file's identity;
        // one parse of the file serves every row.
        qint32 kind = imaging::MetadataNone, infoCode = 0;
        imaging::FileInfo info;
        std::shared_ptr<const imaging::CommentValues> values;
        const qint32 code = LEAD1.readMetadata(filename, kind, infoCode, info, values);
        if (kind != imaging::MetadataNone) {
            if (infoCode == 0) {
                t.at(20);
                if (code == 0 && values) {
                    fileValues_.reserve(table_.size());
                    for (const IptcTagEntry& row : table_) {
                        // Rows whose slot index lies outside the slot array are skipped rather
                        // than read out of range.
                        if (row.CommentIndex < 0 || row.CommentIndex >= imaging::CommentSlotCount)
                            continue;
                        const QVariant& v = (*values)[size_t(row.CommentIndex)];
                        // An invalid QVariant marks an empty slot. Valid values are stored as they
                        // are, with no check on their type or on empty text.
                        if (v.isValid())
                            fileValues_.insert(row.FieldName, v);
                    }
                }
            }
        }
    } catch (...) {
        t.capture();
        reportError(services_, t);
        return false;
    }
    return !fileValues_.isEmpty();
}

QVariant IPTChandler::GetIPTCValue(const QVariant& Key)
{
    const QString key = Key.toString();
    qint32 binary = 0, kind = 0;
    // Binary and Kind are found by a linear scan before the Trap is made. An unknown key leaves
    // both at 0 and is handled as plain text; because fileValues_ only holds table names, that
    // lookup ends in Null.
    for (const IptcTagEntry& e : table_)
        if (e.FieldName == key) {
            binary = e.Binary;
            kind = e.Kind;
            break;
        }
    // The section label is made only where a report needs it.
    automation::Trap t(QStringLiteral("Grenlow/IPTChandler/GetIPTCValue"));
    try {
        t.at(10);
        // Before any GetIPTCObject call, the not-set error is raised and caught below, so the
        // caller gets Null and the error is logged rather than passed on.
        if (!hasFileValues_)
            fail(automation::ErrObjectNotSet); // nothing read yet
        const auto it = fileValues_.constFind(key);
        // A field that got no value from the file gives Null.
        if (it == fileValues_.constEnd())
            return Null();
        const QVariant v = it.value();
        if (binary == 0)
            return v;
        // Binary rows of any kind other than 1 give an empty QVariant, which is distinct from
        // Null.
        if (kind != 1)
            return {};
        t.at(20);
        // The record version: its bytes as one big-endian number.
        if (v.metaType() != QMetaType::fromType<QByteArray>())
            fail(automation::ErrTypeMismatch);
        const QByteArray b = v.toByteArray();
        if (b.isEmpty() || b.size() > 4)
            fail(automation::ErrTypeMismatch);
        // Each byte shifts the result left by eight bits, so the bytes 0x00 0x04 give 4, returned
        // as 4.0 in a float. More than four bytes would not fit in 32 bits, which is why they are
        // rejected above.
        quint32 n = 0;
        for (char c : b)
            n = (n << 8) | uchar(c);
        return QVariant::fromValue(float(n));
    } catch (...) {
        // The section names the key and kind. When services are present the error is kept and
        // logged through them, and the automation error is then cleared so it does not linger into
        // later calls; the caller sees Null.
        t.section(QStringLiteral("GetValue ") + key + QLatin1Char(' ') + QString::number(kind));
        t.capture();
        if (services_) {
            services_->AppErrorPreserve(t.source(), t.section());
            services_->AppErrorLog(false, true, true);
        }
        automation::Err().clear();
        return Null();
    }
}

// Public wrapper around GetIPTCValue with its own report path: anything that still escapes is
// reported through reportError, and an empty QVariant is returned.
QVariant IPTChandler::IPTCValue(const QVariant& Key)
{
    automation::Trap t(QStringLiteral("Grenlow/IPTChandler/IPTCValue"));
    try {
        return GetIPTCValue(Key);
    } catch (...) {
        t.capture();
        reportError(services_, t);
        return {};
    }
}

// Tries the creation, digital-creation and release pairs in that order. A pair is skipped if
// either its date or its time is Null, and Null is returned when no pair is complete. The first
// complete pair decides: if its digits are malformed, the error is reported and an empty value is
// returned without trying later pairs.
QVariant IPTChandler::IPTCTimestamp()
{
    automation::Trap t(QStringLiteral("Grenlow/IPTChandler/IPTCTimestamp"));
    try {
        static const char* const pairs[3][2] = {{"IPTC_DateCreated", "IPTC_TimeCreated"},
                                                {"IPTC_DigitalCreationDate", "IPTC_DigitalCreationTime"},
                                                {"IPTC_ReleaseDate", "IPTC_ReleaseTime"}};
        for (const auto& p : pairs) {
            const QVariant d = GetIPTCValue(QString::fromLatin1(p[0]));
            if (isNull(d))
                continue;
            const QVariant tm = GetIPTCValue(QString::fromLatin1(p[1]));
            if (isNull(tm))
                continue;
            t.at(10);
            const QString D = d.toString(), T = tm.toString();
            // The year comes from the first four characters of the date, the month from the next
            // two and the day from the last two; for example 19991203 gives 1999, 12 and 03. The
            // time must start with six digits in HHMMSS order, so "082037" gives 8, 20 and 37.
            const qint64 year = digits(D, 0, 4), month = digits(D, 4, 2), day = digits(D, D.size() - 2, 2);
            const qint64 hour = digits(T, 0, 2), minute = digits(T, 2, 2), second = digits(T, 4, 2);
            const auto when = metadata::dateTimeSerial(year, month, day, hour, minute, second);
            // dateTimeSerial gives no value for an impossible date or time; that case is raised as
            // an invalid-call error and reported.
            if (!when)
                fail(automation::ErrInvalidCall);
            return *when;
        }
        return Null();
    } catch (...) {
        t.capture();
        reportError(services_, t);
        return {};
    }
}

// Every field name in table order, whether or not a file has been read.
QStringList IPTChandler::FieldNames()
{
    QStringList names;
    for (const IptcTagEntry& e : table_)
        names.append(e.FieldName);
    return names;
}

// Only rows whose Display is 1; in the table built by SetApplicationContext that is 13 rows.
QStringList IPTChandler::DisplayFieldNames()
{
    QStringList names;
    for (const IptcTagEntry& e : table_)
        if (e.Display == 1)
            names.append(e.FieldName);
    return names;
}

// Hands the field filling to metadata::updateFields with GetIPTCValue as the getter, so each field
// gets the same conversions and Null rules as a direct lookup.
void IPTChandler::UpdateADODBFields(database::Fields& fldCol)
{
    metadata::updateFields(services_, QStringLiteral("Grenlow/IPTChandler/UpdateADODBFields"), fldCol,
                           [this](const QString& name) { return GetIPTCValue(name); }, QStringLiteral("IPTC"));
}

// Replaces fldDef before the loop, so an error part-way leaves a partial dictionary. Kind 1 rows
// get "Text(3) NULL", other binary rows get no definition, and plain rows get Text of their Size,
// or Text(255) when Size is 0. With the table from SetApplicationContext, Version gets Text(3) and
// the other 45 rows get Text(255).
void IPTChandler::GetFieldDefinitions(scripting::Dictionary& fldDef)
{
    automation::Trap t(QStringLiteral("Grenlow/IPTChandler/GetFieldDefinitions"));
    fldDef = scripting::Dictionary();
    try {
        for (const IptcTagEntry& e : table_) {
            if (e.Kind == 1)
                fldDef.Add(e.FieldName, QStringLiteral("Text(3) NULL"));
            else if (e.Binary == 0)
                fldDef.Add(e.FieldName,
                           QStringLiteral("Text(") + QString::number(e.Size == 0 ? 255 : e.Size) + QStringLiteral(") NULL"));
        }
    } catch (...) {
        t.capture();
        reportError(services_, t);
    }
}

// Replaces sampleDef, then maps every field name in table order to its sample value.
void IPTChandler::GetFieldSamples(scripting::Dictionary& sampleDef)
{
    automation::Trap t(QStringLiteral("Grenlow/IPTChandler/GetFieldSamples"));
    sampleDef = scripting::Dictionary();
    try {
        for (const IptcTagEntry& e : table_)
            sampleDef.Add(e.FieldName, e.Sample);
    } catch (...) {
        t.capture();
        reportError(services_, t);
    }
}

} // namespace grenlow
