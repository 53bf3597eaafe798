// The three information texts of ImageInfoText: the album text, the file text and the
// sample preview, as golden texts from small albums and picture files the tests make.

#include "tests/foundation/infotext/InfoTextFixture.h"

#include "foundation/imageinfo/ImageInfoText.h"
#include "host/ExifSample.h"
#include "platform/imaging/ImageControl.h"
#include "platform/automation/FileNames.h"
#include "platform/scripting/Drives.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <unistd.h>

using grenlow::ImageInfoText;
using namespace infotexttest;

namespace {

// One descriptor with the prefix written before its value and the separator written after it.
struct Item {
    QString key, prefix, separator;
};

// Spreads the items into four parallel arrays with every item shown.
// AlbumText.FailuresPassTheErrorOn shows that arrays shorter than TextRequired raise a subscript
// error.
void setItems(ImageInfoText& t, const QList<Item>& items)
{
    QList<bool> shown;
    QStringList keys, prefixes, separators;
    for (const Item& i : items) {
        shown << true;
        keys << i.key;
        prefixes << i.prefix;
        separators << i.separator;
    }
    t.TextRequired(shown);
    t.Descriptors(keys);
    t.Prefixes(prefixes);
    t.Separators(separators);
}

// Base picture for the album texts. PicID 10 matches the id that AlbumText asks for.
database::TestPicture harbour()
{
    database::TestPicture p;
    p.PicID = 10;
    p.PicFilename = "IMG_0001.JPG";
    p.PicDirectory = "/pics/";
    p.PicDriveLetter = "C";
    p.PicDriveType = 2;
    p.PicDriveSerial = 77;
    p.PicDriveVolLab = "system";
    p.PicDescription = "Harbour at dawn";
    p.PicDate = QDateTime(QDate(1990, 4, 13), QTime(16, 45, 12));
    p.PicDateConfirmed = true;
    p.PicDateMask = "month";
    p.PicFileDate = QDateTime(QDate(1999, 12, 3), QTime(8, 20, 37));
    // One byte under 1 MiB: 1048575 / 1024 = 1023.99…, shown as "1,023 Kb" with the fraction
    // dropped.
    p.PicFileSize = 1048575;
    p.PicHeight = 3000;
    p.PicWidth = 4000;
    // A quality of -1 is shown as "[Not Set]".
    p.PicQuality = -1;
    // "$flag$ME" ends in the LAN id that AlbumText sets, and the texts show it as "$flag$".
    p.Keywords = {"Egypt", "$flag$ME"};
    p.ExifMake = "Canon";
    return p;
}

// Album-text fixture: a fresh album holding the given pictures, with the text object set to
// picture 10 and LAN id "ME".
struct AlbumText {
    testsupport::RecordingServices s;
    database::Connection c;
    ImageInfoText t;
    explicit AlbumText(const QString& name, const QList<database::TestPicture>& pictures = {harbour()})
        : c(freshAlbum(name, pictures))
    {
        t.SetApplicationContext(&s);
        t.connection(c);
        t.PicID(10);
        t.UniqueLANId("ME");
    }
    // Replaces all items, then builds the album text for the current picture.
    QString text(const QList<Item>& items)
    {
        setItems(t, items);
        return t.GetDatabaseImageInfoText();
    }
};

} // namespace

TEST(AlbumText, GoldenText)
{
    AlbumText a("golden");
    // How the options combine: "\\b" after a header makes it bold after a line break, and ", |."
    // puts ", " between keywords and "." after the last. Filename[.ext] drops the extension. In
    // "Date: | (confirmed)" the part after "|" is added for a confirmed date, and month precision
    // gives "Apr 1990". An empty Source reads "[Not specified]".
    EXPECT_EQ(a.text({{"Description", "Text: ", "\\n; "},
                      {"Dscr. + Date", "", "; "},
                      {"'Keywords' HEADER", "Keywords", "\\b"},
                      {"Keywords", "", ", |."},
                      {"Filename[.ext]", "", "; "},
                      {"Size", "Size: ", "; "},
                      {"Resolution", "", "; "},
                      {"Date", "Date: | (confirmed)", ""},
                      {"Quality Rating", "Q: ", "; "},
                      {"Source", "Src: ", "; "}}),
              "Harbour at dawn; «br»Apr 1990, Harbour at dawn; «br»«bold»Keywords«/bold»Egypt, $flag$."
              "IMG_0001; Size: 1,023 Kb; 3000 x 4000; Date: Apr 1990 (confirmed)Q: [Not Set]; Src: [Not specified]");
    EXPECT_TRUE(a.s.reports().isEmpty());
}

