// ImageControl::readComment: the comment numbering, the value kinds, texts that are not
// UTF-8, files that are no pictures, and the cache of the last file.

#include "host/ExifSample.h"
#include "platform/automation/Error.h"
#include "platform/imaging/ImageControl.h"
#include "platform/imaging/Metadata.h"
#include "tests/common/TestSupport.h"

#include <QFile>
#include <QImage>
#include <QStringList>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <map>

namespace {

QString folder()
{
    static const QString f = testsupport::makeFolder(QStringLiteral("pics"));
    return f;
}

template <typename T>
bool holds(const QVariant& v, const T& expected)
{
    return v.metaType() == QMetaType::fromType<T>() && v.value<T>() == expected;
}

} // namespace

TEST(ReadComment, IndexesAndKinds)
{
    const QString path = folder() + "/sample.jpg";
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
    const QByteArray comment = c.readComment(path, 0, 37).toByteArray();
    EXPECT_EQ(comment.left(8), QByteArray("ASCII\0\0\0", 8));
    // Indexes without a value, or outside the slots, are Empty.
    EXPECT_FALSE(c.readComment(path, 0, 10).isValid());
    EXPECT_FALSE(c.readComment(path, 0, 191).isValid());
    EXPECT_FALSE(c.readComment(path, 0, 245).isValid());
    EXPECT_FALSE(c.readComment(path, 0, -1).isValid());
    // The value read stays in its slot until cleared.
    EXPECT_TRUE(holds(c.comment(5), QStringLiteral("Kesto Corp.")));
    c.setComment(5, QVariant());
    EXPECT_FALSE(c.comment(5).isValid());
}

