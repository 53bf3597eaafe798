// lumori-host: places the components on a window and answers their events.
//
//   lumori-host [FOLDER] [--offscreen] [--screenshot FILE]
//   lumori-host --grid FOLDER [--offscreen] [--screenshot FILE]
//               [--select FIRST-LAST] [--focus N] [--hover N] [--fullscreen N]
//               [--menu N] [--size-dialog]
//   lumori-host FOLDER --menu grid|tree [--offscreen] [--screenshot FILE]
//   lumori-host --hint N [--offscreen] [--screenshot FILE]
//   lumori-host --file-work FOLDER
//   lumori-host --welcome [--offscreen] [--screenshot FILE]
//   lumori-host --make-samples FOLDER
//   lumori-host --send-mail [--mail-sink DIR] [--mail-to ADDRESS] [--mail-subject TEXT]
//               [--mail-attach FILE]...
//   lumori-host --slideshow FOLDER [--transition NAME] [--offscreen] [--screenshot FILE]
//   lumori-host --make-wild-files FOLDER
//   lumori-host --exif FILE | --make-exif-sample FILE
//   lumori-host --select-folder [START] [--offscreen] [--screenshot FILE]
//   lumori-host --tree-work SCRATCH [--offscreen]
//   lumori-host --check-updates REPLYFILE [--offscreen] [--screenshot FILE]
//   lumori-host --error-report [--mail-sink DIR] [--offscreen] [--screenshot FILE]
//   lumori-host --textsel [--offscreen] [--screenshot FILE]
//   lumori-host --email-images [FOLDER] [--mail-sink DIR] [--offscreen] [--screenshot FILE]
//   lumori-host --dvd-export [FOLDER] --to DIR [--offscreen] [--screenshot FILE]
//   lumori-host --export [FOLDER] --to DIR [--offscreen] [--screenshot FILE]
//   lumori-host --print [FOLDER] --pdf FILE [--offscreen] [--screenshot FILE]
//   lumori-host --print-manager [FOLDER] [--landscape] [--offscreen] [--screenshot FILE]
//   lumori-host --help
//
// --help prints this usage and ends; an unknown option (or an option without its
// value: nothing, an empty argument, or the next option, after it) prints it to standard
// error and ends with exit code 2, opening nothing. A value that begins with "--" is taken
// as the next option, never as a value; an empty FOLDER is refused the same way.
// On a platform that shows nothing (QT_QPA_PLATFORM offscreen or minimal), and where no
// display is named (no DISPLAY, no WAYLAND_DISPLAY) and no platform chosen, every mode
// runs as with --offscreen and ends by itself.
// By default the thumbnail browser fills the main window, opened on FOLDER (or on the
// user's pictures folder, else the home folder); with --screenshot or --offscreen it
// ends once the folder's first page is filled, after saving the window to FILE (PNG).
// --offscreen runs without a display. Every mode writes its screenshot whole through
// the platform's save routine (FILE taken as its bytes, a relative FILE from the current
// folder), and a run whose FILE was not written by it ends with 1, whatever the mode.
// --grid FOLDER shows the pictures of FOLDER in the thumbnail grid alone, ending the
// same way. --select, --focus, --hover and --fullscreen then act on its first page
// (host/InteractionHost.h); with --fullscreen the screenshot is the full-screen view.
// --menu N opens the grid's pop-up menu over picture N, --size-dialog the thumbnail
// size dialog (host/FileWorkHost.h); the screenshot then shows it over the window.
// --file-work FOLDER renames, cuts, pastes, deletes and drops back pictures of FOLDER through the
// grid and prints every FileSystemAction.
// FOLDER --menu grid|tree and --hint N: the browser's pop-up menus and hint pictures
// (host/BrowserMenuHost.h).
// --welcome shows the welcome message box instead; --screenshot FILE then answers it
// by saving a picture of it to FILE and pressing OK, then ends.
// --make-samples FOLDER writes 24 sample pictures into FOLDER and ends.
// --send-mail lists the mail programs and sends a message with two sample attachments;
// with --mail-sink DIR over SMTP to a loopback sink that keeps it in DIR as an .eml
// file, otherwise through the user's mail program. --mail-to sets the recipient,
// --mail-subject the subject; each --mail-attach FILE is attached in place of the samples.
// --slideshow FOLDER plays the pictures of FOLDER as a full-screen slide show (Esc ends
// it); with --screenshot FILE it runs by itself, saves the first picture's slide to FILE
// and a frame of its transition to FILE-transition.png (the help panel, when it opens
// at the start, to FILE-help.png), then ends; a show that put no picture on the screen
// writes nothing and ends with 1.
// --make-wild-files FOLDER writes the odd files of host/WildFilesHost.h (a Latin-1
// name, a FIFO, an empty and a truncated file) into FOLDER and ends.
// Folder arguments are taken byte for byte (fsname), names that are not UTF-8 too.
// --exif FILE prints FILE's EXIF and IPTC fields, time stamps and EXIF byte form and ends;
// --make-exif-sample FILE writes a JPEG with EXIF, GPS and IPTC values and ends.
// --select-folder and --tree-work: see host/SelectFolderHost.h.
// --check-updates REPLYFILE runs the update check against a loopback HTTP server that
// answers with REPLYFILE; --screenshot saves the status dialog in the state reached.
// --error-report shows the error-report dialog and answers Yes; with --mail-sink DIR
// the report and its masked log copy go over SMTP to a loopback sink keeping it in DIR.
// --textsel shows the text selector with a sample offer and its "Print" settings in the
// host's data folder; with --screenshot FILE it saves the window with the open preview.
// --email-images mails the pictures of FOLDER (or of sample pictures) as reduced,
// captioned copies through EmailImages; see host/EmailImagesHost.h.
// --dvd-export [FOLDER] --to DIR exports FOLDER's pictures (or samples) as DVD slides
// into DIR (host/DvdExportHost.h); --screenshot saves the face before the run, and with
// "-run" in the name after it, with the last slide.
// --export [FOLDER] --to DIR exports the pictures of FOLDER (or sample pictures) as an
// autorun disc layout into DIR through the export control (host/ExportHost.h).
// --print-manager [FOLDER] shows the print manager with FOLDER's pictures and a PDF
// destination beside the CUPS printers (host/PrintManagerHost.h); --landscape shows it in
// its landscape arrangement.
// --info FILE [--album DB] [--screenshot OUT] enters FILE into an album and prints its file
// text, album text and sample preview (drawn side by side into OUT) and ends.
// --print [FOLDER] --pdf FILE prints FOLDER's pictures with the print manager's default
// layout to the PDF file through its Print command (host/PrintHost.h); --screenshot FILE
// first saves the window with the preview of page 1.
#include "controls/fundamentals/Fundamentals.h"
#include "host/BrowserHost.h"
#include "host/HostSetup.h"
#include "host/EmailImagesHost.h"
#include "host/DvdExportHost.h"
#include "host/BrowserMenuHost.h"
#include "host/ExifHost.h"
#include "host/ExportHost.h"
#include "host/FileWorkHost.h"
#include "host/GridHost.h"
#include "host/HeadlessRun.h"
#include "host/InfoHost.h"
#include "host/MailHost.h"
#include "host/PrintHost.h"
#include "host/PrintManagerHost.h"
#include "host/SelectFolderHost.h"
#include "host/ServicesHost.h"
#include "host/SlideShowHost.h"
#include "host/TextSelHost.h"
#include "host/WildFilesHost.h"
#include "platform/automation/FileNames.h"
#include "platform/automation/SaveFailure.h"
#include "platform/forms/MessageBox.h"
#include "platform/forms/Modal.h"
#include "platform/forms/Untrapped.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <sys/stat.h>