TEST(AlbumText, ItemCases)
{
    struct Case {
        const char* what;
        std::function<void(database::TestPicture&)> change;
        QList<Item> items;
        QString expected;
    };
    // Highlights: a rotation of 90 swaps width and height, and an unconfirmed date with no
    // description writes nothing, not even the "x" separator. A Date prefix without "|" is wrapped
    // in {Date bad prefix} markers, and a CD path (drive type 4) has no drive letter. Markup in
    // values becomes µdlt;/µdgt;. A later header replaces an earlier one, and a header after its
    // list shows nothing.
    const Case cases[] = {
        {"size 1 MB", [](auto& p) { p.PicFileSize = 1048576; }, {{"Size", "", ""}}, "1.00 Mb"},
        {"size 1.5 MB", [](auto& p) { p.PicFileSize = 1500000; }, {{"Size", "", ""}}, "1.43 Mb"},
        {"resolution turned", [](auto& p) { p.PicRotate = 90; }, {{"Resolution", "", ""}}, "4000 x 3000"},
        {"rotation", [](auto& p) { p.PicRotate = 90; }, {{"Rotation", "", ""}}, "90°"},
        {"year in description", [](auto& p) { p.PicDescription = "Summer 1990"; }, {{"Dscr. + Date", "", ""}},
         "Summer 1990"},
        {"no description, confirmed", [](auto& p) { p.PicDescription.clear(); }, {{"Dscr. + Date", "", ""}},
         "Apr 1990"},
        {"no description, unconfirmed", [](auto& p) { p.PicDescription.clear(); p.PicDateConfirmed = false; },
         {{"Dscr. + Date", "", "x"}, {"Filename", "", ""}}, "IMG_0001.JPG"},
        {"unconfirmed date", [](auto& p) { p.PicDateConfirmed = false; }, {{"Date", "Date: |", ""}},
         "Date: ~ 13 Apr 1990"},
        {"date precision time", [](auto& p) { p.PicDateMask = "time"; }, {{"Date", "|", ""}},
         "13 Apr 1990 04:45 pm"},
        {"date precision year", [](auto& p) { p.PicDateMask = "year"; }, {{"Date", "|", ""}}, "1990"},
        {"date bad prefix", [](auto& p) { p.PicDateMask = "day"; }, {{"Date", "Date: ", ""}},
         "{Date bad prefix}13 Apr 1990{Date bad prefix}"},
        {"blank description", [](auto& p) { p.PicDescription = "   "; }, {{"Description/Filename", "", ""}},
         "[IMG_0001.JPG]"},
        {"empty description with codes", [](auto& p) { p.PicDescription.clear(); },
         {{"Description", "", "\\n; "}, {"Quality Rating", "", ""}}, "«br»[Not Set]"},
        {"markup in values", [](auto& p) { p.PicDescription = "a«bold»b"; p.PicSource = "«br»"; },
         {{"Description", "", "; "}, {"Source", "", ""}}, "aµdlt;boldµdgt;b; µdlt;brµdgt;"},
        {"name without a dot", [](auto& p) { p.PicFilename = "README"; }, {{"Filename[.ext]", "", ""}}, "README"},
        {"null file name", [](auto& p) { p.PicFilename.clear(); },
         {{"Filename", "F: ", "; "}, {"Filename[.ext]", "", "; "}, {"Rotation", "", ""}}, "0°"},
        {"path on a fixed drive", [](auto&) {}, {{"Path", "", ""}}, "C/pics/"},
        {"path on a CD", [](auto& p) { p.PicDriveType = 4; }, {{"Path", "", ""}}, "/pics/"},
        {"CD ROM on a fixed drive", [](auto&) {}, {{"CD ROM", "CD: ", ""}, {"Rotation", "", ""}}, "0°"},
        {"CD ROM without label", [](auto& p) { p.PicDriveType = 4; p.PicDriveVolLab.clear(); },
         {{"CD ROM", "CD: ", ""}}, "CD: [None Set]"},
        {"CD ROM label", [](auto& p) { p.PicDriveType = 1; p.PicDriveVolLab = "Card «1»"; }, {{"CD ROM", "", ""}},
         "Card µdlt;1µdgt;"},
        {"removed thumbnail", [](auto& p) { p.PicLandscapeSize = 0; }, {},
         "«br»«br»«center»Thumbnail has been removed «/center»«center»using the maintenance functions "
         "«/center»«center»and not recreated«/center»"},
        {"second header replaces the first", [](auto&) {},
         {{"'Keywords' HEADER", "A", ""}, {"'Keywords' HEADER", "B", ""}, {"Keywords", "", ", "}},
         "«br»BEgypt, $flag$"},
        {"header after its list", [](auto&) {}, {{"Keywords", "", ", "}, {"'Keywords' HEADER", "K", ""}},
         "Egypt, $flag$"},
    };
    int n = 0;
    for (const Case& c : cases) {
        database::TestPicture p = harbour();
        c.change(p);
        // Each case gets its own album, named case0, case1 and so on, holding only its changed
        // picture.
        AlbumText a(QStringLiteral("case%1").arg(n++), {p});
        EXPECT_EQ(a.text(c.items), c.expected) << c.what;
        EXPECT_TRUE(a.s.reports().isEmpty()) << c.what;
    }
}

