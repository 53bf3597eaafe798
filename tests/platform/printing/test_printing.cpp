// The printer layer: the user's default printer in lpoptions, PDF destinations and their
// measures and pages, and real destinations of a private CUPS scheduler.

#include "platform/automation/FileNames.h"
#include "platform/printing/PrinterSurface.h"
#include "platform/printing/Printing.h"
#include "platform/files/ReadFile.h"
#include "tests/common/FullDisk.h"
#include "tests/common/HostileFiles.h"
#include "tests/common/TestSupport.h"
#include "tests/controls/printing/PrivateCups.h"
#include "tests/common/Allowance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

using testsupport::raisedError;

namespace {

// The path follows HOME, as the first test checks against QDir::homePath.
QString options() { return printing::userOptionsFile(); }

// Counts page objects by "/Type /Page" followed by a newline, space, slash or '>', which leaves
// out "/Type /Pages" of the page tree; for a two-page file the result is 2.
qsizetype pdfPages(const QByteArray& pdf)
{
    return pdf.count("/Type /Page\n") + pdf.count("/Type /Page ") + pdf.count("/Type /Page/")
        + pdf.count("/Type /Page>");
}

} // namespace

// ---- the user's default printer ----

// Each case starts without a defaults file of the user's.
struct UserDefaultPrinter : ::testing::Test {
    // Removing the file before and after each case keeps the user's real defaults out of these
    // tests and leaves none behind.
    void SetUp() override { QFile::remove(options()); }
    void TearDown() override { QFile::remove(options()); }
};

TEST_F(UserDefaultPrinter, LivesInTheHomeFolderAndIsEmptyWithoutAFile)
{
    EXPECT_EQ(options(), QDir::homePath() + "/.cups/lpoptions");
    EXPECT_EQ(printing::userDefaultPrinter(), QString());
    printing::setUserDefaultPrinter(QString()); // naming none creates nothing
    EXPECT_FALSE(QFile::exists(options()));
    printing::setUserDefaultPrinter("Office");
    // A missing file is created holding only the Default line.
    EXPECT_EQ(testsupport::readFile(options()), "Default Office\n");
    EXPECT_EQ(printing::userDefaultPrinter(), "Office");
}

TEST_F(UserDefaultPrinter, SwitchingKeepsEveryOtherLineAndTheOptions)
{
    testsupport::writeFile(options(),
        "# kept comment\n"
        "Dest Office sides=two-sided-long-edge\n"
        "Default Lab media=A4 copies=2\n"
        "Dest Lab/photo print-quality=5\n"
        "Dest Other\n");
    // The Default line names Lab even though options follow the name.
    EXPECT_EQ(printing::userDefaultPrinter(), "Lab");
    // Switching swaps only keywords: Lab's line becomes Dest and Office's Dest line becomes
    // Default, each keeping its options, while the comment and the other lines stay in place and
    // in order.
    printing::setUserDefaultPrinter("Office");
    EXPECT_EQ(testsupport::readFile(options()),
        "# kept comment\n"
        "Default Office sides=two-sided-long-edge\n"
        "Dest Lab media=A4 copies=2\n"
        "Dest Lab/photo print-quality=5\n"
        "Dest Other\n");
    // A printer without a line of its own gets a new Default line appended at the end, and the
    // former default line turns into Dest.
    printing::setUserDefaultPrinter("New");
    EXPECT_EQ(testsupport::readFile(options()),
        "# kept comment\n"
        "Dest Office sides=two-sided-long-edge\n"
        "Dest Lab media=A4 copies=2\n"
        "Dest Lab/photo print-quality=5\n"
        "Dest Other\n"
        "Default New\n");
    // Clearing the default turns the Default line back into a Dest line instead of deleting it.
    printing::setUserDefaultPrinter(QString());
    EXPECT_EQ(printing::userDefaultPrinter(), QString());
    EXPECT_TRUE(testsupport::readFile(options()).contains("Dest New\n"));
}

TEST_F(UserDefaultPrinter, AnInstanceDefaultNamesItsPrinter)
{
    // The keyword is matched in lowercase too, and an instance name is cut at the slash to give
    // the printer.
    testsupport::writeFile(options(), "default Lab/photo media=A4\n");
    EXPECT_EQ(printing::userDefaultPrinter(), "Lab");
}

