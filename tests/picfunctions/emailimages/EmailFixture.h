/*
 * Each test gets a temporary disk folder mounted as drive D, one default composer mail client,
 * cleared stored settings and modal answers, and a saved context bound to the recording services.
 * make() builds a fresh form and control wired to host, ctx and services, and it must run before
 * pictures() or options(), which reach into the control. pictures() writes JPEG files that the
 * host hands back by id. messages(), composerCalls() and attachmentsOf() read back what the
 * recorders captured. TearDown fails the test on any error report unless reportsExpected is set,
 * then undoes the process-wide volume and client tables.
 */
#pragma once
// The picture e-mailing tests: a volume table with one test drive, a recording host
// that answers the control's events from generated pictures, a recording composer
// (xdg-email) on PATH as the user's mail program and a recording services object.

#include "tests/common/RecordingServices.h"
#include "tests/common/TestSupport.h"
#include "tests/common/WidgetTestSupport.h"
#include "tests/platform/mail/MailTools.h"

#include "foundation/context/ContextCls.h"
#include "picfunctions/emailimages/EmailImages.h"
#include "picfunctions/emailimages/EmailRules.h"
#include "platform/forms/Modal.h"
#include "platform/mail/Clients.h"
#include "platform/scripting/Dictionary.h"
#include "platform/scripting/Drives.h"
#include "platform/settings/Settings.h"

#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QTimer>

#include <functional>
#include <gtest/gtest.h>

namespace emailtest {



// Answers the control's events; picture ids are 100, 101, ...
struct Host : ombrell::EmailImagesEvents {
    // Indexed by picture id minus 100, so id 101 answers files[1].
    QStringList files;
    QStringList descriptions;
    int completed = 0;
    QList<qint32> detailsAsked;
    QList<qint32> textAsked;
    QList<QString> filenameOnEntry; // what the host found in filename before answering
    // Called after every details request, even when the index is out of range or nothing was
    // answered.
    std::function<void(int index)> onDetails;
    // When false, filename is left as the control passed it, so a test can play a host that gives
    // no file.
    bool answer = true;

