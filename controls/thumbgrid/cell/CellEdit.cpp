// The cell's in-place editor: the rename of the picture's file through its
// description, and the sub-title edit. See KvTN.h for the Linux mapping.
#include "controls/fundamentals/Global.h"
#include "controls/fundamentals/Trapping.h"
#include "controls/thumbgrid/cell/KvTN.h"
#include "controls/thumbgrid/cell/KvTNEvents.h"
#include "platform/automation/Error.h"
#include "platform/automation/FileNames.h"
#include "platform/forms/Keys.h"
#include "platform/forms/Passes.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tessaly {

namespace {

const QString RenameTitle = QStringLiteral("File Rename");

// The text after the last point, without the point; empty when there is none.
QString extensionName(const QString& name)
{
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot < slash)
        return {};
    return name.mid(dot + 1);
}

QString undoubled(const QString& caption)
{
    QString t = caption;
    t.replace(QLatin1String("&&"), QLatin1String("&"));
    return t;
}

bool pathExists(const QString& path)
{
    struct stat st {};
    return ::lstat(fsname::encode(path).constData(), &st) == 0;
}

bool fileExists(const QString& path)
{
    struct stat st {};
    return ::stat(fsname::encode(path).constData(), &st) == 0 && !S_ISDIR(st.st_mode);
}

// Why a rename failed: number 5 for a name the file system cannot take, otherwise
// the system's description.
struct RenameFailure {
    qint32 number = 0;
    QString description;
};

// Renames from into to (both full paths) without replacing an existing item.
bool renameNoReplace(const QString& from, const QString& to, RenameFailure& failure)
{
    const QByteArray f = fsname::encode(from);
    const QByteArray t = fsname::encode(to);
    int rc = ::renameat2(AT_FDCWD, f.constData(), AT_FDCWD, t.constData(), RENAME_NOREPLACE);
    if (rc != 0 && (errno == EINVAL || errno == ENOSYS)) {
        // A file system without the no-replace flag.
        if (pathExists(to)) {
            errno = EEXIST;
        } else {
            rc = ::rename(f.constData(), t.constData());
        }
    }
    if (rc == 0)
        return true;
    const int e = errno;
    // A name the file system cannot take as characters is refused as invalid; one that is
    // too long says so.
    failure.number = e == EILSEQ ? 5 : 75;
    failure.description = QString::fromLocal8Bit(std::strerror(e));
    return false;
}

bool validComponent(const QString& name)
{
    return !name.contains(QLatin1Char('/')) && !name.contains(QChar(0)) && name != QLatin1String(".") &&
           name != QLatin1String("..");
}

} // namespace

void KvTN::openEditor(Editor which)
{
    if (which == Editor::Description) {
        reporting("Tessaly/KvTN/lblDescription_DblClick", [&](automation::Trap&) { openRenameEditor(); });
    } else {
        reporting("Tessaly/KvTN/lblSubTitle_DblClick", [&](automation::Trap&) { openSubTitleEditor(); });
    }
}

void KvTN::Rename()
{
    reporting("Tessaly/KvTN/Rename", [&](automation::Trap&) {
        if (!fileNameMode_)
            return;
        lastButton_ = 1;
        openEditor(Editor::Description);
    });
}

void KvTN::ChangeSubtitle()
{
    reporting("Tessaly/KvTN/ChangeSubtitle", [&](automation::Trap&) {
        lastButton_ = 1;
        openEditor(Editor::SubTitle);
    });
}

void KvTN::openRenameEditor()
{
    // An edit whose focus went in a pass commits before anything opens afresh.
    const QPointer<KvTN> alive(this);
    commitPending();
    if (!alive || lastButton_ != 1 || !fileNameMode_)
        return;
    const QRect d = lblDescription_->geometry();
    txtDescription_->setGeometry(d.left() - 3, d.top() - 2, d.width() + 5, d.height() + 2);
    renameOriginalCaption_ = undoubled(descriptionText_);
    const Picture picture = shownPicture(editOriginalText_);
    if (!alive)
        return;
    editPicture_ = picture;
    editOriginalText_ = picture.file;
    txtDescription_->setText(editOriginalText_);
    editTarget_ = Editor::Description;
    txtDescription_->show();
    txtDescription_->raise();
    txtDescription_->setFocus(Qt::OtherFocusReason);
    txtDescription_->setSelection(0, static_cast<int>(editOriginalText_.size()));
}

void KvTN::openSubTitleEditor()
{
    const QPointer<KvTN> alive(this);
    commitPending();
    if (!alive || lastButton_ != 1)
        return;
    const Picture picture = shownPicture(QString());
    if (!alive)
        return;
    editPicture_ = picture;
    txtDescription_->setGeometry(lblSubTitle_->geometry());
    editOriginalText_ = undoubled(subTitleText_);
    txtDescription_->setText(editOriginalText_);
    editTarget_ = Editor::SubTitle;
    txtDescription_->show();
    txtDescription_->raise();
    txtDescription_->setFocus(Qt::OtherFocusReason);
    txtDescription_->setSelection(0, static_cast<int>(editOriginalText_.size()));
}