TEST_F(UserDefaultPrinter, RefusesNamesThatAreNotPrinterNames)
{
    testsupport::writeFile(options(), "Default Lab\n");
    // The list covers a space, a slash, an embedded newline that would add a second Default line,
    // a tab, '#', a quote, a 128-character name and a control character.
    const QString bad[] = {"two words", "a/b", "a\nDefault Evil", "tab\there", "x#y", "q\"uote",
        QString(128, u'p'), QString::fromUtf8("bell\x07")};
    for (const QString& name : bad) {
        EXPECT_EQ(raisedError([&] { printing::setUserDefaultPrinter(name); }), 5) << qPrintable(name);
        EXPECT_FALSE(printing::isValidPrinterName(name)) << qPrintable(name);
    }
    // After every refusal the file is byte for byte as written.
    EXPECT_EQ(testsupport::readFile(options()), "Default Lab\n");
    // Non-ASCII letters, '-' and '_' are accepted.
    EXPECT_TRUE(printing::isValidPrinterName(QString::fromUtf8("Büro-Drucker_2")));
}

TEST_F(UserDefaultPrinter, AnUnwritableFileIsReportedAndLeftAlone)
{
    testsupport::writeFile(options(), "Default Lab\n");
    const QString folder = QFileInfo(options()).absolutePath();
    // Only the folder loses write permission; the file itself stays writable, so only a change
    // that creates a new entry in the folder is refused.
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    // The folder is writable again at the end, so the test's temporary folder can go.
    const std::unique_ptr<const QString, void (*)(const QString*)> writableAgain(
        &folder, [](const QString* f) { QFile::setPermissions(*f, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); });
    // When permission checks cannot be made to hold for this process, the refusal cannot be seen,
    // so the case is skipped.
    if (!testsupport::dropFileOverride())
        GTEST_SKIP() << "file permissions cannot be enforced";
    EXPECT_EQ(raisedError([] { printing::setUserDefaultPrinter("Office"); }), 75);
    // The refused change left Lab as the default.
    EXPECT_EQ(printing::userDefaultPrinter(), "Lab");
}

// A defaults file the user marked read-only keeps the default it names: a change is
// refused, saying so, and the file stays byte for byte with its mode.
TEST_F(UserDefaultPrinter, AFileMarkedReadOnlyIsReportedAndLeftAlone)
{
    testsupport::writeFile(options(), "Default Lab\nDest Office\n");
    ASSERT_EQ(::chmod(QFile::encodeName(options()).constData(), 0444), 0);
    const automation::Error e = testsupport::errorRaisedBy([] { printing::setUserDefaultPrinter("Office"); });
    EXPECT_EQ(e.number, 75);
    EXPECT_EQ(e.description, "Cannot write " + options() + ": it is read-only");
    EXPECT_EQ(testsupport::readFile(options()), "Default Lab\nDest Office\n");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(options()).constData(), &st), 0);
    // The 07777 mask keeps the permission, setuid, setgid and sticky bits and drops the file-type
    // bits.
    EXPECT_EQ(st.st_mode & 07777, mode_t(0444));
    EXPECT_EQ(printing::userDefaultPrinter(), "Lab");
}

// A defaults file that is not a regular file, or larger than such a file may be, is never
// waited for nor read whole: no default printer is found, and a change is refused with a
// message saying what it is and leaves it as it was.
TEST_F(UserDefaultPrinter, AFileThatIsNoRegularFileOrTooLargeIsRefusedWithoutWaiting)
{
    // The folder must exist so each hostile shape can be made at the file's own place.
    QDir().mkpath(QFileInfo(options()).absolutePath());
    for (const testsupport::Hostile shape : testsupport::hostileShapes()) {
        SCOPED_TRACE(testsupport::hostileName(shape));
        // A shape may be a folder or a link, so the previous one is removed as a tree.
        testsupport::removeTree(options());
        // One byte past PrinterDefaultsBound makes the too-large shape just exceed the limit.
        ASSERT_TRUE(testsupport::makeHostile(shape, options(), files::PrinterDefaultsBound + 1));
        struct stat before {};
        // lstat records a link itself rather than its target, so the comparison below also sees a
        // replaced link.
        ASSERT_EQ(::lstat(QFile::encodeName(options()).constData(), &before), 0);
        // Run in a child process so a read that blocked would not hang the test; the answer joins
        // the default found, '|', the error number and its description, so "|75 Cannot read ..."
        // means no default and error 75.
        const QByteArray answer = testsupport::inChild([] {
            const automation::Error e = testsupport::errorRaisedBy([] { printing::setUserDefaultPrinter("Office"); });
            return printing::userDefaultPrinter().toUtf8() + '|' + QByteArray::number(e.number) + ' '
                   + e.description.toUtf8();
        });
        EXPECT_EQ(answer, "|75 Cannot read " + QFile::encodeName(options()) + ": "
                              + testsupport::hostileReason(shape, "1 MiB"));
        struct stat after {};
        ASSERT_EQ(::lstat(QFile::encodeName(options()).constData(), &after), 0);
        // Mode and size unchanged show the refused change did not touch the shape.
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_size, before.st_size);
    }
    testsupport::removeTree(options());
}

