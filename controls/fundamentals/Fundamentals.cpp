/*
 * Implements the application-services widget's construction, its start-up values, its identity
 * setters, its colour getters, its cache of shared automation objects and the texts of its own
 * failure reports. The widget stays a fixed 32-pixel square. ApplicationName must come before
 * ApplicationPath, because the help file path is built from the short name at that moment. A
 * failure in ReadProperties is shown in a message box. raiseReport throws again, carrying the full
 * report text.
 */
#include "controls/fundamentals/Fundamentals.h"

#include "controls/fundamentals/Global.h"
#include "controls/fundamentals/LogFile.h"
#include "controls/fundamentals/OleColor.h"
#include "controls/fundamentals/SystemQueries.h"
#include "foundation/utilities/LibraryState.h"
#include "platform/automation/Trap.h"
#include "platform/forms/MessageBox.h"
#include "platform/help/Help.h"
#include "platform/scripting/Paths.h"

#include <QResizeEvent>

namespace tessaly {

namespace {
// Side of the square widget; resizeEvent puts back any other size.
constexpr int SidePixels = 32;
const QString ObjectSource = QStringLiteral("Tessaly/Fundamentals");
const QString CrLf = QStringLiteral("\r\n");
} // namespace

Fundamentals::Fundamentals(QWidget* parent) : QWidget(parent)
{
    // Initialisation: error count 0, verbose off, an empty verbose buffer and object
    // cache; everything else empty, zero or false.
    setObjectName(QStringLiteral("Fundamentals"));
    setFixedSize(SidePixels, SidePixels);
}

// Clears the library-wide reference only when it points at this object, so another object
// registered later keeps its place.
Fundamentals::~Fundamentals()
{
    // The cached objects are released with the object; the library-wide reference
    // must not outlive it.
    if (LibraryFoundation() == static_cast<grenlow::IAppServices*>(this))
        setLibraryFoundation(nullptr);
}

void Fundamentals::ReadProperties()
{
    automation::Trap t(ObjectSource + QStringLiteral("/Class_Initialize"));
    try {
        t.at(10);
        setRunningInDevelopment(InDevelopmentEnvironment());
        t.at(20);
        logFilePath_.clear();
        heldLogText_.clear();
        t.at(30);
        currentRequest_ = QStringLiteral("Unknown request");
        currentActivity_ = QStringLiteral("Unknown activity stage");
        t.at(40);
        alreadyLogged_ = false;
        helpLocation_.clear();
        t.at(50);
        // With this on, ContrastColor and EdgeColor return system colours instead of the stored
        // ones.
        windowsScheme_ = true;
    } catch (...) {
        // The failure is shown, not rethrown, so the host's start-up goes on with the steps done
        // so far.
        automation::Error e = automation::currentException();
        e.line = t.line();
        unmanagedError(QStringLiteral("/Class_Initialize."), e);
    }
}

void Fundamentals::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // Any other size, such as 100x20 from a layout, goes back to 32x32; the check stops the resize
    // call from repeating once the size is right.
    if (e->size() != QSize(SidePixels, SidePixels))
        resize(SidePixels, SidePixels);
}

// ---- identity ----

void Fundamentals::ApplicationName(const QString& name)
{
    applicationName_ = name;
    // The short name is the text before the first blank: "Tessaly Photo Suite" gives "Tessaly"; a
    // name with no blank is used whole.
    const qsizetype blank = name.indexOf(u' ');
    shortName_ = blank >= 0 ? name.left(blank) : name;
}

void Fundamentals::ApplicationPath(const QString& folder)
{
    // Called before ApplicationName, this builds the help file from an empty short name, which is
    // just ".chm" in the folder.
    applicationPath_ = folder;
    // The library's help file follows the short name as it is now.
    utilities::library().helpFile = scripting::joinPath(folder, shortName_ + QStringLiteral(".chm"));
}

void Fundamentals::HelpLocation(const QString& location)
{
    // The last "::" splits off the topic: "guide.chm::/intro.htm" tests "guide.chm"; a location
    // without "::" is tested whole.
    const qsizetype sep = location.lastIndexOf(QStringLiteral("::"));
    const QString file = sep >= 0 ? location.left(sep) : location;
    // Help is served from the file or from its folder of pages ("X.help/" beside
    // "X.chm"): either one standing is enough, no placeholder file is needed.
    if (!file.isEmpty() && help::helpAvailable(file)) {
        helpLocation_ = location;
        return;
    }
    // The earlier location stays in place; the warning goes through this object's own Msgbox.
    Msgbox(QStringLiteral("The help file: ") + location + QStringLiteral(" does not exist"), 0,
           QStringLiteral("Tessaly/Fundamentals"), QString(), 0);
}