TEST(AlbumText, AttributesCaptionAndNullSize)
{
    database::TestPicture p = harbour();
    p.PicLandscapeSize = 0;
    AlbumText a("attributes", {p});
    run(a.c, "INSERT INTO Attributes (PicId, Attribute, Data) VALUES (?, ?, ?)", {10, "Colour", "red"});
    run(a.c, "INSERT INTO Attributes (PicId, Attribute, Data) VALUES (?, ?, ?)", {10, "Size", "large"});
    // With purpose "Caption" the removed-thumbnail notice is left out even though PicLandscapeSize
    // is 0.
    a.t.CallerPurpose("Caption");
    EXPECT_EQ(a.text({{"'Attributes' HEADER", "Attr", ";"}, {"Attributes", "", "; "}}),
              "«br»Attr;Colour = red; Size = large");
    // The purpose check is case-sensitive, so "caption" brings the notice back.
    a.t.CallerPurpose("caption");
    EXPECT_TRUE(a.text({}).endsWith("and not recreated«/center»"));
    // With a Null file size the Size item is dropped together with its prefix and separator.
    run(a.c, "UPDATE Pictures SET PicFileSize = NULL WHERE PicID = ?", {10});
    a.t.CallerPurpose("Caption");
    EXPECT_EQ(a.text({{"Size", "Size: ", "; "}, {"Rotation", "", ""}}), "0°");
}