// A defaults file the user keeps elsewhere and links into place: the change is written
// where the link leads, its mode kept; the link stays.
TEST_F(UserDefaultPrinter, ALinkedFileIsChangedWhereTheLinkLeads)
{
    const QString dots = testsupport::makeFolder("printer-dotfiles");
    const QString real = testsupport::writeFile(dots + "/lpoptions", "Default Lab\nDest Office\n");
    // Mode 0600 on the real file, checked after the change.
    ASSERT_TRUE(QFile::setPermissions(real, QFile::ReadOwner | QFile::WriteOwner));
    QDir().mkpath(QFileInfo(options()).absolutePath());
    // The lpoptions path becomes a symlink to the file kept in the other folder.
    ASSERT_TRUE(QFile::link(real, options()));
    printing::setUserDefaultPrinter("Office");
    EXPECT_TRUE(QFileInfo(options()).isSymLink());
    // The Dest Office line became Default and Lab's line became Dest in the link's target.
    EXPECT_EQ(testsupport::readFile(real), "Dest Lab\nDefault Office\n");
    // Qt reports the user flags alongside the owner flags when the running user owns the file, so
    // this is mode 0600 kept.
    EXPECT_EQ(QFileInfo(real).permissions(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    EXPECT_EQ(printing::userDefaultPrinter(), "Office");
}

TEST_F(UserDefaultPrinter, TheKeeperGivesTheFoundDefaultBack)
{
    {
        testsupport::writeFile(options(), "Default Lab\nDest Office\n");
        // The keeper records the default found when it is constructed.
        printing::DefaultPrinterKeeper keeper;
        EXPECT_EQ(keeper.found(), "Lab");
        printing::setUserDefaultPrinter("Office");
        // restore() with no argument writes the found default back, leaving the file byte for byte
        // as before.
        keeper.restore();
        EXPECT_EQ(testsupport::readFile(options()), "Default Lab\nDest Office\n");
        keeper.restore("Office"); // the "revert at end" choice wins
        EXPECT_EQ(printing::userDefaultPrinter(), "Office");
    }
    {
        QFile::remove(options());
        printing::DefaultPrinterKeeper keeper; // none found: none given back
        printing::setUserDefaultPrinter("Office");
        keeper.restore();
        // With none found, restore clears the default that was set meanwhile.
        EXPECT_EQ(printing::userDefaultPrinter(), QString());
    }
}

// A home folder whose name is not valid UTF-8 (Latin-1 "café"): the defaults file is the
// one the print system reads there, made, read and changed by its bytes.
TEST(UserDefaultPrinterAtHome, AHomeFolderNamedInLatin1)
{
    // Kept so HOME can be put back before any assertion that could end the test early.
    const QByteArray saved = qgetenv("HOME");
    const QByteArray home = fsname::encode(testsupport::makeFolder("home-latin1")) + "/caf\xe9";
    ASSERT_EQ(::mkdir(home.constData(), 0755), 0);
    // userOptionsFile follows HOME, so the file goes under the Latin-1 folder.
    qputenv("HOME", home);
    printing::setUserDefaultPrinter("Office");
    const QString found = printing::userDefaultPrinter();
    printing::setUserDefaultPrinter("Lab");
    // HOME is restored here, before the first ASSERT below, since a failing ASSERT returns at
    // once.
    qputenv("HOME", saved);

    QByteArray text;
    // Opened by its bytes with POSIX calls, so no conversion through QString can change the path.
    const int fd = ::open((home + "/.cups/lpoptions").constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    char buf[4096];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
        text.append(buf, n);
    ::close(fd);
    EXPECT_EQ(found, "Office");
    // Office was set first and then Lab, so Office's Default line became Dest Office and Default
    // Lab was appended.
    EXPECT_EQ(text, QByteArray("Dest Office\nDefault Lab\n"));
}

// ---- PDF destinations ----

struct PdfFixture : ::testing::Test {
    QString pdf;
    void SetUp() override
    {
        // A fresh folder per case; registering the destination adds it to the printer list.
        pdf = testsupport::makeFolder("out") + "/page.pdf";
        printing::addPdfDestination("Lumori-PDF", pdf);
    }
    // Removing every PDF destination keeps later tests from seeing this one.
    void TearDown() override { printing::removePdfDestinations(); }
};

TEST_F(PdfFixture, IsListedAfterTheSystemsPrintersWithItsMeasures)
{
    EXPECT_EQ(printing::printerNames().last(), "Lumori-PDF");
    EXPECT_TRUE(printing::isPdfDestination("Lumori-PDF"));
    printing::Printer p("Lumori-PDF");
    EXPECT_TRUE(p.accessible());
    EXPECT_EQ(p.deviceName(), "Lumori-PDF");
    EXPECT_EQ(p.driverName(), "PDF");
    EXPECT_EQ(p.paperSize(), 9); // A4
    // The A4 measures in twips: 210 mm is 210 / 25.4 × 1440 ≈ 11906 and 297 mm gives 16838.
    EXPECT_EQ(p.width(), 11906);
    EXPECT_EQ(p.height(), 16838);
    EXPECT_EQ(p.orientation(), 1);
    EXPECT_GT(p.printQuality(), 0);
    const printing::PrinterDetails d = p.details();
    // Margins plus printable area add up to the paper on each axis.
    EXPECT_EQ(d.minMarginLeft + d.printableWidth + d.minMarginRight, d.paperWidth);
    EXPECT_EQ(d.minMarginTop + d.printableHeight + d.minMarginBottom, d.paperHeight);
    // The unprintable border of a typical printer, 12 points (240 twips), on every edge.
    for (const qint32 m : {d.minMarginLeft, d.minMarginTop, d.minMarginRight, d.minMarginBottom})
        EXPECT_NEAR(m, 240, 1);
    // Orientation 2 swaps width and height while the paper size stays 9; 3 is out of range and
    // raises 485.
    p.setOrientation(2);
    EXPECT_EQ(p.orientation(), 2);
    EXPECT_EQ(p.width(), 16838);
    EXPECT_EQ(p.height(), 11906);
    EXPECT_EQ(p.paperSize(), 9);
    EXPECT_EQ(raisedError([&] { p.setOrientation(3); }), 485);
    // Zero copies is refused with 482 and the count stays 1.
    EXPECT_EQ(raisedError([&] { p.setCopies(0); }), 482);
    EXPECT_EQ(p.copies(), 1);
    // Fonts come back already sorted without regard to case.
    const QStringList fonts = p.fonts();
    EXPECT_FALSE(fonts.isEmpty());
    QStringList sorted = fonts;
    sorted.sort(Qt::CaseInsensitive);
    EXPECT_EQ(fonts, sorted);
}

TEST_F(PdfFixture, WritesOnePdfPagePerPrintedPage)
{
    printing::Printer p("Lumori-PDF");
    {
        // The painter's scope is the whole job: destroying it at the closing brace ends the job
        // and writes the PDF.
        QPainter painter(p.qprinter());
        ASSERT_TRUE(painter.isActive());
        painter.drawText(100, 100, "first");
        ASSERT_TRUE(p.qprinter()->newPage());
        painter.drawText(100, 100, "second");
    }
    const QByteArray bytes = testsupport::readFile(pdf);
    ASSERT_TRUE(bytes.startsWith("%PDF-"));
    // pdfinfo is optional; without it the page objects are counted in the bytes.
    const QString pdfinfo = QStandardPaths::findExecutable("pdfinfo");
    if (!pdfinfo.isEmpty()) {
        QProcess info;
        info.start(pdfinfo, {pdf});
        ASSERT_TRUE(info.waitForFinished(testsupport::ChildProgramAllowanceMs));
        // MultilineOption lets ^ and $ match at each line of pdfinfo's output, so only a line
        // "Pages: 2" matches.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^Pages:\\s+2$"), QRegularExpression::MultilineOption)
                        .match(QString::fromUtf8(info.readAllStandardOutput()))
                        .hasMatch());
    } else {
        EXPECT_EQ(pdfPages(bytes), 2);
    }
}

namespace {

// A noisy picture: as large in the PDF as it is in memory.
QImage noise(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    // A fixed seed gives the same picture each run.
    quint32 seed = 99;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // A linear congruential step; seed >> 8 keeps the upper 24 bits as the pixel's RGB
            // value.
            seed = seed * 1664525u + 1013904223u;
            img.setPixel(x, y, seed >> 8);
        }
    return img;
}

// What the folder holds besides the names given (a temporary file left behind shows).
QStringList othersIn(const QString& folder, const QStringList& expected)
{
    // Hidden entries are listed too, so a leftover temporary name starting with a dot shows up.
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& e : expected)
        names.removeAll(e);
    return names;
}

} // namespace

