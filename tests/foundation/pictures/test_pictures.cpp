// The shared picture loader (its three routes and result codes) and the thumbnail and
// error-picture drawing.

#include "foundation/utilities/LibraryState.h"
#include "foundation/utilities/PictureLoader.h"
#include "foundation/utilities/Thumbnails.h"
#include "platform/automation/Object.h"
#include "platform/forms/Modal.h"
#include "platform/imaging/ImageAddin.h"
#include "platform/scripting/Dictionary.h"
#include "tests/common/RecordingServices.h"
#include "tests/common/TestSupport.h"
#include "tests/common/Allowance.h"

#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QLibrary>
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace utilities;
using testsupport::RecordingServices;

namespace {

// Class name the test add-in registers; dictionary items in these tests are this name, a comma,
// then the add-in's options, as in "LumoriTest.TextPicture,fail".
const QString ProgId = QStringLiteral("LumoriTest.TextPicture");

// Registers the test add-in in the classes hive through its own DllRegisterServer,
// then unloads it: createObject finds it through the hive.
void registerAddin()
{
    QLibrary lib(QStringLiteral(TEXTPICTURE_ADDIN));
    ASSERT_TRUE(lib.load()) << lib.errorString().toStdString();
    auto reg = reinterpret_cast<long (*)()>(lib.resolve("DllRegisterServer"));
    ASSERT_TRUE(reg);
    // DllRegisterServer follows the COM convention of returning 0 on success.
    ASSERT_EQ(reg(), 0);
    lib.unload();
}

// Reads the add-in's own count of created objects; -1 when the library will not load or lacks the
// export. Tests use only the difference between two readings.
int addinObjectsCreated()
{
    QLibrary lib(QStringLiteral(TEXTPICTURE_ADDIN));
    if (!lib.load())
        return -1;
    auto f = reinterpret_cast<int (*)()>(lib.resolve("TextPictureObjectsCreated"));
    return f ? f() : -1;
}

// Writes a text picture: a "TPIC w h" header line, then h rows of w hex colours, the left w/2
// columns red and the rest blue. For w = 6, columns 0-2 are FF0000 and 3-5 are 0000FF, which is
// why the add-in tests expect a red pixel at (0, 0). Returns what writeFile returns, which callers
// use as the path.
QString writeTextPicture(const QString& path, int w, int h)
{
    QByteArray b = QByteArray("TPIC ") + QByteArray::number(w) + ' ' + QByteArray::number(h) + '\n';
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            b += (x ? " " : "") + QByteArray(x < w / 2 ? "FF0000" : "0000FF");
        b += '\n';
    }
    return testsupport::writeFile(path, b);
}

// Big-endian writers; putBE32 emits the high 16 bits first, as PSD headers need.
void putBE16(QByteArray& b, quint16 v) { b.append(char(v >> 8)).append(char(v & 0xFF)); }
void putBE32(QByteArray& b, quint32 v) { putBE16(b, quint16(v >> 16)); putBE16(b, quint16(v & 0xFFFF)); }

// Builds an uncompressed 8-bit RGB PSD file: a 26-byte header (signature, version 1, six reserved
// bytes, 3 channels, height, width, depth 8, colour mode 3), three empty length-prefixed sections,
// compression 0, then the three channel planes one after another, each w*h bytes of one value. Its
// first 26 bytes alone make the header-only file of the size-limit test.
QByteArray makePsd(int w, int h)
{
    QByteArray b("8BPS");
    putBE16(b, 1);
    b.append(6, '\0');
    putBE16(b, 3);
    putBE32(b, quint32(h));
    putBE32(b, quint32(w));
    putBE16(b, 8);
    putBE16(b, 3);
    putBE32(b, 0);
    putBE32(b, 0);
    putBE32(b, 0);
    putBE16(b, 0);
    b.append(QByteArray(w * h, char(200)));
    b.append(QByteArray(w * h, char(100)));
    b.append(QByteArray(w * h, char(50)));
    return b;
}

// Holds everything one GetImageFromFile call needs; each case makes a fresh Loader so recorded
// logs, reports and the add-in dictionary never carry over. cancel and errText are passed by
// reference, so a test can set cancel before or during the call and read errText afterwards.
struct Loader {
    RecordingServices services;
    imaging::ImageControl ctl{QStringLiteral("LEAD1")};
    scripting::Dictionary addins;
    bool cancel = false;
    QString errText;

