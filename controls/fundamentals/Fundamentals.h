#pragma once
// Fundamentals: the application-services object. The host places one on its main
// window and hands it to every component. It describes the running application
// (name, short name, folder, version parts, company, help file), carries the colour
// scheme the display controls follow, caches shared automation objects by ProgID,
// keeps the session log, the error protocol with its error entries and system
// report, shows the application's own logged message box, opens the help and the
// usage guide, paints the colour theme's gradients and keeps window places.
//
// Start-up: the constructor is the control's initialisation; the host calls
// ReadProperties() after placing it (the control read from its form), then sets
// ApplicationName before ApplicationPath, ApplicationPath before SessionLogCreate,
// then the help file, colours and other values, and hands the object on.

#include "controls/fundamentals/ReportConnection.h"
#include "foundation/services/AppServices.h"
#include "platform/automation/Error.h"
#include "platform/automation/Export.h"
#include "platform/automation/Object.h"

#include <QString>
#include <QVariant>
#include <QWidget>
#include <map>
#include <memory>
#include <optional>

class QPainter;

namespace tessaly {

namespace logfile {
class File;
}
class frmMessage;

enum FadeStyleSetting : qint32 {
    kvDiagonalSquareGradient = 0,
    kvVerticalGradient = 1,
    kvHorizontalGradient = 2,
    kvDiagonalSlantGradient = 3,
    kvEdgeEffect = 4,
};

class LUMORI_EXPORT Fundamentals : public QWidget, public automation::Object, public grenlow::IAppServices {
    Q_OBJECT
public:
    explicit Fundamentals(QWidget* parent = nullptr);
    ~Fundamentals() override;

    QString typeName() const override { return QStringLiteral("Fundamentals"); }

    // The control read from the host's form: empties the session-log name and the
    // held lines, sets the current request and activity to their "Unknown" texts,
    // clears the already-logged flag and the help location, turns WindowsScheme on
    // and sets the library's development-environment flag.
    void ReadProperties();

    // ---- identity and values ----
    void CPUMhz(qint32 mhz) { cpuMhz_ = mhz; }
    void EXIFDistUnit(const QString& unit) { exifDistUnit_ = unit; }
    QString EXIFDistUnit() const override { return exifDistUnit_; }
    // The platform name of the version record ("Windows XP"); empty when the query fails.
    QString WindowsVersion() const;
    bool getObject(automation::ObjectPtr& obj, const QString& objName, QString& eMsg) override;
    // Bottom edge (twips on the screen) for the next message box; 0 means centred.
    void MsgboxConstrainBottom(qint32 bottom) { msgboxConstrainBottom_ = bottom; }
    qint32 msgboxConstrainBottom() const { return msgboxConstrainBottom_; }
    // The host's main form: accepted, nothing here reads it.
    void MainForm(QWidget* form) { Q_UNUSED(form); }
    void ADODBconnection(std::shared_ptr<IReportConnection> connection) { connection_ = std::move(connection); }
    void ApplicationName(const QString& name);
    QString ApplicationName() const override { return applicationName_; }
    void BuildName(const QString& v) { buildName_ = v; }
    QString BuildName() const { return buildName_; }
    void ApplicationPath(const QString& folder);
    QString ApplicationPath() const override { return applicationPath_; }
    void ApplicationMajor(const QString& v) { major_ = v; }
    QString ApplicationMajor() const { return major_; }
    void ApplicationMinor(const QString& v) { minor_ = v; }
    QString ApplicationMinor() const { return minor_; }
    void ApplicationRevision(const QString& v) { revision_ = v; }
    QString ApplicationRevision() const { return revision_; }
    void ApplicationCompany(const QString& v) { company_ = v; }
    QString ApplicationCompany() const { return company_; }
    void ContrastColor(grenlow::OleColor c) { contrastColor_ = c; }
    grenlow::OleColor ContrastColor() const override;
    // The host's usage-guide object (an IDiscoveryGuide, DiscoveryGuide.h).
    void discoveryObj(automation::ObjectPtr guide) { discovery_ = std::move(guide); }
    void EdgeColor(grenlow::OleColor c) { edgeColor_ = c; }
    grenlow::OleColor EdgeColor() const override;
    qint16 GetErrorCount() const { return errorCount_; }
    // Of the errors counted, those that were failures to write the session log itself
    // (a line that could not be added): a caller that judges a run by the errors it
    // logged leaves these out, since a log that cannot be written fails no other work.
    qint32 GetLogFailureCount() const { return logFailureCount_; }
    void SetError() override;
    QString GetSessionLogName() const { return logFilePath_; }
    // Stores the location when its file (the part before the last "::") exists;
    // otherwise keeps the old one and says so.
    void HelpLocation(const QString& location);
    QString HelpLocation() const override { return helpLocation_; }
    void SetEndColor(grenlow::OleColor c) { contrastColor_ = c; }
    void SetFadeStyle(qint32 style) { fadeStyle_ = style; }
    qint32 fadeStyle() const { return fadeStyle_; }
    void SetStartColor(grenlow::OleColor c) { edgeColor_ = c; }
    void WindowsScheme(bool on) { windowsScheme_ = on; }
    bool WindowsScheme() const override { return windowsScheme_; }
    void VolLabFieldSize(qint32 size);

