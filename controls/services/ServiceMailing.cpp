/*
 * Makes a masked copy of the session log and sends it, along with suggestions and file messages,
 * through one grenlow::Email per Send. EMailingErrors::Send resolves the services object and calls
 * makeMaskedLogCopy, which deletes the earlier recorded copies, writes the new one as a private
 * file and records its identity under the "Error Reports" settings section. It then shows
 * frmErrorLogSend modally and, unless the user declined, builds the subject and body from the
 * checked option. The three controls share one owner value through ownerValue and set the library
 * foundation. Each Send routes errors through an automation::Trap to passTrapped.
 */
#include "controls/services/ServiceMailing.h"

#include "controls/fundamentals/ControlSupport.h"
#include "controls/fundamentals/Fundamentals.h"
#include "controls/fundamentals/SecretMask.h"
#include "controls/fundamentals/Trapping.h"
#include "foundation/mail/Email.h"
#include "foundation/utilities/LibraryState.h"
#include "platform/automation/FileNames.h"
#include "platform/automation/SaveFailure.h"
#include "platform/forms/Modal.h"
#include "platform/forms/Twips.h"
#include "platform/forms/Yield.h"
#include "platform/mail/Clients.h"
#include "platform/files/ReadFile.h"
#include "platform/scripting/OutputFolders.h"
#include "platform/settings/Settings.h"
#include "platform/system/System.h"
#include "platform/forms/Fonts.h"

#include <QButtonGroup>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWhatsThis>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaly {

namespace {

// A function-local static that all three controls' ownerHwnd setters write and mailingOwnerHwnd
// reads; it is zero until the first setter call.
qint64& ownerValue()
{
    static qint64 v = 0;
    return v;
}

// The text that replaces every occurrence of each secret in maskLogLine.
const QString Mask = QStringLiteral("********");
// The per-user record of the log copies made for error reports.
const QString LogCopiesSection = QStringLiteral("Error Reports");

// The pointer of a control during a sending; restored on every path.
class BusyPointer {
public:
    // The widget is not owned and must outlive this object; the destructor undoes the cursor even
    // when Send leaves by an exception.
    explicit BusyPointer(QWidget* w) : w_(w) { w_->setCursor(Qt::WaitCursor); }
    ~BusyPointer() { w_->unsetCursor(); }

private:
    QWidget* w_;
};

// Raises error 91, under the trap's source, when no foundation is set; every caller is inside a
// try block, so the raise reaches that caller's catch and passTrapped.
grenlow::IAppServices* requireFoundation(const automation::Trap& t)
{
    grenlow::IAppServices* f = LibraryFoundation();
    if (!f)
        automation::raise(91, t.source(), QStringLiteral("Object variable or With block variable not set"));
    return f;
}

} // namespace

// Answers the value last stored by any of the three controls' ownerHwnd, or zero if none was
// called.
qint64 mailingOwnerHwnd() { return ownerValue(); }

// The Fundamentals address is used only when the services object is of that type and the address
// is not blank after trimming. A null pointer, another services type or a blank address falls back
// to DefaultErrorReportAddress.
QString errorReportAddress(grenlow::IAppServices* services)
{
    if (auto* f = dynamic_cast<Fundamentals*>(services))
        if (!f->ErrorReportAddress().trimmed().isEmpty())
            return f->ErrorReportAddress().trimmed();
    return QString::fromLatin1(DefaultErrorReportAddress);
}

// Leading whitespace is kept as it stands and only the rest goes through maskEnvironmentEntry; the
// whole line then goes through maskConnectionString, and finally each non-empty secret is replaced
// literally. For example, "  X" keeps its two spaces and masks "X". The order of secrets matters,
// which is why makeMaskedLogCopy sorts them longest first.
QString maskLogLine(const QString& line, const QStringList& secrets)
{
    int indent = 0;
    while (indent < line.size() && line.at(indent).isSpace())
        ++indent;
    QString out = line.left(indent) + maskEnvironmentEntry(line.mid(indent));
    out = maskConnectionString(out);
    for (const QString& s : secrets)
        if (!s.isEmpty())
            out.replace(s, Mask);
    return out;
}

