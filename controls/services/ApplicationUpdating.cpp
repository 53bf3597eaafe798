/*
 * Checks for an update in two steps. CheckForUpdates guards against re-entry, and check() does the
 * work. check() picks the host and opens a self-deleting status dialog without waiting. It fetches
 * the reply through the dialog's Inet1, parses it, and either shows a failure or offers an update.
 * It then runs the dialog as modal and starts the updater if the user applied the update. The
 * dialog is tracked through QPointers, so a window the user closes reads as null and is never
 * touched. In check(), error 7 and ErrDisconnected are handled locally, and all other errors go on
 * to the caller.
 */
#include "controls/services/ApplicationUpdating.h"

#include "controls/fundamentals/Trapping.h"
#include "controls/services/UpdateService.h"
#include "controls/services/frmApplicationUpdating.h"
#include "foundation/utilities/LibraryState.h"
#include "platform/forms/MessageBox.h"
#include "platform/forms/Modal.h"
#include "platform/forms/RichText.h"
#include "platform/forms/Twips.h"
#include "platform/forms/Yield.h"

#include "platform/automation/FileNames.h"
#include "platform/system/Spawn.h"

#include <QDir>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaly {

namespace {

// The cast keeps the bit pattern, so this is a negative qint32. check()'s handler compares it with
// the captured error number; that error is preserved and cleared without a message.
constexpr qint32 ErrDisconnected = qint32(0x80010108u);

// Starts program in folder without waiting for it (see os::spawnProgram: program,
// arguments and folder as their bytes, so that an application folder whose name is not
// valid UTF-8 is found); it is reaped when it ends. Its process id, or 0 when it did
// not start.
qint64 startUpdater(const QString& program, const QStringList& args, const QString& folder)
{
    os::SpawnOptions options;
    options.folder = folder;
    options.emptyInput = false;
    options.discardOutput = false;
    const pid_t pid = os::spawnProgram(program, args, options);
    // Any pid of 0 or below counts as not started, and 0 is what the caller tests.
    if (pid <= 0)
        return 0;
    os::reapWhenDone(pid);
    return pid;
}

} // namespace

// Sets a fixed 32x32 size, which resizeEvent restores if a layout changes it.
ApplicationUpdating::ApplicationUpdating(QWidget* parent) : QWidget(parent) { setFixedSize(32, 32); }

ApplicationUpdating::~ApplicationUpdating()
{
    // A dialog that shows a failure is left open for the user; any other open dialog is closed.
    if (dialog_ && dialog_->state() != frmApplicationUpdating::State::Failure)
        dialog_->closeByCheck();
}

void ApplicationUpdating::Foundation(grenlow::IAppServices* services) { setLibraryFoundation(services); }

void ApplicationUpdating::ReadProperties() { setRunningInDevelopment(InDevelopmentEnvironment()); }

void ApplicationUpdating::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    if (width() != 32 || height() != 32)
        setFixedSize(32, 32);
}

bool ApplicationUpdating::CheckForUpdates()
{
    // A call made while a check runs returns false. This can happen from the message loop that
    // yield or the modal dialog pumps.
    if (busy_)
        return false;
    busy_ = true;
    bool result = false;
    try {
        result = check();
    } catch (...) {
        // busy_ is cleared before rethrowing, or every later check would return false.
        busy_ = false;
        throw;
    }
    busy_ = false;
    return result;
}

