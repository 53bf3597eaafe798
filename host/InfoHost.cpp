/*
 * Runs the --info mode. It opens or creates an album and makes sure a fixed set of EXIF and IPTC
 * columns exists. It then enters the given file as a new picture in one transaction, has
 * ImageInfoText compose three texts from one item list, and prints them. The connection, the
 * CustomFields object and the image control are made once in runInfo and passed down, so the
 * columns exist before the picture's rows are written and the picture exists before the texts are
 * asked for. With a screenshot path, drawTexts renders the three texts into side-by-side panels
 * and saves the page.
 */
#include "host/InfoHost.h"
#include "host/HeadlessRun.h"

#include "foundation/imageinfo/CustomFields.h"
#include "foundation/imageinfo/EXIFhandler.h"
#include "foundation/imageinfo/IPTChandler.h"
#include "foundation/imageinfo/ImageInfoText.h"
#include "foundation/imageinfo/TextFormatting.h"
#include "foundation/imageinfo/TextTargets.h"
#include "platform/automation/Error.h"
#include "platform/database/Recordset.h"
#include "platform/database/TestAlbum.h"
#include "platform/imaging/ImageControl.h"
#include "platform/scripting/Dictionary.h"
#include "platform/scripting/FileSystem.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <cstdio>

namespace lumorihost {

namespace {

// Prints one line on standard output as UTF-8, so non-ASCII file names and text come out whole.
void line(const QString& s) { std::printf("%s\n", s.toUtf8().constData()); }

// One item of the information text; its three strings go, at the same index, into the descriptor,
// prefix and separator lists that setItems builds, with the backslash sequences kept as written
// for ImageInfoText to read.
struct Item {
    const char* key;
    const char* prefix;
    const char* separator;
};

// The items shown: a heading, the file's facts, the keywords and the camera data.
const Item items[] = {
    {"Description/Filename", "", "\\b\\c\\n"},
    {"Filename", "File: ", "\\n"},
    {"Size", "Size: ", "; "},
    {"Resolution", "", "\\n"},
    {"Date Modified", "Modified: ", "\\n"},
    {"Date", "Taken: |", "\\n"},
    {"'Keywords' HEADER", "Keywords: ", "\\b"},
    {"Keywords", "", ", |\\n"},
    {"'EXIF' HEADER", "Camera", "\\b\\n"},
    {"EXIF_Make", "", " "},
    {"EXIF_Model", "", "\\n"},
    {"EXIF_fStop", "f/", ", "},
    {"EXIF_ExposureTime", "", " s\\n"},
    {"EXIF_SubjectDistance", "Distance: ", "\\n"},
    {"EXIF_Flash", "No flash|Flash fired", "\\n"},
    {"'IPTC' HEADER", "Caption", "\\b\\n"},
    {"IPTC_Caption", "", "\\i\\n"},
    {"IPTC_City", "City: ", "\\n"},
    {"'No Open Album' STATUS", "No Open Album", ""},
};

// The columns addColumns makes sure the EXIF table has, on top of whatever it already holds.
const QStringList exifColumns = {"EXIF_Make",      "EXIF_Model",           "EXIF_DateTimeOriginal",
                                 "EXIF_fStop",     "EXIF_ExposureTime",    "EXIF_SubjectDistance",
                                 "EXIF_Flash",     "EXIF_ISOSpeedRating"};
// The same for the IPTC table; IPTC_Keywords is also read directly by enterPictureRows to fill the
// Keywords table.
const QStringList iptcColumns = {"IPTC_Caption", "IPTC_City", "IPTC_Keywords"};

// Hands the item table to ImageInfoText as four parallel lists of equal length, one entry per item
// in table order, with every item marked as shown; an item's position must match across all four
// lists.
void setItems(grenlow::ImageInfoText& t)
{
    QList<bool> shown;
    QStringList keys, prefixes, separators;
    for (const Item& i : items) {
        shown << true;
        keys << QString::fromUtf8(i.key);
        prefixes << QString::fromUtf8(i.prefix);
        separators << QString::fromUtf8(i.separator);
    }
    t.TextRequired(shown);
    t.Descriptors(keys);
    t.Prefixes(prefixes);
    t.Separators(separators);
}

// An existing file is opened as it stands, so the default temporary album keeps the pictures of
// earlier runs; otherwise a new test album is created at the path.
database::Connection openAlbum(const QString& path)
{
    if (QFileInfo::exists(path)) {
        database::Connection c;
        c.Open(database::albumConnectionString(path));
        return c;
    }
    return database::createTestAlbum(path, {});
}

// The columns of a custom table after adding the host's set.
bool addColumns(grenlow::IAppServices& services, grenlow::CustomFields& cf, const QString& code,
                const QStringList& wanted)
{
    // Starts from the columns the table already has so that none is dropped: the result holds the
    // existing names, then each wanted name not among them, so a table holding only EXIF_Make gets
    // the other seven appended.
    scripting::Dictionary have;
    cf.getFieldTypeCollection({code}, have);
    QStringList all = have.Keys();
    for (const QString& n : wanted)
        if (!all.contains(n))
            all << n;
    scripting::Dictionary defs;
    // Field definitions come from the handler of the table's kind; any code other than EXIF gets
    // the IPTC handler's definitions.
    if (code == QLatin1String("EXIF")) {
        grenlow::EXIFhandler h;
        h.SetApplicationContext(&services);
        h.GetFieldDefinitions(defs);
    } else {
        grenlow::IPTChandler h;
        h.SetApplicationContext(&services);
        h.GetFieldDefinitions(defs);
    }
    const bool added = cf.ModifyDatabaseStructure(code, all, defs);
    // Echoes, indented, the statements the structure change ran, under the heading runInfo
    // printed.
    for (const QString& s : cf.LastStatements())
        line(QStringLiteral("  ") + s);
    return added;
}

// Declared ahead so that enterPicture, which wraps it in the transaction, can come first.
qint32 enterPictureRows(grenlow::IAppServices& services, database::Connection& c, imaging::ImageControl& control,
                        const QString& file);

// Enters the file as a new picture of the album; its id.
qint32 enterPicture(grenlow::IAppServices& services, database::Connection& c, imaging::ImageControl& control,
                    const QString& file)
{
    // The picture, its keywords and its EXIF and IPTC rows are one transaction: one
    // commit per picture, however many keywords it has.
    c.BeginTrans();
    try {
        const qint32 id = enterPictureRows(services, c, control, file);
        c.CommitTrans();
        return id;
    } catch (...) {
        // Any exception rolls back the partly entered picture if the connection still has a
        // transaction open, and is rethrown so runInfo reports it.
        if (c.InTransaction())
            c.RollbackTrans();
        throw;
    }
}

qint32 enterPictureRows(grenlow::IAppServices& services, database::Connection& c, imaging::ImageControl& control,
                        const QString& file)
{
    // The next id is one past the largest: an empty Pictures table gives NULL, which reads as 0,
    // so the first picture is 1; with a largest id of 7 the new one is 8.
    database::Recordset max = c.Execute(QStringLiteral("SELECT MAX(PicID) FROM Pictures"));
    const qint32 id = max.Fields(0).Value().toInt() + 1;
    // Closed before the inserts below run on the same connection.
    max.Close();

    grenlow::EXIFhandler exif;
    grenlow::IPTChandler iptc;
    exif.SetApplicationContext(&services);
    iptc.SetApplicationContext(&services);
    // Each flag records whether the file carried that kind of data; later steps read values from a
    // handler only when its flag is set.
    const bool hasExif = exif.GetExifObject(control, file);
    const bool hasIptc = iptc.GetIPTCObject(control, file);

    imaging::FileInfo info;
    control.setEnableMethodErrors(false);
    control.fileInfo(file, info);
    const QFileInfo fi(file);
    // The date taken is the EXIF original date only when that yields a date-time; anything else,
    // including a file without EXIF, falls back to the file's modification time.
    QVariant taken = hasExif ? exif.ExifValue(QStringLiteral("EXIF_DateTimeOriginal")) : QVariant();
    if (taken.typeId() != QMetaType::QDateTime)
        taken = fi.lastModified();
    // An invalid or null caption becomes an empty description.
    const QVariant caption = hasIptc ? iptc.IPTCValue(QStringLiteral("IPTC_Caption")) : QVariant();
    // Eighteen placeholders bound in column order; the directory is given with a trailing slash.
    c.Execute(QStringLiteral("INSERT INTO Pictures (PicID, PicFilename, PicDirectory, PicDriveLetter, PicDriveType, "
                             "PicDriveSerial, PicDriveVolLab, PicDescription, PicDate, PicDateConfirmed, PicDateMask, "
                             "PicFileDate, PicFileSize, PicHeight, PicWidth, PicRotate, PicQuality, PicLandscapeSize) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
              nullptr,
              {id, fi.fileName(), fi.absolutePath() + u'/', QStringLiteral("C"), 2, 0, QStringLiteral(" "),
               caption.isValid() && !caption.isNull() ? caption.toString() : QString(), taken, true,
               QStringLiteral("time"), fi.lastModified(), fi.size(), info.height, info.width, 0, -1, 1});
    if (hasIptc) {
        const QString words = iptc.IPTCValue(QStringLiteral("IPTC_Keywords")).toString();
        // Keywords are separated by semicolons; empty pieces are skipped and each is trimmed, so
        // "sea; sun;;" gives two rows, "sea" and "sun".
        for (const QString& k : words.split(u';', Qt::SkipEmptyParts))
            c.Execute(QStringLiteral("INSERT INTO Keywords (PicId, Keyword) VALUES (?, ?)"), nullptr,
                      {id, k.trimmed()});
    }
    // Both comment tables get a row for the picture even when the file has no such data; the row
    // then holds only PicId.
    for (const char* table : {"EXIF_Comments", "IPTC_Comments"}) {
        database::Recordset rs;
        rs.Open(QString::fromLatin1(table), c, database::adOpenKeyset, database::adLockOptimistic,
                database::adCmdTableDirect);
        rs.AddNew();
        rs.Fields(QStringLiteral("PicId")).setValue(id);
        database::Fields fields = rs.Fields();
        // The first letter tells the two table names apart.
        if (table[0] == 'E') {
            if (hasExif)
                exif.UpdateADODBFields(fields);
        } else if (hasIptc) {
            iptc.UpdateADODBFields(fields);
        }
        rs.Update();
        rs.Close();
    }
    return id;
}

// The three texts drawn side by side, each under its title.
bool drawTexts(grenlow::IAppServices& services, const QStringList& titles, const QStringList& texts,
               const QString& out)
{
    // Page size for three panels: width 12 + 3 × (380 + 12) = 1188, height 560 + 2 × 12 = 584.
    const int panelW = 380, panelH = 560, gap = 12;
    QImage page(gap + titles.size() * (panelW + gap), panelH + 2 * gap, QImage::Format_RGB32);
    page.fill(QColor(0xE8, 0xF0, 0xF8));
    grenlow::TextFormatting tf;
    tf.SetApplicationContext(&services);
    for (qsizetype i = 0; i < titles.size(); ++i) {
        QImage panel(panelW, panelH, QImage::Format_RGB32);
        panel.fill(Qt::white);
        {
            // The painter lives only in this block, so the border and title are finished before
            // the panel is handed to the text target.
            QPainter p(&panel);
            p.setPen(QColor(0x78, 0xA0, 0xC8));
            p.drawRect(0, 0, panelW - 1, panelH - 1);
            QFont f(QStringLiteral("Sans"), 11, QFont::Bold);
            p.setFont(f);
            p.setPen(QColor(0x30, 0x50, 0x80));
            p.drawText(QRect(0, 6, panelW, 24), Qt::AlignCenter, titles.at(i));
        }
        // A new target per panel; the same formatter is reused, so each setting below is set again
        // for every panel.
        auto target = std::make_shared<grenlow::PaintTextTarget>(grenlow::PaintTextTarget::PictureBox, panel);
        tf.OutputTarget(target);
        tf.FontName(QStringLiteral("Sans"));
        tf.FontSize(9);
        tf.InterLinePercent(0.1f);
        // Limits are the panel's pixel margins times 15: left 12 px gives 180, right (380 − 12) ×
        // 15 = 5520, top 40 px (below the title band) gives 600, bottom (560 − 8) × 15 = 8280.
        tf.LeftLimit(12 * 15);
        tf.RightLimit((panelW - 12) * 15);
        tf.TopLimit(40 * 15);
        tf.BottomLimit((panelH - 8) * 15);
        tf.GetPrintHeightOnly(false);
        tf.OutputText(texts.at(i));
        tf.RenderText();
        QPainter pp(&page);
        // Panel i sits at x = 12 + i × 392, so panels 0, 1 and 2 start at 12, 404 and 796.
        pp.drawImage(gap + int(i) * (panelW + gap), gap, panel);
    }
    return saveScreenshot(page, out);
}

} // namespace

int runInfo(grenlow::IAppServices& services, const QString& file, const QString& album, const QString& screenshot)
{
    try {
        if (!scripting::FileExists(file)) {
            std::fprintf(stderr, "lumori-host: no such file: %s\n", qPrintable(file));
            return 1;
        }
        // Without --album the same temporary album is used on every run.
        const QString albumPath = album.isEmpty() ? QDir::tempPath() + QStringLiteral("/lumori-info-album.mdb") : album;
        database::Connection c = openAlbum(albumPath);
        line(QStringLiteral("Album: ") + albumPath);

        grenlow::CustomFields cf;
        cf.SetApplicationContext(&services);
        cf.connection(c);
        line(QStringLiteral("EXIF columns:"));
        // Columns are added before the picture is entered so that its EXIF and IPTC rows can fill
        // them.
        addColumns(services, cf, QStringLiteral("EXIF"), exifColumns);
        line(QStringLiteral("IPTC columns:"));
        addColumns(services, cf, QStringLiteral("IPTC"), iptcColumns);

        imaging::ImageControl control(QStringLiteral("LEAD1"));
        const qint32 id = enterPicture(services, c, control, file);
        line(QStringLiteral("Entered as picture %1").arg(id));
        QString details;
        // Both calls append to the same string, EXIF details first.
        cf.getDisplayText(QStringLiteral("EXIF"), id, details);
        cf.getDisplayText(QStringLiteral("IPTC"), id, details);
        line(details);

        grenlow::ImageInfoText t;
        t.SetApplicationContext(&services);
        // The connection, control, file and picture id are all set before the three texts are
        // asked for.
        t.connection(c);
        t.LEADcontrol(&control);
        t.filename(file);
        t.PicID(id);
        t.EXIFDistUnit(services.EXIFDistUnit());
        setItems(t);
        const QString fileText = t.GetFileImageInfoText();
        const QString albumText = t.GetDatabaseImageInfoText();
        const QString sampleText = t.GetSampleImageInfoText();
        line(QStringLiteral("\nFile text:\n") + fileText);
        line(QStringLiteral("\nAlbum text:\n") + albumText);
        line(QStringLiteral("\nSample preview:\n") + sampleText);

        // A page that cannot be saved makes the run return 1, after the texts were printed.
        if (!screenshot.isEmpty()) {
            if (!drawTexts(services, {QStringLiteral("File text"), QStringLiteral("Album text"),
                                      QStringLiteral("Sample preview")},
                           {fileText, albumText, sampleText}, screenshot))
                return 1;
            line(QStringLiteral("\nDrawn into ") + screenshot);
        }
        c.Close();
        return 0;
    } catch (const automation::Error& e) {
        // Only automation errors are caught here and reported with their number and description;
        // other exceptions leave runInfo.
        std::fprintf(stderr, "lumori-host: error %d: %s\n", e.number, qPrintable(e.description));
        return 1;
    }
}

} // namespace lumorihost