namespace {

const char kUsage[] =
    "Usage: lumori-host [FOLDER] [--offscreen] [--screenshot FILE]\n"
    "  FOLDER                        browse FOLDER in the thumbnail browser\n"
    "  --grid FOLDER [--select FIRST-LAST] [--focus N] [--hover N] [--fullscreen N]\n"
    "                                the grid alone: selection, focus, details box, full-screen view\n"
    "  --grid FOLDER --menu N | --size-dialog\n"
    "                                the grid's pop-up menu over picture N, the size dialog\n"
    "  [FOLDER] --menu grid|tree     the browser's pop-up menus\n"
    "  --hint N                      an empty folder's hint picture after N milestones\n"
    "  --file-work FOLDER            rename, cut, paste, delete and drop back through the grid\n"
    "  --tree-work SCRATCH           folder work through the tree\n"
    "  --select-folder [START]       the folder selection dialog\n"
    "  --slideshow FOLDER [--transition NAME]\n"
    "                                the slide show\n"
    "  --textsel                     the text selector and its preview\n"
    "  --print-manager [FOLDER] [--landscape]\n"
    "                                the print manager (a PDF printer beside the CUPS printers)\n"
    "  --print [FOLDER] --pdf FILE   the pictures printed through the print manager into FILE\n"
    "  --export [FOLDER] --to DIR    an autorun disc layout in DIR\n"
    "  --dvd-export [FOLDER] --to DIR\n"
    "                                DVD slides in DIR\n"
    "  --email-images [FOLDER] [--mail-sink DIR]\n"
    "                                the pictures mailed as captioned copies\n"
    "  --exif FILE                   EXIF and IPTC of FILE\n"
    "  --info FILE [--album DB]      information texts of FILE\n"
    "  --send-mail [--mail-sink DIR] [--mail-to ADDRESS] [--mail-subject TEXT] [--mail-attach FILE]...\n"
    "                                a message with two sample attachments, or the files given\n"
    "  --check-updates REPLYFILE     the update check against a local server\n"
    "  --error-report [--mail-sink DIR]\n"
    "                                the error-report dialog\n"
    "  --welcome                     the logged message box\n"
    "  --make-samples FOLDER         write sample pictures into FOLDER\n"
    "  --make-wild-files FOLDER      write odd files into FOLDER\n"
    "  --make-exif-sample FILE       write a JPEG with EXIF, GPS and IPTC\n"
    "  --offscreen                   run without a display and end by itself\n"
    "  --screenshot FILE             save a picture of the window to FILE (PNG) and end\n"
    "                                (a run whose FILE was not written ends with 1)\n"
    "  --help                        show this text\n"
    "With --mail-sink DIR mail goes over SMTP to a loopback sink that keeps it in DIR.\n";

struct Options {
    bool help = false;
    QString unknown; // the first option not understood
    bool offscreen = false;
    bool welcome = false;
    QString screenshot;
    QString gridFolder;
    QString folder;
    QString samples;
    bool sendMail = false;
    QString mailSink;
    QString mailTo = QStringLiteral("friend@example.org");
    QString mailSubject = QStringLiteral("Pictures from Lumori");
    QStringList mailAttachments;
    lumorihost::InteractionOptions interaction;
    QString slideshow;
    QString transition;
    QString wildFiles;
    QString exif;
    QString exifSample;
    bool selectFolder = false;
    QString treeWork;
    bool treeWorkAsked = false; // also with an empty folder, which the mode refuses
    QString checkUpdates;
    bool errorReport = false;
    bool textsel = false;
    bool exportSet = false;
    QString exportTo;
    bool emailImages = false;
    bool printManager = false;
    bool landscape = false;
    QString fileWork;
    qint32 menuPicture = -1;
    QString browserMenu; // "grid" or "tree"
    int hint = -1;
    bool sizeDialog = false;
    QString info;
    QString infoAlbum;
    bool dvdExport = false;
    QString dvdTo;
    bool print = false;
    QString pdf;
};

// Whether the option at i has its value after it: an argument that begins with "--" is
// the next option, not a value, and an empty argument names nothing (the option then
// lacks its value).
bool hasValue(int argc, char** argv, int i)
{
    return i + 1 < argc && argv[i + 1][0] != '\0' && std::strncmp(argv[i + 1], "--", 2) != 0;
}

// Platforms that show nothing on any screen: a run on them ends by itself, as with
// --offscreen.
bool showsNothing(const QString& platform)
{
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

// Whether a display is there to show windows on: one named in the environment, or a
// platform the caller chose. Without one the run goes offscreen by itself.
bool hasDisplay()
{
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        if (const char* value = std::getenv(name); value && *value)
            return true;
    return false;
}

Options parse(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--offscreen") == 0)
            o.offscreen = true;
        else if (std::strcmp(argv[i], "--screenshot") == 0 && hasValue(argc, argv, i))
            o.screenshot = fsname::decode(QByteArray(argv[++i]));
        else if (std::strcmp(argv[i], "--grid") == 0 && hasValue(argc, argv, i))
            o.gridFolder = fsname::decode(QByteArray(argv[++i]));
        else if (std::strcmp(argv[i], "--select") == 0 && hasValue(argc, argv, i))
            o.interaction.parseSelect(QString::fromLocal8Bit(argv[++i]));
        else if (std::strcmp(argv[i], "--focus") == 0 && hasValue(argc, argv, i))
            o.interaction.focus = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--hover") == 0 && hasValue(argc, argv, i))
            o.interaction.hover = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--fullscreen") == 0 && hasValue(argc, argv, i))
            o.interaction.fullscreen = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--menu") == 0 && hasValue(argc, argv, i) &&
                 (std::strcmp(argv[i + 1], "grid") == 0 || std::strcmp(argv[i + 1], "tree") == 0))
            o.browserMenu = QString::fromLatin1(argv[++i]);
        else if (std::strcmp(argv[i], "--menu") == 0 && hasValue(argc, argv, i))
            o.menuPicture = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--hint") == 0 && hasValue(argc, argv, i))
            o.hint = std::max(0, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--file-work") == 0 && hasValue(argc, argv, i))
            o.fileWork = fsname::decode(QByteArray(argv[++i]));
        else if (std::strcmp(argv[i], "--size-dialog") == 0)
            o.sizeDialog = true;
        else if (std::strcmp(argv[i], "--welcome") == 0)
            o.welcome = true;
        else if (std::strcmp(argv[i], "--slideshow") == 0 && hasValue(argc, argv, i))
            o.slideshow = fsname::decode(QByteArray(argv[++i]));
        else if (std::strcmp(argv[i], "--transition") == 0 && hasValue(argc, argv, i))
            o.transition = QString::fromLocal8Bit(argv[++i]);
        else if (std::strcmp(argv[i], "--textsel") == 0)
            o.textsel = true;
        else if (std::strcmp(argv[i], "--export") == 0)
            o.exportSet = true;
        else if (std::strcmp(argv[i], "--to") == 0 && hasValue(argc, argv, i))
            o.exportTo = o.dvdTo = fsname::decode(QByteArray(argv[++i]));
        else if (std::strcmp(argv[i], "--print-manager") == 0)
            o.printManager = true;
        else if (std::strcmp(argv[i], "--landscape") == 0)
            o.landscape = true;
        else if (std::strcmp(argv[i], "--make-samples") == 0 && hasValue(argc, argv, i))
            o.samples = QString::fromLocal8Bit(argv[++i]);
        else if (std::strcmp(argv[i], "--send-mail") == 0)
            o.sendMail = true;
        else if (std::strcmp(argv[i], "--mail-sink") == 0 && hasValue(argc, argv, i))
            o.mailSink = QString::fromLocal8Bit(argv[++i]);
        else if (std::strcmp(argv[i], "--mail-to") == 0 && hasValue(argc, argv, i))
            o.mailTo = QString::fromLocal8Bit(argv[++i]);
        else if (std::strcmp(argv[i], "--mail-subject") == 0 && hasValue(argc, argv, i))
            o.mailSubject = QString::fromLocal8Bit(argv[++i]);
        else if (std::strcmp(argv[i], "--mail-attach") == 0 && hasValue(argc, argv, i))
            o.mailAttachments << fsname::decode(QByteArray(argv[++i]));
        else if (std::strcmp(argv[i], "--make-wild-files") == 0 && hasValue(argc, argv, i))
            o.wildFiles = fsname::decode(QByteArray(argv[++i]));
        else if (std::strcmp(argv[i], "--exif") == 0 && hasValue(argc, argv, i))
            o.exif = fsname::decode(QByteArray(argv[++i]));
        else if (std::strcmp(argv[i], "--info") == 0 && hasValue(argc, argv, i))
            o.info = fsname::decode(QByteArray(argv[++i]));
        else if (std::strcmp(argv[i], "--album") == 0 && hasValue(argc, argv, i))
            o.infoAlbum = fsname::decode(QByteArray(argv[++i]));
        else if (std::strcmp(argv[i], "--make-exif-sample") == 0 && hasValue(argc, argv, i))
            o.exifSample = fsname::decode(QByteArray(argv[++i]));
        else if (std::strcmp(argv[i], "--select-folder") == 0)
            o.selectFolder = true;
        else if (std::strcmp(argv[i], "--tree-work") == 0 && hasValue(argc, argv, i)) {
            o.treeWork = fsname::decode(QByteArray(argv[++i]));
            o.treeWorkAsked = true;
        }
        else if (std::strcmp(argv[i], "--check-updates") == 0 && hasValue(argc, argv, i))
            o.checkUpdates = fsname::decode(QByteArray(argv[++i]));
        else if (std::strcmp(argv[i], "--error-report") == 0)
            o.errorReport = true;
        else if (std::strcmp(argv[i], "--email-images") == 0)
            o.emailImages = true;
        else if (std::strcmp(argv[i], "--dvd-export") == 0)
            o.dvdExport = true;
        else if (std::strcmp(argv[i], "--print") == 0)
            o.print = true;
        else if (std::strcmp(argv[i], "--pdf") == 0 && hasValue(argc, argv, i))
            o.pdf = fsname::decode(QByteArray(argv[++i]));
        else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            o.help = true;
        else if (argv[i][0] != '-' && argv[i][0] != '\0' && o.folder.isEmpty())
            o.folder = fsname::decode(QByteArray(argv[i]));
        else if (o.unknown.isEmpty())
            o.unknown = argv[i][0] == '\0' ? QStringLiteral("''") : QString::fromLocal8Bit(argv[i]);
    }
    return o;
}

// The mode the options ask for; takesShot is false for a mode that saves no screenshot.
int runMode(const Options& opt, QApplication& app, QMainWindow& main, tessaly::Fundamentals* fundamentals,
            bool& takesShot)
{
    takesShot = true;
    if (!opt.checkUpdates.isEmpty())
        return lumorihost::runCheckUpdates(*fundamentals, opt.checkUpdates, opt.screenshot);
    if (opt.errorReport)
        return lumorihost::runErrorReport(*fundamentals, opt.mailSink, opt.screenshot);
    if (opt.sendMail) {
        takesShot = false;
        return lumorihost::runSendMail(*fundamentals, opt.mailSink, opt.mailTo, opt.mailSubject, opt.mailAttachments);
    }
    if (opt.emailImages)
        return lumorihost::runEmailImages(app, main, *fundamentals, opt.folder, opt.mailSink, opt.screenshot);
    if (opt.dvdExport)
        return lumorihost::runDvdExport(app, main, *fundamentals, opt.folder, opt.dvdTo, opt.screenshot);
    if (opt.exportSet)
        return lumorihost::runExport(app, main, *fundamentals, opt.folder, opt.exportTo, opt.screenshot, opt.offscreen);
    if (opt.print)
        return lumorihost::runPrint(app, main, *fundamentals, opt.folder, opt.pdf, opt.screenshot, opt.offscreen);
    if (opt.textsel)
        return lumorihost::runTextSel(app, main, *fundamentals, opt.screenshot, opt.offscreen);
    if (opt.printManager)
        return lumorihost::runPrintManager(app, main, *fundamentals, opt.folder, opt.screenshot, opt.offscreen,
                                           opt.landscape);
    if (!opt.slideshow.isEmpty())
        return lumorihost::runSlideShow(app, main, *fundamentals, opt.slideshow, opt.transition, opt.screenshot,
                                        opt.offscreen);
    if (!opt.exif.isEmpty()) {
        takesShot = false;
        return lumorihost::runExif(*fundamentals, opt.exif);
    }
    if (opt.selectFolder)
        return lumorihost::runSelectFolder(app, main, *fundamentals, opt.folder, opt.screenshot, opt.offscreen);
    if (opt.treeWorkAsked) {
        takesShot = false;
        return lumorihost::runTreeWork(app, main, *fundamentals, opt.treeWork);
    }
    if (opt.hint >= 0)
        return lumorihost::runBrowserHint(app, main, *fundamentals, opt.hint, opt.screenshot, opt.offscreen);
    if (!opt.browserMenu.isEmpty())
        return lumorihost::runBrowserMenu(app, main, *fundamentals, opt.folder, opt.browserMenu, opt.screenshot,
                                          opt.offscreen);
    if (!opt.fileWork.isEmpty()) {
        takesShot = false;
        return lumorihost::runFileWork(app, main, *fundamentals, opt.fileWork);
    }
    if (!opt.gridFolder.isEmpty() && (opt.menuPicture >= 0 || opt.sizeDialog))
        return lumorihost::runGridFileWork(app, main, *fundamentals, opt.gridFolder, opt.menuPicture, opt.sizeDialog,
                                           opt.screenshot, opt.offscreen);
    if (!opt.info.isEmpty())
        return lumorihost::runInfo(*fundamentals, opt.info, opt.infoAlbum, opt.screenshot);
    if (!opt.gridFolder.isEmpty())
        return lumorihost::runGrid(app, main, *fundamentals, opt.gridFolder, opt.screenshot, opt.offscreen,
                                   opt.interaction);
    if (!opt.welcome)
        return lumorihost::runBrowser(app, main, *fundamentals,
                                      opt.folder.isEmpty() ? lumorihost::defaultFolder() : opt.folder, opt.screenshot,
                                      opt.offscreen);

    main.show();

    if (!opt.screenshot.isEmpty()) {
        const QString file = opt.screenshot;
        forms::queueAnswer([file](QWidget& window) {
            lumorihost::saveScreenshot(window.grab(), file); // a failure ends the run with 1 (below)
            forms::clickButton(window, QStringLiteral("OK"));
        });
    }
    fundamentals->Msgbox(QStringLiteral("Welcome to Lumori Deluxe.\r\n\r\nThe session log of this run is kept in:\r\n") +
                             fundamentals->GetSessionLogName(),
                         forms::MbOKOnly | forms::MbInformation);

    if (!opt.screenshot.isEmpty() || opt.offscreen)
        return 0;
    return app.exec();
}

// A run that was to save a screenshot fails when the file was not written by it, whatever
// the mode reported: a mode that ends before its picture is taken, or a save that did
// not happen, never passes as a saved screen.
int checkedScreenshot(const QString& file, const struct timespec& started, int rc)
{
    if (file.isEmpty() || rc != 0)
        return rc;
    struct stat st {};
    if (::stat(fsname::encode(file).constData(), &st) == 0 && S_ISREG(st.st_mode) &&
        (st.st_mtim.tv_sec > started.tv_sec ||
         (st.st_mtim.tv_sec == started.tv_sec && st.st_mtim.tv_nsec >= started.tv_nsec)))
        return rc;
    std::fprintf(stderr, "lumori-host: the screenshot %s was not written\n", qPrintable(fsname::display(file)));
    return 1;
}

} // namespace