QString makeMaskedLogCopy(const QString& sessionLogFile, const QString& application)
{
    // The log lives in the application's folder, which the host names: it is read through
    // its bytes (fsname), so that a folder whose name is not valid UTF-8 is found.
    if (sessionLogFile.isEmpty())
        return {};
    // A log that cannot be read returns before anything is deleted, so earlier copies and their
    // record stay untouched.
    QByteArray raw;
    if (!files::readFile(fsname::encode(sessionLogFile), raw, files::TextFileBound).ok())
        return {};
    // Only non-empty SMTP passwords of the accounts named for this application become secrets;
    // accounts without a password add nothing.
    QStringList secrets;
    for (const QString& name : mail::smtpAccountNames(application))
        if (const auto a = mail::smtpAccount(application, name); a && !a->password.isEmpty())
            secrets << a->password;
    // Longer secrets first, so that one containing another is masked whole.
    std::sort(secrets.begin(), secrets.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });

    // An empty folder path, a missing folder or a link yields no copy, and in that case nothing is
    // deleted either.
    const QString folder = os::privateDataFolder(QStringLiteral("lumori/error-reports"));
    QDir dir(folder);
    // No copy is made where a link stands at the folder's name.
    if (folder.isEmpty() || !dir.exists() || QFileInfo(QDir::cleanPath(folder)).isSymLink())
        return {};
    // The earlier copies go, only from the folder they were written to, opened once (a
    // folder put in its place, at its name or anywhere on its path, keeps its files), and
    // each only while the file at its name is that very copy as written. A copy that
    // cannot be deleted stays recorded, to go at the next report.
    const QString source = QStringLiteral("Tessaly/EMailErrors/Send");
    // Messages reach the session log only while a foundation is set, each prefixed with the Send
    // trap's source text.
    auto logLine = [&](const QString& text) {
        if (grenlow::IAppServices* f = LibraryFoundation())
            f->SessionLogAdd(source + u' ' + text);
    };
    // The folder is opened against the identity stored at the last report. When it does not open,
    // nothing is removed, and a non-empty folder gets one log line instead.
    const scripting::ClearedFolder opened(
        folder, scripting::FolderIdentity::fromText(
                    settings::getSetting(application, LogCopiesSection, QStringLiteral("Folder Identity"))));
    // Carries forward the recorded copies whose removal failed, and later the new copy, so the
    // record saved at the end lists both.
    QList<scripting::WrittenFile> kept; // copies of ours that could not be deleted
    if (opened.isOpen()) {
        QSet<QByteArray> said;       // names whose file stays for a reason told already, or stays recorded
        QSet<QByteArray> unverified; // recorded without the identity of the copy
        // The record is read as parallel name and identity lists from two settings keys.
        for (const scripting::WrittenFile& c : scripting::WrittenFilesOfRecord(
                 settings::getSetting(application, LogCopiesSection, QStringLiteral("Copies")),
                 settings::getSetting(application, LogCopiesSection, QStringLiteral("Copy Identities")))) {
            const QByteArray old = fsname::encode(c.name);
            // A copy without a known identity is never removed; it is only remembered so the sweep
            // below can explain why it stays.
            if (!c.written.known()) {
                unverified.insert(old);
                continue;
            }
            QByteArray moved;
            auto stays = [&](const QString& why) {
                logLine(QStringLiteral("The file '") + c.name + QStringLiteral("' in the folder '") + folder
                        + QStringLiteral("' ") + why);
            };
            // Removed and Absent need nothing more. Every other outcome puts the name into said,
            // so the sweep does not report it twice. KeptBeside also adds the new name the file
            // was moved to. Only Failed keeps the copy in the record for the next report.
            switch (opened.removeWrittenFile(old, c.written, nullptr, &moved)) {
            case scripting::ClearedFolder::Removal::Removed:
            case scripting::ClearedFolder::Removal::Absent:
                break;
            case scripting::ClearedFolder::Removal::NotWritten:
                said.insert(old);
                stays(QStringLiteral("is not the log copy written there earlier: it has not been deleted."));
                break;
            case scripting::ClearedFolder::Removal::KeptBeside:
                said.insert(old);
                said.insert(moved);
                stays(QStringLiteral("is not the log copy written there earlier: it has not been deleted; another "
                                     "file took its name meanwhile, so it is now '")
                      + fsname::decode(moved) + QStringLiteral("'."));
                break;
            case scripting::ClearedFolder::Removal::WeakIdentity:
                said.insert(old);
                stays(QStringLiteral("cannot be told from a new file by what the file system keeps of the log copy "
                                     "written there: it has not been deleted."));
                break;
            case scripting::ClearedFolder::Removal::Failed:
                said.insert(old);
                kept << c;
                break;
            }
        }
        // The folder's other files were not written there as log copies known by their
        // identity (an earlier version kept no record of its copies): they stay.
        for (const QByteArray& other : opened.regularFiles()) {
            // Names already explained above, or kept in the record, produce no second message.
            if (said.contains(other))
                continue;
            // Recorded names of unknown identity and names never recorded get different messages;
            // neither kind of file is deleted.
            const QString why = unverified.contains(other)
                                    ? QStringLiteral("' is recorded without the identity of the log copy written "
                                                     "there: it has not been deleted.")
                                    : QStringLiteral("' is not recorded as a log copy written there: it has not been "
                                                     "deleted.");
            logLine(QStringLiteral("The file '") + fsname::decode(other) + QStringLiteral("' in the folder '") + folder
                    + why);
        }
    } else if (!dir.entryList(QDir::Files | QDir::Hidden | QDir::System).isEmpty()) {
        // Without an opened folder, the presence of any file, hidden or system included, is worth
        // one line; an empty folder is passed silently.
        logLine(QStringLiteral("The folder '") + folder
                + QStringLiteral("' is not the folder the earlier log copies were written to: nothing has been "
                                 "deleted."));
    }
    // The copy takes the log's own file name, or SessionLog.txt when no name can be taken from the
    // path.
    QString name = fsname::nameOf(sessionLogFile);
    if (name.isEmpty())
        name = QStringLiteral("SessionLog.txt");

    // Lines are split on LF only; a trailing CR is removed before masking and put back after, so
    // CRLF endings survive and the masks never see the CR.
    QStringList lines = QString::fromUtf8(raw).split(u'\n');
    for (QString& l : lines) {
        const bool cr = l.endsWith(u'\r');
        if (cr)
            l.chop(1);
        l = maskLogLine(l, secrets);
        if (cr)
            l.append(u'\r');
    }
    // Written whole, as a new private file; a copy that cannot be written is no copy. A
    // file that stays at the log's name (a copy not known as one written there, or one
    // changed since) keeps it: the copy then takes "<name> (n)<extension>".
    const QByteArray text = lines.join(u'\n').toUtf8();
    // A dot at index 0 does not count, so ".log" is all stem. "Session.log" gives stem "Session"
    // and extension ".log", so the third try is "Session (2).log".
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString stem = dot > 0 ? name.left(dot) : name;
    const QString extension = dot > 0 ? name.mid(dot) : QString();
    QString path;
    files::SaveStatus saved;
    // Only EEXIST moves on to the next name; success or any other error ends the loop. After 100
    // taken names, saved holds the last result of saveWholeNew, which the check below judges.
    for (int n = 0; n < 100; ++n) {
        const QString candidate = n == 0 ? name : stem + QStringLiteral(" (%1)").arg(n) + extension;
        path = dir.filePath(candidate);
        // The file is created new with mode 0600, so it is readable and writable by the owner
        // alone.
        saved = automation::saveWholeNew(path, text, 0600);
        if (saved.error != EEXIST) {
            name = candidate;
            break;
        }
    }
    if (!saved.ok())
        return {};
    // The folder the copy was written to and the copy as written are recorded; a record
    // that cannot be written leaves the copies to stay, never another file to go.
    kept.append({name, saved.written});
    // A failure to save the record is swallowed: the copy's path is still returned and attached.
    try {
        settings::saveSettings(application,
                               {{LogCopiesSection, QStringLiteral("Folder Identity"),
                                 scripting::folderIdentity(folder).text()},
                                {LogCopiesSection, QStringLiteral("Copies"), scripting::WrittenFileNames(kept)},
                                {LogCopiesSection, QStringLiteral("Copy Identities"),
                                 scripting::WrittenFileIdentities(kept)}});
    } catch (...) {
    }
    return path;
}

