/*
 * Runs the picture-set export control on a folder of pictures and reports what it wrote. runExport
 * gives the control absolute picture paths under ids 1 to n through FolderFeed, hands it fixed
 * slide-show settings and sets the disc root and image options on its face. It then presses Export
 * with a queue of answers ready for the dialogs the export opens. Afterwards it prints the dialog
 * titles, the selector's text items and every file under the target folder, presses the button
 * again and decides the exit code from the feed's completion, the button caption, the run report
 * and the screenshots.
 */
#include "host/ExportHost.h"
#include "host/HeadlessRun.h"
#include "host/GridHost.h"

#include "controls/fundamentals/DiscoveryGuide.h"
#include "controls/fundamentals/Fundamentals.h"
#include "controls/textsel/KvTextLine.h"
#include "controls/textsel/KvTextSel.h"
#include "foundation/context/ContextCls.h"
#include "host/BrowserHost.h"
#include "host/RunReport.h"
#include "picfunctions/picsetexport/ExportPicSet.h"
#include "platform/forms/Modal.h"
#include "platform/forms/Yield.h"
#include "platform/scripting/Dictionary.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <cstdio>
#include <map>

namespace lumorihost {

namespace {

// Answers the control's events from a list of picture files, ids 1 to n.
struct FolderFeed : ombrell::ExportPicSetEvents {
    // Maps each id to an absolute path. runExport fills ids 1 to n in the order picturePaths
    // returns the files.
    std::map<qint32, QString> files;
    bool completed = false;
    void Completed() override { completed = true; }
    // In the source, \\n is a backslash followed by n, which is the code the selector reads. It is
    // not a line break, and the check on each row's Formatting later in the file looks for the
    // same two characters.
    void GetAvailableTextFields(std::shared_ptr<scripting::Dictionary>& d) override
    {
        // The selector's default strings: codes, "[" prefix "]", separator ("\n": a new
        // line after the item, so no separator text).
        d->Add(QStringLiteral("File name"), QStringLiteral("\\n[File: ]"));
        d->Add(QStringLiteral("Date modified"), QStringLiteral("\\n[Date: ]"));
    }
    // An unknown id gets an empty file name. Only id 1 sets a note and a position (1). Every other
    // id leaves note and pos as the control passed them in.
    void GetFileDetails(qint32& Id, QString& filename, qint32&, qint32&, QString&, qint32&, qint32&, qint32&, qint32&,
                        QString& note, qint32& pos) override
    {
        auto it = files.find(Id);
        filename = it == files.end() ? QString() : it->second;
        if (Id == 1) {
            note = QStringLiteral("The first picture of the set");
            pos = 1;
        }
    }
    // An unknown id leaves info as it was. Otherwise info holds two lines joined by CR LF, "File:
    // " with the name and "Date: " with the modification date as day, short month name and
    // four-digit year.
    void GetDescriptiveText(qint32 Id, QList<bool>&, QStringList&, QStringList&, QStringList&, QString& info) override
    {
        auto it = files.find(Id);
        if (it == files.end())
            return;
        const QFileInfo fi(it->second);
        info = QStringLiteral("File: ") + fi.fileName() + QStringLiteral("\r\nDate: ")
               + fi.lastModified().toString(QStringLiteral("dd MMM yyyy"));
    }
    // The position is used as given, so position 3 gives the subtitle "Picture 3".
    void GetSubTitle(qint32& posn, QString& sub) override { sub = QStringLiteral("Picture %1").arg(posn); }
};

// This host keeps no usage guide: the guide is off.
class NoGuide : public tessaly::IDiscoveryGuide {
public:
    QVariant isOn() override { return QVariant(false); }
    // Every index lookup answers 0, whatever the three strings hold.
    QVariant Index(QString&, QString&, QString&) override { return QVariant(0); }
};

// Returns absolute paths, in the order pictureFiles lists the names.
QStringList picturePaths(const QString& folder)
{
    QStringList out;
    for (const QString& name : pictureFiles(folder))
        out << QDir(folder).absoluteFilePath(name);
    return out;
}

// Puts three small text files in an AutoPlayCD folder under the application path, with a Player
// subfolder. A file that already exists is left as it is, and a file that cannot be opened is
// skipped without a message.
void standInAutoPlay(const QString& applicationPath)
{
    const QString dir = applicationPath + QStringLiteral("/AutoPlayCD");
    QDir().mkpath(dir + QStringLiteral("/Player"));
    auto put = [&](const QString& name, const QByteArray& text) {
        QFile f(dir + QLatin1Char('/') + name);
        if (!f.exists() && f.open(QIODevice::WriteOnly))
            f.write(text);
    };
    put(QStringLiteral("_ISource2.dll"), "stand-in for the disc's slide-show player\r\n");
    put(QStringLiteral("autorun.inf"), "[autorun]\r\nopen=Player\\player.exe\r\n");
    put(QStringLiteral("Player/readme.txt"), "The disc's slide-show player goes here.\r\n");
}

// Gives the name of the screenshot taken after the run. "shot.png" becomes "shot-run.png", keeping
// the case of the extension, and any other name gets "-run.png" appended, so "shot" becomes
// "shot-run.png".
QString runShot(const QString& screenshot)
{
    QString s = screenshot;
    return s.endsWith(QLatin1String(".png"), Qt::CaseInsensitive) ? s.insert(s.size() - 4, QStringLiteral("-run"))
                                                                    : s + QStringLiteral("-run.png");
}

} // namespace

int runExport(QApplication& app, QMainWindow& main, tessaly::Fundamentals& fundamentals, const QString& folder,
              const QString& to, const QString& screenshot, bool offscreen)
{
    (void)app;
    (void)main;
    if (to.isEmpty()) {
        std::fprintf(stderr, "lumori-host: --export needs --to DIR\n");
        // Exit code 2 marks a usage error, kept apart from 1 for a failed run.
        return 2;
    }
    // The temporary folder lives until the function returns, so the sample pictures stay in place
    // for the whole export and are removed afterwards.
    QTemporaryDir samples;
    QString source = folder;
    if (source.isEmpty()) {
        source = samples.path();
        makeSamplePictures(source);
    }
    const QStringList files = picturePaths(source);
    if (files.isEmpty()) {
        std::fprintf(stderr, "lumori-host: no pictures in %s\n", qPrintable(source));
        return 1;
    }
    standInAutoPlay(fundamentals.ApplicationPath());
    fundamentals.discoveryObj(std::make_shared<NoGuide>());

    FolderFeed feed;
    automation::IdList ids{1, {}};
    for (int i = 0; i < files.size(); ++i) {
        feed.files[i + 1] = files.at(i);
        ids.ids << i + 1;
    }

    // user starts empty. settings holds the slide-show values, all as text, under the section SS.
    grenlow::ContextCls user, settings;
    const QString SS = QStringLiteral("SS");
    settings.Value(SS, QStringLiteral("PicTime"), QStringLiteral("6"));
    settings.Value(SS, QStringLiteral("TextPerTime"), QStringLiteral("50"));
    settings.Value(SS, QStringLiteral("MaxMagnification"), QStringLiteral("200"));
    settings.Value(SS, QStringLiteral("ShowText"), QStringLiteral("True"));
    settings.Value(SS, QStringLiteral("Transition"), QStringLiteral("Fade"));
    settings.Value(SS, QStringLiteral("PanPanoramas"), QStringLiteral("Display then Pan"));
    settings.Value(SS, QStringLiteral("PanAspectRatio"), QStringLiteral("2"));
    settings.Value(SS, QStringLiteral("TitleFontName"), QStringLiteral("Liberation Sans"));

    QWidget form;
    form.setObjectName(QStringLiteral("frmExport"));
    form.setWindowTitle(QStringLiteral("Export Picture Set"));
    auto* export1 = new ombrell::ExportPicSet(&form);
    export1->setObjectName(QStringLiteral("exportpicset1"));
    // The form takes the control's designed size before it is shown.
    form.resize(export1->size());
    export1->setEvents(&feed);
    export1->ReadProperties();
    export1->UserContext(&user);
    export1->SetContext(&fundamentals, 31000, 2700, fundamentals.ApplicationName());
    export1->Settings(&settings);
    export1->PictureSetName(folder.isEmpty() ? QStringLiteral("Lumori Samples") : QFileInfo(source).fileName());
    export1->ids(ids);
    export1->OrigSeqIds(ids);
    export1->ContrastColor(qint32(fundamentals.ContrastColor()));
    export1->EdgeColor(qint32(fundamentals.EdgeColor()));
    form.show();
    // Pending events run here so that the shown form is laid out before its fields are filled.
    forms::yield();

    // The disc root as the command line means it: a relative folder is the current one's
    // (the dialog refuses a root without a drive, as a typed one).
    export1->txtCDRoot->setText(QDir(to).absolutePath());
    export1->txtImageFolder->setText(QStringLiteral("Images"));
    export1->cmbImageSize->setCurrentText(QStringLiteral("1024 x 768"));
    export1->optImageFormat[1]->setChecked(true);
    export1->cmbJpegQual->setCurrentText(QStringLiteral("90"));
    export1->chkResize[0]->setChecked(true);
    export1->chkResize[1]->setChecked(true);
    forms::yield();
    // The first screenshot shows the filled face before the export. A failed save marks the run as
    // failed but does not stop it.
    bool shotFailed = !screenshot.isEmpty() && !saveScreenshot(form.grab(), screenshot);

    // Every question of the export answered Yes, every message OK.
    RunReport report(fundamentals);
    QStringList asked;
    // Twelve answers are queued. Each one records the dialog's title, then presses Yes, or OK when
    // the dialog has no Yes. Answers the export does not use are dropped by clearAnswers right
    // after the click.
    for (int i = 0; i < 12; ++i)
        forms::queueAnswer([&asked](QWidget& window) {
            asked << window.windowTitle();
            if (!forms::clickButton(window, QStringLiteral("Yes")))
                forms::clickButton(window, QStringLiteral("OK"));
        });
    export1->btnExport->click();
    forms::clearAnswers();
    forms::yield();
    // The second screenshot goes to the name runShot derives and shows the face after the export.
    if (!screenshot.isEmpty() && !saveScreenshot(form.grab(), runShot(screenshot)))
        shotFailed = true;

    for (const QString& title : asked)
        std::printf("Asked: %s\n", qPrintable(title));
    // The text items the selector offers, as its rows show them.
    for (int i = 0; i < export1->KvTextSel1->filledRows(); ++i) {
        const tessaly::KvTextLine* row = export1->KvTextSel1->row(i);
        std::printf("Text item: %s, prefix \"%s\", separator \"%s\"%s\n", qPrintable(row->caption()),
                    qPrintable(row->Prefix()), qPrintable(row->Text()),
                    row->Formatting().contains(QLatin1String("\\n")) ? ", new line" : "");
    }
    int written = 0;
    // Counts every file under the target folder, subfolders included, and so also counts files
    // that were there before the run.
    QDirIterator it(to, QDir::Files, QDirIterator::Subdirectories);
    QStringList listing;
    while (it.hasNext()) {
        const QString path = it.next();
        listing << QDir(to).relativeFilePath(path) + QStringLiteral(" (") + QString::number(QFileInfo(path).size())
                       + QStringLiteral(" bytes)");
        ++written;
    }
    // Sorting makes the listing independent of the order in which the directory is walked.
    listing.sort();
    for (const QString& line : listing)
        std::printf("%s\n", qPrintable(line));
    std::printf("lumori-host: %d pictures offered, %d files in %s; status: %s\n", int(files.size()), written,
                qPrintable(to), qPrintable(export1->lblStatus->text()));
    // A second press of the same button, whose caption now reads Close, closes the control.
    export1->btnExport->click(); // Close
    (void)offscreen;
    // The run's own report decides: an error, a refused disc root ("CD Export") or
    // pictures left out (the statistics, "Lumori: CD Export") make it a failed run.
    const int failed = report.finish(QStringLiteral("--export"),
                                     {QStringLiteral("CD Export"), QStringLiteral("Lumori: CD Export")});
    // The run succeeds only when the feed saw Completed, the button reads Close, the report found
    // nothing and no screenshot failed.
    return feed.completed && export1->btnExport->text() == QLatin1String("Close") && failed == 0 && !shotFailed ? 0 : 1;
}

} // namespace lumorihost
