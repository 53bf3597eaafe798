// The slide-show XML file the disc's player reads: the escaping of its free texts, the
// exact lines, the ASCII text with character references, values that try to break out
// of their place, and writing the file whole.

#include "picfunctions/Global.h"
#include "picfunctions/picsetexport/SlideShowXml.h"
#include "platform/automation/Error.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <gtest/gtest.h>

#include <algorithm>

using namespace ombrell;

namespace {

// Gives an empty array when the file cannot be opened, so a missing file fails the byte
// comparisons instead of throwing.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList lines(const QString& text)
{
    // When the text ends with CR LF, splitting leaves an empty last element. A text without the
    // final CR LF leaves its last line there instead, and the check fails.
    QStringList l = text.split(QStringLiteral("\r\n"));
    EXPECT_EQ(l.takeLast(), QString()); // the last line ends with CR LF too
    return l;
}

// The document's lines after the declarations.
QStringList bodyLines(const SlideShowDocument& d)
{
    QStringList l = lines(slideShowXmlText(d));
    // "]>" closes the internal document type; if it were absent, indexOf would give -1 and mid(0)
    // would return every line.
    const qsizetype end = l.indexOf(QStringLiteral("]>"));
    return l.mid(end + 1);
}

// The golden file shows how each field comes out: every show setting is written with its value,
// the erased PanGranularity as an empty attribute, the colours as plain decimal, and the second
// picture, which has no subtitle, note or description, as an empty image element.
SlideShowDocument sampleDocument()
{
    SlideShowDocument d;
    d.title = QStringLiteral("Summer & <Sea>");
    d.sequence = ShowSequence::Manual;
    d.secondsDisplayTime = QStringLiteral("5");
    d.percentTimeDescription = QStringLiteral("40");
    d.maxMagnification = 1000;
    d.showDescription = true;
    d.autoStart = true;
    d.windowsScheme = false;
    d.contrastColor = -2147483643;
    d.edgeColor = 16777215;
    for (const char* id : kShowSettingIds)
        d.showSettings[QLatin1String(id)] = QStringLiteral("1");
    d.showSettings[QStringLiteral("TitleFontName")] = QStringLiteral("Arial");
    d.showSettings.erase(QStringLiteral("PanGranularity"));
    d.protectedCopyright = true;
    d.copyrightFilename = QStringLiteral("Reference3");
    d.targetResolution = QStringLiteral("1024 x 768");
    // Each picture gives, in order, its filename, subtitle, popup note, note position and
    // description, as the golden file's first image element shows.
    d.images = {
        {QStringLiteral("Images\\Harbour.jpg"), QStringLiteral("Harbour"), QStringLiteral("Low tide"), 2,
         QStringLiteral("First line\r\nsecond \u00ABbold\u00BB line")},
        {QStringLiteral("Images\\Beach (2).jpg"), {}, {}, 0, {}},
    };
    return d;
}

} // namespace

// The ampersand is replaced before the other characters. In "A & B < C > D" the & becomes &amp;
// first, so the &lt; and &gt; added afterwards are not escaped a second time.
TEST(XMLFix, ReplacesInOrderAndLeavesItsArgument)
{
    // A break is only the pair CR LF. In "\r\r\n\n" just the middle CR LF matches, which gives CR,
    // the br markup, then LF.
    struct Case {
        QString in, out;
    } cases[] = {
        {QString(), QString()},
        {QStringLiteral("plain text"), QStringLiteral("plain text")},
        {QStringLiteral("A & B < C > D"), QStringLiteral("A &amp; B &lt; C &gt; D")},
        {QStringLiteral("it's \"so\""), QStringLiteral("it&apos;s &quot;so&quot;")},
        // A line break becomes the br markup, which reaches the file as \{br\}.
        {QStringLiteral("one\r\ntwo"), QStringLiteral("one\\{br\\}two")},
        {QStringLiteral("\u00ABbold\u00BB"), QStringLiteral("\\{bold\\}")},
        // A lone CR or LF, and LF CR, are not a line break.
        {QStringLiteral("a\rb\nc\n\rd"), QStringLiteral("a\rb\nc\n\rd")},
        // Entities already in the text are escaped once more, not kept.
        {QStringLiteral("&amp;&#10;"), QStringLiteral("&amp;amp;&amp;#10;")},
        {QStringLiteral("\r\r\n\n"), QStringLiteral("\r\\{br\\}\n")},
    };
    for (const Case& c : cases) {
        // arg is a const copy compared again after the call, so XMLFix must return its result
        // without changing the string it was given.
        const QString arg = c.in;
        EXPECT_EQ(XMLFix(arg), c.out) << qPrintable(c.in);
        EXPECT_EQ(arg, c.in);
    }
}