TEST(AlbumText, VolumeLabelWithAQuoteOnlineAndReadOnly)
{
    database::TestPicture p = harbour();
    p.PicDriveType = 4;
    p.PicDriveSerial = 4242;
    p.PicDriveVolLab = "O'Brien's CD";
    AlbumText a("volumes", {p});
    // Maps the CD's serial and label, which contains a quote, to a user-given name. That name is
    // shown escaped instead of the label.
    run(a.c, "INSERT INTO RemovableVolumes (PicDriveSerial, PicDriveVolLab, UserSpecifiedVolumeName) VALUES (?, ?, ?)",
        {4242, "O'Brien's CD", "Trip «2003»"});
    auto table = std::make_shared<scripting::FixedVolumeTable>();
    scripting::setVolumeTable(table);
    // Both choice prefixes pick by "|": the first choice for online, the second for offline. With
    // no matching volume mounted, Read Only writes nothing, and the two Online Status items
    // trigger only one volume search.
    const QString text = a.text({{"CD ROM", "Volume: ", "; "},
                                 {"Online Status", "Online|Offline", "; "},
                                 {"Read Only", "Writeable|Read Only|Read Only Volume", "; "},
                                 {"Online Status", "On|Off", ""}});
    EXPECT_EQ(text, "Volume: Trip µdlt;2003µdgt;; Offline; Off");
    EXPECT_EQ(a.t.VolumeSearches(), 1);

    // The same picture on a mounted CD that holds the file.
    const QString root = testsupport::makeFolder("cdroot");
    QDir().mkpath(root + "/pics");
    testsupport::writeFile(root + "/pics/IMG_0001.JPG", "x");
    scripting::Volume v;
    v.letter = "E";
    v.mountPoint = root;
    v.type = scripting::CDRom;
    v.volumeName = "O'Brien's CD";
    v.serialNumber = 4242;
    v.totalSize = v.availableSpace = v.freeSpace = quint64(1) << 30;
    // A mounted CD with the same serial and name that holds the file makes the picture online and
    // the file writable.
    table->entries() = {v};
    EXPECT_EQ(a.text({{"Online Status", "Online|Offline", "; "}, {"Read Only", "W|R|V", ""}}),
              "Online; W");
    // Without free space the volume counts read-only.
    table->entries()[0].availableSpace = 0;
    EXPECT_EQ(a.text({{"Read Only", "W|R|V", ""}}), "V");
    EXPECT_EQ(a.t.VolumeSearches(), 3); // one per text
    // Clears the process-wide volume table so later tests see none.
    scripting::setVolumeTable(nullptr);
}

TEST(AlbumText, CustomValuesHeadersAndFlash)
{
    database::TestPicture p = harbour();
    AlbumText a("custom", {p});
    // A second object reshapes EXIF to Make, Model, Flash and SubjectDistance, dropping
    // DateTimeOriginal and fStop.
    grenlow::CustomFields cf;
    cf.connection(a.c);
    scripting::Dictionary def;
    def.Add("EXIF_Flash", "Text(64) NULL");
    def.Add("EXIF_SubjectDistance", "Single NULL");
    ASSERT_TRUE(cf.ModifyDatabaseStructure("EXIF", {"EXIF_Make", "EXIF_Model", "EXIF_Flash", "EXIF_SubjectDistance"},
                                           def));
    run(a.c, "UPDATE EXIF_Comments SET EXIF_Flash = ?, EXIF_SubjectDistance = ? WHERE PicId = ?", {"Fired", 500, 10});
    a.t.EXIFDistUnit("Feet");
    const QList<Item> items = {{"'EXIF' HEADER", "EXIF", "\\b"},
                               {"EXIF_Model", "Model: ", "; "},
                               {"IPTC_Caption", "Caption: ", "; "},
                               {"EXIF_Make", "Make: ", "; "},
                               {"EXIF_Flash", "No flash|Flash fired", "; "},
                               {"EXIF_SubjectDistance", "", ""}};
    // Model and IPTC_Caption have no value, so they are skipped. The stored "Fired" selects the
    // second Flash choice, and 500 in feet is written "1,640.40'".
    EXPECT_EQ(a.text(items), "«br»«bold»EXIF«/bold»Make: Canon; Flash fired; 1,640.40'");
    EXPECT_EQ(a.t.CustomTableReads(), 2); // EXIF and IPTC once each

    // The same picture again: the custom tables are not read again.
    run(a.c, "UPDATE EXIF_Comments SET EXIF_Make = ? WHERE PicId = ?", {"Nikon", 10});
    EXPECT_EQ(a.text(items), "«br»«bold»EXIF«/bold»Make: Canon; Flash fired; 1,640.40'");
    EXPECT_EQ(a.t.CustomTableReads(), 2);

    // A new unit, then a new album, are read afresh.
    a.t.EXIFDistUnit("Yards");
    EXPECT_EQ(a.text(items), "«br»«bold»EXIF«/bold»Make: Nikon; Flash fired; 546.80y");
    database::TestPicture other = harbour();
    other.ExifMake = "Leica";
    const database::Connection second = freshAlbum("custom-second", {other});
    // The new album lacks Flash and SubjectDistance, so only Make is shown, read from the new
    // connection.
    a.t.connection(second);
    EXPECT_EQ(a.text(items), "«br»«bold»EXIF«/bold»Make: Leica");
    EXPECT_TRUE(a.s.reports().isEmpty());
}