// ---- the error-report dialog ----

frmErrorLogSend::frmErrorLogSend(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    // The window hints leave out a close button, so the two buttons and Escape are the only ways
    // out.
    setObjectName(QStringLiteral("frmErrorLogSend"));
    setWindowTitle(QStringLiteral("An Error Ocurred During this Session"));
    forms::useFormFont(this);
    // The design's width; the height follows the texts in this system's font.
    setFixedWidth(forms::twipsToPixels(6480));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 4, 14, 12);
    layout->setSpacing(6);
    // Labels use plain text so that characters such as '*' or '<' in captions are shown rather
    // than read as markup; wrapping is on, and fitTexts relies on that to find the labels it
    // sizes.
    auto label = [this](const QString& text, bool bold = false) {
        auto* l = new QLabel(text, this);
        l->setWordWrap(true);
        l->setTextFormat(Qt::PlainText);
        if (bold) {
            QFont f = l->font();
            f.setBold(true);
            l->setFont(f);
        }
        return l;
    };
    auto* top = new QHBoxLayout;
    top->addStretch();
    auto* btnHelp = new QToolButton(this);
    btnHelp->setFixedSize(forms::twipsToPixels(252), forms::twipsToPixels(252));
    btnHelp->setIcon(style()->standardIcon(QStyle::SP_DialogHelpButton));
    btnHelp->setToolTip(QStringLiteral("Help On Form      F3"));
    auto* btnWhatsThis = new QToolButton(this);
    btnWhatsThis->setFixedSize(forms::twipsToPixels(240), forms::twipsToPixels(252));
    btnWhatsThis->setText(QStringLiteral("?"));
    btnWhatsThis->setToolTip(QStringLiteral("What's this help on fields      F1"));
    top->addWidget(btnHelp);
    top->addWidget(btnWhatsThis);
    top->addStretch();
    layout->addLayout(top);
    // The '*' marks are placeholders that EMailingErrors::Send replaces with the application name
    // before the dialog is shown.
    lblInfo = label(QStringLiteral("An error has occurred during this session. Each time * runs it creates a session log "
                                   "file which contains important debugging information. * would like to send the "
                                   "session log back to the Quorax support team for analysis. If you agree * will "
                                   "compose an e-mail message ready for you to send."));
    layout->addWidget(lblInfo);
    layout->addWidget(label(QStringLiteral("If you do not agree then:"), true));
    auto* btnCancel = new QPushButton(QStringLiteral("No, I do not wish to e-mail any information"), this);
    btnCancel->setToolTip(QStringLiteral("If you click here no email will be sent."));
    layout->addWidget(btnCancel);
    layout->addSpacing(4);
    layout->addWidget(label(QStringLiteral("If you agree then select the most suitable option and click the button:"), true));
    // Each caption's index is also its button's group id, its OptInterest slot and its label's
    // "option" property.
    const QString options[4] = {
        QStringLiteral("I'm being generous sending this, I have no interest in the outcome"),
        QStringLiteral("Please keep me informed of the outcome. I don't care about it enough to respond to any e-mails "
                       "regarding it. "),
        QStringLiteral("This impacts me. Please keep me informed of the outcome. I'm sufficiently interested that I will "
                       "respond to e-mails on the subject"),
        QStringLiteral("This prevents me from using Lumori and is urgent. Please keep me informed of progress. I will "
                       "respond to e-mails on the subject.")};
    auto* group = new QButtonGroup(this);
    for (int i = 0; i < 4; ++i) {
        auto* row = new QHBoxLayout;
        auto* o = new QRadioButton(this);
        o->setObjectName(QStringLiteral("OptInterest%1").arg(i));
        o->setToolTip(QStringLiteral("Whichever one you set will be the standard message that is placed in the email"));
        // The "caption" property is what Send reads back as the message body.
        o->setProperty("caption", options[i]);
        // The caption wraps in a label beside the button; a click on it chooses the option.
        auto* cap = label(options[i]);
        cap->setBuddy(o);
        // The dialog filters the label's events so that a release on the caption checks its
        // button; see eventFilter.
        cap->installEventFilter(this);
        cap->setProperty("option", i);
        row->addWidget(o, 0, Qt::AlignTop);
        row->addWidget(cap, 1);
        layout->addLayout(row);
        group->addButton(o, i);
        OptInterest[i] = o;
        // What's-this ids 10 to 13 for the options and 20 and 21 for the buttons are later offset
        // by SetWhatsThisHelpContextId.
        setDesignWhatsThis(o, 10 + i);
    }
    // The second option is checked by default, so a body is chosen even if the user picks nothing.
    OptInterest[1]->setChecked(true);
    auto* btnSend = new QPushButton(QStringLiteral("Yes, I will send the e-mail"), this);
    btnSend->setToolTip(QStringLiteral("Click here to bring up the email ready for you to send"));
    btnSend->setDefault(true);
    layout->addWidget(btnSend);
    layout->addWidget(label(QStringLiteral("Choosing to send the email will open a new mail item in your mail client, "
                                           "attach the session log  and address it to Quorax. You are in complete control "
                                           "the email will only be sent when you click send.")));
    lblCopy = label(QString());
    lblCopy->setObjectName(QStringLiteral("lblCopy"));
    layout->addWidget(lblCopy);
    setDesignWhatsThis(btnSend, 20);
    setDesignWhatsThis(btnCancel, 21);
    // Run here for the design texts, and run again by Send after it fills lblInfo and lblCopy.
    fitTexts();

    // Only this button clears mBlnCancel. Cancel and Escape, which QDialog treats as a reject,
    // leave it true, and Send then treats the dialog as declined.
    connect(btnSend, &QPushButton::clicked, this, [this] {
        reporting("Tessaly/frmErrorLogSend/btnSend_Click", [&](automation::Trap&) {
            mBlnCancel = false;
            setCursor(Qt::WaitCursor);
            hide();
            forms::yield();
        });
    });
    connect(btnCancel, &QPushButton::clicked, this,
            [this] { reporting("Tessaly/frmErrorLogSend/btnCancel_Click", [&](automation::Trap&) { hide(); }); });
    connect(btnHelp, &QToolButton::clicked, this, [this] {
        reporting("Tessaly/frmErrorLogSend/btnHelp_Click", [&](automation::Trap&) {
            if (auto* f = LibraryFoundation())
                f->HTMLShowTopicID(this, 1, QStringLiteral("main"), helpContextId_);
        });
    });
    connect(btnWhatsThis, &QToolButton::clicked, this, [] {
        reporting("Tessaly/frmErrorLogSend/btnWhatsThis_Click", [&](automation::Trap&) { QWhatsThis::enterWhatsThisMode(); });
    });
}

