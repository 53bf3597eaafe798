#pragma once
// The application-services object as the libraries see it. The host creates one
// (the Fundamentals control of Tessaly30 implements this interface) and hands it to
// every component; the classes of this library keep the one they were given and
// reach it only through these members.

#include "platform/automation/Export.h"
#include "platform/automation/Object.h"

#include <QString>

class QWidget;

namespace grenlow {

// OLE colour: an RGB value 0x00BBGGRR, or a system colour with the top bit set
// (0x8000000F button face, 0x80000010 button shadow).
using OleColor = quint32;

class LUMORI_EXPORT IAppServices {
public:
    virtual ~IAppServices() = default;

    // Error protocol.
    virtual void AppErrorPreserve(const QString& gContext, const QString& activity) = 0;
    virtual qint16 AppErrorLog(bool PutMessage, bool Informative = false, bool ClearError = false) = 0;
    virtual QString AppErrorClear() = 0;
    virtual void SetError() = 0;

    // Session log.
    virtual void SessionLogAdd(const QString& txtLine) = 0;
    virtual void SessionLogAddVerbose(const QString& txtLine) = 0;
    virtual void userInteraction(const QString& request, const QString& activity) = 0;
    virtual void log(const QString& msg) = 0;

    // Asking the user.
    virtual qint16 Msgbox(const QString& inpPrompt, qint16 buttons = 0, const QString& Title = {},
                          const QString& helpfile = {}, qint32 helpContextId = 0) = 0;

    // Shared automation objects by ProgID.
    virtual bool getObject(automation::ObjectPtr& obj, const QString& objName, QString& eMsg) = 0;

    // Identity and appearance.
    virtual QString ApplicationName() const = 0;
    virtual QString ApplicationPath() const = 0;
    virtual QString HelpLocation() const = 0;
    virtual OleColor ContrastColor() const = 0;
    virtual OleColor EdgeColor() const = 0;
    virtual bool WindowsScheme() const = 0;
    virtual QString EXIFDistUnit() const = 0;

    // Forms and help.
    virtual void FadeForm(QWidget* frmIn, qint32 fadeType = -1, qint64 sCol = -1, qint64 eCol = -1) = 0;
    virtual void HTMLShowTopicID(QWidget* owner, qint16 intHelpFile, const QString& strWindow, qint32 lngTopicID) = 0;
    virtual void Tutorial(QWidget* form, const QString& formName, const QString& pastEvent,
                          bool PlayRegardLess = false, bool blnPlayOnceRegardless = false) = 0;
};

} // namespace grenlow