TEST(ReadComment, TextsThatAreNotUtf8AndIptcCharacterSet)
{
    const QString path = folder() + "/texts.jpg";
    ASSERT_TRUE(lumorihost::writeMetadataPicture(path, "JPG", [](Exiv2::ExifData& e, Exiv2::IptcData& i) {
        e["Exif.Image.Artist"] = "Ren\xe9 \x80";          // Windows-1252
        e["Exif.Image.Make"] = "Ren\xc3\xa9";             // UTF-8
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
    EXPECT_FALSE(c.readComment(missing, 0, 5).isValid());
    c.setEnableMethodErrors(true);
    EXPECT_EQ(testsupport::raisedError([&] { c.readComment(missing, 0, 5); }), imaging::ErrFileUnavailable);
    const QString fifo = folder() + "/pipe.jpg";
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(testsupport::raisedError([&] { c.readComment(fifo, 0, 5); }), imaging::ErrFileUnavailable);
    const QString junk = testsupport::writeFile(folder() + "/junk.jpg", QByteArray("\xFF\xD8\xFF\xE1\x00\x10garbage", 13));
    EXPECT_EQ(testsupport::raisedError([&] { c.readComment(junk, 0, 5); }), imaging::ErrUnreadable);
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
    ASSERT_EQ(c.fileInfo(path, info), 0);
    EXPECT_EQ(info.width, 16);
    const QString other = folder() + "/facts-other.jpg";
    ASSERT_TRUE(QImage(24, 8, QImage::Format_RGB32).save(other, "JPG"));
    ASSERT_EQ(::rename(QFile::encodeName(other).constData(), QFile::encodeName(path).constData()), 0);
    ASSERT_EQ(c.fileInfo(path, info), 0);
    EXPECT_EQ(info.width, 24);
    ASSERT_TRUE(QFile::remove(path));
    c.setEnableMethodErrors(true);
    EXPECT_EQ(testsupport::raisedError([&] { c.fileInfo(path, info); }), imaging::ErrFileUnavailable);
    testsupport::writeFile(path, "not a picture");
    EXPECT_EQ(testsupport::raisedError([&] { c.fileInfo(path, info); }), imaging::ErrUnreadable);
    EXPECT_EQ(testsupport::raisedError([&] { c.fileInfo(path, info); }), imaging::ErrUnreadable);
}

namespace {

// One IPTC dataset as a file carries it: standard length, or extended (four bytes).
QByteArray dataset(quint8 record, quint8 number, const QByteArray& data, bool extended = false)
{
    QByteArray out;
    out.append(char(0x1C)).append(char(record)).append(char(number));
    const quint32 n = quint32(data.size());
    if (extended)
        out.append(char(0x80)).append(char(0x04)).append(char(n >> 24)).append(char((n >> 16) & 0xFF))
            .append(char((n >> 8) & 0xFF)).append(char(n & 0xFF));
    else
        out.append(char(n >> 8)).append(char(n & 0xFF));
    return out + data;
}

// A JPEG carrying the IPTC block in its Photoshop segment.
QByteArray jpegWithIptc(const QByteArray& iptc)
{
    QByteArray resource("8BIM\x04\x04\0\0", 8);
    const quint32 n = quint32(iptc.size());
    resource.append(char(n >> 24)).append(char((n >> 16) & 0xFF)).append(char((n >> 8) & 0xFF)).append(char(n & 0xFF));
    resource += iptc;
    if (n & 1)
        resource.append('\0');
    const QByteArray payload = QByteArray("Photoshop 3.0\0", 14) + resource;
    QByteArray out("\xFF\xD8\xFF\xED", 4);
    out.append(char((payload.size() + 2) >> 8)).append(char((payload.size() + 2) & 0xFF));
    return out + payload + QByteArray("\xFF\xDA\x00\x02\xFF\xD9", 6);
}

// The comment values 181 to 226 as Exiv2's own IPTC parser and values give them.
std::map<int, QVariant> iptcAsExiv2Reads(const QByteArray& iptc)
{
    static const quint16 numbers[46] = {0,  3,  4,  5,  7,  8,  10, 12, 15, 20, 22,  25,  26,  27,  30,  35,
                                        37, 38, 40, 42, 45, 47, 50, 55, 60, 62, 63,  65,  70,  75,  80,  85,
                                        90, 92, 95, 100, 101, 103, 105, 110, 115, 116, 118, 120, 122, 135};
    Exiv2::IptcData data;
    if (Exiv2::IptcParser::decode(data, reinterpret_cast<const Exiv2::byte*>(iptc.constData()), uint32_t(iptc.size())) != 0)
        return {};
    const auto bytesOf = [](const Exiv2::Iptcdatum& d) {
        QByteArray b;
        if (d.size() > 0) {
            b.resize(qsizetype(d.size()));
            d.copy(reinterpret_cast<Exiv2::byte*>(b.data()), Exiv2::bigEndian);
        }
        return b;
    };
    bool utf8 = false;
    for (const Exiv2::Iptcdatum& d : data)
        if (d.record() == 1 && d.tag() == 90 && bytesOf(d) == QByteArray("\x1b%G"))
            utf8 = true;
    std::map<int, QList<QByteArray>> parts;
    std::map<int, QVariant> out;
    for (const Exiv2::Iptcdatum& d : data) {
        const auto at = std::find(std::begin(numbers), std::end(numbers), d.tag());
        if (d.record() != 2 || at == std::end(numbers))
            continue;
        const int index = 181 + int(at - std::begin(numbers));
        if (index == 181) {
            if (!out.count(181))
                out[181] = bytesOf(d);
        } else {
            parts[index].append(bytesOf(d));
        }
    }
    for (const auto& [index, list] : parts) {
        QStringList texts;
        for (const QByteArray& b : list)
            texts.append(imaging::decodeMetadataText(b, utf8));
        out[index] = texts.join(QLatin1Char(';'));
    }
    return out;
}

} // namespace

TEST(ReadComment, IptcValuesAreThoseExiv2Reads)
{
    // Dates and times in and out of their forms, a record version of odd length, datasets
    // that may repeat and ones that may not, the character set twice, an extended length,
    // bytes between datasets, other records, and an empty dataset last (too short to read).
    const QByteArray caption(40000, 'c');
    const QList<QByteArray> blocks = {
        dataset(2, 0, QByteArray("\x00\x04\x07", 3)) + dataset(2, 0, QByteArray("\x00\x02", 2)) +
            dataset(2, 55, "19991203") + dataset(2, 55, "20001231") + dataset(2, 30, "1999-12-05") +
            dataset(2, 47, "not a date") + dataset(2, 62, "") + dataset(2, 37, "2099") +
            dataset(2, 60, "082037+0200") + dataset(2, 35, "08:20:37") + dataset(2, 63, "junk") +
            dataset(2, 38, "0820") + dataset(2, 105, "First headline") + dataset(2, 105, "Second headline"),
        dataset(1, 90, "\x1b%G") + dataset(1, 90, "other") + dataset(2, 90, "K\xc3\xb6ln") +
            dataset(2, 25, "one") + QByteArray("\x00\x13junk", 6) + dataset(2, 25, "two") + dataset(3, 10, "x") +
            dataset(2, 200, QByteArray("\x00\x01", 2)) + dataset(2, 25, "three") + dataset(2, 20, "a") +
            dataset(2, 20, "b") + dataset(2, 120, caption, true) + dataset(2, 122, ""),
        dataset(2, 90, "Ren\xe9") + dataset(2, 116, "(c) \x80") + dataset(2, 0, QByteArray("\x01", 1)),
    };
    for (qsizetype k = 0; k < blocks.size(); ++k) {
        SCOPED_TRACE(k);
        const QByteArray file = jpegWithIptc(blocks[k]);
        imaging::CommentValues values;
        ASSERT_EQ(imaging::readCommentsFromMemory(reinterpret_cast<const uchar*>(file.constData()), file.size(), values),
                  0);
        const std::map<int, QVariant> expected = iptcAsExiv2Reads(blocks[k]);
        EXPECT_FALSE(expected.empty());
        for (int i = 181; i <= 226; ++i) {
            const auto it = expected.find(i);
            const QVariant want = it == expected.end() ? QVariant() : it->second;
            EXPECT_EQ(values[size_t(i)].metaType(), want.metaType()) << i;
            EXPECT_EQ(values[size_t(i)], want) << i;
            if (want.metaType() == QMetaType::fromType<QByteArray>()) {
                EXPECT_EQ(values[size_t(i)].toByteArray().isNull(), want.toByteArray().isNull()) << i;
            }
        }
    }
}