    // The maker's name and support web address that the messages name; the host gives them.
    void MakerName(const QString& name) { makerName_ = name; }
    QString MakerName() const { return makerName_; }
    void SupportAddress(const QString& address) { supportAddress_ = address; }
    QString SupportAddress() const { return supportAddress_; }
    // The maker's mailbox for error reports and mailed files (a deployment value).
    void ErrorReportAddress(const QString& address) { errorReportAddress_ = address; }
    QString ErrorReportAddress() const { return errorReportAddress_; }

    // ---- session log ----
    void userInteraction(const QString& request, const QString& activity) override;
    void log(const QString& msg) override;
    void SessionLogCreate(const QString& logPrefix, const QString& logExt, qint16 retained);
    void SessionLogAdd(const QString& txtLine) override;
    void Verbose(bool on) { verbose_ = on; }
    void SessionLogAddVerbose(const QString& txtLine) override;
    QString currentRequest() const { return currentRequest_; }
    QString currentActivity() const { return currentActivity_; }
    const QString& verboseBuffer() const { return verboseBuffer_; }
    const QString& heldLogText() const { return heldLogText_; }

    // ---- error protocol ----
    void AppErrorPreserve(const QString& gContext, const QString& activity) override;
    QString AppErrorRestore();
    QString AppErrorClear() override;
    qint16 AppErrorLog(bool PutMessage, bool Informative = false, bool ClearError = false) override;
    // The held record (number 0: none).
    struct ErrorRecord {
        qint32 number = 0;
        QString description;
        qint32 helpContext = 0;
        qint32 line = 0;
        QString context;
        QString section;
        QString source;
    };
    const ErrorRecord& errorRecord() const { return record_; }
    bool alreadyLogged() const { return alreadyLogged_; }

    // ---- message box ----
    qint16 Msgbox(const QString& inpPrompt, qint16 buttons = 0, const QString& Title = {},
                  const QString& helpfile = {}, qint32 helpContextId = 0) override;

    // ---- help and usage guide ----
    // The help file of a call is the part of HelpLocation before its first "::" for
    // help file 1 or 2, and nothing for any other number. Nothing opens while
    // HelpLocation is empty, except through HTMLHelpCheck, which always opens the
    // application's own help file (ApplicationPath, the short name and ".chm").
    void HTMLHelpContents(qint16 intHelpFile, const QString& strWindow);
    void HTMLHelpIndex(qint16 intHelpFile, const QString& strWindow);
    void HTMLShowTopic(QWidget* form, qint16 intHelpFile, const QString& strWindow, const QString& strTopic);
    // Nothing opens for topic 0 either.
    void HTMLShowTopicID(QWidget* owner, qint16 intHelpFile, const QString& strWindow, qint32 lngTopicID) override;
    void HTMLHelpCheck(QWidget* form, const QString& strWindow, qint32 lngTopicID);
    // Closes every help window of the application, then gives the message loop a turn.
    void HTMLHelpClose();
    void CloseHelp();
    // Whether a top-level window titled the short name and " Discovery Guide" exists.
    bool isHelpShowing() const;
    // Opens the usage-guide page the host's guide index (discoveryObj, an
    // IDiscoveryGuide) gives for the form and event; at most four pages through the
    // ordinary path for the life of this object.
    void Tutorial(QWidget* form, const QString& formName, const QString& pastEvent, bool PlayRegardLess = false,
                  bool blnPlayOnceRegardless = false) override;
    // The usage guide's state: the form of the last page asked for, and the number of
    // pages asked for so far.
    const QString& guideLastForm() const { return guideLastForm_; }
    qint32 guideCount() const { return guideCount_; }

    // ---- form gradients ----
    // Paints the inside of a form or picture box as a gradient from the start colour
    // to the end colour in one of the FadeStyleSetting styles; -1 takes the stored
    // style, start colour and end colour. The gradient becomes the widget's background
    // (kept by the widget until it changes); style 5 or above sets the background
    // colour to the start colour. Nothing happens under the Windows scheme.
    void FadeForm(QWidget* frmIn, qint32 fadeType = -1, qint64 sCol = -1, qint64 eCol = -1) override;
    // The colour depth measured by the first painting (0 before), and the band count
    // of the styles 0 to 3 that follows from it.
    qint32 fadeColourDepth() const { return colourDepth_; }
    qint32 fadeBandCount() const { return tableBandCount_; }