TEST(SlideShowXml, GoldenFileWithColoursSequenceAndCopyright)
{
    // The whole text is compared at once, so any change in attribute order, spacing, the
    // True/False spelling of booleans or the line ending fails here.
    const QString expected = QStringLiteral(
        "<?xml version=\"1.0\" standalone=\"yes\" ?>\r\n"
        "<!DOCTYPE lumori_slide_show [\r\n"
        "<!ELEMENT lumori_slide_show (image+ | checksum)>\r\n"
        "<!ELEMENT image (#PCDATA | subtitle | popupnote)*>\r\n"
        "<!ATTLIST lumori_slide_show\r\n"
        "   title ID #REQUIRED\r\n"
        "   sequence CDATA #IMPLIED\r\n"
        "   SecondsDisplayTime CDATA #IMPLIED\r\n"
        "   mMaxMagnification CDATA #IMPLIED\r\n"
        "   mShowDescription CDATA #IMPLIED\r\n"
        "   ExportDescription CDATA #IMPLIED\r\n"
        "   PercentTimeDescription CDATA #IMPLIED\r\n"
        "   SuppressTransitions CDATA #IMPLIED\r\n"
        "   ManualAdvance CDATA #IMPLIED\r\n"
        "   AutoStart CDATA #IMPLIED\r\n"
        "   ContrastColor CDATA #IMPLIED\r\n"
        "   EdgeColor CDATA #IMPLIED\r\n"
        "   TitleFontName CDATA #IMPLIED\r\n"
        "   TitleFontSize CDATA #IMPLIED\r\n"
        "   TitleTextColor CDATA #IMPLIED\r\n"
        "   TitleTextHiliteColor CDATA #IMPLIED\r\n"
        "   SubtFontName CDATA #IMPLIED\r\n"
        "   SubtFontSize CDATA #IMPLIED\r\n"
        "   SubtTextColor CDATA #IMPLIED\r\n"
        "   SubtTextHiliteColor CDATA #IMPLIED\r\n"
        "   PopupFontName CDATA #IMPLIED\r\n"
        "   PopupFontSize CDATA #IMPLIED\r\n"
        "   PopupTextColor CDATA #IMPLIED\r\n"
        "   PopupTextHiliteColor CDATA #IMPLIED\r\n"
        "   SlideFontName CDATA #IMPLIED\r\n"
        "   SlideFontSize CDATA #IMPLIED\r\n"
        "   SlideTextColor CDATA #IMPLIED\r\n"
        "   SlideTextHiliteColor CDATA #IMPLIED\r\n"
        "   PanPanoramas CDATA #IMPLIED\r\n"
        "   PanAspectRatio CDATA #IMPLIED\r\n"
        "   PanGranularity CDATA #IMPLIED\r\n"
        "   PanDelay CDATA #IMPLIED>\r\n"
        "<!ATTLIST image\r\n"
        "   filename ID  #REQUIRED>\r\n"
        "<!ATTLIST subtitle\r\n"
        ">\r\n"
        "<!ATTLIST popupnote\r\n"
        "   posn CDATA #REQUIRED>\r\n"
        "<!ATTLIST checksum\r\n"
        ">\r\n"
        "]>\r\n"
        "<lumori_slide_show title=\"Summer &amp; &lt;Sea&gt;\" sequence=\"manual\" SecondsDisplayTime=\"5\""
        " PercentTimeDescription=\"40\" MaxMagnification=\"1000\" ShowDescription=\"True\""
        " ExportDescription=\"False\" SuppressTransitions=\"False\" ManualAdvance=\"False\" AutoStart=\"True\""
        " ContrastColor=\"-2147483643\" EdgeColor=\"16777215\""
        " TitleFontName=\"Arial\" TitleFontSize=\"1\" TitleTextColor=\"1\" TitleTextHiliteColor=\"1\""
        " SubtFontName=\"1\" SubtFontSize=\"1\" SubtTextColor=\"1\" SubtTextHiliteColor=\"1\""
        " PopupFontName=\"1\" PopupFontSize=\"1\" PopupTextColor=\"1\" PopupTextHiliteColor=\"1\""
        " SlideFontName=\"1\" SlideFontSize=\"1\" SlideTextColor=\"1\" SlideTextHiliteColor=\"1\""
        " PanPanoramas=\"1\" PanAspectRatio=\"1\" PanGranularity=\"\" PanDelay=\"1\""
        " CopyrightFilename=\"Reference3\" TargetResolution=\"1024 x 768\">\r\n"
        "<image filename=\"Images\\Harbour.jpg\"><subtitle>Harbour</subtitle><popupnote posn=\"2\">Low tide"
        "</popupnote>First line\\{br\\}second \\{bold\\} line</image>\r\n"
        "<image filename=\"Images\\Beach (2).jpg\"></image>\r\n"
        "<checksum>0</checksum>\r\n"
        "</lumori_slide_show>\r\n");
    const SlideShowDocument d = sampleDocument();
    EXPECT_EQ(slideShowXmlText(d), expected);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Summer.xml"));
    writeSlideShowXml(path, d);
    // toLatin1 is exact here because the expected text holds no character above 0x7F.
    EXPECT_EQ(readAll(path), expected.toLatin1()); // ASCII: no byte-order mark, bytes as they stand
}