// The option captions sit beside their radio button, so they are measured at a narrower width.
// With a full width of 420 pixels, a radio width of 20 and spacing of 6, they are measured at 394.
void frmErrorLogSend::fitTexts()
{
    // The design's width, or more where a caption that does not wrap (a button's) needs
    // it in this face.
    setFixedWidth(std::max(forms::twipsToPixels(6480), layout()->minimumSize().width()));
    const QMargins m = layout()->contentsMargins();
    const int full = width() - m.left() - m.right();
    const int beside = full - OptInterest[0]->sizeHint().width() - layout()->spacing();
    for (QLabel* l : findChildren<QLabel*>())
        if (l->wordWrap())
            l->setMinimumHeight(qMax(0, l->heightForWidth(l->property("option").isValid() ? beside : full)));
    adjustSize();
}

// Only objects carrying the "option" property, the caption labels, act here. The event is still
// passed to the base class, so it is not consumed.
bool frmErrorLogSend::eventFilter(QObject* watched, QEvent* e)
{
    const QVariant option = watched->property("option");
    if (option.isValid() && e->type() == QEvent::MouseButtonRelease)
        OptInterest[option.toInt()]->setChecked(true);
    return QDialog::eventFilter(watched, e);
}

// Adds the context to every non-zero what's-this id on any child. With a context of 5000, ids 10
// to 13 become 5010 to 5013 and 20 becomes 5020; ids of zero stay zero.
void frmErrorLogSend::SetWhatsThisHelpContextId(qint32 lngCntxt)
{
    for (QObject* o : findChildren<QObject*>()) {
        const QVariant id = o->property(WhatsThisProperty);
        if (id.isValid() && id.toInt() != 0)
            o->setProperty(WhatsThisProperty, id.toInt() + lngCntxt);
    }
}