// A job through the printer object's surface replaces the PDF file only with a whole
// PDF: past a file-size limit or on a full volume, and when the job is killed, the
// earlier file stays byte for byte, no temporary file is left, and endDoc raises 482
// with the file's reason until the next job.
TEST_F(PdfFixture, TheSurfaceReplacesThePdfOnlyWithAWholeOne)
{
    // The surface draws onto the printer object that was just selected.
    ASSERT_TRUE(printing::selectPrinterObject("Lumori-PDF"));
    printing::PrinterSurface& surface = printing::printerSurface();
    const QImage picture = noise(600, 400);
    // Each run prints two pages with the noisy picture on the first; endDoc finishes the job.
    const auto print = [&] {
        surface.print("first page");
        surface.paintPicture(picture, QRect(0, 200, 1200, 800));
        surface.newPage();
        surface.print("second page");
        surface.endDoc();
    };
    const QString folder = QFileInfo(pdf).absolutePath();

    // A whole job replaces the earlier file and reads back with its two pages.
    testsupport::writeFile(pdf, "%PDF-1.4 an earlier print");
    print();
    const QByteArray whole = testsupport::readFile(pdf);
    EXPECT_TRUE(whole.startsWith("%PDF-"));
    EXPECT_EQ(pdfPages(whole), 2);
    EXPECT_TRUE(othersIn(folder, {"page.pdf"}).isEmpty());

    // A killed job leaves the earlier file.
    surface.print("killed");
    // killDoc drops the job before endDoc, so nothing is written.
    surface.killDoc();
    EXPECT_EQ(testsupport::readFile(pdf), whole);
    EXPECT_TRUE(othersIn(folder, {"page.pdf"}).isEmpty());

    // A job past the file-size limit.
    {
        // The limit holds within this scope; the picture alone is 600 × 400 × 4 = 960,000 bytes in
        // memory, far above 64 KiB.
        testsupport::FileSizeLimit limit(64 * 1024);
        const automation::Error e = testsupport::errorRaisedBy(print);
        EXPECT_EQ(e.number, printing::ErrPrinterJob);
        EXPECT_TRUE(e.description.contains("File too large")) << qPrintable(e.description);
        EXPECT_TRUE(e.description.contains("page.pdf")) << qPrintable(e.description);
    }
    EXPECT_EQ(testsupport::readFile(pdf), whole);
    EXPECT_TRUE(othersIn(folder, {"page.pdf"}).isEmpty());
    // Ending it again does not make it written; the next job starts clean.
    EXPECT_EQ(raisedError([&] { surface.endDoc(); }), printing::ErrPrinterJob);
    // Killing clears the failed job, so the following endDoc raises 0, meaning no error.
    surface.killDoc();
    EXPECT_EQ(raisedError([&] { surface.endDoc(); }), 0);

    // A job on a full volume.
    testsupport::SmallVolume volume(QStringLiteral("pdf-volume"));
    // Without the mount the rest is left out with a printed note, and the case still passes.
    if (!volume.mounted()) {
        std::printf("skipped the full volume: this process may not mount a tmpfs\n");
        return;
    }
    const QString onVolume = volume.path() + "/page.pdf";
    testsupport::writeFile(onVolume, "%PDF-1.4 an earlier print");
    // Adding the same name again points the destination at the file on the small volume.
    printing::addPdfDestination("Lumori-PDF", onVolume);
    ASSERT_TRUE(printing::selectPrinterObject("Lumori-PDF"));
    volume.fill();
    // Here the writer fails at the page break already; the run then kills the job.
    const automation::Error e = testsupport::errorRaisedBy(print);
    EXPECT_EQ(e.number, printing::ErrPrinterJob);
    EXPECT_TRUE(e.description.contains("No space left on device")) << qPrintable(e.description);
    surface.killDoc();
    EXPECT_EQ(testsupport::readFile(onVolume), QByteArray("%PDF-1.4 an earlier print"));
    // Only the earlier PDF and the volume's filler may remain.
    EXPECT_TRUE(othersIn(volume.path(), {"page.pdf", "filler"}).isEmpty());
}