TEST(AlbumText, FailuresPassTheErrorOn)
{
    AlbumText a("failures");
    // Picture 999 is not in the album, so reading its filename raises.
    a.t.PicID(999);
    setItems(a.t, {{"Filename", "", ""}});
    // The error is passed on with "<number> - " in front of its description. It is also filed
    // under the DescriptorFilename section without putMessage.
    const automation::Error e = testsupport::errorRaisedBy([&] { a.t.GetDatabaseImageInfoText(); });
    EXPECT_EQ(e.number, database::ErrNoCurrentRecord);
    EXPECT_TRUE(e.description.startsWith(QString::number(database::ErrNoCurrentRecord) + " - "))
        << e.description.toStdString();
    ASSERT_FALSE(a.s.reports().isEmpty());
    EXPECT_EQ(a.s.reports().last().source, "Grenlow/ImageInfoText/GetDatabaseImageInfoText");
    EXPECT_EQ(a.s.reports().last().section, "DescriptorFilename");
    EXPECT_FALSE(a.s.reports().last().putMessage);

    // Arrays shorter than TextRequired.
    a.t.PicID(10);
    // Two shown entries but only one descriptor: the second lookup raises a subscript error.
    a.t.TextRequired({true, true});
    a.t.Descriptors({"Filename"});
    const automation::Error e2 = testsupport::errorRaisedBy([&] { a.t.GetDatabaseImageInfoText(); });
    EXPECT_EQ(e2.number, automation::ErrSubscript);
}

// ---------------------------------------------------------------------------------

namespace {

// Writes a 48-pixel JPEG into one shared folder, after deleting any old file of that name. It
// carries either the sample metadata or, through an empty callback, none.
QString pictureFile(const QString& name, bool withMetadata = true)
{
    static const QString folder = testsupport::makeFolder("files");
    const QString path = folder + u'/' + name;
    QFile::remove(path);
    if (withMetadata)
        EXPECT_TRUE(lumorihost::writeSamplePicture(path, "JPG", 0, 48));
    else
        EXPECT_TRUE(lumorihost::writeMetadataPicture(path, "JPG", [](auto&, auto&) {}, 48));
    return path;
}

// File-text fixture: texts are read from the file through the image control.
struct FileText {
    testsupport::RecordingServices s;
    imaging::ImageControl control;
    ImageInfoText t;
    FileText()
    {
        t.SetApplicationContext(&s);
        t.LEADcontrol(&control);
    }
    QString text(const QString& file, const QList<Item>& items)
    {
        t.filename(file);
        setItems(t, items);
        return t.GetFileImageInfoText();
    }
};

} // namespace

TEST(FileText, GoldenText)
{
    FileText f;
    const QString path = pictureFile("a.b«x».jpg");
    f.t.EXIFDistUnit("Feet");
    // EXIF_Bogus writes nothing. Filename[.ext] drops only the last extension, and "\\n" after the
    // header gives line breaks with no bold.
    const QString text = f.text(path, {{"Filename", "File: ", "; "},
                                       {"Filename[.ext]", "", "; "},
                                       {"Resolution", "Res: ", "; "},
                                       {"'EXIF' HEADER", "EXIF", "\\n"},
                                       {"EXIF_Bogus", "", ""},
                                       {"EXIF_Make", "Make: ", "; "},
                                       {"EXIF_Flash", "No|Yes", "; "},
                                       {"EXIF_SubjectDistance", "At ", "; "},
                                       {"EXIF_DateTimeOriginal", "", "; "},
                                       {"IPTC_City", "City: ", ""}});
    EXPECT_EQ(text, "File: a.bµdlt;xµdgt;.jpg; a.bµdlt;xµdgt;; Res: 48 x 48 24-bit color; "
                    "«br»EXIF«br»Make: Kesto Corp.; Yes; At 1,640.40'; 13 Apr 2003 04:45:12 pm; City: Cairo")
        << text.toStdString();
    // After the text, the control's method-error setting is back at its default.
    EXPECT_TRUE(f.control.enableMethodErrors() == imaging::ImageControl().enableMethodErrors());
}