TEST(SlideShowXml, VariantsOfTheStartLineAndDeclarations)
{
    // With the Windows colour scheme neither the colour declarations nor the attributes.
    SlideShowDocument d = sampleDocument();
    d.windowsScheme = true;
    const QStringList all = lines(slideShowXmlText(d));
    EXPECT_FALSE(all.contains(QStringLiteral("   ContrastColor CDATA #IMPLIED")));
    EXPECT_FALSE(all.contains(QStringLiteral("   EdgeColor CDATA #IMPLIED")));
    // The golden file has 46 declaration lines; dropping the two colour lines leaves 44. The start
    // line, two image lines, the checksum and the end tag then make 49.
    EXPECT_EQ(all.size(), 25 + 19 + 1 + 2 + 2);
    EXPECT_FALSE(bodyLines(d).first().contains(QStringLiteral(" ContrastColor=")));
    EXPECT_FALSE(bodyLines(d).first().contains(QStringLiteral(" EdgeColor=")));

    struct Case {
        ShowSequence sequence;
        bool copyright;
        QString expectedPart;
        QString absentPart;
    } cases[] = {
        {ShowSequence::AsListed, true, QStringLiteral("title=\"Summer &amp; &lt;Sea&gt;\" SecondsDisplayTime="),
         QStringLiteral("sequence=")},
        {ShowSequence::Random, true, QStringLiteral("&gt;\" sequence=\"random\" SecondsDisplayTime="), QString()},
        {ShowSequence::Manual, false, QStringLiteral("PanDelay=\"1\">"), QStringLiteral("CopyrightFilename")},
        {ShowSequence::Manual, false, QStringLiteral("PanDelay=\"1\">"), QStringLiteral("TargetResolution")},
    };
    for (const Case& c : cases) {
        d.sequence = c.sequence;
        d.protectedCopyright = c.copyright;
        const QString start = bodyLines(d).first();
        EXPECT_TRUE(start.contains(c.expectedPart)) << qPrintable(start);
        if (!c.absentPart.isEmpty())
            EXPECT_FALSE(start.contains(c.absentPart)) << qPrintable(start);
    }

    // No settings at all: every "SS" attribute is there, empty. No pictures: the checksum
    // follows the start line. A checksum is written in upper-case hexadecimal.
    SlideShowDocument bare;
    // 0xBEEF01 is written as BEEF01, hexadecimal in upper case with no prefix. The sample document
    // sets no checksum and shows 0.
    bare.checksum = 0xBEEF01;
    const QStringList body = bodyLines(bare);
    ASSERT_EQ(body.size(), 3);
    for (const char* id : kShowSettingIds)
        EXPECT_TRUE(body[0].contains(u' ' + QLatin1String(id) + QStringLiteral("=\"\""))) << id;
    EXPECT_EQ(body[1], QStringLiteral("<checksum>BEEF01</checksum>"));
    EXPECT_EQ(body[2], QStringLiteral("</lumori_slide_show>"));
}