// A PDF file whose folder and name are not valid UTF-8 (Latin-1 "café", "reçu.pdf") is
// written there, by its bytes, whole, and nothing else is left in the folder.
TEST(PdfDestination, APathThatIsNotUtf8IsWrittenAsItStands)
{
    const QByteArray folder = fsname::encode(testsupport::makeFolder("pdf-latin1")) + "/caf\xe9";
    ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
    const QByteArray file = folder + "/re\xe7u.pdf";
    // decode turns the raw bytes into the QString path; the destination must write to those same
    // bytes.
    printing::addPdfDestination("Lumori-PDF", fsname::decode(file));
    ASSERT_TRUE(printing::selectPrinterObject("Lumori-PDF"));
    printing::PrinterSurface& surface = printing::printerSurface();
    surface.print("first page");
    surface.newPage();
    surface.print("second page");
    EXPECT_EQ(raisedError([&] { surface.endDoc(); }), 0);
    // The destination is removed before the checks, so a failing ASSERT cannot leave it
    // registered.
    printing::removePdfDestinations();

    QByteArray written;
    const int fd = ::open(file.constData(), O_RDONLY);
    ASSERT_GE(fd, 0);
    char buf[65536];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
        written.append(buf, n);
    ::close(fd);
    EXPECT_TRUE(written.startsWith("%PDF-"));
    EXPECT_EQ(pdfPages(written), 2);
    QByteArrayList names;
    // Names are read with readdir as raw bytes, so the Latin-1 name is compared exactly.
    if (DIR* d = ::opendir(folder.constData())) {
        while (const dirent* e = ::readdir(d))
            if (QByteArray(e->d_name) != "." && QByteArray(e->d_name) != "..")
                names << e->d_name;
        ::closedir(d);
    }
    EXPECT_EQ(names, QByteArrayList{"re\xe7u.pdf"});
}