// F3 opens the "main" help at helpContextId_ and is not passed on; other keys reach QDialog.
void frmErrorLogSend::keyReleaseEvent(QKeyEvent* e)
{
    if (e->key() == Qt::Key_F3) {
        reporting("Tessaly/frmErrorLogSend/Form_KeyUp", [&](automation::Trap&) {
            if (auto* f = LibraryFoundation())
                f->HTMLShowTopicID(this, 1, QStringLiteral("main"), helpContextId_);
        });
        return;
    }
    QDialog::keyReleaseEvent(e);
}

// The "faded" property limits FadeForm to the first paint, and no fade runs when WindowsScheme is
// true.
void frmErrorLogSend::paintEvent(QPaintEvent* e)
{
    QDialog::paintEvent(e);
    if (auto* f = LibraryFoundation())
        if (!f->WindowsScheme() && !property("faded").toBool()) {
            setProperty("faded", true);
            f->FadeForm(this);
        }
}

// ---- EMailingErrors ----

EMailingErrors::EMailingErrors(QWidget* parent) : QWidget(parent) { setFixedSize(32, 32); }
// Writes the value shared by all three mailing controls.
void EMailingErrors::ownerHwnd(qint64 v) { ownerValue() = v; }
void EMailingErrors::Foundation(grenlow::IAppServices* services) { setLibraryFoundation(services); }