TEST(FileText, SizesStatusAndMissingFile)
{
    FileText f;
    const QString folder = testsupport::makeFolder("sizes");
    // Sizes are taken from the file on disk with the album's rules. For example, 1500000 / 1048576
    // = 1.43 gives "1.43 Mb".
    for (const auto& [bytes, shown] : {std::pair<qint64, QString>{1048575, "1,023 Kb"}, {1048576, "1.00 Mb"},
                                       {1500000, "1.43 Mb"}}) {
        const QString path = folder + QStringLiteral("/f%1.dat").arg(bytes);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.resize(bytes);
        file.close();
        EXPECT_EQ(f.text(path, {{"Size", "", ""}}), shown);
    }
    const QString path = folder + "/f1048575.dat";
    // With no current album, the no-open-album block with its help lines is shown and the
    // not-in-album status is skipped.
    EXPECT_EQ(f.text(path, {{"Size", "S ", "; "}, {"'No Open Album' STATUS", "No Open Album", ""},
                            {"'Image is Not in Album' STATUS", "Not in album", ""}}),
              "S 1,023 Kb«br»«bold»«center»No Open Album«/center»«/bold»«br»"
              "«center»Use the right mouse button on«/center»«br»«center»folders and thumbnails«/center»«br»"
              "«center»for popup menus«/center»«br»");
    // Once an album is named, only the not-in-album status is shown.
    f.t.CurrentDb("album.mdb");
    EXPECT_EQ(f.text(path, {{"'No Open Album' STATUS", "No Open Album", ""},
                            {"'Image is Not in Album' STATUS", "Not in album", ""}}),
              "«br»«bold»«center»Not in album«/center»«/bold»«br»");
    // A file whose extension is an add-in's shows "n.a." without asking the control.
    auto addins = std::make_shared<scripting::Dictionary>();
    addins->Add("dat", 1);
    f.t.ImageFormatAddins(addins);
    EXPECT_EQ(f.text(path, {{"Resolution", "R: ", ""}}), "R: n.a.");

    // A missing file whose first item is Filename gives a deletion notice with the escaped path.
    EXPECT_EQ(f.text(folder + "/gone «1».jpg", {{"Filename", "", ""}}),
              "«bold»«center»File: " + folder + "/gone µdlt;1µdgt;.jpg appears to have been deleted or is no longer "
              "available«/center»«/bold»");
    // The same missing file with Size listed first gives an empty text.
    EXPECT_EQ(f.text(folder + "/gone.jpg", {{"Size", "", ""}, {"Filename", "", ""}}), "");
    EXPECT_TRUE(f.s.reports().isEmpty());
}

TEST(FileText, WritableFileNamedInLatin1)
{
    // A writable picture whose name is not valid UTF-8 is writable, as any other.
    FileText f;
    const QByteArray folder = QFile::encodeName(testsupport::makeFolder("latin"));
    struct Case {
        QByteArray name;
    } cases[] = {{"plain.jpg"}, {"caf\xe9.jpg"}};
    for (const Case& c : cases) {
        const QByteArray bytes = folder + "/" + c.name;
        // Creates the file through the raw byte name so that it holds a Latin-1 byte, then decodes
        // it back for the text object.
        const int fd = ::open(bytes.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "x", 1), 1);
        ::close(fd);
        EXPECT_EQ(f.text(fsname::decode(bytes), {{"Read Only", "W|R|V", ""}}), "W") << c.name.toStdString();
    }
}

