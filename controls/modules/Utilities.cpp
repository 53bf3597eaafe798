/*
 * Helpers behind the control library's Utilities module: name clashes before a copy or move,
 * colour shading, finding and activating loaded forms, the display mode and lining controls up.
 * findForm and IsFormNameLoaded both scan loadedForms afresh at each call. FindNameConflicts and
 * SetDisplayMode run inside an automation trap, so whatever is thrown in them is raised again
 * under the trap's source.
 */
#include "controls/modules/Utilities.h"

#include "controls/fundamentals/OleColor.h"
#include "controls/shared/SharedRoutines.h"
#include "platform/automation/Error.h"
#include "platform/automation/FileNames.h"
#include "platform/automation/Runtime.h"
#include "platform/automation/Trap.h"
#include "platform/forms/Twips.h"
#include "platform/scripting/FileSystem.h"
#include "platform/system/Desktop.h"
#include "platform/system/System.h"

#include <QApplication>
#include <QComboBox>
#include <QRegularExpression>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <sys/stat.h>

namespace tessaly {

namespace {

QList<QWidget*> loadedForms()
{
    QList<QWidget*> forms;
    // Without a widget application there are no top-level widgets to ask about, so the list is
    // empty and every form look-up finds nothing.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return forms;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isWindow())
            continue;
        switch (w->windowType()) {
        case Qt::Popup:
        case Qt::ToolTip:
        case Qt::SplashScreen:
        case Qt::Desktop:
            continue;
        default:
            forms.append(w);
        }
    }
    return forms;
}

// The first match in top-level order wins; the name comparison is exact, unlike
// IsFormNameLoaded's, and an empty caption matches any title.
QWidget* findForm(const QString& formName, const QString& caption)
{
    for (QWidget* w : loadedForms())
        if (w->objectName() == formName && (caption.isEmpty() || w->windowTitle() == caption))
            return w;
    return nullptr;
}

// A decimal number with blanks around it, converted as the run time converts text to
// a whole number (rounded half to even); 13 when it is no number.
double number(const QString& text)
{
    // Accepts "75", " 75 ", "+3." or ".5" but not "1e3" or "0x10"; the trailing blanks matter
    // because the frequency field reaches here as "75 ".
    static const QRegularExpression re(QStringLiteral("^\\s*[+-]?(\\d+(\\.\\d*)?|\\.\\d+)\\s*$"));
    if (!re.match(text).hasMatch())
        automation::raise(automation::ErrTypeMismatch);
    return text.trimmed().toDouble();
}

// The text before the first sep; 5 when there is none.
QString before(const QString& text, const QString& sep)
{
    const qsizetype at = text.indexOf(sep);
    if (at < 0)
        automation::raise(automation::ErrInvalidCall);
    return text.left(at);
}

// The text after the first sep; all of it when there is none.
QString after(const QString& text, const QString& sep)
{
    const qsizetype at = text.indexOf(sep);
    return at < 0 ? text : text.mid(at + sep.size());
}

// 1 an existing folder, 2 an existing file (links followed), 0 neither: what
// FolderExists and FileExists tell, from one look-up. mode, when given, receives the
// item's own st_mode (not through a link; 0 when missing): a link costs a second look.
qint16 kindOfPath(const QString& path, quint32* mode = nullptr)
{
    struct stat st {};
    const QByteArray name = fsname::encode(path);
    // When mode is wanted, lstat reports the item itself; only a link needs the second stat below
    // to learn what it points at.
    if (mode) {
        *mode = 0;
        if (path.isEmpty() || ::lstat(name.constData(), &st) != 0)
            return 0;
        *mode = st.st_mode;
        if (!S_ISLNK(st.st_mode))
            return S_ISDIR(st.st_mode) ? 1 : 2;
    }
    if (path.isEmpty() || ::stat(name.constData(), &st) != 0)
        return 0;
    return S_ISDIR(st.st_mode) ? 1 : 2;
}

} // namespace

bool FindNameConflicts(const QStringList& paths, const QString& destination, QString& conflicts)
{
    QList<NameCheck> found;
    return FindNameConflicts(paths, destination, conflicts, found);
}

bool FindNameConflicts(const QStringList& paths, const QString& destination, QString& conflicts,
                       QList<NameCheck>& found)
{
    automation::Trap t(QStringLiteral("Utilities/FindNameConflicts"));
    try {
        t.at(10);
        conflicts.clear();
        found.clear();
        found.reserve(paths.size());
        // Exactly one '/' sits between destination and each name, whether or not the caller ended
        // destination with one.
        const QString prefix = destination.endsWith(u'/') ? destination : destination + u'/';
        t.at(20);
        for (const QString& entry : paths) {
            QString path = entry;
            if (path.endsWith(u'/'))
                path.chop(1);
            NameCheck check;
            // A missing path keeps kind 0 and is never looked up at the destination, so it adds no
            // conflict and destinationSeen stays false.
            check.kind = kindOfPath(path, &check.mode);
            if (check.kind != 0) {
                check.atDestination = kindOfPath(prefix + scripting::GetFileName(path));
                check.destinationSeen = true;
                if (check.atDestination == 2)
                    conflicts += u'\t' + scripting::GetFileName(path) + QStringLiteral(" [FILE]\r\n");
                else if (check.atDestination == 1)
                    conflicts += u'\t' + scripting::GetFileName(path) + QStringLiteral(" [FOLDER]\r\n");
            }
            found.append(check);
        }
        return !conflicts.isEmpty();
    } catch (...) {
        // Whatever was thrown is captured through the trap and raised again with its number and
        // description under the trap's source.
        const automation::Error e = t.capture();
        automation::raise(e.number, t.source(), e.description);
    }
}