    // ---- window placement ----
    // Per-user settings of ApplicationName, section "WindowState", keys made of the
    // form's object name and "_WindowState", "_left", "_top", "_width", "_height";
    // place and size in twips of the outer window. A restored place is kept on the
    // available screens.
    void SaveWindowPositionAndSize(QWidget* Form);
    void RestoreWindowPositionAndSize(QWidget* Form);
    void RestoreWindowNormalPositionAndSize(QWidget* Form);

    // The file names of the write test: blanks become "_", "/" becomes "-".
    static QString SafeFileName(const QString& name);

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    // Own-failure reports.
    void unmanagedError(const QString& procedureText, const automation::Error& e) const;
    [[noreturn]] void raiseReport(const QString& procedure, bool hasOccurred, const automation::Error& e,
                                  std::optional<qint32> line) const;
    QString reportText(const QString& procedure, bool hasOccurred, const automation::Error& e,
                       std::optional<qint32> line) const;

    // Session-log internals.
    void SessionLogOpen();
    void SessionLogWrite(const QString& text);
    void SessionLogClose();
    void closeStream();
    QString FindTempDir();
    void addToVerboseBuffer(const QString& line);
    void sessionLogCreate(const QString& logPrefix, const QString& logExt, qint16 retained);
    void sessionLogAdd(const QString& txtLine);

    // Error-protocol internals.
    void emptyRecord();
    void putRecordBack() const;

    // System report.
    void DumpSystemInfo();

    // Help and usage-guide internals.
    QString SetHTMLHelpStrings(qint16 intHelpFile);
    // The common path of the help members: nothing while HelpLocation is empty; else
    // the help file of intHelpFile and the window go to the viewer with the command and
    // its data. With formNeeded a missing form is "object not set". Failures pass under
    // the member's name, the number in hexadecimal when not positive.
    void helpRequest(const QString& member, qint16 intHelpFile, const QString& strWindow, qint32 command,
                     const QVariant& data, bool formNeeded = false, const QWidget* form = nullptr);
    qint16 PlayNext(const QString& formName, const QString& pastEvent);

    // Gradient internals.
    float ccr(qint32 i, qint32 n, qint32 style) const;
    void PolyPaint(QPainter& dc, const QPoint (&points)[4], const QColor& brush) const;
    void fadeBackColor(QWidget* frmIn, grenlow::OleColor colour) const;

    // Message box internals.
    qint16 showMessage(const QString& inpPrompt, qint16 buttons, const QString& Title, const QString& helpfile,
                       qint32 helpContextId);

    // State, in the order the control declares it.
    QString logFilePath_;
    QString heldLogText_;
    QString currentRequest_;
    QString currentActivity_;
    std::unique_ptr<logfile::File> logStream_;
    bool alreadyLogged_ = false;
    qint16 errorCount_ = 0;
    qint32 logFailureCount_ = 0; // counted in errorCount_ too, while it has room
    ErrorRecord record_;
    std::shared_ptr<IReportConnection> connection_;
    bool verbose_ = false;
    QString exifDistUnit_;
    std::map<QString, automation::ObjectPtr> cache_;
    QString helpLocation_;
    QString applicationName_;
    QString applicationPath_;
    QString errorReportAddress_;
    QString major_;
    QString minor_;
    QString buildName_;
    QString revision_;
    QString company_;
    automation::ObjectPtr discovery_;
    QString shortName_;
    QString verboseBuffer_;
    qint32 msgboxConstrainBottom_ = 0;
    bool windowsScheme_ = false;
    qint32 fadeStyle_ = kvDiagonalSquareGradient;
    grenlow::OleColor edgeColor_ = 0;
    grenlow::OleColor contrastColor_ = 0;
    qint32 cpuMhz_ = 0;

    QString makerName_ = QStringLiteral("the publisher");
    QString supportAddress_;
    QString guideLastForm_;
    qint32 guideCount_ = 0;
    qint32 colourDepth_ = 0;
    qint32 tableBandCount_ = 0;
    int deniedFallbackDepth_ = 0; // guards the permission-denied log cycle against recursion
    // Lines of an existing log that could not be written (SessionLogAdd skips them), and
    // why; noted in the log with the next line that can be written.
    qint32 lostLogLines_ = 0;
    QString lostLogReason_;
    void lostLogLine(const automation::Error& e);
    void countLogFailure();
    bool inSequence_ = false;     // a private write sequence runs (also while no log exists)
};

} // namespace tessaly
