// EmailImages: Send (btnEmail_Click) and the run over the pictures (EmailPhotos).

#include "picfunctions/emailimages/EmailImages.h"

#include "controls/textsel/KvTextSel.h"
#include "foundation/context/ContextCls.h"
#include "foundation/mail/Email.h"
#include "foundation/utilities/DriveFolderRoutines.h"
#include "foundation/utilities/PictureLoader.h"
#include "picfunctions/emailimages/EmailInternal.h"
#include "picfunctions/emailimages/EmailRules.h"
#include "picfunctions/picsetexport/ExportPaths.h"
#include "platform/automation/FileNames.h"
#include "platform/mail/Clients.h"
#include "platform/scripting/Dictionary.h"
#include "platform/scripting/Drives.h"
#include "platform/scripting/OutputFolders.h"
#include "platform/scripting/FileSystem.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QRadioButton>
#include <QTime>

#include <sys/stat.h>

namespace ombrell {

namespace {

// Caption shared by the validation message boxes that Send shows before any work starts.
const QString ValidationTitle = QStringLiteral("Email Validation");

// The direct SMTP transport gives the user no chance to address the message, as a mail
// program's window does: there it goes to the account's own address, from where the
// user forwards it. Every other transport leaves the addressing to the user.
QString ownAddressFor(const QString& app, const QString& client)
{
    // Names the recipient the direct SMTP transport sends to; an empty result leaves the message
    // unaddressed. For example, a client entry with the Smtp transport and account "home", whose
    // record has an empty from and the user "me@host", gives "me@host".
    const mail::ClientTable table = mail::clientTable(app);
    QString name = client;
    // An empty choice and "[System Default]" both mean the table's default client, so the
    // transport is judged on the client that will really be used.
    if (name.isEmpty() || name == QLatin1String("[System Default]"))
        name = table.defaultName;
    QString account;
    // This entry has no account of its own in the table and uses the application's default SMTP
    // account; every other client counts only when its transport is Smtp.
    if (name == QLatin1String("Microsoft Outlook - CDO")) {
        account = mail::defaultSmtpAccount(app);
    } else if (const mail::Client* c = table.find(name); c && c->transport == mail::Transport::Smtp) {
        account = c->account;
    }
    // No account, or an account name without a stored record, yields an empty address.
    if (account.isEmpty())
        return {};
    const std::optional<mail::SmtpAccount> a = mail::smtpAccount(app, account);
    if (!a)
        return {};
    return a->from.isEmpty() ? a->user : a->from;
}

double secondsSinceMidnight()
{
    // Milliseconds since midnight as a fraction, so the elapsed time and time left are finer than
    // whole seconds; elapsedSeconds handles a run that crosses midnight.
    return double(QTime::currentTime().msecsSinceStartOfDay()) / 1000.0;
}

} // namespace

QString EmailImages::copiesNote() const
{
    // The text the mail layer carries when it cannot attach the files, e.g. "...from the folder:
    // /home/u/wa/ (a.jpg, b.jpg)". workArea_ already ends in "/" here, because Send adds the slash
    // before storing it.
    return QStringLiteral("Attach the picture copies of this message from the folder: ") + workArea_
        + QStringLiteral(" (") + copyNames_.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// Why the earlier copies of the work area may not be deleted (empty when they may, or
// when none is there to delete): a link stands at the work area's name, or a recorded
// copy is a picture being mailed. A work area with nothing to clear is used as it is.
QString EmailImages::workAreaRefusal(const QString& workArea)
{
    // Only recorded names that lstat finds as regular files count as present: a link, a folder or
    // a missing file at a recorded name does not make the work area need clearing.
    QStringList present;
    for (const QString& name : recordedCopies(app(), workArea)) {
        struct stat st {};
        if (::lstat(fsname::encode(workArea + name).constData(), &st) == 0 && S_ISREG(st.st_mode))
            present << name;
    }
    if (present.isEmpty())
        return {};
    // The link test comes only after copies were found, so a linked work area with nothing
    // recorded in it is still accepted.
    if (scripting::IsLinkAtName(workArea))
        return QStringLiteral("is a link to another folder.");
    QStringList copies;
    for (const QString& name : present)
        copies << workArea + name;
    // The index points into present and copies alike, because both lists are built in the same
    // order.
    const qsizetype i = scripting::IndexOfOneOfFiles(copies, PictureFilesOf(events_, pictureIds_));
    if (i >= 0)
        return QStringLiteral("holds a picture being mailed under the name of an earlier copy ('") + present[i]
            + QStringLiteral("').");
    return {};
}

void EmailImages::btnEmail_Click()
{
    // The t.at marks record how far Send got, so reportEmail can name the step when an exception
    // is caught.
    automation::Trap t(emailSource("btnEmail_Click"));
    try {
        // Ignores Send while a run is going on; EmailPhotos sets busy_ and lets events through, so
        // the button can be pressed again during a run.
        if (busy_)
            return;
        t.at(10);
        // The trimmed text is written back so the field shows the path that is checked and used.
        txtEmailWorkArea->setText(txtEmailWorkArea->text().trimmed());
        QString wa = txtEmailWorkArea->text();
        QString driveName;
        const WorkAreaFault fault = checkWorkArea(wa, driveName);
        if (fault != WorkAreaFault::None) {
            // Focus goes back to the field only for an empty path; the other faults are shown
            // without moving the focus.
            if (fault == WorkAreaFault::Empty)
                txtEmailWorkArea->setFocus();
            FoundationMsgbox(workAreaMessage(fault, driveName), 0, ValidationTitle, QString(), 0);
            return;
        }
        t.at(20);
        // The slash is added only after the checks pass, because every later path is built as
        // workArea + name.
        if (!wa.endsWith(QLatin1Char('/'))) {
            wa += QLatin1Char('/');
            txtEmailWorkArea->setText(wa);
        }
        if (BoxChecked(chkResize) && cmbImageSize->currentIndex() < 0) {
            cmbImageSize->setFocus();
            FoundationMsgbox(QStringLiteral("You must select a maximum image size."), 0, ValidationTitle, QString(), 0);
            return;
        }
        // The maximum is read only when reducing is on; otherwise maxWidth_ and maxHeight_ keep
        // their earlier values, and EmailPhotos uses them only when reducing.
        if (BoxChecked(chkResize)) {
            const QSize r = resolutionOf(cmbImageSize->currentText());
            maxWidth_ = r.width();
            maxHeight_ = r.height();
        }
        // Index 1 is the JPEG choice, index 0 the PNG one (see the extension in EmailPhotos), so a
        // quality is required only for JPEG.
        if (optImageFormat[1]->isChecked() && cmbJpegQual->currentIndex() < 0) {
            cmbJpegQual->setFocus();
            FoundationMsgbox(QStringLiteral("You must select a JPEG quality setting."), 0, ValidationTitle, QString(), 0);
            return;
        }
        t.at(30);
        if (!scripting::FolderExists(wa)) {
            // The answer 7 leaves the folder uncreated and returns to the field; any other answer
            // goes on to create it.
            if (FoundationMsgbox(QStringLiteral("The folder '") + wa
                                     + QStringLiteral("' does not exist. Do you wish to create it?"),
                                 4, ValidationTitle, QString(), 0)
                == 7) {
                txtEmailWorkArea->setFocus();
                return;
            }
            if (!CreateFolder(wa)) {
                txtEmailWorkArea->setFocus();
                FoundationMsgbox(QStringLiteral("Unable to create folder."), 0, ValidationTitle, QString(), 0);
                return;
            }
        }
        t.at(40);
        // Raising here goes to the catch below and is reported like any other failure of Send.
        if (!context_)
            automation::raise(automation::ErrObjectNotSet, emailSource("btnEmail_Click"));
        // The text-selection settings are written to the context and saved only when the user
        // changed them.
        if (KvTextSel1->Changed()) {
            KvTextSel1->setNewSettings(*context_);
            context_->Save(QString());
        }
        SaveFormSettings();
        // These arrays are what GetDescriptiveText reads for each picture in EmailPhotos, so they
        // must be filled before the run.
        KvTextSel1->getRequiredTextArrays(infoRequired_, infoDescriptor_, infoPrefix_, infoSeparator_);
        t.at(50, QStringLiteral("ClearWorkArea"));
        // Set before the refusal check so that copiesNote and EmailPhotos use the slash-ended
        // path.
        workArea_ = wa;
        // A work area whose earlier copies may not go is refused before anything is deleted.
        if (const QString why = workAreaRefusal(wa); !why.isEmpty()) {
            txtEmailWorkArea->setFocus();
            FoundationMsgbox(QStringLiteral("The work area '") + wa + QStringLiteral("' ") + why
                                 + QStringLiteral("\r\n\r\nNothing has been deleted. Please choose another work area."),
                             0, QStringLiteral("Clear Email Workarea"), QString(), 0);
            return;
        }
        bool otherFolder = false;
        QStringList notTheCopy, withoutIdentity, weakIdentity;
        QList<std::pair<QString, QString>> keptBeside;
        // Every list is filled by deleteRecordedCopies; the files named in them stay in the work
        // area and are only logged below, not shown to the user.
        const QString refused = deleteRecordedCopies(app(), wa, &otherFolder, &notTheCopy, &withoutIdentity,
                                                     &keptBeside, &weakIdentity);
        // Without the foundation services nothing is logged, and the run still goes on.
        if (grenlow::IAppServices* f = LibraryFoundation()) {
            if (otherFolder)
                f->SessionLogAdd(emailSource("btnEmail_Click") + QStringLiteral(" The work area '") + wa
                                 + QStringLiteral("' is not the folder the earlier copies were written to: nothing "
                                                  "has been deleted."));
            auto stays = [&](const QString& name, const QString& why) {
                f->SessionLogAdd(emailSource("btnEmail_Click") + QStringLiteral(" The file '") + name
                                 + QStringLiteral("' in the work area '") + wa + QStringLiteral("' ") + why);
            };
            for (const QString& name : notTheCopy)
                stays(name, QStringLiteral("is not the copy written there earlier: it has not been deleted."));
            for (const auto& [name, now] : keptBeside)
                stays(name, QStringLiteral("is not the copy written there earlier: it has not been deleted; another "
                                           "file took its name meanwhile, so it is now '")
                                + now + QStringLiteral("'."));
            for (const QString& name : withoutIdentity)
                stays(name, QStringLiteral("is recorded without the identity of the copy written there: it has not "
                                           "been deleted."));
            for (const QString& name : weakIdentity)
                stays(name, QStringLiteral("cannot be told from a new file by what the file system keeps of the copy "
                                           "written there: it has not been deleted."));
        }
        // One copy that cannot be deleted abandons the run; the copies deleted before it stay
        // deleted.
        if (!refused.isEmpty()) {
            FoundationMsgbox(QStringLiteral("Unable to delete the file '") + refused
                                 + QStringLiteral("' from the work area: '") + wa + QStringLiteral("'.")
                                 + QStringLiteral("\r\n\r\nThe file is most probably open in another program.")
                                 + QStringLiteral("\r\n\r\nOperation abandoned."),
                             0, QStringLiteral("Clear Email Workarea"), QString(), 0);
            return;
        }
        t.at(60);
        EmailPhotos();
    } catch (...) {
        reportEmail(t);
    }
}

void EmailImages::EmailPhotos()
{
    automation::Trap t(emailSource("EmailPhotos"));
    grenlow::IAppServices* f = LibraryFoundation();
    try {
        // Set first, so a second press of Send during processEvents returns at once.
        busy_ = true;
        cancel_ = false;
        lastSent_ = false;
        EnableDisableControls(false);
        const qint32 n = qint32(pictureIds_.size());
        // A range of at least 0..1 keeps the bar valid when there are no pictures.
        ProgressBar1->setRange(0, qMax(1, n));
        ProgressBar1->setValue(0);
        ProgressBar1->show();
        lblStatus->show();
        picBackground->show();

        t.section(QStringLiteral("EmailImages"));
        const QString extension = optImageFormat[0]->isChecked() ? QStringLiteral(".png") : QStringLiteral(".jpg");
        const double start = secondsSinceMidnight();
        qint64 totalSize = 0;
        t.section(QStringLiteral("ProcessImages"));
        preparedFiles_.clear();
        copyNames_.clear();
        copiesWritten_.clear();
        skipped_.clear();
        const bool reduce = BoxChecked(chkResize);
        // The copies' names are unique in the work area as Windows compares them.
        OutputNames names(workArea_);

        for (qint32 i = 0; i < n; ++i) {
            t.at(100, QStringLiteral("ProcessImage: ") + QString::number(i));
            // Every picture starts from empty answers.
            qint32 id = pictureIds_.at(i), rotation = 0, sn = 0, srcTop = 0, srcLeft = 0, srcHeight = 0,
                   srcWidth = 0, popupPosition = 0;
            QString filename, volLab, popUpNote, description;
            if (events_)
                events_->GetFileDetails(id, filename, rotation, sn, volLab, srcTop, srcLeft, srcHeight, srcWidth,
                                        popUpNote, popupPosition);
            t.at(110, QStringLiteral("LoadImage: ") + filename);
            // A relative name is the current folder's: resolved before its drive is looked for.
            filename = ResolvedPicturePath(filename);
            bool available = false;
            // Only absolute paths are looked up; any other name counts as unavailable.
            if (!filename.isEmpty() && filename.startsWith(QLatin1Char('/'))) {
                const QString drive = scripting::GetDriveName(filename);
                // A serial number of 0 accepts any ready drive; otherwise both the serial number
                // and the volume label must match the stored ones, so another card mounted at the
                // same place is not read.
                if (!drive.isEmpty() && scripting::DriveExists(drive)) {
                    const scripting::Drive d = scripting::GetDrive(drive);
                    available = d.IsReady()
                        && (sn == 0
                            || (utilities::GetDriveSerialNumber(d) == sn && utilities::GetDriveVolumeLabel(d) == volLab));
                }
            }
            bool loaded = false;
            if (available) {
                if (optDescription[2]->isChecked() && events_)
                    events_->GetDescriptiveText(pictureIds_.at(i), infoRequired_, infoDescriptor_, infoPrefix_,
                                                infoSeparator_, description);
                // Clears the previous picture, so a failed load cannot leave the last picture in
                // place to be saved again.
                leadLoad.setBitmap(0);
                // Without a crop the decoder may shrink a large picture on the way in.
                leadLoad.setDecodeBox(reduce && srcHeight <= 0 && maxWidth_ > 0 ? QSize(maxWidth_, maxHeight_)
                                                                                 : QSize());
                t.at(120, QStringLiteral("Load"));
                if (f)
                    f->SessionLogAddVerbose(emailSource("EmailPhotos") + QStringLiteral(" Image = ") + filename);
                const bool noCancel = false;
                QString errText;
                // Without the host's add-ins the pictures load by the imaging layer alone.
                static const scripting::Dictionary noAddins;
                // A picture counts as loaded only when the loader returns 0 and a bitmap is really
                // present.
                loaded = utilities::GetImageFromFile(f, leadLoad, filename, addins_ ? addins_ : &noAddins, noCancel,
                                                     errText)
                        == 0
                    && leadLoad.hasPicture();
                if (loaded && rotation > 0)
                    leadLoad.rotate(rotation * 100, imaging::RotateResize | imaging::RotateResample, 0);
                // The crop is applied after the rotation, to the rotated picture.
                if (loaded && srcHeight > 0)
                    leadLoad.trim(srcLeft, srcTop, srcWidth, srcHeight);
            }
            t.at(130, QStringLiteral("File"));
            if (!loaded) {
                // Unreadable pictures are collected and listed after the run; they do not stop it.
                skipped_ << (filename.isEmpty() ? QStringLiteral("(picture %1)").arg(id) : fsname::display(filename));
            } else {
                t.at(140, QStringLiteral("ProcessImage: ") + filename);
                const QString name = copyName(names, filename, extension);
                const QString output = workArea_ + name;
                t.at(150, QStringLiteral("SavePhoto: ") + output);
                // The copy is recorded right after each successful save, so a run that is
                // cancelled or fails later still leaves a record of every copy written, which the
                // next Send can delete.
                if (SavePhoto(leadLoad, output, description)) {
                    preparedFiles_ << output;
                    copyNames_ << name;
                    // The name is paired with lastWritten_ as it stands after SavePhoto, the
                    // identity that deleteRecordedCopies later compares with.
                    copiesWritten_.append({name, lastWritten_});
                    recordCopies(app(), workArea_, copiesWritten_);
                    t.at(160, QStringLiteral("FileSize: ") + output);
                    struct stat st {};
                    if (::stat(fsname::encode(output).constData(), &st) == 0)
                        totalSize += st.st_size;
                    // The mean size so far times the count, e.g. n = 10 with 1048576 bytes after
                    // two pictures: 10 x 524288 / 1048576 = 5.00 Mb. Skipped pictures count in i +
                    // 1, so they lower the mean.
                    const double e = double(n) * (double(totalSize) / double(i + 1)) / 1048576.0;
                    lblExpectedSize->setText(QStringLiteral("Running estimate of the size of the output images is ")
                                             + QLocale().toString(e, 'f', 2) + QStringLiteral(" Mb."));
                }
            }
            ProgressBar1->setValue(i + 1);
            lblStatus->setText(statusText(i, n, elapsedSeconds(start, secondsSinceMidnight())));
            // Lets the form repaint and a cancel request set cancel_ between pictures.
            QCoreApplication::processEvents();
            // A cancel ends the run without sending and without calling Completed; the copies
            // already written stay recorded.
            if (cancel_) {
                busy_ = false;
                EnableDisableControls(true);
                return;
            }
        }

        t.at(200, QStringLiteral("Send: ") + QString::number(preparedFiles_.size()) + QStringLiteral(" photos"));
        // No message is sent when no copy was written.
        if (!preparedFiles_.isEmpty()) {
            grenlow::Email email;
            email.SetApplicationContext(f);
            const QString stored = context_ ? context_->Value(QStringLiteral("User"), QStringLiteral("EmailClient"))
                                            : QString();
            const QString client = chosenClient(mailClient_, stored);
            email.ClientToUse(client);
            email.AlternateAttachmentMessage(copiesNote());
            picSurface->update();
            // The recipient is the account's own address only for the SMTP transport; the copies
            // go as attachments, and copiesNote stands in when they cannot be attached.
            lastSent_ = email.Send(QString(), automation::TextList::text(ownAddressFor(app(), client)),
                                   automation::TextList::text(QString()), automation::TextList::text(QString()),
                                   txtEmailSubject->text(), QString(), automation::TextList::array(preparedFiles_), 1,
                                   true);
            if (!lastSent_)
                FoundationMsgbox(QStringLiteral("The mail interface failed. Using your normal email system attach the "
                                                "picture copies")
                                     + QStringLiteral("\r\nin the folder: ") + workArea_ + QStringLiteral("\r\n(")
                                     + copyNames_.join(QStringLiteral(", ")) + QLatin1Char(')'),
                                 0, QStringLiteral("Lumori Email Error"), QString(), 0);
        }
        if (!skipped_.isEmpty())
            FoundationMsgbox(QStringLiteral("These pictures could not be read and are not in the message:\r\n\r\n")
                                 + skipped_.join(QStringLiteral("\r\n")),
                             0, QStringLiteral("Email Images"), QString(), 0);
        busy_ = false;
        // After a sent message the controls stay disabled; they come back only when nothing was
        // sent or the send failed.
        if (!lastSent_)
            EnableDisableControls(true);
        if (events_)
            events_->Completed();
    } catch (...) {
        // The inner try keeps a failure while re-enabling the controls from hiding the first
        // error, which passEmail hands on.
        busy_ = false;
        try {
            EnableDisableControls(true);
        } catch (...) {
        }
        passEmail(t);
    }
}

} // namespace ombrell