bool KvTN::txtDescription_KeyDown(qint32 keyCode)
{
    bool taken = false;
    reporting("Tessaly/KvTN/txtDescription_KeyDown", [&](automation::Trap&) {
        if (keyCode == 27) {
            txtDescription_->setText(renameOriginalCaption_);
            txtDescription_->hide();
            taken = true;
        } else if (keyCode == 13) {
            commitEditor();
            taken = true;
        }
    });
    return taken;
}

void KvTN::keepEditorOpen()
{
    if (txtDescription_->isHidden())
        return;
    setFocus(Qt::OtherFocusReason);
    txtDescription_->setFocus(Qt::OtherFocusReason);
}

KvTN::Picture KvTN::shownPicture(const QString& file)
{
    Picture p;
    p.file = file;
    const QPointer<KvTN> alive(this);
    if (events_)
        events_->GetMyFilename(p.file);
    if (alive && events_)
        events_->GetCurrentPath(p.folder);
    if (alive && events_)
        events_->GetMyImageID(p.id);
    if (p.folder.endsWith(QLatin1Char('\\')) || p.folder.endsWith(QLatin1Char('/')))
        p.folder.chop(1);
    return p;
}

KvTN::Edit KvTN::currentEdit() const
{
    return {editTarget_, editOriginalText_, renameOriginalCaption_, txtDescription_->text(), editPicture_};
}

void KvTN::commitEditor()
{
    if (commitBusy_ || txtDescription_->isHidden())
        return;
    // This commit takes the edit as it stands now.
    pendingEdit_.reset();
    commit(currentEdit());
}

void KvTN::commitAfterPass()
{
    if (commitBusy_ || txtDescription_->isHidden())
        return;
    const bool queued = pendingEdit_.has_value();
    pendingEdit_ = currentEdit();
    pendingEdit_->afterPass = true;
    if (!queued)
        forms::whenPassesEnd(this, [this] { commitPending(); });
}

void KvTN::commitPending()
{
    if (!pendingEdit_)
        return;
    Edit edit = *pendingEdit_;
    pendingEdit_.reset();
    if (commitBusy_)
        return;
    grenlow::IAppServices* f = LibraryFoundation();
    if (!events_) {
        // The grid has let the cell go (a smaller page unloaded): there is no folder to
        // rename in, nor a picture to give a sub-title to.
        if (f)
            f->SessionLogAdd(QStringLiteral("In-place edit not committed: its cell was unloaded before the layout "
                                            "pass that took its focus had ended. OriginalValue: ") +
                             edit.original + QStringLiteral(" txtDescription.Text: ") + edit.text);
        return;
    }
    // A refill may have closed the editor meanwhile: the cell then shows another picture,
    // or the same one afresh.
    edit.inCell = !txtDescription_->isHidden() && editTarget_ == edit.target && editOriginalText_ == edit.original &&
                  editPicture_ == edit.picture;
    commit(edit);
}

void KvTN::commit(const Edit& edit)
{
    commitBusy_ = true;
    const QPointer<KvTN> alive(this);
    automation::Trap t(QStringLiteral("Tessaly/KvTN/txtDescription_LostFocus"));
    try {
        if (edit.target == Editor::SubTitle)
            subTitleCommit(edit);
        else
            renameCommit(edit);
    } catch (...) {
        if (alive) {
            // The three lines that tell what the editor held.
            if (grenlow::IAppServices* f = LibraryFoundation()) {
                t.capture();
                f->SessionLogAdd(QStringLiteral("EnableFilenameEdit: ") +
                                 (fileNameMode_ ? QStringLiteral("True") : QStringLiteral("False")));
                f->SessionLogAdd(QStringLiteral("OriginalValue: ") + edit.original);
                f->SessionLogAdd(QStringLiteral("txtDescription.Text: ") + edit.text);
            }
            reportTrapped(t);
        } else {
            automation::Err().clear();
        }
    }
    if (alive)
        commitBusy_ = false;
}

