// ImageControl::readComment: the comment numbering, the value kinds, texts that are not
// UTF-8, files that are no pictures, and the cache of the last file.

#include "host/ExifSample.h"
#include "platform/automation/Error.h"
#include "platform/imaging/ImageControl.h"
#include "platform/imaging/Metadata.h"
#include "tests/common/TestSupport.h"

#include <QFile>
#include <QImage>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Made once per process through the static, so every test in this file writes its pictures into
// the same folder.
QString folder()
{
    static const QString f = testsupport::makeFolder(QStringLiteral("pics"));
    return f;
}

// Passes only when the variant's type is exactly T and its value equals expected, so a text that
// comes back as QByteArray instead of QString fails even when the bytes match.
template <typename T>
bool holds(const QVariant& v, const T& expected)
{
    return v.metaType() == QMetaType::fromType<T>() && v.value<T>() == expected;
}

} // namespace

TEST(ReadComment, IndexesAndKinds)
{
    const QString path = folder() + "/sample.jpg";
    // The sample picture fixes every expected value below; the index passed to readComment picks
    // one comment slot, and the exact type expected shows which value kind that slot gives.
    ASSERT_TRUE(lumorihost::writeSamplePicture(path));
    imaging::ImageControl c;
    EXPECT_TRUE(holds(c.readComment(path, 0, 0), QStringLiteral("Oren Quillby")));
    EXPECT_TRUE(holds(c.readComment(path, 0, 5), QStringLiteral("Kesto Corp.")));
    EXPECT_TRUE(holds(c.readComment(path, 0, 21), QByteArray("0220")));
    EXPECT_TRUE(holds(c.readComment(path, 0, 22), QStringLiteral("2003:04:13 16:45:12")));
    EXPECT_TRUE(holds(c.readComment(path, 0, 27), QList<qint32>{-1, 3}));
    EXPECT_TRUE(holds(c.readComment(path, 0, 30), qint16(5)));
    EXPECT_TRUE(holds(c.readComment(path, 0, 34), QList<qint32>{10, 2500}));
    EXPECT_TRUE(holds(c.readComment(path, 0, 41), QByteArray("\x02\x00\x00\x00", 4)));
    EXPECT_TRUE(holds(c.readComment(path, 0, 43), QList<qint32>{29, 1, 5885, 100, 0, 1}));
    EXPECT_TRUE(holds(c.readComment(path, 0, 46), uchar(0)));
    EXPECT_TRUE(holds(c.readComment(path, 0, 169), QList<qint16>{996, 455}));
    EXPECT_TRUE(holds(c.readComment(path, 0, 172), QByteArray("\x03")));
    EXPECT_TRUE(holds(c.readComment(path, 0, 181), QByteArray("\x00\x04", 2)));
    EXPECT_TRUE(holds(c.readComment(path, 0, 192), QStringLiteral("Pyramid;Egypt;Stone;Seven Wonders;Tavrin")));
    EXPECT_TRUE(holds(c.readComment(path, 0, 204), QStringLiteral("19991203")));
    // This value comes back as bytes with its leading 8-byte character-code header kept, so only
    // that header is compared and the text after it is left unchecked.
    const QByteArray comment = c.readComment(path, 0, 37).toByteArray();
    EXPECT_EQ(comment.left(8), QByteArray("ASCII\0\0\0", 8));
    // Indexes without a value, or outside the slots, are Empty.
    EXPECT_FALSE(c.readComment(path, 0, 10).isValid());
    EXPECT_FALSE(c.readComment(path, 0, 191).isValid());
    EXPECT_FALSE(c.readComment(path, 0, 245).isValid());
    EXPECT_FALSE(c.readComment(path, 0, -1).isValid());
    // The value read stays in its slot until cleared.
    EXPECT_TRUE(holds(c.comment(5), QStringLiteral("Kesto Corp.")));
    // Setting an invalid QVariant empties the slot, so comment(5) no longer gives the cached
    // maker.
    c.setComment(5, QVariant());
    EXPECT_FALSE(c.comment(5).isValid());
}

TEST(ReadComment, TextsThatAreNotUtf8AndIptcCharacterSet)
{
    const QString path = folder() + "/texts.jpg";
    ASSERT_TRUE(lumorihost::writeMetadataPicture(path, "JPG", [](Exiv2::ExifData& e, Exiv2::IptcData& i) {
        // Index 0 reads this artist tag and index 5 the make tag; the artist's bytes are not valid
        // UTF-8, so the expected text shows the reader falling back to Windows-1252.
        e["Exif.Image.Artist"] = "Ren\xe9 \x80";          // Windows-1252
        e["Exif.Image.Make"] = "Ren\xc3\xa9";             // UTF-8
        // The envelope character set record tells the reader how to decode the city's bytes, read
        // back at index 213.
        lumorihost::iptcAdd(i, "Iptc.Envelope.CharacterSet", "\x1b%G");
        lumorihost::iptcAdd(i, "Iptc.Application2.City", "K\xc3\xb6ln");
    }));
    imaging::ImageControl c;
    EXPECT_EQ(c.readComment(path, 0, 0).toString(), QStringLiteral("Ren\u00E9 \u20AC"));
    EXPECT_EQ(c.readComment(path, 0, 5).toString(), QStringLiteral("Ren\u00E9"));
    EXPECT_EQ(c.readComment(path, 0, 213).toString(), QStringLiteral("K\u00F6ln"));
}