grenlow::OleColor ShadeColor(grenlow::OleColor colour, float factor)
{
    const auto signedColour = static_cast<qint32>(colour);
    // Zero or a negative signed value (high bit set) is black or a system colour, which has no
    // channels to scale.
    if (signedColour <= 0)
        return colour == SysButtonFace ? SysButtonShadow : SysDarkShadow;
    // Red is the low byte: 0x204080 gives channels 128, 64, 32, and factor 0.5 turns them into 64,
    // 32, 16, that is 0x102040.
    qint64 channel[3] = {signedColour % 256, (signedColour / 256) % 256, (signedColour / 65536) % 256};
    for (qint64& c : channel) {
        const double v = double(c) * double(factor);
        // A product that no whole number holds is skipped: the channel keeps its value.
        if (std::isfinite(v) && std::fabs(v) < 2147483647.0)
            c = static_cast<qint64>(automation::roundHalfEven(v));
        // The clamp keeps each channel within a byte: factor 3 turns 128 into 384, stored as 255.
        c = std::clamp<qint64>(c, 0, 255);
    }
    return static_cast<grenlow::OleColor>(channel[2] * 65536 + channel[1] * 256 + channel[0]);
}

bool IsFormLoaded(const QString& formName, const QString& caption) { return findForm(formName, caption) != nullptr; }

void ActivateForm(const QString& formName, const QString& caption)
{
    QWidget* form = findForm(formName, caption);
    if (!form)
        return;
    if (!form->isVisible())
        form->show();
    const QString title = form->windowTitle();
    // With a caption, the window to raise is looked up by that title through the platform, so
    // another window with the same title can be the one raised; with no caption, the form itself
    // is activated and focused.
    if (!title.isEmpty()) {
        if (QWidget* w = os::findTopLevelWindow(title)) {
            w->raise();
            w->activateWindow();
        }
    } else {
        form->activateWindow();
        form->setFocus();
    }
}

bool IsFormNameLoaded(const QString& formName)
{
    for (QWidget* w : loadedForms())
        if (w->objectName().compare(formName, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

bool SetDisplayMode(const QString& mode)
{
    automation::Trap t(QStringLiteral("Utilities/SetDisplayMode"));
    try {
        t.at(10);
        if (mode.trimmed().isEmpty())
            return true;
        os::DisplayMode m;
        t.at(20);
        // Traced for "1024x768 [32 bit] 75 Hz": width "1024", rest "768 [32 bit] 75 Hz", height
        // "768", rest "32 bit] 75 Hz", depth "32", rest "75 Hz", frequency "75 ".
        m.width = automation::toInt32(number(before(mode, QStringLiteral("x"))));
        QString rest = after(mode, QStringLiteral("x"));
        t.at(30);
        m.height = automation::toInt32(number(before(rest, QStringLiteral(" "))));
        rest = after(rest, QStringLiteral("["));
        t.at(40);
        m.bitsPerPixel = automation::toInt16(number(before(rest, QStringLiteral(" "))));
        rest = after(rest, QStringLiteral("]")).trimmed();
        t.at(50);
        m.frequency = automation::toInt32(number(before(rest, QStringLiteral("H"))));
        m.frequencyGiven = false; // written, but not part of the request
        t.at(60);
        return os::changeDisplayMode(m) == os::DisplayChanged;
    } catch (...) {
        const automation::Error e = t.capture();
        automation::raise(e.number, t.source(), e.description);
    }
}

QString AmpersandFix(const QString& text) { return routines::AmpersandFix(text); }

void SelectComboValue(const QVariant& value, QComboBox* combo) { routines::SelectComboValue(value, combo); }

void CentreOnLine(qint32 y, const QList<QObject*>& controls)
{
    for (QObject* c : controls) {
        if (!c)
            automation::raise(automation::ErrObjectNotSet);
        // An object that exposes Top is set through its own properties, for example y 1000 and
        // Height 400 give Top 800; Top without Height raises.
        const QVariant top = c->property("Top");
        if (top.isValid()) {
            const QVariant height = c->property("Height");
            if (!height.isValid())
                automation::raise(automation::ErrNoSuchMember);
            c->setProperty("Top", double(y) - height.toDouble() / 2.0);
        } else if (auto* w = qobject_cast<QWidget*>(c)) {
            // A widget's centre is worked out in twips and converted back to pixels for move,
            // keeping its x.
            const double topTwips = double(y) - double(forms::pixelsToTwips(w->height())) / 2.0;
            w->move(w->x(), forms::twipsToPixels(topTwips));
        } else {
            automation::raise(automation::ErrNoSuchMember);
        }
    }
}

void CheckForWhatsThisHelp(QWidget* container) { Q_UNUSED(container); }

} // namespace tessaly