void KvTN::subTitleCommit(const Edit& edit)
{
    const QString& text = edit.text;
    if (edit.inCell && text == edit.original) {
        txtDescription_->hide();
        return;
    }
    // The grid gives the change to the picture the cell shows when it is reported: only
    // the picture the edit was opened for may have it. A refill that closed the editor,
    // or a host that shows another folder or list by now, has taken that picture away.
    const QPointer<KvTN> alive(this);
    const bool same = edit.inCell && shownPicture(QString()) == edit.picture;
    if (!alive)
        return;
    if (!same) {
        if (text != edit.original)
            if (grenlow::IAppServices* f = LibraryFoundation())
                f->SessionLogAdd(QStringLiteral("Sub-title change not reported: its picture (") +
                                 edit.picture.folder + u'/' + edit.picture.file +
                                 QStringLiteral(") left the cell before the change was committed. OriginalValue: ") +
                                 edit.original + QStringLiteral(" txtDescription.Text: ") + text);
        if (edit.inCell)
            txtDescription_->hide();
        return;
    }
    subTitleText_ = text;
    QString shown = text;
    shown.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    lblSubTitle_->setText(shown);
    txtDescription_->hide();
    if (events_)
        events_->SubTitleChanged(text);
}

void KvTN::renameCommit(const Edit& edit)
{
    const QPointer<KvTN> alive(this);
    const QString& newName = edit.text;
    const QString& original = edit.original;
    // The editor is the cell's to keep open or close only while it holds this edit.
    auto keepOpen = [&] {
        if (alive && edit.inCell)
            keepEditorOpen();
    };
    auto closeBox = [&] {
        if (alive && edit.inCell)
            txtDescription_->hide();
    };
    auto refuse = [&](const QString& message) {
        keepOpen();
        FoundationMsgbox(message, 0, RenameTitle, QString(), 0);
    };
    if (newName.trimmed().isEmpty()) {
        refuse(QStringLiteral("You must type a filename"));
        return;
    }
    const QString newExt = extensionName(newName);
    if (newName == QLatin1Char('.') + newExt) {
        refuse(QStringLiteral("There is only the extension, no filename"));
        return;
    }
    if (newName == original) {
        closeBox();
        return;
    }
    if (extensionName(original).toLower() != newExt.toLower()) {
        const QString question = QStringLiteral("You have specified a new extension '.") + newExt +
                                 QStringLiteral("' for the file '") + original +
                                 QStringLiteral("', changing the file extension may make the file unuseable.") +
                                 QStringLiteral("\r\n\r\nDo you wish to apply this change?");
        if (FoundationMsgbox(question, 4, RenameTitle, QString(), 0) == 7) {
            keepOpen();
            return;
        }
        if (!alive)
            return;
    }
    // The folder the picture was in when the editor opened, whatever the grid shows now.
    const QString& folder = edit.picture.folder;
    const QString sep = QStringLiteral("/");
    const QString oldPath = folder + sep + original;
    if (!fileExists(oldPath)) {
        closeBox();
        if (edit.afterPass)
            if (grenlow::IAppServices* f = LibraryFoundation())
                f->SessionLogAdd(QStringLiteral("Rename not made: ") + oldPath +
                                 QStringLiteral(" was gone when the edit whose focus a layout pass took was "
                                                "committed. txtDescription.Text: ") +
                                 newName);
        if (events_)
            events_->RefreshFolders();
        return;
    }

    // From here on a failure is told in words and the editor stays open.
    RenameFailure failure;
    bool done = false;
    if (!validComponent(newName)) {
        failure.number = 5;
    } else if (original.compare(newName, Qt::CaseInsensitive) == 0) {
        // The temporary name is the new name behind a number; a long name is cut so that
        // the temporary name stays within the file system's limit.
        const qsizetype limit = fsname::nameLimit(folder);
        auto tempName = [&](qint32 n) {
            const QString mark = QString::number(n) + QStringLiteral("$_");
            return mark + fsname::fitName(newName, limit - fsname::encode(mark).size());
        };
        qint32 i = 1;
        while (i <= 100000 && pathExists(folder + sep + tempName(i)))
            ++i;
        if (i > 100000) {
            failure.number = 75;
            failure.description = QStringLiteral("No free temporary name for a change of letter case");
        } else {
            const QString temp = folder + sep + tempName(i);
            if (renameNoReplace(oldPath, temp, failure)) {
                if (renameNoReplace(temp, folder + sep + newName, failure)) {
                    done = true;
                } else {
                    // The second step failed: the file gets its old name back.
                    RenameFailure ignored;
                    renameNoReplace(temp, oldPath, ignored);
                }
            }
        }
    } else {
        done = renameNoReplace(oldPath, folder + sep + newName, failure);
    }
    if (!done) {
        if (edit.inCell)
            txtDescription_->setFocus(Qt::OtherFocusReason);
        FoundationMsgbox(failure.number == 5 ? QStringLiteral("Rename failed: Invalid characters in filename")
                                             : QStringLiteral("Rename failed: ") + failure.description,
                         0, RenameTitle, QString(), 0);
        return;
    }
    if (edit.inCell) {
        QString caption = edit.originalCaption;
        caption.replace(original, newName);
        descriptionText_ = caption;
        caption.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        lblDescription_->setText(caption);
        txtDescription_->hide();
    }
    if (events_)
        events_->FileRenamed(oldPath, newName);
}

} // namespace tessaly
