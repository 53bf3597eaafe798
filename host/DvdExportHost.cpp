/*
 * Runs the DVD export dialog without user input over a picture folder, or over generated sample
 * pictures when no folder is given, and writes slides into a target directory. A local listener
 * answers the dialog's callbacks from the folder's file list, giving file paths, captions, pop-up
 * notes and subtitles, and logs each call. runDvdExport fills the dialog's settings, ids and text
 * fields, then queues "Yes" answers for its modal questions and presses Export. It prints the
 * written slide names and a summary, and returns 0 only when the export started, wrote slides and
 * the run report counts no failures.
 */
#include "host/DvdExportHost.h"
#include "host/HeadlessRun.h"

#include "controls/fundamentals/Fundamentals.h"
#include "foundation/context/ContextCls.h"
#include "host/BrowserHost.h"
#include "host/GridHost.h"
#include "host/RunReport.h"
#include "picfunctions/dvdexport/ExportForDVD.h"
#include "platform/forms/Modal.h"
#include "platform/scripting/Dictionary.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMainWindow>
#include <QTemporaryDir>
#include <cstdio>

namespace lumorihost {

namespace {

// Listener whose ids are 1-based positions into files_, so id 0 and ids past the list end get no
// file name.
class FolderDvdHost : public ombrell::ExportForDVDEvents {
public:
    FolderDvdHost(QString folder, QStringList files) : folder_(std::move(folder)), files_(std::move(files)) {}
    // Names of the callbacks received, in call order, each with its id or position.
    QStringList events;
    bool completed = false;