bool ApplicationUpdating::check()
{
    automation::Trap t(QStringLiteral("Tessaly/ApplicationUpdating/CheckForUpdates"));
    bool result = false;
    // Becomes null once the dialog deletes itself on close, so every later use tests it, and
    // closeDialog then does nothing.
    QPointer<frmApplicationUpdating> dlg;
    auto closeDialog = [&] {
        if (dlg)
            dlg->closeByCheck();
    };
    try {
        grenlow::IAppServices* f = LibraryFoundation();
        if (!f)
            automation::raise(91, t.source(), QStringLiteral("Object variable or With block variable not set"));
        // 1. The help file of the dialog's What's-this pop-ups.
        libraryState().helpFile =
            f->ApplicationPath() + u'/' + f->ApplicationName() + QStringLiteral(".chm::/WhatsThis.txt");
        // 2. The host.
        if (testMode_) {
            const qint16 a = FoundationMsgbox(QStringLiteral("Reply Yes to use local system. No for production web site."),
                                              4, f->ApplicationName() + QStringLiteral(" Application Update"), {}, 0);
            // Only a Yes answer picks the test host; any other reply uses production.
            chosenHost_ = a == forms::AnsYes ? testWebURL_ : prodWebURL_;
        } else {
            chosenHost_ = prodWebURL_;
        }
        // 3. The dialog, shown without waiting.
        dlg = new frmApplicationUpdating();
        dlg->setAttribute(Qt::WA_DeleteOnClose);
        dialog_ = dlg;
        if (formHelpContextId_ != 0)
            dlg->setHelpContextId(formHelpContextId_);
        dlg->SetWhatsThisHelpContextId(whatsThisHelpContext_);
        dlg->show();
        // Lets the modeless dialog paint before the prompt or the request blocks.
        forms::yield();
        // 5. The query.
        QString version = applicationVersion_;
        // The prompt depends on the chosen host, not on testMode_. If the test and production URLs
        // are equal, the prompt also appears outside test mode.
        if (chosenHost_ == testWebURL_)
            version = forms::textPrompt(QStringLiteral("Enter Version Number to Simulate"),
                                        QStringLiteral("Internet Updates"), applicationVersion_);
        const auto url = updateRequestUrl(chosenHost_, applicationName_, version, customParameters_);
        // 6. The request.
        t.section(QStringLiteral("NetAccess"));
        net::FetchResult reply;
        // An unusable URL becomes a Failed reply, so it is logged like a transport failure. If the
        // URL is valid but the dialog has gone, the reply stays default and step 7 returns.
        if (!url) {
            reply.outcome = net::FetchResult::Failed;
            reply.errorNumber = net::ErrMalformedUrl;
            reply.errorText = QStringLiteral("The update host \"%1\" is not a usable address").arg(chosenHost_);
        } else if (dlg) {
            reply = dlg->Inet1().fetchText(*url);
        }
        // 7. Cancelled during the request (also a close request refused meanwhile).
        if (!dlg || dlg->mBlnCancelInd || reply.outcome == net::FetchResult::Cancelled) {
            closeDialog();
            return false;
        }
        // 8. Time-out: silently; other transport failures: logged, no message.
        if (reply.outcome == net::FetchResult::TimedOut) {
            closeDialog();
            return false;
        }
        if (reply.outcome == net::FetchResult::Failed) {
            // Raising and catching at once lets the trap capture, log and clear the error, so
            // nothing reaches the caller.
            try {
                automation::raise(reply.errorNumber, QStringLiteral("Inet"), reply.errorText);
            } catch (...) {
                t.capture();
                grenlow::logAndClearError(*f, t);
                automation::Err().clear();
            }
            closeDialog();
            return false;
        }
        // 9.
        forms::yield();
        if (!dlg || dlg->mBlnCancelInd) {
            closeDialog();
            return false;
        }
        // 10-11. Decoding and reading.
        t.section(QStringLiteral("Decode"));
        UpdateReply r;
        if (reply.outcome == net::FetchResult::TooLarge) {
            r.failed = true;
        } else {
            r = parseUpdateReply(decodeReplyEntities(reply.body));
        }
        if (!r.failed && r.update) {
            updateVersion_ = r.version;
            updateSize_ = r.size;
        }
        // 12. The result.
        if (r.failed) {
            // The dialog is not closed here, so the failure stays on screen, and the destructor
            // also leaves it open.
            dlg->showFailure(unreadableReplyText(), r.text);
            return false;
        }
        // With no update, the dialog closes silently unless there is text and forcedUpdate_ is
        // set. For example, text "latest" with forcedUpdate_ false closes it; with forcedUpdate_
        // true, showNoUpdate displays it.
        if (!r.update && (r.text.isEmpty() || !forcedUpdate_)) {
            closeDialog();
            return false;
        }
        if (r.update)
            dlg->showOffer(f->ApplicationName(), updateVersion_, r.text);
        else
            dlg->showNoUpdate(r.text);
        // 13. Modal until Download Update, Skip Update or Close.
        dlg->hide();
        forms::execModal(*dlg);
        // 14. The updater.
        if (dlg && dlg->mBlnApplyUpdate) {
            const QString program = f->ApplicationPath() + QStringLiteral("/Brivant");
            const QString whole = QDir::cleanPath(fsname::absolute(program));
            const QByteArray bytes = fsname::encode(whole);
            struct stat st {};
            // A missing file raises 53 and a non-regular or non-executable one raises 75. Both
            // reach the handler below and are passed to the caller.
            if (::stat(bytes.constData(), &st) != 0)
                automation::raise(53, QStringLiteral("ApplicationUpdating"), QStringLiteral("File not found: ") + program);
            if (!S_ISREG(st.st_mode) || ::access(bytes.constData(), X_OK) != 0)
                automation::raise(75, QStringLiteral("ApplicationUpdating"),
                                  QStringLiteral("Path/File access error: ") + program);
            // For example, host H, name App, version 2.1 and size 4096 give the single argument
            // "H,App,2.1,4096".
            const QString argument = chosenHost_ + u',' + applicationName_ + u',' + updateVersion_ + u',' +
                                     QString::number(updateSize_);
            // A failed start shows a message and leaves result false.
            if (startUpdater(whole, {argument}, f->ApplicationPath()) == 0)
                FoundationMsgbox(QStringLiteral("Unable to process program updates"), 0,
                                 QStringLiteral("Internet Application Updating"), {}, 0);
            else
                result = true;
        }
        closeDialog();
        return result;
    } catch (...) {
        const automation::Error e = t.capture();
        grenlow::IAppServices* f = LibraryFoundation();
        // On out of memory, the dialog is closed before the message box, and the function returns
        // result, which is false unless the updater had already started.
        if (e.number == 7 && f) {
            f->AppErrorPreserve(t.source(), t.section());
            closeDialog();
            FoundationMsgbox(QStringLiteral("There is not enough memory to complete this task. Close some programs and "
                                            "try again."),
                             16, QStringLiteral("Out of Memory"), {}, 0);
            f->AppErrorClear();
            automation::Err().clear();
            return result;
        }
        if (e.number == ErrDisconnected && f) {
            f->AppErrorPreserve(t.source(), t.section());
            f->AppErrorClear();
            automation::Err().clear();
            closeDialog();
            return result;
        }
        // Any other error closes the dialog and is passed on, and CheckForUpdates then clears
        // busy_.
        closeDialog();
        passTrapped(t, grenlow::NumberForm::HexWhenNotPositive);
    }
}

} // namespace tessaly
