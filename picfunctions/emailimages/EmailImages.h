#pragma once
// EmailImages: mails a set of pictures as reduced, captioned copies through the user's
// mail program.
//
// The host places the control on its form as "emailimages1", sets UserContext (before
// SetContext: set-up reads and writes it), ImageFormatAddins, MailClient and, if it
// wants, FormCaller, then calls SetContext (the library's services and shared text
// formatter, the text selector's set-up, InitializeControl: the host's text fields
// through GetAvailableTextFields, the "Verdana" 8 defaults of both text blocks, the
// settings under the context tag "Email") and ids with the pictures. The user picks a
// work area (Browse), subject, description mode, sender line, maximum resolution and
// format; the Font and Background buttons set the description ("Desc") and sender
// ("Source") styles, stored at once. Send (btnEmail_Click) checks the inputs, saves
// the settings, deletes the copies an earlier Send wrote into the work area and runs
// EmailPhotos: per picture GetFileDetails, the volume check, GetDescriptiveText ("Set
// below"), load, turn and crop, then SavePhoto (reduce, preview, the manual-description
// wait for "Manual", AddImageDescription, save as PNG or JPEG); then one message with
// every copy attached goes through Email, and Completed tells the host the user is
// done. Cancel stops a run after its current step, or raises Completed when none runs.
//
// Where this differs from the control it stands for, and why:
// - the work area is never emptied: Send deletes only the copies this control wrote
//   there before (their names are kept in the per-user settings, section "Email
//   Images": plain names directly in the folder, deleted only while they are regular
//   files), so a folder chosen by mistake loses nothing else. The note on the face,
//   Browse's question and the "mailto:" note say so and name the copies;
// - the manual-description wait runs a nested event loop that Go and Cancel end;
// - the cancel flag is cleared when a run starts, so a Cancel without a run does not
//   stop the next one;
// - the stored "User"/"EmailClient" decides only when it is not empty, else MailClient;
// - "None" or an empty description adds no description block, and a blank sender line
//   no sender block;
// - each block keeps room above and below its text (a quarter of its line height, at
//   least two pixels), so the description stands clear of the picture and of the
//   sender bar; the sender block's two pixels below its text are part of that room;
// - the copies' names are unique in the work area without regard to letter case, and
//   a name Windows takes for a device ("CON.jpg") takes the " (n)" of a taken name;
// - a picture the host names by a relative path is the current folder's;
// - a check box counts as checked when its value is 1 (not in its greyed state);
// - a picture that is unavailable or unreadable still steps the progress and lets
//   Cancel in; every skipped picture is named in one message at the end of the run;
// - after a run that sent nothing (cancelled, failed, nothing prepared) the inputs are
//   enabled again;
// - the host's answers are reset before each picture's events, so a picture never
//   takes the previous picture's details;
// - cancelling Browse keeps the earlier folder;
// - EstimateSize before ids counts 0 pictures; ids takes the list with any lower bound;
// - InitializeControl clears its initialising flag on every path, and getObject's
//   failure text is not taken as SetContext's section label.
//
// Linux mapping: work-area checks in EmailRules.h; JPEG quality is the chosen
// percentage (the kit's factor F stands for it); PNG keeps the picture's depth (a grey
// picture with grey blocks stays 8-bit grey; otherwise 24 bits); resizing uses the
// imaging layer's resampling; both blocks draw "&" as typed (the imaging layer has no
// mnemonics, so the doubling of the original is left out). Typed texts (the manual
// description, the sender line) and the names in messages are drawn and shown as plain
// text: the markup's angle quotes in them are escaped, so markup comes only from the
// host's description through the shared renderer. Copies are written whole through the
// files layer's save routine (a copy that cannot be written ends the run through its
// error path, before anything is mailed) under a single-component name inside the work
// area. The direct SMTP transport has no
// window in which the user addresses the message, so there the message goes to the
// account's own address; every other mail program leaves the addressing to the user.

#include "foundation/services/AppServices.h"
#include "picfunctions/emailimages/EmailRules.h"
#include "platform/automation/Export.h"
#include "platform/automation/Object.h"
#include "platform/forms/ColorDialog.h"
#include "platform/imaging/ImageControl.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QTextEdit;
class QTimer;
class QToolButton;
class QEventLoop;

