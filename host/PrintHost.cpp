#include "host/PrintHost.h"
#include "host/PrintManagerHost.h"
#include "host/GridHost.h"

#include "controls/fundamentals/Fundamentals.h"
#include "controls/printing/KvPRManager.h"
#include "controls/textsel/KvTextLine.h"
#include "controls/textsel/KvTextSel.h"
#include "host/BrowserHost.h"
#include "host/HeadlessRun.h"
#include "host/RunReport.h"
#include "platform/printing/Printing.h"
#include "platform/scripting/Dictionary.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QProcess>
#include <QTimer>
#include <cstdio>
#include <sys/stat.h>

namespace lumorihost {

namespace {

const QString PdfPrinter = QStringLiteral("Lumori-PDF");

struct PrintHostEvents : tessaly::KvPRManagerEvents {
    tessaly::KvPRManager* pm = nullptr;
    QStringList files;
    QString setName;

    void GetAvailableTextFields(scripting::Dictionary*& txtColn) override
    {
        // The items the text selector offers, one row each.
        txtColn->Add(QStringLiteral("Filename"), QStringLiteral("\\b[]; "));
        txtColn->Add(QStringLiteral("Size"), QStringLiteral("[Size: ]; "));
        txtColn->Add(QStringLiteral("Date Modified"), QStringLiteral("\\i[Changed ]; "));
    }
    void GetFileDetails(qint32& Id, QString& filename, qint32& rotation, qint32& sn, QString& volLab, qint32&,
                        qint32&, qint32& srcHeight, qint32&, QString&, qint32&) override
    {
        filename = files.value(Id);
        rotation = 0;
        sn = 0; // no volume check: the folder is on a mounted drive
        volLab.clear();
        srcHeight = 0;
    }
    void RequireDescriptiveText(qint32 Id, QList<bool>&, QStringList&, QStringList&, QStringList&) override
    {
        pm->SetDescriptiveText(QStringLiteral("«bold»") + QFileInfo(files.value(Id)).fileName()
                               + QStringLiteral("«/bold»"));
    }
    void GetTitleInformation(const QString& TitleDetails) override
    {
        QString t = TitleDetails;
        t.replace(QStringLiteral("{PS}"), setName);
        t.replace(QStringLiteral("{Lumori}"), QStringLiteral("Lumori Deluxe 3.0"));
        pm->SetTitleText(t);
    }
};

QStringList pictures(const QString& folder)
{
    QStringList out;
    for (const QString& name : pictureFiles(folder))
        out << QDir(folder).absoluteFilePath(name);
    return out;
}

// Which file a name holds: a file saved whole is a new file renamed onto the name, so
// a print that was written gives the name another file.
struct FileIdentity {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const FileIdentity&) const = default;
};

FileIdentity identity(const QString& path)
{
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {true, st.st_dev, st.st_ino};
}

} // namespace

int runPrint(QApplication& app, QMainWindow& main, tessaly::Fundamentals& fundamentals, const QString& folder,
             const QString& pdf, const QString& screenshot, bool offscreen)
{
    const QString from = folder.isEmpty() ? defaultFolder() : folder;
    PrintHostEvents events;
    events.files = pictures(from);
    events.setName = QDir(from).dirName();
    if (pdf.isEmpty()) {
        std::fprintf(stderr, "lumori-host: --print needs --pdf FILE\n");
        return 2;
    }
    printing::addPdfDestination(PdfPrinter, QFileInfo(pdf).absoluteFilePath());
    // Printed on from the set-up on (the user's default printer stays as it is), so that
    // the set-up fills the empty margin boxes with this printer's unprintable border.
    printing::selectPrinterObject(PdfPrinter);

    clearWelcome(main);
    auto* pm = new tessaly::KvPRManager(main.centralWidget());
    events.pm = pm;
    pm->setEvents(&events);
    pm->SetContext(&fundamentals, 1000, 2000, QStringLiteral("Lumori Deluxe"));
    // The control takes the window's area, its optimal size or 1000 x 720 pixels where
    // that is larger.
    auto* room = new PrintManagerRoom(*pm, *main.centralWidget());
    pm->Title(events.setName);
    QList<qint32> ids;
    for (int i = 0; i < events.files.size(); ++i)
        ids << i;
    pm->ImageArray(ids);
    // The PDF file is this run's printer; the user's default printer stays as it is.
    pm->cmbUsePrinter->setCurrentIndex(pm->cmbUsePrinter->findText(PdfPrinter));
    printing::selectPrinterObject(PdfPrinter);
    pm->ShowPrinterInformation(false);
    room->open(QSize(1000, 720));
    pm->Show();
    QApplication::processEvents();

    int code = 0;
    // Print, preview again and print again, as a user does: after each print every row
    // of the text selector is editable again.
    for (int run = 1; run <= 2; ++run) {
        if (run == 2) {
            pm->Show();
            QApplication::processEvents();
        }
        // The run's own report decides (an error, a printer error such as a PDF file
        // that could not be written whole); an earlier file of that name is left as it
        // was then. A print that was written whole put a new file in place.
        const FileIdentity before = identity(pdf);
        RunReport report(fundamentals);
        pm->btnPrint_Click();
        QApplication::processEvents();
        const QFileInfo out(pdf);
        if (report.finish(QStringLiteral("--print"), {QStringLiteral("Printer Error")}) != 0) {
            code = 1;
        } else if (!out.exists() || out.size() == 0 || identity(pdf) == before) {
            std::fprintf(stderr, "lumori-host: nothing was printed to %s\n", qPrintable(pdf));
            code = 1;
        } else {
            std::printf("lumori-host: print %d: %lld pictures of %s printed to %s (%lld bytes)\n", run,
                        static_cast<long long>(events.files.size()), qPrintable(from), qPrintable(pdf),
                        static_cast<long long>(out.size()));
        }
        int locked = 0;
        const int rows = pm->KvTextSel1->filledRows();
        for (int r = 0; r < rows; ++r) {
            const tessaly::KvTextLine* row = pm->KvTextSel1->row(r);
            if (row->txtPrefix->isReadOnly() || row->txtText->isReadOnly() || !row->chkValue->isEnabled())
                ++locked;
        }
        if (locked) {
            std::fprintf(stderr, "lumori-host: after print %d, %d of %d text rows stay locked\n", run, locked, rows);
            code = 1;
        } else {
            std::printf("lumori-host: after print %d, all %d text rows are editable\n", run, rows);
        }
    }
    if (!screenshot.isEmpty()) {
        if (!saveScreenshot(main.grab(), screenshot))
            code = 1;
    }
    if (!screenshot.isEmpty() || offscreen) {
        pm->btnClose_Click();
        return code;
    }
    return app.exec();
}

} // namespace lumorihost