// A setting the host itself writes and cannot write whole ends the run with its reason
// (the settings file stays as it was). An error that reaches the top ends it with exit
// code 1 and says so: one raised to the host's own calls, or one that a handler called
// by the message loop could not report (forms/Untrapped.h).
int main(int argc, char** argv)
try {
    // The file system stamps files with the coarse clock: a file written after this
    // moment never carries an earlier time.
    struct timespec started {};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &started);
    Options opt = parse(argc, argv);
    if (opt.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (!opt.unknown.isEmpty()) {
        std::fprintf(stderr, "lumori-host: unknown option, missing value or extra argument: %s\n", qPrintable(opt.unknown));
        std::fputs(kUsage, stderr);
        return 2;
    }
    if (opt.offscreen || !hasDisplay())
        setenv("QT_QPA_PLATFORM", "offscreen", 1);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("lumori"));
    if (showsNothing(QGuiApplication::platformName()))
        opt.offscreen = true; // (QT_QPA_PLATFORM) no window to wait for

    if (!opt.wildFiles.isEmpty()) {
        const int n = lumorihost::makeWildFiles(opt.wildFiles);
        std::printf("lumori-host: %d odd files in %s\n", n, qPrintable(opt.wildFiles));
        return n > 0 ? 0 : 1;
    }
    if (!opt.samples.isEmpty()) {
        const int n = lumorihost::makeSamplePictures(opt.samples);
        std::printf("lumori-host: %d sample pictures in %s\n", n, qPrintable(opt.samples));
        return n > 0 ? 0 : 1;
    }
    if (!opt.exifSample.isEmpty())
        return lumorihost::makeExifSample(opt.exifSample);

    QMainWindow main;
    tessaly::Fundamentals* fundamentals = lumorihost::setUpMainWindow(main);

    bool takesShot = true;
    const int rc = runMode(opt, app, main, fundamentals, takesShot);
    if (const std::optional<automation::Error> e = forms::untrappedError()) {
        std::fprintf(stderr, "lumori-host: the run ended on an error that could not be reported: %d - %s\n", e->number,
                     qPrintable(e->description.simplified()));
        return 1;
    }
    return takesShot ? checkedScreenshot(opt.screenshot, started, rc) : rc;
} catch (const files::SaveError& e) {
    std::fprintf(stderr, "lumori-host: a setting could not be saved: %s\n",
                 qPrintable(automation::saveFailure(e.status()).description));
    return 1;
} catch (const automation::Error& e) {
    std::fprintf(stderr, "lumori-host: the run ended on an error: %d - %s\n", e.number,
                 qPrintable(e.description.simplified()));
    return 1;
}
