// The application's help: contents, index, topics by name or context id, and closing
// every help window, through the help viewer. The help file of a call comes from
// HelpLocation; the file argument handed to the viewer is that file, ">" and the
// window name ("…/Lumori.chm>main"). What the viewer cannot open fails silently.
#include "controls/fundamentals/Fundamentals.h"

#include "foundation/services/ErrorProtocol.h"
#include "platform/automation/Trap.h"
#include "platform/forms/Yield.h"
#include "platform/help/Help.h"
#include "platform/scripting/Paths.h"
#include "platform/system/System.h"

namespace tessaly {

namespace {

const QString Source = QStringLiteral("Tessaly/Fundamentals/");

QString fileArgument(const QString& helpFile, const QString& window) { return helpFile + u'>' + window; }

// The help members need the calling form's window; a missing form is the run time's
// "object not set".
void requireForm(const QWidget* form)
{
    if (!form)
        automation::raise(automation::ErrObjectNotSet);
}

} // namespace

QString Fundamentals::SetHTMLHelpStrings(qint16 intHelpFile)
{
    automation::Trap t(Source + QStringLiteral("SetHTMLHelpStrings"));
    try {
        t.at(10);
        if (intHelpFile == 1 || intHelpFile == 2)
            return help::locationFile(helpLocation_);
        return {};
    } catch (...) {
        t.capture();
        grenlow::passError(this, t, grenlow::NumberForm::HexWhenNotPositive);
    }
}

void Fundamentals::helpRequest(const QString& member, qint16 intHelpFile, const QString& strWindow, qint32 command,
                               const QVariant& data, bool formNeeded, const QWidget* form)
{
    automation::Trap t(Source + member);
    try {
        t.at(10);
        if (helpLocation_.isEmpty())
            return;
        t.at(20);
        const QString file = SetHTMLHelpStrings(intHelpFile);
        t.at(30);
        if (formNeeded)
            requireForm(form);
        help::htmlHelp(fileArgument(file, strWindow), command, data);
    } catch (...) {
        t.capture();
        grenlow::passError(this, t, grenlow::NumberForm::HexWhenNotPositive);
    }
}

void Fundamentals::HTMLHelpContents(qint16 intHelpFile, const QString& strWindow)
{
    helpRequest(QStringLiteral("HTMLHelpContents"), intHelpFile, strWindow, help::DisplayToc, 0);
}

void Fundamentals::HTMLHelpIndex(qint16 intHelpFile, const QString& strWindow)
{
    helpRequest(QStringLiteral("HTMLHelpIndex"), intHelpFile, strWindow, help::DisplayIndex, 0);
}

void Fundamentals::HTMLShowTopic(QWidget* form, qint16 intHelpFile, const QString& strWindow,
                                 const QString& strTopic)
{
    helpRequest(QStringLiteral("HTMLShowTopic"), intHelpFile, strWindow, help::DisplayTopic, strTopic, true, form);
}

void Fundamentals::HTMLShowTopicID(QWidget* owner, qint16 intHelpFile, const QString& strWindow, qint32 lngTopicID)
{
    Q_UNUSED(owner); // the viewer's windows belong to the desktop's browser
    if (lngTopicID != 0)
        helpRequest(QStringLiteral("HTMLShowTopicID"), intHelpFile, strWindow, help::HelpContext, lngTopicID);
}

void Fundamentals::HTMLHelpCheck(QWidget* form, const QString& strWindow, qint32 lngTopicID)
{
    automation::Trap t(Source + QStringLiteral("HTMLHelpCheck"));
    try {
        t.at(10);
        requireForm(form);
        const QString file = scripting::joinPath(applicationPath_, shortName_ + QStringLiteral(".chm"));
        t.at(20);
        help::htmlHelp(fileArgument(file, strWindow), help::HelpContext, lngTopicID);
    } catch (...) {
        t.capture();
        grenlow::passError(this, t, grenlow::NumberForm::HexWhenNotPositive);
    }
}

void Fundamentals::HTMLHelpClose()
{
    automation::Trap t(Source + QStringLiteral("HTMLHelpClose"));
    try {
        t.at(10);
        help::htmlHelp(QStringLiteral("0"), help::CloseAll, 0);
        t.at(20);
        forms::yield();
    } catch (...) {
        t.capture();
        grenlow::passError(this, t, grenlow::NumberForm::HexWhenNotPositive);
    }
}

void Fundamentals::CloseHelp()
{
    automation::Trap t(Source + QStringLiteral("CloseHelp"));
    try {
        t.at(10);
        HTMLHelpClose();
    } catch (...) {
        t.capture();
        grenlow::passError(this, t, grenlow::NumberForm::HexWhenNotPositive);
    }
}

bool Fundamentals::isHelpShowing() const
{
    return os::findTopLevelWindow(shortName_ + QStringLiteral(" Discovery Guide")) != nullptr;
}

} // namespace tessaly