// The result is set to true before the copy is made, so a decline answers true; later steps
// overwrite it with the mail outcome.
QVariant EMailingErrors::Send()
{
    automation::Trap t(QStringLiteral("Tessaly/EMailErrors/Send"));
    QVariant result;
    try {
        grenlow::IAppServices* f = requireFoundation(t);
        // The help file path is built as "<path>/<name>.chm::/WhatsThis.txt" from the services
        // object.
        libraryState().helpFile =
            f->ApplicationPath() + u'/' + f->ApplicationName() + QStringLiteral(".chm::/WhatsThis.txt");
        result = true;
        // The copy is made before the dialog so lblCopy can name it; an empty path means the
        // message will carry no attachment.
        const QString copy = makeMaskedLogCopy(sessionLogFile_, f->ApplicationName());
        frmErrorLogSend dialog;
        // Every '*' in the info text becomes the application name.
        dialog.lblInfo->setText(dialog.lblInfo->text().replace(u'*', applicationName_));
        dialog.lblCopy->setText(copy.isEmpty()
                                    ? QStringLiteral("The session log could not be copied; the message will have no "
                                                     "attachment.")
                                    : QStringLiteral("Attached: a copy of the session log with passwords and keys "
                                                     "masked, ") + QDir::toNativeSeparators(copy));
        // A zero form context leaves the dialog's help context at its default.
        if (formHelpContextId_ != 0)
            dialog.setHelpContextId(formHelpContextId_);
        dialog.SetWhatsThisHelpContextId(whatsThisHelpContext_);
        // Refits after the two labels above changed their text.
        dialog.fitTexts();
        forms::execModal(dialog);
        if (dialog.mBlnCancel) {
            return result;
        }
        QString body, prefix;
        // The first checked button supplies the body. Only the fourth caption contains "urgent",
        // so only it adds the "URGENT " subject prefix.
        for (QRadioButton* o : dialog.OptInterest)
            if (o->isChecked()) {
                body = o->property("caption").toString();
                if (body.contains(QLatin1String("urgent")))
                    prefix = QStringLiteral("URGENT ");
                break;
            }
        // The address is resolved once and kept in logAddress_ for later calls; an address set
        // through LogAddress takes precedence.
        if (logAddress_.isEmpty())
            logAddress_ = errorReportAddress(f);
        grenlow::Email email;
        email.SetApplicationContext(f);
        email.ClientToUse(mailClient_);
        // An empty copy path is passed as empty attachment text.
        const bool sent = email.Send(QString(), automation::TextList::text(logAddress_), automation::TextList::text({}),
                                     automation::TextList::text({}),
                                     prefix + applicationName_ + QStringLiteral(" Session Log Error Report"), body,
                                     automation::TextList::text(copy), 2, false);
        // With no copy, the hint names the original session log file instead.
        if (!sent)
            FoundationMsgbox(QStringLiteral("The mail interface failed. Using your normal email system please send a "
                                            "mail message to ") +
                                 logAddress_ + QStringLiteral(" attaching the file ") +
                                 QDir::toNativeSeparators(copy.isEmpty() ? sessionLogFile_ : copy),
                             0, QStringLiteral("Lumori Email Error"), {}, 0);
        result = sent;
        return result;
    } catch (...) {
        // Error 7 is shown as an out-of-memory message, then the preserved and current errors are
        // cleared, and result is returned as it stood when the error was raised. Any other error
        // goes to passTrapped.
        const automation::Error e = t.capture();
        grenlow::IAppServices* f = LibraryFoundation();
        if (e.number == 7 && f) {
            f->AppErrorPreserve(t.source(), t.section());
            FoundationMsgbox(QStringLiteral("There is not enough memory to complete this task. Close some programs and "
                                            "try again."),
                             16, QStringLiteral("Out of Memory"), {}, 0);
            f->AppErrorClear();
            automation::Err().clear();
            return result;
        }
        passTrapped(t, grenlow::NumberForm::HexWhenNotPositive);
    }
}

