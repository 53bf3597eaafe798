/*
 * Resolves help requests to pages in a folder named after the help file with the extension .help,
 * opens them through the desktop launcher, and logs every request, opened or not, in one
 * function-static state. htmlHelp splits its argument into file, inner topic and window, then
 * calls the show functions, each building a Request and handing it with the resolved page to
 * finish. textPopup instead reads one numbered section of a text page and returns it. Windows
 * named by opened requests are remembered until closeAll.
 */
#include "platform/help/Help.h"

#include "platform/automation/FileNames.h"
#include "platform/files/ReadFile.h"
#include "platform/system/Desktop.h"

#include <QDir>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace help {

namespace {

// Shared by every request: the log read through requests() and the window names read through
// openWindows().
struct HelpState {
    QList<Request> requests;
    QStringList windows;
};

HelpState& state()
{
    static HelpState s;
    return s;
}

const QString StartPage = QStringLiteral("index.htm");
const QString KeywordPage = QStringLiteral("keywords.htm");
const QString TopicMap = QStringLiteral("topics.map");

Request request(qint32 command, const QString& helpFile, const QString& window, const QString& topic)
{
    Request r;
    r.command = command;
    r.helpFile = helpFile;
    r.window = window;
    r.topic = topic;
    return r;
}

// Opens the file (with its anchor), records the request and remembers the window.
bool finish(Request r, const QString& file, const QString& anchor)
{
    // An empty page or a failed launch still logs the request, with opened false; a window is
    // remembered only once and only when its page opened.
    if (!file.isEmpty() && os::launchLocalDocument(file, anchor) == os::LaunchOpened) {
        r.page = file;
        r.opened = true;
        if (!r.window.isEmpty() && !state().windows.contains(r.window))
            state().windows.append(r.window);
    }
    state().requests.append(r);
    return r.opened;
}

QString anchorOf(const QString& topic)
{
    // Text after the first '#': "intro.htm#s2" gives "s2"; no '#' gives empty, so no anchor is
    // passed.
    const qsizetype hash = topic.indexOf(u'#');
    return hash < 0 ? QString() : topic.mid(hash + 1);
}

// Help files and their pages are looked at through their bytes (fsname), so that a help
// folder whose path is not valid UTF-8 is found.
bool statIs(const QString& path, mode_t type)
{
    struct stat st {};
    // stat follows links; only the file-type bits are compared.
    return !path.isEmpty() && ::stat(fsname::encode(path).constData(), &st) == 0 && (st.st_mode & S_IFMT) == type;
}

// The whole content of a regular file of at most 16 MiB, or nothing when it cannot be
// read.
bool readWhole(const QString& path, QByteArray& out)
{
    return !path.isEmpty() && files::readFile(fsname::encode(path), out, files::HelpFileBound).ok();
}

} // namespace

QString helpFolder(const QString& helpFile)
{
    if (helpFile.isEmpty())
        return {};
    const qsizetype slash = helpFile.lastIndexOf(u'/');
    const QString name = helpFile.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString base = dot > 0 ? name.left(dot) : name;
    const QString dir = slash < 0 ? QString() : slash == 0 ? QStringLiteral("/") : helpFile.left(slash);
    // "/doc/app.chm" gives "/doc/app.help"; "app.chm" gives "app.help"; a leading dot is no
    // extension, so ".hid" gives ".hid.help".
    return QDir::cleanPath((dir.isEmpty() ? QStringLiteral(".") : dir) + u'/' + base + QStringLiteral(".help"));
}

QString locationFile(const QString& location)
{
    // Split at the first "::": "app.chm::/intro.htm" gives file "app.chm" and topic "/intro.htm".
    const qsizetype sep = location.indexOf(QStringLiteral("::"));
    return sep < 0 ? location : location.left(sep);
}

QString locationTopic(const QString& location)
{
    const qsizetype sep = location.indexOf(QStringLiteral("::"));
    return sep < 0 ? QString() : location.mid(sep + 2);
}

bool helpAvailable(const QString& helpFile)
{
    if (helpFile.isEmpty())
        return false;
    // Help counts as present when either the file itself or its .help folder exists.
    return statIs(helpFile, S_IFREG) || statIs(helpFolder(helpFile), S_IFDIR);
}

QString pageForContext(const QString& helpFile, qint32 contextId)
{
    const QString folder = helpFolder(helpFile);
    if (folder.isEmpty())
        return {};
    QByteArray bytes;
    if (!readWhole(folder + u'/' + TopicMap, bytes))
        return {};
    const QString text = QString::fromUtf8(bytes);
    // Lines of topics.map read "id=page"; blank lines, lines starting with ';' or '#' and lines
    // with no key before '=' are skipped. The first matching id wins: "42 = intro.htm#s2" gives
    // "intro.htm#s2".
    for (const QString& raw : text.split(u'\n')) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0)
            continue;
        bool ok = false;
        const qint32 id = line.left(eq).trimmed().toInt(&ok, 10);
        if (ok && id == contextId)
            return line.mid(eq + 1).trimmed();
    }
    return {};
}