TEST(PrinterObject, UnknownAndMissingPrintersAreInformationErrors)
{
    // A default-constructed Printer has no printer; its queries raise 485 instead of answering.
    printing::Printer none;
    EXPECT_TRUE(none.isNull());
    EXPECT_FALSE(none.accessible());
    EXPECT_EQ(raisedError([&] { none.deviceName(); }), 485);
    EXPECT_EQ(raisedError([&] { none.width(); }), 485);
    // Constructing with an unknown or empty name raises 485 as well.
    EXPECT_EQ(raisedError([] { printing::Printer p("No-Such-Printer"); }), 485);
    EXPECT_EQ(raisedError([] { printing::Printer p(""); }), 485);
    // A destination name with a space is refused with 5, the same as a default printer name.
    EXPECT_EQ(raisedError([] { printing::addPdfDestination("bad name", "/tmp/x.pdf"); }), 5);
}

TEST(PrinterObject, SelectionIsExactAndKeepsTheObjectOnFailure)
{
    const QString pdf = testsupport::makeFolder("sel") + "/x.pdf";
    printing::addPdfDestination("Lumori-PDF", pdf);
    // The global printer object holds no printer before any selection in this test.
    EXPECT_FALSE(printing::printerObject().accessible());
    EXPECT_TRUE(printing::selectPrinterObject("Lumori-PDF"));
    // Its address is kept to show a failed selection does not replace the object.
    printing::Printer* before = &printing::printerObject();
    EXPECT_EQ(printing::printerObject().deviceName(), "Lumori-PDF");
    // Names are matched case-sensitively, so a differently cased name fails.
    EXPECT_FALSE(printing::selectPrinterObject("lumori-pdf"));
    EXPECT_FALSE(printing::selectPrinterObject(""));
    EXPECT_EQ(&printing::printerObject(), before);
    EXPECT_EQ(printing::printerObject().deviceName(), "Lumori-PDF");
    printing::removePdfDestinations();
}

// ---- a private CUPS scheduler ----

// A scheduler of the test's own with two raw queues on a capture backend that copies
// each job into out/.
struct CupsFixture : ::testing::Test {
    // Temporary folder holding the scheduler's configuration, spool, logs, socket and captured
    // jobs.
    QString root;
    QProcess cupsd;
    // Copy of the system-wide lpoptions, if any, so TearDown can check that the tests left it
    // unchanged.
    QByteArray systemOptions;
    bool systemOptionsExisted = false;
    // CUPS_SERVER as it was before SetUp, put back in TearDown when hadServer is set.
    QByteArray formerServer;
    bool hadServer = false;
    // Set once the environment and libcups point at the private socket, so TearDown undoes only
    // what SetUp did.
    bool pointed = false;

    static void write(const QString& path, const QByteArray& text) { testsupport::writeFile(path, text); }

    // True only when the program finished within the allowance, exited normally and returned 0.
    bool run(const QString& program, const QStringList& args)
    {
        QProcess p;
        p.start(program, args);
        return p.waitForFinished(testsupport::ChildProgramAllowanceMs) && p.exitStatus() == QProcess::NormalExit
               && p.exitCode() == 0;
    }

