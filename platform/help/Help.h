#pragma once
// The help viewer: the application's help as a folder of HTML pages, shown in the
// desktop's browser.
//
// A help file keeps its usual name ("…/Lumori.chm"); its pages live in the
// folder beside it that has the same name with ".help" in place of the last extension
// ("…/Lumori.help/"; a name without an extension gets ".help" added). The folder holds
//
//   index.htm      the start page, shown for the contents;
//   keywords.htm   the keyword index (the start page is shown when there is none);
//   topics.map     context ids and their pages, one "id=page" a line, for example
//                  "2900=errors.htm"; blank lines and lines starting with ";" or "#"
//                  are skipped; the first line of an id counts;
//   the pages, in sub-folders as the topics name them ("frmEmail_Load_1.htm",
//   "/WhatsThis.txt", "howto/print.htm#layouts").
//
// A topic that leaves the folder ("../x") or names no existing file opens nothing.
// Pages open through the launch layer of the system (os::launchLocalDocument), so the
// same rules and the same test recording apply.
//
// Every request, whether it opened anything or not, is recorded (requests()); the
// windows named in requests that opened a page are remembered until closeAll()
// (openWindows()). The browser's own windows are the browser's: "closing" them only
// forgets the names. Nothing here checks whether the application has a help location;
// the callers do that.

#include "platform/automation/Export.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace help {

// The help engine's commands that the components use.
enum Command : qint32 {
    DisplayTopic = 0,  // data: the topic (a page inside the help)
    DisplayToc = 1,    // the contents
    DisplayIndex = 2,  // the keyword index
    DisplayTextPopup = 14, // a What's-this pop-up: data the pop-up id (textPopup)
    HelpContext = 15,  // data: a context id (topics.map)
    CloseAll = 18,     // every help window
};

struct Request {
    qint32 command = DisplayTopic;
    QString helpFile;   // as given (empty for CloseAll)
    QString window;     // the window name ("main", "UsageGuide"); empty when none
    QString topic;      // the topic asked for, or the page a context id maps to
    qint32 contextId = 0;
    QString page;       // the local file handed to the browser; empty when nothing opened
    bool opened = false;
};

// The folder of a help file's pages, without a trailing "/"; empty for an empty name.
LUMORI_EXPORT QString helpFolder(const QString& helpFile);
// A help location ("…/App.chm::/WhatsThis.txt"): the part before the first "::"
// (the whole text when it holds none), and the part after it ("" when none).
LUMORI_EXPORT QString locationFile(const QString& location);
LUMORI_EXPORT QString locationTopic(const QString& location);
// Whether the help can be shown: the help file or its folder of pages exists.
LUMORI_EXPORT bool helpAvailable(const QString& helpFile);
// The page topics.map gives for a context id; empty when there is none.
LUMORI_EXPORT QString pageForContext(const QString& helpFile, qint32 contextId);
// The existing local file a topic names inside the help's folder ("#anchor" left
// off); empty when it names none.
LUMORI_EXPORT QString pageFile(const QString& helpFile, const QString& topic);

// Each opens the page in the browser and answers whether it was handed over.
LUMORI_EXPORT bool showContents(const QString& helpFile, const QString& window = {});
LUMORI_EXPORT bool showIndex(const QString& helpFile, const QString& window = {});
LUMORI_EXPORT bool showTopic(const QString& helpFile, const QString& window, const QString& topic);
LUMORI_EXPORT bool showContext(const QString& helpFile, const QString& window, qint32 contextId);
LUMORI_EXPORT void closeAll();

// The text of the What's-this pop-up id (a control's What's-this help id): from the
// text-popup file the location names after "::" ("/WhatsThis.txt" when it names
// none) inside the help's folder, whose entries each begin with a line ".topic <id>"
// and run to the next such line. Empty when there is no such file or entry. Recorded
// as a request (DisplayTextPopup, the id, the file as its page; opened when a text
// was found); the caller shows the text beside the control.
LUMORI_EXPORT QString textPopup(const QString& location, qint32 id);

// The engine's single entry: a file argument "file>window" (the window part is
// optional; a "::topic" in the file part is the topic of DisplayTopic when data gives
// none), a command and its data (the topic text, or the context id). An unknown
// command is recorded and opens nothing.
LUMORI_EXPORT bool htmlHelp(const QString& fileArgument, qint32 command, const QVariant& data = {});

LUMORI_EXPORT QStringList openWindows();
LUMORI_EXPORT const QList<Request>& requests();
LUMORI_EXPORT void clearRequests();

} // namespace help