// Writes a document full of break-out attempts, reads the file back with Qt's reader, and compares
// every value with what went in.
TEST(SlideShowXml, HostileValuesReadBackUnchanged)
{
    // Values that try to end their attribute or element, open markup, or carry line
    // breaks, characters beyond Windows-1252 and characters of its upper half.
    const QString hostile = QStringLiteral("\" onload=\"x\" a='b' <x>&amp;</image><image filename=\"y\">");
    SlideShowDocument d;
    // The title mixes accented letters, the euro sign, two CJK characters and an emoji outside the
    // Basic Multilingual Plane. The emoji's surrogate pair must come out as the single reference
    // &#128512;, not as two.
    d.title = QStringLiteral("T\u00E9l\u00E9 \u20AC \u6F22\u5B57 \U0001F600 ") + hostile;
    d.secondsDisplayTime = hostile;
    d.percentTimeDescription = QStringLiteral("50\"><image filename=\"z\">");
    d.showSettings[QStringLiteral("TitleFontName")] = QStringLiteral("Fo\"nt\r\nName\t&");
    d.protectedCopyright = true;
    d.copyrightFilename = QStringLiteral("Reference1\" x=\"");
    d.targetResolution = QStringLiteral("1024 x 768");
    // The picture's filename holds a quote and angle brackets, its note holds a lone CR and a lone
    // LF, its position is negative, and its subtitle and description carry the hostile text.
    d.images = {{QStringLiteral("Images\\a\"b<c>.jpg"), hostile, QStringLiteral("note\rwith\nbreaks"), -7,
                 QStringLiteral("desc \u0160\u0178 \u2122 ") + hostile}};

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("show.xml"));
    writeSlideShowXml(path, d);
    const QByteArray bytes = readAll(path);
    // ASCII alone: every character above 0x7F as a character reference.
    EXPECT_TRUE(bytes.contains("T&#233;l&#233; &#8364; &#28450;&#23383; &#128512;"));
    EXPECT_TRUE(bytes.contains("desc &#352;&#376; &#8482;"));
    EXPECT_TRUE(std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; }));
    // The picture stays on one line: 44 declaration lines, start, image, checksum, end.
    EXPECT_EQ(bytes.count("\r\n"), 44 + 4);
    // Every LF belongs to a CR LF, so the font name's line break is written as character
    // references. A reader keeps a referenced CR, LF or tab in an attribute but would turn raw
    // ones into blanks.
    EXPECT_EQ(bytes.count('\n'), bytes.count("\r\n"));

    // Read as an XML reader reads a file whose declaration names no encoding.
    QXmlStreamReader r(bytes);
    QStringList elements;
    QXmlStreamAttributes root, image, popup;
    QString subtitle, note, description;
    while (!r.atEnd()) {
        r.readNext();
        if (!r.isStartElement())
            continue;
        const QString name = r.name().toString();
        elements << name;
        if (name == QLatin1String("lumori_slide_show"))
            root = r.attributes();
        else if (name == QLatin1String("image")) {
            image = r.attributes();
            // The description is the image's own text after its children.
            while (r.readNext() != QXmlStreamReader::EndElement || r.name() != QLatin1String("image")) {
                if (r.isStartElement() && r.name() == QLatin1String("subtitle"))
                    subtitle = r.readElementText();
                else if (r.isStartElement() && r.name() == QLatin1String("popupnote")) {
                    popup = r.attributes();
                    note = r.readElementText();
                } else if (r.isCharacters())
                    description += r.text();
                if (r.hasError())
                    break;
            }
        }
    }
    ASSERT_FALSE(r.hasError()) << qPrintable(r.errorString());
    EXPECT_EQ(elements, QStringList({"lumori_slide_show", "image", "checksum"})); // children read with their image
    // Free texts come back as XMLFix left them (its markup kept), all else exactly.
    EXPECT_EQ(root.value(QStringLiteral("title")).toString(), d.title);
    EXPECT_EQ(root.value(QStringLiteral("SecondsDisplayTime")).toString(), hostile);
    EXPECT_EQ(root.value(QStringLiteral("PercentTimeDescription")).toString(), d.percentTimeDescription);
    EXPECT_EQ(root.value(QStringLiteral("TitleFontName")).toString(), QStringLiteral("Fo\"nt\r\nName\t&"));
    EXPECT_EQ(root.value(QStringLiteral("CopyrightFilename")).toString(), d.copyrightFilename);
    EXPECT_FALSE(root.hasAttribute(QStringLiteral("x")));
    EXPECT_EQ(image.size(), 1);
    EXPECT_EQ(image.value(QStringLiteral("filename")).toString(), QStringLiteral("Images\\a\"b<c>.jpg"));
    EXPECT_EQ(subtitle, hostile);
    EXPECT_EQ(popup.value(QStringLiteral("posn")).toString(), QStringLiteral("-7"));
    // The lone CR and LF are not turned into br markup and come back exactly. So they reach the
    // file as references, not as raw bytes the reader would normalise.
    EXPECT_EQ(note, QStringLiteral("note\rwith\nbreaks"));
    EXPECT_EQ(description, d.images[0].description);
}