    qint32 load(const QString& path, Reporting r = Reporting::Interactive)
    {
        return GetImageFromFile(&services, ctl, path, &addins, cancel, errText, r);
    }
};

class PictureLoading : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir = testsupport::makeFolder("pictures");
        // Shown message boxes and canned answers are process-wide, so they are emptied here for
        // shownLog counts to start at zero.
        forms::clearShownLog();
        forms::clearAnswers();
        // A forwarder left set would take the boxes that some tests expect to find in shownLog.
        library().messageBoxForwarder = nullptr;
    }
    QString dir;
};

} // namespace

TEST_F(PictureLoading, DirectRouteCodesAndTrace)
{
    QImage(30, 20, QImage::Format_RGB32).save(dir + "/a.png");
    // Saved as PNG under a name with no extension, so only the content can pick the reader.
    QImage(30, 20, QImage::Format_RGB32).save(dir + "/noextension", "PNG");
    // Bytes that are no picture under a picture name give ErrUnreadable rather than
    // ErrFileUnavailable.
    testsupport::writeFile(dir + "/bad.jpg", QByteArray(100, 'q'));
    struct Case { QString name; qint32 code; bool picture; };
    const QList<Case> cases = {
        {"a.png", 0, true},
        {"noextension", 0, true},
        {"missing.jpg", imaging::ErrFileUnavailable, false},
        {"bad.jpg", imaging::ErrUnreadable, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        Loader l;
        l.ctl.setPicture(QImage(5, 5, QImage::Format_RGB32)); // discarded first
        EXPECT_EQ(l.load(dir + "/" + c.name), c.code);
        EXPECT_EQ(l.ctl.hasPicture(), c.picture);
        EXPECT_FALSE(l.ctl.enableMethodErrors()) << "method errors stay off after a direct load";
        // At least the Enter and Exit lines, checked first and last below.
        ASSERT_GE(l.services.linesOf("SessionLogAddVerbose").size(), 2);
        EXPECT_EQ(l.services.linesOf("SessionLogAddVerbose").first(), "Utilities/GetImageFromFile - Enter");
        EXPECT_EQ(l.services.linesOf("SessionLogAddVerbose").last(), "Utilities/GetImageFromFile - Exit");
        EXPECT_TRUE(l.services.reports().isEmpty());
    }
}

TEST_F(PictureLoading, ContentDecidesTheReaderOnBothFileRoutes)
{
    // Pictures named as another format, as screenshots and downloads often are: on the
    // direct route (".jpg", ".png") and on the memory route (".psd").
    QImage img(30, 20, QImage::Format_RGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(dir + "/screenshot.jpg", "PNG"));
    ASSERT_TRUE(img.save(dir + "/download.png", "JPG"));
    ASSERT_TRUE(img.save(dir + "/flattened.psd", "PNG"));
    // PSD content under a JPEG name must still load at its own 12x8 size.
    testsupport::writeFile(dir + "/layers.jpg", makePsd(12, 8));
    struct Case { const char* name; QSize size; } cases[] = {
        {"screenshot.jpg", {30, 20}}, {"download.png", {30, 20}}, {"flattened.psd", {30, 20}}, {"layers.jpg", {12, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Loader l;
        EXPECT_EQ(l.load(dir + "/" + c.name), 0);
        EXPECT_EQ(QSize(l.ctl.bitmapWidth(), l.ctl.bitmapHeight()), c.size);
    }
}

TEST_F(PictureLoading, MemoryRouteForPsdAndItsFailures)
{
    testsupport::writeFile(dir + "/PICTURE.PSD", makePsd(12, 8));
    testsupport::writeFile(dir + "/picture.psdx", makePsd(12, 8));
    // An empty .psd fails on the memory route as a reported, unexpected error, like a missing one.
    testsupport::writeFile(dir + "/empty.psd", {});
    struct Case { QString name; qint32 code; bool reported; };
    // Both existing names load as PSD; only the missing ".psd" is reported as unexpected, while a
    // missing ".psdx" gets ErrFileUnavailable with no report.
    const QList<Case> cases = {
        {"PICTURE.PSD", 0, false},
        {"picture.psdx", 0, false},
        {"missing.psd", LoadUnexpectedError, true},   // the memory route cannot read it
        {"missing.psdx", imaging::ErrFileUnavailable, false},
        {"empty.psd", LoadUnexpectedError, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        Loader l;
        EXPECT_EQ(l.load(dir + "/" + c.name), c.code);
        ASSERT_EQ(l.services.reports().size(), c.reported ? 1 : 0);
        if (c.reported) {
            EXPECT_EQ(l.services.reports()[0].source, "Utilities/GetImageFromFile");
            EXPECT_EQ(l.services.reports()[0].section, "Initialize");
            EXPECT_TRUE(l.services.reports()[0].putMessage);
            EXPECT_TRUE(l.services.reports()[0].informative);
            EXPECT_FALSE(l.errText.isEmpty());
            // The description handed back to the caller is the same text that was reported.
            EXPECT_EQ(l.errText, l.services.reports()[0].description);
        } else if (c.code == 0) {
            EXPECT_EQ(l.ctl.infoFormat(), imaging::FormatPsd);
        }
    }
}

TEST_F(PictureLoading, AddinRoutes)
{
    registerAddin();
    const QString pic = writeTextPicture(dir + "/p.tpic", 6, 4);
    QGuiApplication::clipboard()->setImage(QImage(99, 99, QImage::Format_RGB32)); // stale, not the add-in's
    struct Case { QString options; qint32 code; QSize picture; };
    const QList<Case> cases = {
        {"", 0, {6, 4}},
        {"handle", 0, {6, 4}},
        {"clipboard", 0, {6, 4}},
        {"nothing", LoadAddinDeliveredNothing, {}},      // a picture already on the clipboard is not taken
        {"text", LoadAddinDeliveredNothing, {}},
        {"code=5", 5, {}},
        {"nullpicture", LoadAddinFailed, {}},            // success reported without a picture
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.toStdString());
        Loader l;
        // Key "tpic" matches the file's lower-case extension; the options after the comma steer
        // how the test add-in answers.
        l.addins.Add("tpic", ProgId + "," + c.options);
        EXPECT_EQ(l.load(pic), c.code);
        // A case with no size expects the control to be left without a picture, shown as 0x0.
        EXPECT_EQ(l.ctl.picture().size(), c.picture.isValid() ? c.picture : QSize(0, 0));
        if (c.picture.isValid()) {
            EXPECT_EQ(l.ctl.picture().pixel(0, 0), qRgb(255, 0, 0));
        }
        EXPECT_TRUE(l.ctl.enableMethodErrors()) << "method errors stay on after an add-in load";
        EXPECT_TRUE(forms::shownLog().isEmpty());
        EXPECT_TRUE(l.services.reports().isEmpty());
        // On LoadAddinFailed the routine does not end with the Exit line, as the failure test
        // checks.
        if (c.code != LoadAddinFailed) {
            EXPECT_EQ(l.services.linesOf("SessionLogAddVerbose").last(), "Utilities/GetImageFromFile - Exit");
        }
    }
}

TEST_F(PictureLoading, AddinKeysAreLookedUpAsWritten)
{
    registerAddin();
    const QString pic = writeTextPicture(dir + "/photo.TPIC", 2, 2);
    const QString bare = writeTextPicture(dir + "/bare", 2, 2);
    {
        Loader l; // exact keys: photo.TPIC is not routed to "tpic"
        l.addins.Add("tpic", ProgId + ",");
        // With the default, case-sensitive compare, ".TPIC" finds no add-in and falls to a reader
        // that cannot read text pictures.
        EXPECT_EQ(l.load(pic), imaging::ErrUnreadable);
    }
    {
        Loader l;
        // TextCompare makes key lookup case-insensitive, so "tpic" now matches ".TPIC".
        l.addins.setCompareMode(scripting::TextCompare);
        l.addins.Add("tpic", ProgId + ",");
        EXPECT_EQ(l.load(pic), 0);
    }
    {
        Loader l; // a path without "." is looked up whole
        l.addins.Add(bare, ProgId + ",");
        EXPECT_EQ(l.load(bare), 0);
    }
    {
        Loader l; // so is a name without "." in a folder with one: that "." starts no extension
        const QString inDotted = writeTextPicture(dir + "/v1.2 set/bare", 2, 2);
        l.addins.Add(inDotted, ProgId + ",");
        // A decoy whose add-in fails: reaching it would mean text after the folder's "." was taken
        // as the extension.
        l.addins.Add("2 set/bare", ProgId + ",fail");
        EXPECT_EQ(l.load(inDotted), 0);
    }
}

TEST_F(PictureLoading, AddinFailureShowsItsBoxAndLogs)
{
    registerAddin();
    const QString pic = writeTextPicture(dir + "/p.tpic", 2, 2);
    Loader l;
    l.addins.Add("tpic", ProgId + ",fail");
    EXPECT_EQ(l.load(pic), LoadAddinFailed);
    ASSERT_EQ(forms::shownLog().size(), 1);
    EXPECT_EQ(forms::shownLog()[0].title, "AddIn iPic Acquisition");
    EXPECT_EQ(forms::shownLog()[0].text,
              "The addin LumoriTest.TextPicture for tpic files failed with an error:\r\n\r\n5100 Text picture reader failed");
    // The first line records the options passed; the second carries the add-in's own log text.
    EXPECT_EQ(l.services.linesOf("log"),
              (QStringList{"Addin LumoriTest.TextPicture for tpic Parameters: fail",
                           "Addin Log: tpic log: call 1 options [fail]"}));
    EXPECT_NE(l.services.linesOf("SessionLogAddVerbose").last(), "Utilities/GetImageFromFile - Exit");
    EXPECT_TRUE(l.services.reports().isEmpty());

    // Through the library's forwarder where one is set (Tessaly30, Ombrell30).
    static QStringList forwarded;
    library().messageBoxForwarder = [](const QString& p, qint32 style, const QString& title, const QString& hf,
                                       qint32 hc) -> qint16 {
        // Recorded in the order title, prompt, style, help file, help context, so index 0 is the
        // title and index 2 the style.
        forwarded << title << p << QString::number(style) << hf << QString::number(hc);
        return 1;
    };
    forms::clearShownLog();
    EXPECT_EQ(l.load(pic), LoadAddinFailed);
    EXPECT_TRUE(forms::shownLog().isEmpty());
    ASSERT_EQ(forwarded.size(), 5);
    EXPECT_EQ(forwarded[0], "AddIn iPic Acquisition");
    EXPECT_EQ(forwarded[2], "0");
    // Reset here so the quiet run below and later tests show boxes through forms again.
    library().messageBoxForwarder = nullptr;

    // Background work: logged, no box.
    Loader quiet;
    quiet.addins.Add("tpic", ProgId + ",fail");
    // Reporting::Quiet sends the failure text to the log instead of a box.
    EXPECT_EQ(quiet.load(pic, Reporting::Quiet), LoadAddinFailed);
    EXPECT_TRUE(forms::shownLog().isEmpty());
    EXPECT_TRUE(quiet.services.linesOf("log").first().startsWith("The addin LumoriTest.TextPicture for tpic files failed"));
}

TEST_F(PictureLoading, ObjectWithoutGetImageFailsAsAddinCall)
{
    static automation::ClassTable table(QStringLiteral("PlainLib"));
    // An object class whose objects have no GetImage method; the add-in call on it fails with
    // automation error 438, which the box shows.
    table.add(QStringLiteral("PlainLib.Thing"), [] { return std::make_shared<automation::Object>(); });
    Loader l;
    l.addins.Add("xyz", "PlainLib.Thing,opt");
    EXPECT_EQ(l.load(dir + "/a.xyz"), LoadAddinFailed);
    ASSERT_EQ(forms::shownLog().size(), 1);
    EXPECT_TRUE(forms::shownLog()[0].text.endsWith("438 Object doesn't support this property or method"));
}

TEST_F(PictureLoading, UnexpectedErrorsReportAndReturnMinusTwo)
{
    registerAddin();
    const QString pic = writeTextPicture(dir + "/p.tpic", 2, 2);
    struct Case { QString item; QString failGetObject; QString description; };
    const QList<Case> cases = {
        {ProgId, {}, "Invalid procedure call or argument"},                  // no comma
        {"No.Such.Addin,x", {}, "ActiveX component can't create object"},
        {ProgId + ",MemRetain", "not today", "Image add-in for tpic failed with error not today"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item.toStdString());
        Loader l;
        // Makes the services' getObject fail; only a MemRetain item goes through getObject, so
        // only the third case is affected.
        l.services.getObjectFailure = c.failGetObject;
        l.addins.Add("tpic", c.item);
        EXPECT_EQ(l.load(pic), LoadUnexpectedError);
        EXPECT_EQ(l.errText, c.description);
        ASSERT_EQ(l.services.reports().size(), 1);
        EXPECT_EQ(l.services.reports()[0].source, "Utilities/GetImageFromFile");
        EXPECT_TRUE(l.services.reports()[0].putMessage);
    }
    // No dictionary at all.
    RecordingServices s;
    imaging::ImageControl ctl;
    bool cancel = false;
    QString err;
    // A null dictionary is an unexpected error with the automation text "Object required".
    EXPECT_EQ(GetImageFromFile(&s, ctl, pic, nullptr, cancel, err), LoadUnexpectedError);
    EXPECT_EQ(err, "Object required");
}

TEST_F(PictureLoading, MemRetainKeepsOneAddinObject)
{
    registerAddin();
    const QString pic = writeTextPicture(dir + "/p.tpic", 2, 2);
    struct Case { QString options; int objectsForTwoLoads; int getObjectCalls; };
    // memretain is matched as a whole comma-separated option in any case: the first two keep one
    // add-in object across two loads, fetched twice through getObject and cached under one name;
    // "NoMemRetain" and "MemRetainX" do not match, so each load makes its own object and getObject
    // is never called.
    const QList<Case> cases = {
        {"x,memretain", 1, 2},
        {"MEMRETAIN", 1, 2},
        {"NoMemRetain", 2, 0},
        {"MemRetainX,y", 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options.toStdString());
        Loader l;
        l.addins.Add("tpic", ProgId + "," + c.options);
        const int before = addinObjectsCreated();
        EXPECT_EQ(l.load(pic), 0);
        EXPECT_EQ(l.load(pic), 0);
        EXPECT_EQ(addinObjectsCreated() - before, c.objectsForTwoLoads);
        EXPECT_EQ(l.services.count("getObject"), c.getObjectCalls);
        EXPECT_EQ(l.services.cache.size(), c.getObjectCalls ? 1u : 0u);
    }
}

TEST_F(PictureLoading, CancelFlagEndsWithTheCancelLine)
{
    QImage(30, 20, QImage::Format_RGB32).save(dir + "/a.png");
    testsupport::writeFile(dir + "/b.psd", makePsd(4, 4));
    for (const QString& name : {QString("a.png"), QString("b.psd"), QString("missing.png")}) {
        SCOPED_TRACE(name.toStdString());
        Loader l; // set before the call: the load still runs and its code is returned
        l.cancel = true;
        const qint32 code = l.load(dir + "/" + name);
        EXPECT_EQ(code, name.startsWith("missing") ? imaging::ErrFileUnavailable : 0);
        // With cancel set, the last verbose line is Cancel instead of Exit, even when the load
        // succeeded or the file was missing.
        EXPECT_EQ(l.services.linesOf("SessionLogAddVerbose").last(), "Utilities/GetImageFromFile - Cancel");
    }
    // Set by the caller's progress handler during the load, which stops it.
    Loader l;
    // The handler sets cancel and returns false, which stops the load with ErrUserAbort and leaves
    // no picture.
    l.ctl.setProgressHandler([&l](int) { l.cancel = true; return false; });
    EXPECT_EQ(l.load(dir + "/a.png"), imaging::ErrUserAbort);
    EXPECT_FALSE(l.ctl.hasPicture());
    EXPECT_EQ(l.services.linesOf("SessionLogAddVerbose").last(), "Utilities/GetImageFromFile - Cancel");
}

// ---- thumbnails ----

namespace {

// Gives the control a w x h picture of one known colour; returns the control for chaining.
imaging::ImageControl& withPicture(imaging::ImageControl& ctl, int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(qRgb(10, 200, 30));
    ctl.setPicture(img);
    return ctl;
}

} // namespace

TEST(Thumbnails, FitTurnAndNeverEnlarge)
{
    struct Case { QSize picture; qint32 rotation; QSizeF box; QSize thumb; };
    // Worked: 100x50 in 80x60 scales by min(0.8, 1.2) = 0.8 to 80x40; 50x100 by min(1.6, 0.6) =
    // 0.6 to 30x60. 40x30 fits and is not enlarged. 10000x61 scales by 0.008 to 80x0.49, kept at
    // one pixel. 90 and 450 both turn 100x50 upright before fitting. 3000x2000 in 160x120 scales
    // by 0.0533 to 160x106.7, rounded to 107. The megabyte notes match 3 bytes a pixel:
    // 1024*1024*3 is 3 MiB, 3000*2000*3 about 17 MiB.
    const QList<Case> cases = {
        {{100, 50}, 0, {80, 60}, {80, 40}},
        {{50, 100}, 0, {80, 60}, {30, 60}},
        {{40, 30}, 0, {80, 60}, {40, 30}},
        {{80, 60}, 0, {80, 60}, {80, 60}},
        {{10000, 61}, 0, {80, 60}, {80, 1}},
        {{61, 10000}, 0, {80, 60}, {1, 60}},
        {{100, 50}, 90, {80, 60}, {30, 60}},
        {{100, 50}, 450, {80, 60}, {30, 60}},
        {{100, 50}, -90, {80, 60}, {80, 40}},
        {{100, 50}, 180, {80, 60}, {80, 40}},
        {{1024, 1024}, 0, {2000, 2000}, {512, 512}},   // estimated 3 MB: reduced by 2
        {{1024, 683}, 0, {2000, 2000}, {1024, 683}},   // estimated 2 MB: left as it is
        {{3000, 2000}, 0, {5000, 5000}, {750, 500}},   // 17 MB: factor 4
        {{3000, 2000}, 0, {160, 120}, {160, 107}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("%1x%2 r%3").arg(c.picture.width()).arg(c.picture.height()).arg(c.rotation).toStdString());
        RecordingServices s;
        imaging::ImageControl ctl;
        withPicture(ctl, c.picture.width(), c.picture.height());
        EXPECT_TRUE(CreateThumbFromLEAD(&s, ctl, c.rotation, float(c.box.width()), float(c.box.height())));
        EXPECT_EQ(ctl.picture().size(), c.thumb);
        EXPECT_TRUE(s.reports().isEmpty());
    }
}

TEST(Thumbnails, FailureIsReportedWithTheInformationText)
{
    RecordingServices s;
    imaging::ImageControl ctl; // no picture
    EXPECT_FALSE(CreateThumbFromLEAD(&s, ctl, 0, 80, 60));
    ASSERT_EQ(s.reports().size(), 1);
    EXPECT_EQ(s.reports()[0].source, "Utilities/CreateThumbFromLEAD");
    EXPECT_EQ(s.reports()[0].section, "Thumbnail");
    EXPECT_TRUE(s.reports()[0].putMessage);
    // The failure also logs the control's format and page count, both 0 with no picture.
    EXPECT_EQ(s.linesOf("SessionLogAdd"), QStringList{"\tInfoFormat 0\r\n\tInfoTotalPages 0\r\n"});

    RecordingServices quiet;
    // Quiet still reports, but without a message and with the error cleared.
    EXPECT_FALSE(CreateThumbFromLEAD(&quiet, ctl, 0, 80, 60, Reporting::Quiet));
    ASSERT_EQ(quiet.reports().size(), 1);
    EXPECT_FALSE(quiet.reports()[0].putMessage);
    EXPECT_TRUE(quiet.reports()[0].clearError);
}

TEST(Thumbnails, ErrorPictureLayoutAndMessages)
{
    struct Layout { QSizeF box; QRect rect; double points; bool bold; };
    // The text rectangle is the box inset by a tenth on each side: 80x60 gives (8, 6, 64, 48). The
    // point size is the rectangle height *15/20/7, so 48 gives 36/7, about 5.14; only the larger
    // box is bold here.
    const QList<Layout> layouts = {
        {{80, 60}, {8, 6, 64, 48}, 48 * 15 / 20.0 / 7, false},
        {{160, 120}, {16, 12, 128, 96}, 96 * 15 / 20.0 / 7, true},
    };
    for (const Layout& c : layouts) {
        const ErrorThumbnailLayout l = errorThumbnailLayout(float(c.box.width()), float(c.box.height()));
        EXPECT_EQ(l.textRect, c.rect);
        EXPECT_NEAR(l.fontPoints, c.points, 1e-9);
        EXPECT_EQ(l.bold, c.bold);
    }
    struct Message { qint32 code; QString text; };
    // 6000002 says the file is gone and -2 appends the given text; other codes, 6000001 and -1
    // included, get the generic message with the code.
    const QList<Message> messages = {
        {6000002, "a.jpg no longer exists!"},
        {-2, "a.jpg Out of memory!"},
        {20010, "Error invalid image format (Error Code: 20010)"},
        {6000001, "Error invalid image format (Error Code: 6000001)"},
        {-1, "Error invalid image format (Error Code: -1)"},
    };
    for (const Message& m : messages)
        EXPECT_EQ(errorThumbnailMessage("a.jpg", m.code, "Out of memory"), m.text);

    RecordingServices s;
    imaging::ImageControl ctl;
    withPicture(ctl, 500, 400);
    // Replaces the 500x400 picture with a 160x120, 24-bit picture whose corner is black.
    EXPECT_TRUE(CreateErrorThumbnail(&s, ctl, "a.jpg", 6000002, 160, 120, {}));
    const QImage img = ctl.picture();
    EXPECT_EQ(img.size(), QSize(160, 120));
    EXPECT_EQ(ctl.bitsPerPixel(), 24);
    EXPECT_EQ(img.pixel(0, 0), qRgb(0, 0, 0));
    int white = 0, outside = 0;
    // Counts bright pixels: text must be drawn, and only inside the text rectangle of the larger
    // layout.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qGray(img.pixel(x, y)) > 128)
                (QRect(16, 12, 128, 96).contains(x, y) ? white : outside)++;
    EXPECT_GT(white, 50);
    EXPECT_EQ(outside, 0);
    EXPECT_TRUE(s.reports().isEmpty());
}

TEST_F(PictureLoading, NoRouteOpensAnythingButARegularFile)
{
    registerAddin();
    // A FIFO without a writer blocks a plain open for good; the same for a socket or a
    // device named like a picture. Each answers at once, like an unavailable file.
    for (const char* name : {"/fifo.psd", "/fifo.jpg", "/fifo.tpic", "/fifo.PSD"})
        ASSERT_EQ(::mkfifo(QFile::encodeName(dir + name).constData(), 0600), 0);
    // Symbolic links make character devices look like picture files; /dev/zero never ends, so
    // reading it whole would not stop.
    ASSERT_EQ(::symlink("/dev/zero", QFile::encodeName(dir + "/zero.psd").constData()), 0);
    ASSERT_EQ(::symlink("/dev/null", QFile::encodeName(dir + "/null.tpic").constData()), 0);
    // A folder with an add-in extension must be refused too.
    QDir().mkpath(dir + "/folder.tpic");
    struct Case { QString name; qint32 code; bool reported; };
    const QList<Case> cases = {
        {"fifo.psd", LoadUnexpectedError, true},  // as a missing ".psd" on the memory route
        {"fifo.PSD", LoadUnexpectedError, true},
        {"zero.psd", LoadUnexpectedError, true},
        {"fifo.jpg", imaging::ErrFileUnavailable, false},
        {"fifo.tpic", imaging::ErrFileUnavailable, false}, // never handed to the add-in
        {"null.tpic", imaging::ErrFileUnavailable, false},
        {"folder.tpic", imaging::ErrFileUnavailable, false},
    };
    const int created = addinObjectsCreated();
    QElapsedTimer timer;
    timer.start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        Loader l;
        l.addins.Add("tpic", ProgId + ",");
        // Quiet keeps any failure out of message boxes, so nothing waits for an answer.
        EXPECT_EQ(l.load(dir + "/" + c.name, Reporting::Quiet), c.code);
        EXPECT_FALSE(l.ctl.hasPicture());
        EXPECT_EQ(l.services.reports().size(), c.reported ? 1 : 0);
    }
    EXPECT_EQ(addinObjectsCreated(), created) << "no add-in was asked for a FIFO, device or folder";
    EXPECT_LT(timer.elapsed(), testsupport::ChildProgramAllowanceMs) << "nothing waits on a FIFO or device";
}

TEST_F(PictureLoading, MemoryRouteReadsNoFileBeyondItsLimit)
{
    const QString path = dir + "/huge.psd";
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Only the 26-byte PSD header is real; resize then extends the file sparsely, so the test
        // uses little disk.
        f.write(makePsd(4, 4).left(26));
        ASSERT_TRUE(f.resize((qint64(1) << 30) + 4096)); // sparse, just over 1 GiB
    }
    // Peak resident size before and after; ru_maxrss is in kilobytes on Linux, so the bound of 256
    // * 1024 is 256 MiB, far below the 1 GiB a full read would need.
    rusage before {};
    getrusage(RUSAGE_SELF, &before);
    Loader l;
    // The oversized file is refused as unreadable, without an unexpected-error report.
    EXPECT_EQ(l.load(path), imaging::ErrUnreadable);
    rusage after {};
    getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 256 * 1024) << "kilobytes more at the peak";
    EXPECT_TRUE(l.services.reports().isEmpty());
    QFile::remove(path);
}