    void SetUp() override
    {
        if (QStandardPaths::findExecutable("cupsd", {"/usr/sbin", "/usr/bin"}).isEmpty()
            || QStandardPaths::findExecutable("lpadmin", {"/usr/sbin", "/usr/bin"}).isEmpty())
            GTEST_SKIP() << "cups-daemon and cups-client are not installed";
        // The user's lpoptions is removed so the scheduler's queues start with no user default.
        QFile::remove(options());
        systemOptionsExisted = QFile::exists("/etc/cups/lpoptions");
        if (systemOptionsExisted)
            systemOptions = testsupport::readFile("/etc/cups/lpoptions");
        // A short folder that the scheduler's user can reach (the socket path is short too).
        QByteArray tmpl = "/tmp/lumori-cups-XXXXXX";
        // mkdtemp replaces the X's with a unique name and creates the folder.
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        root = QString::fromLocal8Bit(tmpl);
        chmod(tmpl.constData(), 0755);
        for (const char* d : {"etc", "spool", "cache", "state", "tmp", "log", "out", "bin/backend"})
            ASSERT_TRUE(QDir().mkpath(root + "/" + d));
        // World-writable with the sticky bit, so a backend or filter running as another user can
        // write there.
        chmod(qPrintable(root + "/out"), 01777);
        chmod(qPrintable(root + "/tmp"), 01777);
        // ServerBin points into root, so the system's filters and helpers are linked in beside the
        // capture backend.
        for (const char* d : {"filter", "daemon", "cgi-bin", "notifier", "monitor"})
            QFile::link(QString("/usr/lib/cups/") + d, root + "/bin/" + d);
        const QString backend = root + "/bin/backend/capture";
        // Run without arguments it only lists its device; otherwise it copies the job file, or
        // stdin when none is given, to a dot name and renames it to job-N.out, so a job-*.out name
        // only appears once the copy is complete.
        write(backend,
            "#!/bin/sh\n"
            "if [ $# -eq 0 ]; then echo 'file capture \"Unknown\" \"Capture\"'; exit 0; fi\n"
            "dir=\"${DEVICE_URI#capture:}\"\n"
            "if [ -n \"$6\" ]; then cp \"$6\" \"$dir/.job-$1\"; else cat > \"$dir/.job-$1\"; fi\n"
            "chmod 0644 \"$dir/.job-$1\" && mv \"$dir/.job-$1\" \"$dir/job-$1.out\"\n"
            "exit 0\n");
        chmod(qPrintable(backend), 0755);
        const QByteArray r = root.toLocal8Bit();
        // The scheduler listens only on the socket inside root and allows every request.
        write(root + "/etc/cupsd.conf",
            "Listen " + r + "/cups.sock\nWebInterface No\nLogLevel warn\n"
            "<Location />\n  Order allow,deny\n  Allow all\n</Location>\n"
            "<Policy default>\n  <Limit All>\n    Order deny,allow\n    Allow all\n  </Limit>\n</Policy>\n");
        // All of the scheduler's files live under root.
        write(root + "/etc/cups-files.conf",
            "ServerRoot " + r + "/etc\nServerBin " + r + "/bin\nRequestRoot " + r + "/spool\n"
            "CacheDir " + r + "/cache\nStateDir " + r + "/state\nTempDir " + r + "/tmp\n"
            "ErrorLog " + r + "/log/error_log\nAccessLog " + r + "/log/access_log\n"
            "PageLog " + r + "/log/page_log\nSandboxing Relaxed\n");
        formerServer = qgetenv("CUPS_SERVER");
        hadServer = qEnvironmentVariableIsSet("CUPS_SERVER");
        qputenv("CUPS_SERVER", (root + "/cups.sock").toLocal8Bit());
        printtest::pointCupsAt((root + "/cups.sock").toLocal8Bit()); // libcups asks this one
        pointed = true;
        // -f keeps cupsd in the foreground so QProcess can watch and stop it.
        cupsd.start("cupsd", {"-f", "-c", root + "/etc/cupsd.conf", "-s", root + "/etc/cups-files.conf"});
        ASSERT_TRUE(cupsd.waitForStarted(testsupport::ChildProgramAllowanceMs));
        // Waits until the socket appears or the scheduler exits; an early exit is then reported
        // with its stderr.
        ASSERT_TRUE(testsupport::waitUntil([&] {
            return QFileInfo::exists(root + "/cups.sock") || cupsd.state() == QProcess::NotRunning;
        }));
        ASSERT_TRUE(QFileInfo::exists(root + "/cups.sock")) << cupsd.readAllStandardError().constData();
        // -E enables each queue, -v sends its jobs to the capture backend writing into out/, and
        // -m raw passes job data through unfiltered.
        for (const char* q : {"Capture-One", "Capture-Two"})
            ASSERT_TRUE(run("lpadmin", {"-p", q, "-E", "-v", "capture:" + root + "/out", "-m", "raw"}));
    }