// ---- EMailingSuggestions ----

EMailingSuggestions::EMailingSuggestions(QWidget* parent) : QWidget(parent) { setFixedSize(32, 32); }
void EMailingSuggestions::ownerHwnd(qint64 v) { ownerValue() = v; }
void EMailingSuggestions::Foundation(grenlow::IAppServices* services) { setLibraryFoundation(services); }

QVariant EMailingSuggestions::Send()
{
    automation::Trap t(QStringLiteral("Tessaly/EMailSuggestion/Send"));
    try {
        // The wait cursor stays for the whole hand-over and is restored by the destructor on every
        // exit.
        BusyPointer busy(this);
        grenlow::IAppServices* f = requireFoundation(t);
        grenlow::Email email;
        email.SetApplicationContext(f);
        email.ClientToUse(mailClient_);
        // A suggestion has an empty body and no attachment; Send answers empty whether or not the
        // mail program took it.
        if (!email.Send(QString(), automation::TextList::text(emailAddress_), automation::TextList::text({}),
                        automation::TextList::text({}), applicationName_ + QStringLiteral(" Suggestion"), QString(),
                        automation::TextList::text({}), 2, false))
            FoundationMsgbox(QStringLiteral("The mail interface failed. Please send a message using your normal email "
                                            "system to: ") +
                                 emailAddress_,
                             0, QStringLiteral("Lumori Email Error"), {}, 0);
        return {};
    } catch (...) {
        passTrapped(t, grenlow::NumberForm::HexWhenNotPositive);
    }
}

// ---- EmailingFiles ----

EmailingFiles::EmailingFiles(QWidget* parent) : QWidget(parent)
{
    setFixedSize(32, 32);
    // Records at construction whether the code runs in the development environment.
    setRunningInDevelopment(InDevelopmentEnvironment());
}
void EmailingFiles::ownerHwnd(qint64 v) { ownerValue() = v; }
void EmailingFiles::Foundation(grenlow::IAppServices* services) { setLibraryFoundation(services); }

void EmailingFiles::Attachment(const QString& strFile)
{
    automation::Trap t(QStringLiteral("Tessaly/EMailingFiles/Attachment"));
    try {
        // The file is looked at through its bytes, so that a name that is not valid UTF-8
        // is found (and handed on as it stands).
        struct stat st {};
        // stat works on the encoded bytes, and only regular files pass; directories, missing paths
        // and empty strings fall through to error 53.
        if (!strFile.isEmpty() && ::stat(fsname::encode(strFile).constData(), &st) == 0 && S_ISREG(st.st_mode)) {
            // The list holds at most 32767 names; adding one more raises Overflow (6). Duplicates
            // are not checked.
            if (files_.size() >= 32767)
                automation::raise(6, t.source(), QStringLiteral("Overflow"));
            files_.append(strFile);
            return;
        }
        automation::raise(53, QStringLiteral("Scripting.FileSystemObject"), QStringLiteral("File not found"));
    } catch (...) {
        passTrapped(t, grenlow::NumberForm::HexWhenNotPositive);
    }
}

QVariant EmailingFiles::Send()
{
    automation::Trap t(QStringLiteral("Tessaly/EMailingFiles/Send"));
    try {
        BusyPointer busy(this);
        grenlow::IAppServices* f = requireFoundation(t);
        grenlow::Email email;
        email.SetApplicationContext(f);
        email.ClientToUse(mailClient_);
        // The message goes to the error-report address of the services object, with a fixed
        // subject and an empty body.
        const bool sent = email.Send(QString(), automation::TextList::text(errorReportAddress(f)),
                                     automation::TextList::text({}), automation::TextList::text({}),
                                     QStringLiteral("Images for you"), QString(),
                                     files_.isEmpty() ? automation::TextList::text({})
                                                      : automation::TextList::array(files_),
                                     2, false);
        // The list is cleared only after a successful hand-over, so a failed send keeps the
        // attachments for another try.
        if (sent)
            files_.clear();
        else
            FoundationMsgbox(QStringLiteral("The mail interface failed."), 0, QStringLiteral("Lumori Email Error"), {}, 0);
        return {};
    } catch (...) {
        passTrapped(t, grenlow::NumberForm::HexWhenNotPositive);
    }
}

} // namespace tessaly