namespace scripting {
class Dictionary;
}
namespace grenlow {
class ContextCls;
class TextFormatting;
}
namespace tessaly {
class KvTextSel;
class SelectingFolders;
}

namespace ombrell {

// The control's events; the host overrides what it answers.
class EmailImagesEvents {
public:
    virtual ~EmailImagesEvents() = default;
    virtual void GetFileDetails(qint32& Id, QString& filename, qint32& rotation, qint32& sn, QString& volLab,
                                qint32& SrcTop, qint32& SrcLeft, qint32& SrcHeight, qint32& SrcWidth,
                                QString& PopUpNote, qint32& PopupPosition) {}
    virtual void GetAvailableTextFields(scripting::Dictionary& txtColn) {}
    virtual void GetDescriptiveText(qint32 Id, QList<bool>& textRequired, QStringList& textDescriptor,
                                    QStringList& textPrefixes, QStringList& textSeparator, QString& displayInfo) {}
    virtual void Completed() {}
};

// An imaging control shown on the face: its picture scaled into the widget, over its
// background colour.
class LUMORI_EXPORT LeadView : public QWidget, public imaging::ImageControl {
public:
    LeadView(const QString& name, QWidget* parent);
    quint32 BackColor() const { return backColor_; }
    void setBackColor(quint32 c);

protected:
    void paintEvent(QPaintEvent* e) override;
    void onPictureChanged() override { update(); }

private:
    quint32 backColor_ = 0;
};

class LUMORI_EXPORT EmailImages : public QWidget, public automation::Object {
    Q_OBJECT
public:
    explicit EmailImages(QWidget* parent = nullptr);
    ~EmailImages() override;
    QString typeName() const override { return QStringLiteral("EmailImages"); }

    // ---- members ----
    void ImageFormatAddins(scripting::Dictionary* addins) { addins_ = addins; }
    void MailClient(const QString& name) { mailClient_ = name; }
    void UserContext(grenlow::ContextCls* ctx) { context_ = ctx; }
    void SetContext(grenlow::IAppServices* FoundationApp, qint32 WhatsThisStartingID, qint32 HelpContextBaseId,
                    const QString& ApplicationName);
    // The pictures; lowerBound is the first index of the caller's array (any value).
    void ids(const QList<qint32>& PictureIDs, qint32 lowerBound = 0);
    void FormCaller(QObject* caller) { formCaller_ = caller; }

    void setEvents(EmailImagesEvents* events) { events_ = events; }

    // ---- state, for hosts and tests ----
    const QList<qint32>& pictureIds() const { return pictureIds_; }
    const QStringList& preparedFiles() const { return preparedFiles_; }
    const QStringList& skippedFiles() const { return skipped_; }
    bool initialising() const { return initialising_; }
    bool cancelRequested() const { return cancel_; }
    bool busy() const { return busy_; }
    bool waitingForDescription() const { return waitLoop_ != nullptr; }
    qint32 maxWidth() const { return maxWidth_; }
    qint32 maxHeight() const { return maxHeight_; }
    // Result of the last mail hand-over (false also when none was made).
    bool lastSent() const { return lastSent_; }
    // The library-wide text formatter (null until a SetContext got one).
    static std::shared_ptr<grenlow::TextFormatting> sharedFormatter();

    // ---- the face (names as the design gives them) ----
    QWidget* picSurface = nullptr;
    QGroupBox* frameCD = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* txtEmailWorkArea = nullptr;
    QPushButton* btnWorkArea = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLineEdit* txtEmailSubject = nullptr;
    QGroupBox* frameOutputSize = nullptr;
    QLabel* Label7 = nullptr;
    QComboBox* cmbImageSize = nullptr;
    QCheckBox* chkResize = nullptr;
    QGroupBox* frameOutputFormat = nullptr;
    QRadioButton* optImageFormat[2] = {};
    QLabel* Label8 = nullptr;
    QComboBox* cmbJpegQual = nullptr;
    QLabel* lblExpectedSize = nullptr;
    QGroupBox* frmDescription = nullptr;
    QRadioButton* optDescription[3] = {};
    tessaly::KvTextSel* KvTextSel1 = nullptr;
    LeadView* leadDescSample = nullptr;
    QPushButton* btnChgDescBack = nullptr;
    QPushButton* btnDescFont = nullptr;
    QLabel* lblSource = nullptr;
    QLineEdit* txtSource = nullptr;
    LeadView* leadSourceSample = nullptr;
    QPushButton* btnChgSourceBack = nullptr;
    QPushButton* btnSourceFont = nullptr;
    QPushButton* btnEmail = nullptr;
    QPushButton* btnCancel = nullptr;
    QToolButton* btnHelp = nullptr;
    QToolButton* btnWhatsThis = nullptr;
    QFrame* picBackground = nullptr;
    LeadView* leadThumb = nullptr;
    QProgressBar* ProgressBar1 = nullptr;
    QLabel* lblStatus = nullptr;
    QLabel* lblImageText = nullptr;
    QTextEdit* txtDescription = nullptr;
    QPushButton* btnGo = nullptr;
    imaging::ImageControl leadLoad{QStringLiteral("leadLoad")};
    imaging::ImageControl LeadOutput{QStringLiteral("LeadOutput")};
    forms::ColorDialog cdlgOpen;
    QTimer* tmrPreviewWatch = nullptr;
    tessaly::SelectingFolders* SelectingFolders1 = nullptr;