// SetEndColor and SetStartColor write the same stored colours, which are ignored while the Windows
// scheme is on.
grenlow::OleColor Fundamentals::ContrastColor() const { return windowsScheme_ ? SysButtonFace : contrastColor_; }

grenlow::OleColor Fundamentals::EdgeColor() const { return windowsScheme_ ? SysButtonShadow : edgeColor_; }

QString Fundamentals::WindowsVersion() const
{
    WindowsVersionInfo info;
    GetWindowsVersionInfo(info);
    return info.PlatformName;
}

// Writes the library-wide utilities state, so the limit holds for every user of the library.
void Fundamentals::VolLabFieldSize(qint32 size) { utilities::library().volumeLabelLimit = size; }

// ---- shared objects ----

bool Fundamentals::getObject(automation::ObjectPtr& obj, const QString& objName, QString& eMsg)
{
    eMsg.clear();
    // Saved so that a failed lookup or creation can put the caller's error state back.
    const automation::ErrState before = automation::Err();
    QString step;
    try {
        const auto it = cache_.find(objName); // exact comparison, letter case included
        if (it != cache_.end()) {
            // The step name goes into eMsg, so a report tells a cache hit apart from a creation.
            step = QStringLiteral("Set");
            obj = it->second;
        } else {
            step = QStringLiteral("Create");
            // The cache is written only after creation succeeds, so a throw leaves it unchanged;
            // later calls with the same spelling share one object.
            automation::ObjectPtr made = automation::createObject(objName);
            obj = made;
            cache_[objName] = std::move(made);
        }
        return true;
    } catch (...) {
        const automation::Error e = automation::currentException();
        eMsg = QStringLiteral("getObject, Function: ") + step + QStringLiteral(" failed with error ") +
               QString::number(e.number) + u' ' + e.description;
        // The failure is reported in eMsg only; the caller's current error stays.
        automation::Err() = before;
        return false;
    }
}

// ---- own-failure reports ----

void Fundamentals::unmanagedError(const QString& procedureText, const automation::Error& e) const
{
    // procedureText is appended right after the object source, so it carries its own leading "/"
    // and trailing ".", as in "/Class_Initialize.".
    const QString text = QStringLiteral("Un-Managed Error. Please copy the text and advise ") + makerName_ +
                         QStringLiteral(" of the error.") + CrLf + CrLf + QStringLiteral("The error occurred in ") +
                         ObjectSource + procedureText + CrLf + CrLf + QStringLiteral("The error was: ") + CrLf + CrLf +
                         QStringLiteral("Error No: ") + QString::number(e.number) + QStringLiteral(" Description: ") +
                         e.description;
    forms::systemMsgBox(text, forms::MbExclamation, applicationName_ + QStringLiteral(": UNMANAGED ERROR"));
}

QString Fundamentals::reportText(const QString& procedure, bool hasOccurred, const automation::Error& e,
                                 std::optional<qint32> line) const
{
    // hasOccurred picks only the opening wording; the rest of the text is the same.
    QString text = hasOccurred ? QStringLiteral("The error has occurred in the class module ")
                               : QStringLiteral("An error occurred in the class module ");
    text += ObjectSource + u'/' + procedure + u'.' + CrLf + CrLf + QStringLiteral("The error was: ") + CrLf + CrLf +
            QStringLiteral("Error No: ") + QString::number(e.number);
    // The line appears only when one is given: "Error No: 5 Line: 30 Description: ...".
    if (line)
        text += QStringLiteral(" Line: ") + QString::number(*line);
    text += QStringLiteral(" Description: ") + e.description;
    return text;
}

void Fundamentals::raiseReport(const QString& procedure, bool hasOccurred, const automation::Error& e,
                               std::optional<qint32> line) const
{
    // Keeps the original number, help file and context, but replaces the source with object source
    // plus procedure, and the description with the full report.
    automation::raise(e.number, ObjectSource + u'/' + procedure, reportText(procedure, hasOccurred, e, line),
                      e.helpFile, e.helpContext);
}

QString Fundamentals::SafeFileName(const QString& name)
{
    // "My Docs/Part 2" becomes "My_Docs-Part_2".
    QString s = name;
    s.replace(u' ', u'_');
    s.replace(u'/', u'-');
    return s;
}

} // namespace tessaly