    void TearDown() override
    {
        // SIGTERM first lets the scheduler shut down; kill follows only when it does not stop in
        // time.
        if (cupsd.state() != QProcess::NotRunning) {
            ::kill(pid_t(cupsd.processId()), SIGTERM);
            if (!cupsd.waitForFinished(testsupport::ChildProgramAllowanceMs))
                cupsd.kill();
            cupsd.waitForFinished();
        }
        // The printer object leaves the scheduler's queues: pointed at a destination of
        // its own that is then removed, it has no printer, as at the start of a program.
        printing::addPdfDestination("Fresh-PDF", QDir::tempPath() + "/fresh.pdf");
        printing::selectPrinterObject("Fresh-PDF");
        printing::removePdfDestinations();
        // Only what SetUp redirected is put back, with pointCupsAt given an empty value when no
        // server was set.
        if (pointed) {
            if (hadServer)
                qputenv("CUPS_SERVER", formerServer);
            else
                qunsetenv("CUPS_SERVER");
            printtest::pointCupsAt(hadServer ? formerServer : QByteArray());
        }
        QFile::remove(options());
        if (!root.isEmpty())
            QDir(root).removeRecursively();
        // Passes only when the system-wide file matches what SetUp saw: the same bytes, or still
        // absent.
        if (systemOptionsExisted)
            EXPECT_EQ(testsupport::readFile("/etc/cups/lpoptions"), systemOptions);
        else
            EXPECT_FALSE(QFile::exists("/etc/cups/lpoptions"));
    }
};

TEST_F(CupsFixture, ListsTheQueuesAndFollowsTheUsersDefault)
{
    const QStringList names = printing::printerNames();
    EXPECT_TRUE(names.contains("Capture-One"));
    EXPECT_TRUE(names.contains("Capture-Two"));
    printing::Printer p("Capture-Two");
    EXPECT_TRUE(p.accessible());
    EXPECT_EQ(p.deviceName(), "Capture-Two");
    EXPECT_GT(p.width(), 0);

    // SetUp removed the user's file, so the keeper finds no default.
    printing::DefaultPrinterKeeper keeper;
    EXPECT_EQ(keeper.found(), QString());
    printing::setUserDefaultPrinter("Capture-Two");
    // Qt and lpstat both report the new default, so each reads the user's lpoptions that was just
    // written.
    EXPECT_EQ(QPrinterInfo::defaultPrinterName(), "Capture-Two");
    QProcess lpstat;
    lpstat.start("lpstat", {"-d"});
    ASSERT_TRUE(lpstat.waitForFinished(testsupport::ChildProgramAllowanceMs));
    EXPECT_TRUE(lpstat.readAllStandardOutput().contains("Capture-Two"));
    // Restoring none clears the default again.
    keeper.restore();
    EXPECT_EQ(printing::userDefaultPrinter(), QString());
}

TEST_F(CupsFixture, AJobArrivesAsAPdfWithItsPages)
{
    ASSERT_TRUE(printing::selectPrinterObject("Capture-One"));
    QPrinter* qp = printing::printerObject().qprinter();
    {
        // The job is sent when the painter is destroyed at the closing brace.
        QPainter painter(qp);
        ASSERT_TRUE(painter.isActive());
        painter.drawText(200, 200, "one");
        ASSERT_TRUE(qp->newPage());
        painter.drawText(200, 200, "two");
    }
    QStringList jobs;
    // Waits for the capture backend to publish a finished job file.
    testsupport::waitUntil([&] {
        jobs = QDir(root + "/out").entryList({"job-*.out"}, QDir::Files);
        return !jobs.isEmpty();
    });
    // On failure the scheduler's error log is shown.
    ASSERT_EQ(jobs.size(), 1) << testsupport::readFile(root + "/log/error_log").constData();
    QByteArray bytes;
    // The file is reread until the PDF's end marker is present.
    testsupport::waitUntil([&] {
        bytes = testsupport::readFile(root + "/out/" + jobs.first());
        return bytes.contains("%%EOF");
    });
    EXPECT_TRUE(bytes.startsWith("%PDF-")) ;
    // The raw queue passes the PDF through unchanged, so both pages are in it.
    EXPECT_EQ(pdfPages(bytes), 2);
}
