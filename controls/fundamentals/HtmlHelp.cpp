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

// The part of a help location before its first "::" (the whole text when it holds none).
QString HelpFilePath(const QString& location) { return help::locationFile(location); }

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
            return HelpFilePath(helpLocation_);
        return {};
    } catch (...) {
        t.capture();
        grenlow::passError(this, t, grenlow::NumberForm::HexWhenNotPositive);
    }
}

void Fundamentals::HTMLHelpContents(qint16 intHelpFile, const QString& strWindow)
{
    automation::Trap t(Source + QStringLiteral("HTMLHelpContents"));
    try {
        t.at(10);
        if (helpLocation_.isEmpty())
            return;
        t.at(20);
        const QString file = SetHTMLHelpStrings(intHelpFile);
        t.at(30);
        help::htmlHelp(fileArgument(file, strWindow), help::DisplayToc, 0);
    } catch (...) {
        t.capture();
        grenlow::passError(this, t, grenlow::NumberForm::HexWhenNotPositive);
    }
}

void Fundamentals::HTMLHelpIndex(qint16 intHelpFile, const QString& strWindow)
{
    automation::Trap t(Source + QStringLiteral("HTMLHelpIndex"));
    try {
        t.at(10);
        if (helpLocation_.isEmpty())
            return;
        t.at(20);
        const QString file = SetHTMLHelpStrings(intHelpFile);
        t.at(30);
        help::htmlHelp(fileArgument(file, strWindow), help::DisplayIndex, 0);
    } catch (...) {
        t.capture();
        grenlow::passError(this, t, grenlow::NumberForm::HexWhenNotPositive);
    }
}

void Fundamentals::HTMLShowTopic(QWidget* form, qint16 intHelpFile, const QString& strWindow,
                                 const QString& strTopic)
{
    automation::Trap t(Source + QStringLiteral("HTMLShowTopic"));
    try {
        t.at(10);
        if (helpLocation_.isEmpty())
            return;
        t.at(20);
        const QString file = SetHTMLHelpStrings(intHelpFile);
        t.at(30);
        requireForm(form);
        help::htmlHelp(fileArgument(file, strWindow), help::DisplayTopic, strTopic);
    } catch (...) {
        t.capture();
        grenlow::passError(this, t, grenlow::NumberForm::HexWhenNotPositive);
    }
}

void Fundamentals::HTMLShowTopicID(QWidget* owner, qint16 intHelpFile, const QString& strWindow, qint32 lngTopicID)
{
    automation::Trap t(Source + QStringLiteral("HTMLShowTopicID"));
    try {
        t.at(10);
        if (helpLocation_.isEmpty() || lngTopicID == 0)
            return;
        t.at(20);
        const QString file = SetHTMLHelpStrings(intHelpFile);
        t.at(30);
        Q_UNUSED(owner); // the viewer's windows belong to the desktop's browser
        help::htmlHelp(fileArgument(file, strWindow), help::HelpContext, lngTopicID);
    } catch (...) {
        t.capture();
        grenlow::passError(this, t, grenlow::NumberForm::HexWhenNotPositive);
    }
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