    // Records the id and the incoming filename first, then fills filename only for an answerable
    // id. For example, Id 101 gives files[1], while Id 7 maps to index -93 and is left untouched.
    void GetFileDetails(qint32& Id, QString& filename, qint32& rotation, qint32& sn, QString& volLab, qint32& SrcTop,
                        qint32& SrcLeft, qint32& SrcHeight, qint32& SrcWidth, QString& PopUpNote,
                        qint32& PopupPosition) override
    {
        detailsAsked << Id;
        filenameOnEntry << filename;
        const int i = Id - 100;
        if (answer && i >= 0 && i < files.size())
            filename = files[i];
        if (onDetails)
            onDetails(i);
    }
    // Offers a single text field, "Description", with "; " as its value.
    void GetAvailableTextFields(scripting::Dictionary& txtColn) override
    {
        txtColn.Add(QStringLiteral("Description"), QStringLiteral("; "));
    }
    // QStringList::value yields an empty string for an id outside the generated range, so unknown
    // pictures get no description.
    void GetDescriptiveText(qint32 Id, QList<bool>&, QStringList&, QStringList&, QStringList&,
                            QString& displayInfo) override
    {
        textAsked << Id;
        displayInfo = descriptions.value(Id - 100);
    }
    // Counted rather than flagged, because one control can complete several times (each Cancel
    // counts).
    void Completed() override { ++completed; }
};

class EmailFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The C locale makes formatted sizes such as "0.52" use a dot whatever the machine's
        // locale is.
        QLocale::setDefault(QLocale::c());
        root = testsupport::makeFolder(QStringLiteral("email"));
        // disk is the mount point of drive D, so the rules treat disk itself as a drive root and
        // refuse it as a work area.
        disk = root + QStringLiteral("/disk");
        QDir().mkpath(disk + QStringLiteral("/pics"));
        scripting::Volume v;
        v.letter = QStringLiteral("D");
        v.mountPoint = disk;
        v.type = scripting::Fixed;
        // Ten gigabytes everywhere, so space checks pass unless a test lowers freeSpace through
        // table.
        v.freeSpace = v.availableSpace = v.totalSize = 10'000'000'000ull;
        // Kept in a member so tests can edit entries() after installation, as the work-area checks
        // do.
        table = std::make_shared<scripting::FixedVolumeTable>(QList<scripting::Volume>{v});
        scripting::setVolumeTable(table);
        path.add(QStringLiteral("xdg-email"), 0);
        path.add(QStringLiteral("xdg-open"), 0);
        // A single client made the default, matching the name make() gives to MailClient.
        mail::ClientTable t;
        t.clients = {mail::Client{QStringLiteral("Desktop mail"), mail::Transport::Composer, {}}};
        t.defaultName = QStringLiteral("Desktop mail");
        mail::setClientTableForTests(t);
        // Both stored sections are deleted so every control starts from first-use defaults.
        settings::deleteSetting(services.applicationName, QStringLiteral("Email Images"));
        settings::deleteSetting(services.applicationName, QStringLiteral("Email"));
        forms::clearAnswers();
        forms::clearShownLog();
        ctx.SetApplicationContext(&services);
        // The context is saved before any control exists, so set-up reads an empty file.
        ctx.Save(root + QStringLiteral("/email.kvx"));
        // Not created here: tests that need the folder make it, and SendChecks relies on it being
        // absent.
        workArea = disk + QStringLiteral("/outbox");
    }
    void TearDown() override
    {
        // Reports are read before the control is destroyed, so reports raised while it ends are
        // not checked.
        if (!reportsExpected)
            for (const auto& r : services.reports())
                ADD_FAILURE() << "error report: " << r.source.toStdString() << " / " << r.section.toStdString()
                              << " / " << r.number << " " << r.description.toStdString();
        // The control is a Qt child of form, so it must go first: deleting form first would delete
        // the control under its unique_ptr.
        ctl.reset();
        form.reset();
        forms::clearAnswers();
        mail::setClientTableForTests(std::nullopt);
        scripting::setVolumeTable(nullptr);
    }

    // A placed and set-up control.
    ombrell::EmailImages& make()
    {
        // The old control is a child of the old form and is released before that form is replaced,
        // for the same double-delete reason as in TearDown.
        ctl.reset();
        form = std::make_unique<QWidget>();
        form->resize(700, 600);
        ctl = std::make_unique<ombrell::EmailImages>(form.get());
        ctl->setObjectName(QStringLiteral("emailimages1"));
        // Events, user context and mail client are given before SetContext, which runs the set-up.
        // Without UserContext, SetContext reports and stops, as
        // SetUpFailuresLeaveNoInitialisingFlag shows.
        ctl->setEvents(&host);
        ctl->UserContext(&ctx);
        ctl->MailClient(QStringLiteral("Desktop mail"));
        ctl->SetContext(&services, 1000, 2000, QStringLiteral("Lumori Test"));
        // Ids from an earlier pictures() call carry over to every newly made control.
        if (!ids.isEmpty())
            ctl->ids(ids);
        return *ctl;
    }

    // n pictures w x h as JPEG files; the host answers them.
    void pictures(int n, int w = 800, int h = 600)
    {
        host.files.clear();
        ids.clear();
        for (int i = 0; i < n; ++i) {
            QImage img(w, h, QImage::Format_RGB32);
            // Hues step by 47 degrees, so neighbouring pictures differ in colour and encode to
            // different bytes.
            img.fill(QColor::fromHsv((i * 47) % 360, 200, 220));
            // Names contain a blank, e.g. "picture 1.jpg", so copy naming sees blanks.
            const QString f = disk + QStringLiteral("/pics/picture %1.jpg").arg(i + 1);
            img.save(f, "JPEG", 90);
            host.files << f;
            host.descriptions << QStringLiteral("Picture number %1").arg(i + 1);
            // Ids start at 100, matching the offset GetFileDetails subtracts.
            ids << 100 + i;
        }
        // Requires make() to have run, since ctl is dereferenced.
        ctl->ids(ids);
    }

    // Options of a simple run: work area, 320 x 240, PNG.
    void options(const QString& format = QStringLiteral("png"))
    {
        ctl->txtEmailWorkArea->setText(workArea);
        // Index 1 is taken as 320 x 240, according to the comment above.
        ctl->cmbImageSize->setCurrentIndex(1);
        // optImageFormat[1] is JPEG and optImageFormat[0] is PNG; any format text other than "jpg"
        // selects PNG.
        if (format == QLatin1String("jpg"))
            ctl->optImageFormat[1]->setChecked(true);
        else
            ctl->optImageFormat[0]->setChecked(true);
    }

    QStringList filesIn(const QString& folder) const
    {
        // Hidden and system entries are listed too, so nothing left in a folder escapes the check,
        // sorted by name for stable comparisons.
        return QDir(folder).entryList(QDir::Files | QDir::System | QDir::Hidden, QDir::Name);
    }
    // The messages the user saw ("title|text").
    QStringList messages() const
    {
        QStringList out;
        // Argument 2 is taken as the title and argument 0 as the text of each recorded Msgbox
        // call.
        for (const auto& c : services.callsTo(QStringLiteral("Msgbox")))
            out << c.args.value(2) + u'|' + c.args.value(0);
        return out;
    }
    QList<QStringList> composerCalls() const { return path.calls(QStringLiteral("xdg-email")); }
    static QStringList attachmentsOf(const QStringList& args)
    {
        QStringList out;
        // The bound i + 1 < size skips a trailing "--attach" that has no value.
        for (qsizetype i = 0; i + 1 < args.size(); ++i)
            if (args[i] == QLatin1String("--attach"))
                out << args[i + 1];
        return out;
    }

    // Set by tests that provoke error reports, so TearDown does not fail them.
    bool reportsExpected = false;
    QList<qint32> ids; // the pictures every new control is given
    mailtest::RecordingPath path;
    testsupport::RecordingServices services;
    grenlow::ContextCls ctx;
    // Declared before ctl, so the host outlives the control that holds a pointer to it when
    // members are destroyed in reverse order.
    Host host;
    QString root, disk, workArea;
    std::shared_ptr<scripting::FixedVolumeTable> table;
    std::unique_ptr<QWidget> form;
    std::unique_ptr<ombrell::EmailImages> ctl;
};

} // namespace emailtest