// Characters that XML 1.0 cannot hold are handled two ways: the control characters are dropped,
// and the lone surrogate becomes the replacement character, written &#65533;.
TEST(SlideShowXml, ControlCharactersXmlCannotCarryAreLeftOut)
{
    SlideShowDocument d;
    // The literal is split after each hex escape because b and c are hex digits and would
    // otherwise become part of the escape.
    d.title = QStringLiteral("a\x01" "b\x1F" "c");
    d.secondsDisplayTime = QStringLiteral("5\x07");
    d.images = {{QStringLiteral("Images\\x.jpg"), {}, {}, 0, QString(QChar(0xD800)) + QStringLiteral("z")}};
    // The text is encoded in memory rather than written to a file, and the reader must get through
    // it without an error.
    const QByteArray bytes = encodeAsciiReferences(slideShowXmlText(d));
    QXmlStreamReader r(bytes);
    while (!r.atEnd() && !r.hasError())
        r.readNext();
    EXPECT_FALSE(r.hasError()) << qPrintable(r.errorString());
    EXPECT_TRUE(bytes.contains("title=\"abc\" SecondsDisplayTime=\"5\""));
    EXPECT_TRUE(bytes.contains("&#65533;z</image>"));
}

// Checks that a failed write leaves neither a new file nor a changed old one, and that a good
// write replaces the old file.
TEST(SlideShowXml, WrittenWholeOrNotAtAll)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Show.xml"));
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old show");
    old.close();

    // A file that cannot be written: the error names the path, and nothing is left.
    const QString missing = dir.filePath(QStringLiteral("no such folder/Show.xml"));
    try {
        // The folder does not exist, so the write must fail with ErrPathFileAccess and a
        // description that holds the full path.
        writeSlideShowXml(missing, SlideShowDocument{});
        FAIL();
    } catch (const automation::Error& e) {
        EXPECT_EQ(e.number, automation::ErrPathFileAccess);
        EXPECT_TRUE(e.description.contains(missing)) << qPrintable(e.description);
    }
    EXPECT_FALSE(QFile::exists(missing));
    EXPECT_EQ(readAll(path), QByteArray("old show"));

    // A finished document replaces the old file; no temporary file stays behind.
    writeSlideShowXml(path, SlideShowDocument{});
    EXPECT_TRUE(readAll(path).startsWith("<?xml version=\"1.0\" standalone=\"yes\" ?>\r\n"));
    // QDir::Hidden also lists dot-named files, so a temporary file left beside the target would
    // show up here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"Show.xml"}));
}