    // ---- handlers (the face's buttons call these) ----
    void btnWorkArea_Click();
    void EstimateSize();
    void cmbImageSize_Click();
    void cmbJpegQual_Click();
    void optImageFormat_Click(int index);
    void optDescription_Click(int index);
    void btnChgDescBack_Click();
    void btnChgSourceBack_Click();
    void btnDescFont_Click();
    void btnSourceFont_Click();
    void btnGo_Click();
    void btnEmail_Click();
    void btnCancel_Click();
    void btnHelp_Click();
    void btnWhatsThis_Click();
    void Form_KeyUp(int keyCode, Qt::KeyboardModifiers shift);
    void tmrPreviewWatch_Timer();

    // ---- settings (Send saves them; set-up restores them) ----
    void SaveFormSettings();
    void RestoreFormSettings();

    // ---- text styles ----
    void SetTextOptions(LeadView& drawing, const QString& part);
    void ShowTextSample(LeadView& drawing, const QString& part);
    void ApplyTextOptions(imaging::ImageControl& drawing, const QString& part);
    // The style code ApplyTextOptions last applied to a control (the imaging layer's
    // text settings carry no style of their own).
    qint32 appliedStyle(const imaging::ImageControl& drawing) const;

    // ---- preparation ----
    bool SavePhoto(imaging::ImageControl& lead, const QString& outputPath, QString& description);
    void AddImageDescription(imaging::ImageControl& lead, QString& description);
    qint32 PrintText(imaging::ImageControl& lead, const QString& text, bool draw);

protected:
    void resizeEvent(QResizeEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;

private:
    void buildFace();
    void InitializeControl();
    void EnableDisableControls(bool enabled);
    void EmailPhotos();
    void chooseBackground(LeadView& sample, const QString& part);
    bool waitForDescription(QString& description);
    QString copiesNote() const;
    QString workAreaRefusal(const QString& workArea);
    QString app() const;

    EmailImagesEvents* events_ = nullptr;
    grenlow::ContextCls* context_ = nullptr;
    scripting::Dictionary* addins_ = nullptr;
    QPointer<QObject> formCaller_;
    QString mailClient_;
    QList<qint32> pictureIds_;
    QStringList preparedFiles_;
    QStringList skipped_;
    qint32 whatsThisStart_ = 0;
    qint32 helpBase_ = 0;
    QString applicationName_;
    bool initialising_ = false;
    bool cancel_ = false;
    bool busy_ = false;
    bool go_ = false;
    bool lastSent_ = false;
    QEventLoop* waitLoop_ = nullptr;
    QList<bool> infoRequired_;
    QStringList infoDescriptor_, infoPrefix_, infoSeparator_;
    qint32 maxWidth_ = 0;
    qint32 maxHeight_ = 0;
    QString workArea_; // the folder of the run, with its closing "/"
    QStringList copyNames_;
    QList<WrittenCopy> copiesWritten_; // the copies of the run, each as written
    files::FileIdentity lastWritten_;  // the file the last SavePhoto wrote
    struct Styles;
    std::unique_ptr<Styles> styles_;
};

// Places (left, top, width, height in twips) of the face, for the host and tests.
LUMORI_EXPORT QRect twipsRect(const QWidget* w);

} // namespace ombrell