TEST(FileText, NetworkDriveAndMetadataReadOncePerText)
{
    FileText f;
    const QString path = pictureFile("net.jpg");
    const QString root = QFileInfo(path).absolutePath();
    scripting::Volume v;
    v.letter = "N";
    v.mountPoint = root;
    v.type = scripting::Remote;
    // Marks the file's folder as a remote volume. There, neither the EXIF header nor the EXIF
    // values appear, only the file name.
    scripting::setVolumeTable(std::make_shared<scripting::FixedVolumeTable>(QList<scripting::Volume>{v}));
    EXPECT_EQ(f.text(path, {{"'EXIF' HEADER", "EXIF", ""}, {"EXIF_Make", "", "; "}, {"Filename", "", ""}}),
              "net.jpg");
    scripting::setVolumeTable(nullptr);

    // A file without metadata: no header; another file next reads afresh.
    const QString bare = pictureFile("bare.jpg", false);
    // A file without metadata gets no EXIF header. Reading the sample file again afterwards gives
    // its Make, so metadata is read afresh for each file.
    EXPECT_EQ(f.text(bare, {{"'EXIF' HEADER", "EXIF", ""}, {"EXIF_Make", "", "; "}, {"Filename", "", ""}}),
              "bare.jpg");
    EXPECT_EQ(f.text(path, {{"EXIF_Make", "", ""}}), "Kesto Corp.");
}

// ---------------------------------------------------------------------------------

TEST(SampleText, PreviewItems)
{
    testsupport::RecordingServices s;
    ImageInfoText t;
    t.SetApplicationContext(&s);
    // No album and no control: the sample text comes from fixed sample values.
    t.connection(database::Connection::Nothing());
    t.LEADcontrol(nullptr);
    struct Case {
        QList<Item> items;
        QString expected;
    };
    // The sample's date uses a two-digit year, Folder writes nothing, and an unknown EXIF field
    // shows its prefix with "n.a.".
    const Case cases[] = {
        {{{"Filename", "Filename: ", "; "}, {"Size", "Size: ", "; "}}, "Filename: IMG007-23456.JPG; Size: 1.32 Mb"},
        {{{"Keywords", "", ", |"}}, "Pyramid, Egypt, Stone, Seven Wonders, Tavrin"},
        {{{"'Keywords' HEADER", "Keywords", "\\b"}, {"Keywords", "", ", |"}},
         "«br»«bold»Keywords«/bold»Pyramid, Egypt, Stone, Seven Wonders, Tavrin"},
        {{{"Keywords", "", ", |"}, {"'Keywords' HEADER", "Keywords", "\\b"}},
         "Pyramid, Egypt, Stone, Seven Wonders, Tavrin"},
        {{{"Attributes", "", "\\n"}},
         "Building Type = monument«br»Construction System = cut stone«br»Climate = desert«br»Context = rural«br»"
         "Height = 153 m"},
        {{{"Online Status", "Online|Offline", "; "}, {"Read Only", "Writeable|Read Only|Read Only Volume", "; "},
          {"Date", "Date: |[confirmed]", ""}},
         "Offline; Read Only Volume; Date: 13 Apr 90 04:45 pm[confirmed]"},
        {{{"Dscr. + Date", "", "; "}, {"Filename[.ext]", "", "; "}, {"Rotation", "", "; "}, {"Folder", "", "x"}},
         "13 Apr 90 04:45 pm, Great Pyramid of Harsu; IMG007-23456; 90°"},
        {{{"'EXIF' HEADER", "EXIF", ""}, {"EXIF_Flash", "No flash|Flash!", "; "}, {"EXIF_Nothing", "N: ", ""}},
         "«br»EXIFFlash!; N: n.a."},
        {{{"EXIF_SubjectDistance", "", ""}}, "500.00m"},
        {{{"'No Open Album' STATUS", "No Open Album", ""}},
         "«br»«bold»«center»No Open Album«/center»«/bold»«br»«center»Use the right mouse button on«/center»«br»"
         "«center»folders and thumbnails«/center»«br»«center»for popup menus«/center»«br»"},
    };
    for (const Case& c : cases) {
        setItems(t, c.items);
        EXPECT_EQ(t.GetSampleImageInfoText(), c.expected);
    }
    // The sample takes its distance unit from the services object, so changing s.exifDistUnit
    // changes the text: 500 becomes "1,640.40'" or "546.80y".
    for (const auto& [unit, shown] : {std::pair<QString, QString>{"Feet", "1,640.40'"}, {"Yards", "546.80y"}}) {
        s.exifDistUnit = unit;
        setItems(t, {{"EXIF_SubjectDistance", "", ""}});
        EXPECT_EQ(t.GetSampleImageInfoText(), shown);
    }
    EXPECT_TRUE(s.reports().isEmpty());
}
