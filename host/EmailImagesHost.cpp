#include "host/EmailImagesHost.h"

#include "host/HostSetup.h"
#include "host/GridHost.h"

#include "controls/fundamentals/Fundamentals.h"
#include "foundation/context/ContextCls.h"
#include "host/BrowserHost.h"
#include "host/HeadlessRun.h"
#include "host/RunReport.h"
#include "picfunctions/emailimages/EmailImages.h"
#include "platform/forms/Modal.h"
#include "host/LoopbackMail.h"
#include "platform/scripting/Dictionary.h"
#include "platform/system/System.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <cstdio>

namespace lumorihost {

namespace {

const QString SinkAccount = QStringLiteral("Picture mail sink");

// Answers the control from the pictures of one folder: ids 1, 2, ... in name order.
class FolderFeed : public ombrell::EmailImagesEvents {
public:
    explicit FolderFeed(const QString& folder)
    {
        for (const QString& name : pictureFiles(folder))
            files << QDir(folder).absoluteFilePath(name);
    }
    QStringList files;
    bool completed = false;

    void GetFileDetails(qint32& Id, QString& filename, qint32&, qint32&, QString&, qint32&, qint32&, qint32&, qint32&,
                        QString&, qint32&) override
    {
        filename = files.value(Id - 1);
    }
    void GetAvailableTextFields(scripting::Dictionary& txtColn) override
    {
        txtColn.Add(QStringLiteral("Description"), QStringLiteral("; "));
    }
    void GetDescriptiveText(qint32 Id, QList<bool>&, QStringList&, QStringList&, QStringList&,
                            QString& displayInfo) override
    {
        displayInfo = QFileInfo(files.value(Id - 1)).completeBaseName();
    }
    void Completed() override { completed = true; }
};

// The control sits in the window's layout at the size of its face. When captions that
// need more room than designed make the face grow, the layout keeps that much room for
// the control, and the window grows at once to hold it, before anything paints. (A
// window the user makes larger does not make the face, or this least size, larger.)
class KeepFaceSize : public QObject {
public:
    explicit KeepFaceSize(QWidget& control) : QObject(&control), control_(control)
    {
        control.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Resize) {
            const QRect face = control_.childrenRect();
            const QSize want = control_.minimumSize().expandedTo(QSize(face.right() + 1, face.bottom() + 1));
            if (want != control_.minimumSize())
                control_.setMinimumSize(want);
            growWindowToHold(control_, want);
        }
        return false;
    }

private:
    QWidget& control_;
};

} // namespace

int runEmailImages(QApplication& app, QMainWindow& main, tessaly::Fundamentals& fundamentals, const QString& folder,
                   const QString& sinkFolder, const QString& screenshot)
{
    const QString appName = fundamentals.ApplicationName();
    QString pictures = folder;
    if (pictures.isEmpty()) {
        pictures = os::privateDataFolder(QStringLiteral("lumori/email-samples"));
        if (QDir(pictures).entryList(QDir::Files).isEmpty())
            makeSamplePictures(pictures);
    }
    FolderFeed feed(pictures);
    std::printf("Pictures: %lld from %s\n", static_cast<long long>(feed.files.size()), qPrintable(pictures));

    LoopbackMail sink(appName, SinkAccount, QStringLiteral("demo-password"), 60);
    const bool useSink = !sinkFolder.isEmpty();
    QString workArea = os::privateDataFolder(QStringLiteral("lumori/email-work-area"));
    if (useSink) {
        if (!sink.start(sinkFolder, QStringLiteral("--email-images")))
            return 1;
        workArea = QDir(sinkFolder).absoluteFilePath(QStringLiteral("work-area"));
    }
    QDir().mkpath(workArea);

    // The control's settings live in a context file of the host's data folder.
    grenlow::ContextCls ctx;
    ctx.SetApplicationContext(&fundamentals);
    const QString ctxFile = QDir(fundamentals.ApplicationPath()).filePath(QStringLiteral("emailimages.kvx"));
    if (!ctx.Load(ctxFile))
        ctx.Save(ctxFile);
    scripting::Dictionary addins;

    auto* central = new QWidget(&main);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* control = new ombrell::EmailImages(central);
    control->setObjectName(QStringLiteral("emailimages1"));
    layout->addWidget(control);
    control->setMinimumSize(control->size());
    new KeepFaceSize(*control);
    fundamentals.setParent(central);
    fundamentals.hide();
    main.setCentralWidget(central);
    main.resize(control->size());
    main.show();

    control->setEvents(&feed);
    control->UserContext(&ctx);
    control->ImageFormatAddins(&addins);
    control->MailClient(useSink ? sink.clientName() : QString());
    control->SetContext(&fundamentals, 40000, 2700, appName);
    QList<qint32> ids;
    for (qint32 i = 1; i <= feed.files.size(); ++i)
        ids << i;
    control->ids(ids);
    control->txtEmailWorkArea->setText(workArea);
    control->txtEmailSubject->setText(QStringLiteral("Pictures from Lumori"));
    control->cmbImageSize->setCurrentText(QStringLiteral("640 x 480"));
    control->optImageFormat[1]->setChecked(true);
    control->cmbJpegQual->setCurrentText(QStringLiteral("85"));
    control->optDescription[2]->setChecked(true);
    control->txtSource->setText(QStringLiteral("Sent by lumori-host & friends"));

    if (useSink)
        forms::queueClick(QStringLiteral("OK")); // the direct transport's confirmation
    RunReport report(fundamentals);
    app.processEvents();
    // The run happens inside the click, giving the message loop a turn per picture.
    control->btnEmail->click();
    app.processEvents();
    forms::clearAnswers();

    std::printf("Copies: %lld in %s\n", static_cast<long long>(control->preparedFiles().size()), qPrintable(workArea));
    for (const QString& f : control->preparedFiles())
        std::printf("  %s (%lld bytes)\n", qPrintable(QFileInfo(f).fileName()),
                    static_cast<long long>(QFileInfo(f).size()));
    for (const QString& f : control->skippedFiles())
        std::printf("Skipped: %s\n", qPrintable(f));
    std::printf("Send: %s, Completed: %s\n", control->lastSent() ? "True" : "False", feed.completed ? "yes" : "no");

    // The window settles before it is looked at: the fit before the run's last paint can
    // make the face, and with it the window, grow.
    for (int round = 0; round < 10; ++round) {
        const QSize was = main.size();
        app.processEvents();
        if (main.size() == was)
            break;
    }
    const bool shotFailed = !screenshot.isEmpty() && !saveScreenshot(main.grab(), screenshot);
    // The run's own report decides: an error (a copy not written whole among them: then
    // nothing is mailed), a failed mail interface or pictures left out.
    int code = control->lastSent() && feed.completed && !shotFailed ? 0 : 1;
    if (report.finish(QStringLiteral("--email-images"),
                      {QStringLiteral("Lumori Email Error"), QStringLiteral("Email Images")})
        != 0)
        code = 1;
    if (useSink) {
        if (const QString failure = sink.finish(); !failure.isEmpty()) {
            std::fprintf(stderr, "lumori-host: %s\n", qPrintable(failure));
            code = 1;
        }
        if (sink.printDelivered(false) == 0)
            code = 1;
    }
    return code;
}

} // namespace lumorihost