QString pageFile(const QString& helpFile, const QString& topic)
{
    const QString folder = helpFolder(helpFile);
    if (folder.isEmpty())
        return {};
    // The anchor and leading slashes go: "/intro.htm#s2" gives "intro.htm".
    QString name = topic.section(u'#', 0, 0);
    while (name.startsWith(u'/'))
        name.remove(0, 1);
    if (name.isEmpty())
        return {};
    // The page must lie inside the folder, also after links are followed.
    const QString candidate = QDir::cleanPath(folder + u'/' + name);
    // "../x.htm" in folder "/doc/app.help" cleans to "/doc/x.htm", which lacks the folder prefix
    // and is refused.
    if (!candidate.startsWith(folder + u'/'))
        return {};
    if (!statIs(candidate, S_IFREG))
        return {};
    // Both paths are resolved so that a link leading out of the folder fails the prefix test; a
    // folder that cannot be resolved fails too.
    const QString realFolder = fsname::realPath(folder);
    const QString realPage = fsname::realPath(candidate);
    if (realFolder.isEmpty() || !realPage.startsWith(realFolder + u'/'))
        return {};
    return candidate;
}

bool showContents(const QString& helpFile, const QString& window)
{
    const Request r = request(DisplayToc, helpFile, window, StartPage);
    return finish(r, pageFile(helpFile, StartPage), {});
}

bool showIndex(const QString& helpFile, const QString& window)
{
    // Without a keyword page, the start page.
    const QString keywords = pageFile(helpFile, KeywordPage);
    // The logged topic names the page actually tried.
    const QString topic = keywords.isEmpty() ? StartPage : KeywordPage;
    const Request r = request(DisplayIndex, helpFile, window, topic);
    return finish(r, keywords.isEmpty() ? pageFile(helpFile, StartPage) : keywords, {});
}

bool showTopic(const QString& helpFile, const QString& window, const QString& topic)
{
    const Request r = request(DisplayTopic, helpFile, window, topic);
    return finish(r, pageFile(helpFile, topic), anchorOf(topic));
}

bool showContext(const QString& helpFile, const QString& window, qint32 contextId)
{
    const QString topic = pageForContext(helpFile, contextId);
    // contextId is logged even when topics.map maps no page; the request then stays unopened.
    Request r = request(HelpContext, helpFile, window, topic);
    r.contextId = contextId;
    return finish(r, pageFile(helpFile, topic), anchorOf(topic));
}

void closeAll()
{
    // Logged with no file; the remembered windows are forgotten.
    state().requests.append(request(CloseAll, {}, {}, {}));
    state().windows.clear();
}

bool htmlHelp(const QString& fileArgument, qint32 command, const QVariant& data)
{
    if (command == CloseAll) {
        closeAll();
        return true;
    }
    // "file>window": the window follows the last ">" (a path holds none).
    QString file = fileArgument;
    QString window;
    // "app.chm::/intro.htm>main" gives window "main", then file "app.chm" and inner topic
    // "/intro.htm".
    const qsizetype gt = fileArgument.lastIndexOf(u'>');
    if (gt >= 0) {
        file = fileArgument.left(gt);
        window = fileArgument.mid(gt + 1);
    }
    const QString inner = locationTopic(file);
    file = locationFile(file);
    switch (command) {
    case DisplayToc:
        return showContents(file, window);
    case DisplayIndex:
        return showIndex(file, window);
    case DisplayTopic: {
        // A non-empty data string takes the place of the topic inside the file argument.
        const QString topic = data.isValid() && !data.toString().isEmpty() ? data.toString() : inner;
        return showTopic(file, window, topic);
    }
    case HelpContext:
        return showContext(file, window, data.toInt());
    default:
        // Other commands are only logged and return false.
        state().requests.append(request(command, file, window, data.toString()));
        return false;
    }
}

QString textPopup(const QString& location, qint32 id)
{
    const QString file = locationFile(location);
    QString topic = locationTopic(location);
    if (topic.isEmpty())
        topic = QStringLiteral("/WhatsThis.txt");
    Request r = request(DisplayTextPopup, file, {}, topic);
    r.contextId = id;
    QString text;
    // Id 0 reads nothing: the request is logged with empty text.
    const QString page = id != 0 ? pageFile(file, topic) : QString();
    QByteArray bytes;
    if (!page.isEmpty() && readWhole(page, bytes)) {
        bool inside = false;
        QStringList lines;
        for (const QByteArray& raw : bytes.split('\n')) {
            const QString line = QString::fromUtf8(raw).remove(u'\r');
            // A section runs from the line ".topic N" whose N equals id up to the next ".topic"
            // line; '\r' is dropped so CRLF pages match.
            if (line.startsWith(QLatin1String(".topic"))) {
                if (inside)
                    break;
                bool ok = false;
                inside = line.mid(6).trimmed().toInt(&ok) == id && ok;
                continue;
            }
            if (inside)
                lines.append(line);
        }
        text = lines.join(u'\n').trimmed();
        r.page = page;
        // Opened only when the section held text.
        r.opened = !text.isEmpty();
    }
    state().requests.append(r);
    return text;
}

QStringList openWindows() { return state().windows; }
// The log grows until clearRequests; the reference stays valid since the state is function-static.
const QList<Request>& requests() { return state().requests; }
void clearRequests() { state().requests.clear(); }

} // namespace help