TEST(ReadComment, FilesThatCannotBeRead)
{
    imaging::ImageControl c;
    const QString missing = folder() + "/missing.jpg";
    // With method errors off, a missing file gives an invalid QVariant instead of raising.
    EXPECT_FALSE(c.readComment(missing, 0, 5).isValid());
    c.setEnableMethodErrors(true);
    EXPECT_EQ(testsupport::raisedError([&] { c.readComment(missing, 0, 5); }), imaging::ErrFileUnavailable);
    const QString fifo = folder() + "/pipe.jpg";
    // A FIFO with no writer would block an ordinary open; the expected error shows it is refused
    // as unavailable without waiting.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(testsupport::raisedError([&] { c.readComment(fifo, 0, 5); }), imaging::ErrFileUnavailable);
    // The 13 bytes begin like a JPEG, so metadataFileKind below reports MetadataJpeg, yet reading
    // the metadata fails with ErrUnreadable rather than ErrFileUnavailable.
    const QString junk = testsupport::writeFile(folder() + "/junk.jpg", QByteArray("\xFF\xD8\xFF\xE1\x00\x10garbage", 13));
    EXPECT_EQ(testsupport::raisedError([&] { c.readComment(junk, 0, 5); }), imaging::ErrUnreadable);
    // With errors off again, the same unreadable file gives an invalid QVariant.
    c.setEnableMethodErrors(false);
    EXPECT_FALSE(c.readComment(junk, 0, 5).isValid());
    const QString empty = testsupport::writeFile(folder() + "/empty.jpg", QByteArray());
    EXPECT_FALSE(c.readComment(empty, 0, 5).isValid());
    EXPECT_EQ(imaging::metadataFileKind(fifo), imaging::MetadataNone);
    EXPECT_EQ(imaging::metadataFileKind(empty), imaging::MetadataNone);
    EXPECT_EQ(imaging::metadataFileKind(junk), imaging::MetadataJpeg);
}

TEST(ReadComment, AFileChangedSinceTheLastReadIsReadAgain)
{
    const QString path = folder() + "/changing.jpg";
    ASSERT_TRUE(lumorihost::writeMetadataPicture(path, "JPG", [](Exiv2::ExifData& e, Exiv2::IptcData&) {
        e["Exif.Image.Make"] = "First";
    }));
    imaging::ImageControl c;
    EXPECT_EQ(c.readComment(path, 0, 5).toString(), "First");
    const QString other = folder() + "/other.jpg";
    ASSERT_TRUE(lumorihost::writeMetadataPicture(other, "JPG", [](Exiv2::ExifData& e, Exiv2::IptcData&) {
        e["Exif.Image.Make"] = "Second maker";
    }));
    // The path stays the same after the rename, so the cache has to detect the replaced file by
    // something other than its name.
    ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()), 0);
    EXPECT_EQ(c.readComment(path, 0, 5).toString(), "Second maker");
}

TEST(ReadComment, FileFactsOfAChangedFileAreReadAgain)
{
    // The facts of a file are kept for the metadata readers' second question, and given
    // again only while the file is the same.
    const QString path = folder() + "/facts.jpg";
    ASSERT_TRUE(QImage(16, 8, QImage::Format_RGB32).save(path, "JPG"));
    imaging::ImageControl c;
    imaging::FileInfo info;
    ASSERT_EQ(c.fileInfo(path, info), 0);
    EXPECT_EQ(info.width, 16);
    // A second query of the unchanged file gives the same width.
    ASSERT_EQ(c.fileInfo(path, info), 0);
    EXPECT_EQ(info.width, 16);
    const QString other = folder() + "/facts-other.jpg";
    ASSERT_TRUE(QImage(24, 8, QImage::Format_RGB32).save(other, "JPG"));
    // The same path now holds a 24-pixel-wide picture, so a width of 16 would show stale facts
    // were given.
    ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()), 0);
    ASSERT_EQ(c.fileInfo(path, info), 0);
    EXPECT_EQ(info.width, 24);
    ASSERT_TRUE(QFile::remove(path));
    c.setEnableMethodErrors(true);
    EXPECT_EQ(testsupport::raisedError([&] { c.fileInfo(path, info); }), imaging::ErrFileUnavailable);
    testsupport::writeFile(path, "not a picture");
    EXPECT_EQ(testsupport::raisedError([&] { c.fileInfo(path, info); }), imaging::ErrUnreadable);
    // Asking again still raises, so a failed read is not kept as a valid result.
    EXPECT_EQ(testsupport::raisedError([&] { c.fileInfo(path, info); }), imaging::ErrUnreadable);
}