    void Completed() override
    {
        events << QStringLiteral("Completed");
        completed = true;
    }
    void GetAvailableTextFields(scripting::Dictionary& txtColn) override
    {
        events << QStringLiteral("GetAvailableTextFields");
        // Offers the dialog a single text field, Filename, which the "SS" ShowTextDesc setting
        // below selects.
        txtColn.Add(QStringLiteral("Filename"), QStringLiteral("[]; "));
    }
    void GetFileDetails(qint32& Id, QString& filename, qint32&, qint32&, QString&, qint32&, qint32&, qint32&, qint32&,
                        QString& PopUpNote, qint32& PopupPosition) override
    {
        events << QStringLiteral("GetFileDetails %1").arg(Id);
        // For Id 3 the path is folder_ joined with files_[2]; ids outside 1..size leave filename
        // as the caller passed it.
        if (Id >= 1 && Id <= files_.size())
            filename = QDir(folder_).filePath(files_[Id - 1]);
        // Only even ids get a pop-up note: Id 4 gives position (4/2)%10 = 2, and Id 20 gives 0.
        if (Id % 2 == 0) {
            PopUpNote = QStringLiteral("Picture %1 of %2: a note shown in its own slide").arg(Id).arg(files_.size());
            PopupPosition = (Id / 2) % 10;
        }
    }
    void GetDescriptiveText(qint32 Id, QList<bool>&, QStringList&, QStringList&, QStringList&,
                            QString& displayInfo) override
    {
        events << QStringLiteral("GetDescriptiveText %1").arg(Id);
        // Only the file name part is kept as display text.
        if (Id >= 1 && Id <= files_.size())
            displayInfo = QFileInfo(files_[Id - 1]).fileName();
    }
    void GetSubTitle(qint32& posn, QString& SubTitleInfo) override
    {
        events << QStringLiteral("GetSubTitle %1").arg(posn);
        // Positions 1, 4, 7 and so on get a subtitle, e.g. posn 4 gives 4/3+1, "Part 2"; other
        // positions keep SubTitleInfo unchanged.
        if (posn % 3 == 1)
            SubTitleInfo = QStringLiteral("Part %1").arg(posn / 3 + 1);
    }

private:
    QString folder_;
    QStringList files_;
};

} // namespace

int runDvdExport(QApplication& app, QMainWindow& main, tessaly::Fundamentals& fundamentals, const QString& folder,
                 const QString& to, const QString& screenshot)
{
    Q_UNUSED(app);
    // Declared in the function's scope so the generated sample pictures stay on disk for the whole
    // export; the directory is removed when samples is destroyed.
    QTemporaryDir samples;
    QString source = folder;
    if (source.isEmpty()) {
        source = samples.path();
        makeSamplePictures(source);
    }
    if (to.isEmpty()) {
        // A missing target exits with 2, kept apart from the 1 returned for a failed run.
        std::fprintf(stderr, "lumori-host: --dvd-export needs --to DIR\n");
        return 2;
    }
    const QStringList files = pictureFiles(source);
    FolderDvdHost host(source, files);

    // The host's settings: the user's export preferences and the slide show's "SS"
    // settings with the file name as caption.
    grenlow::ContextCls user;
    grenlow::ContextCls ss;
    ss.Value(QStringLiteral("SS"), QStringLiteral("ShowText"), QStringLiteral("True"));
    ss.Value(QStringLiteral("SS"), QStringLiteral("TranslucentBkg"), QStringLiteral("True"));
    ss.Add(QStringLiteral("SS"), QStringLiteral("ShowTextDesc"), QStringLiteral("Filename"), 1);
    ss.Add(QStringLiteral("SS"), QStringLiteral("ShowTextInd"), QStringLiteral("True"), 1);
    scripting::Dictionary addins;

    QWidget form;
    form.setWindowTitle(QStringLiteral("Export for DVD"));
    auto* dvd = new ombrell::ExportForDVD(&form);
    dvd->setObjectName(QStringLiteral("ExportForDVD1"));
    dvd->setListener(&host);
    form.resize(dvd->size());
    dvd->UserContext(&user);
    dvd->SetContext(&fundamentals, 0, 0, fundamentals.ApplicationName());
    dvd->Settings(&ss);
    dvd->ImageFormatAddins(&addins);
    dvd->PictureSetName(QFileInfo(QDir::cleanPath(source)).fileName());
    // The id list is 0 followed by 1..N, e.g. {0,1,2,3} for three files; the same list goes to ids
    // and OrigSeqIds, so the sequence is unchanged.
    QList<qint32> ids{0};
    for (qint32 i = 1; i <= files.size(); ++i)
        ids << i;
    dvd->ids(ids);
    dvd->OrigSeqIds(ids);

    const auto& f = dvd->face();
    f.txtDVDoutput->setText(QDir(to).absolutePath());
    f.txtOutputWidth->setText(QStringLiteral("720"));
    f.txtOutputHeight->setText(QStringLiteral("540"));
    f.txtAspectAdj->setText(QStringLiteral("4:3"));
    f.txtSoften->setText(QStringLiteral("500"));
    f.txtFontSizAdjPct->setText(QStringLiteral("100"));
    // Creates the target directory, with any missing parents, before the export writes into it.
    QDir().mkpath(QDir(to).absolutePath());
    form.show();
    main.hide();
    // Lets the shown form lay out and paint before it is grabbed for the screenshot.
    QCoreApplication::processEvents();
    if (!screenshot.isEmpty() && !saveScreenshot(dvd->grab(), screenshot))
        return 1;

    // Every question of the Export chain is answered Yes (delete earlier slides, go on);
    // the statistics box has no Yes and is closed.
    RunReport report(fundamentals);
    // Eight answers are queued; clearAnswers afterwards drops any left unused so they cannot
    // answer a later dialog.
    for (int i = 0; i < 8; ++i)
        forms::queueClick(QStringLiteral("Yes"));
    dvd->pressExport();
    forms::clearAnswers();

    for (const QString& s : dvd->writtenSlides())
        std::printf("%s\n", qPrintable(QFileInfo(s).fileName()));
    std::printf("lumori-host: %lld slides in %s (unavailable %d, invalid %d)\n",
                static_cast<long long>(dvd->writtenSlides().size()), qPrintable(dvd->exportFolder()),
                dvd->UnavailableCount(), dvd->InvalidFormatCount());
    if (!screenshot.isEmpty()) {
        QCoreApplication::processEvents();
        QString after = screenshot;
        // "shot.png" becomes "shot-run.png"; a name without ".png", such as "shot", becomes
        // "shot-run.png".
        after = after.endsWith(QLatin1String(".png"), Qt::CaseInsensitive) ? after.insert(after.size() - 4, "-run")
                                                                          : after + QStringLiteral("-run.png");
        if (!saveScreenshot(dvd->grab(), after))
            return 1;
    }
    // A chain that ended before the run: the last message shown says why.
    if (!dvd->ExportStarted()) {
        const QList<forms::Shown>& shown = forms::shownLog();
        // Takes the text of the last message shown, turns its CRLF breaks into spaces and falls
        // back to a fixed reason when it is blank.
        QString why = shown.isEmpty() ? QString() : shown.last().text;
        why.replace(QLatin1String("\r\n"), QLatin1String(" "));
        report.fail(why.simplified().isEmpty() ? QStringLiteral("the export did not start") : why.simplified());
    }
    // The run's own report decides: an error, a refused folder ("CD Export") or
    // pictures left out (the statistics) make it a failed run.
    const int failed = report.finish(QStringLiteral("--dvd-export"),
                                     {QStringLiteral("CD Export"), QStringLiteral("Lumori: Export for DVD")});
    // The exit code needs all three checks: a started export that wrote no slides still fails.
    const bool ok = dvd->ExportStarted() && !dvd->writtenSlides().isEmpty() && failed == 0;
    delete dvd;
    return ok ? 0 : 1;
}

} // namespace lumorihost
