// The context file: saving with daily backups and a second copy, loading with load
// validation and recovery, the reader of the file's text, and context-file logging.

#include "foundation/context/ContextCls.h"

#include "foundation/context/ContextFileText.h"
#include "foundation/services/ErrorProtocol.h"
#include "foundation/utilities/DriveFolderRoutines.h"
#include "foundation/utilities/LibraryState.h"
#include "foundation/utilities/ValueRoutines.h"
#include "foundation/utilities/WindowsRoutines.h"
#include "platform/automation/Error.h"
#include "platform/automation/FileNames.h"
#include "platform/automation/Runtime.h"
#include "platform/automation/SaveFailure.h"
#include "platform/automation/Trap.h"
#include "platform/files/ReadFile.h"
#include "platform/files/SaveFile.h"
#include "platform/scripting/FileSystem.h"
#include "platform/scripting/Paths.h"

#include <QLocale>
#include <QStringView>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace grenlow {

using namespace contextfile;

namespace {

constexpr int MaxNesting = 64;       // elements within elements the reader accepts
// The most rows a text selection can hold: one per information item the text selector
// offers (the EXIF, IPTC, file and album items and an album's custom fields come to a
// few hundred). A gap is filled with empty rows only up to this row; an item beyond it
// is damaged and dropped, so that no file can make the load build millions of rows.
constexpr qint32 MaxTextSelectionRows = 1000;
constexpr qsizetype LogPiece = 15000; // characters per context-file log line
constexpr int LogPieces = 4;          // log lines of one context file at most (about 60,000 characters)

const QString TextSelectionIds[] = {
    QStringLiteral("ShowTextDesc"), QStringLiteral("ShowTextInd"), QStringLiteral("ShowTextPrefix"),
    QStringLiteral("ShowTextSep"),
};

bool isTextSelectionId(const QString& id)
{
    return std::find(std::begin(TextSelectionIds), std::end(TextSelectionIds), id) != std::end(TextSelectionIds);
}

QString applicationTitle()
{
    const QString& t = utilities::library().applicationTitle;
    return t.isEmpty() ? QStringLiteral("Grenlow") : t;
}

QDateTime fileDate(const QString& path)
{
    return utilities::GetFileDate(scripting::File(path));
}

bool writtenOnEarlierDay(const QString& path)
{
    return fileDate(path).date() < QDate::currentDate();
}

// Where a link at path leads (path itself when no link stands there): the user's own
// file, which a save replaces and which is cycled, put aside and read in its place.
QString linkTarget(const QString& path)
{
    const files::LinkTarget found = files::followLinks(fsname::encode(path));
    return found.error != 0 ? path : fsname::decode(found.path);
}

// Context files, their copies and their cycles are looked for, read and renamed by their
// bytes (fsname), so that a file in a folder whose name is not valid UTF-8 is found.
bool isFileAt(const QString& path)
{
    struct stat st {};
    return ::stat(fsname::encode(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// Anything stands at path (a link that leads nowhere too).
bool presentAt(const QString& path)
{
    struct stat st {};
    return ::lstat(fsname::encode(path).constData(), &st) == 0;
}

// Renames from to to where nothing stands at to; false when that cannot be done.
bool renameNoReplace(const QString& from, const QString& to)
{
    const int err = fsname::renameNoReplace(from, to);
    errno = err;
    return err == 0;
}

// The file's bytes: a regular file of at most 64 MiB, read without waiting; the
// failure of a file that cannot be opened or read, or is refused.
files::SaveStatus readBytes(const QString& path, QByteArray& out)
{
    return files::readFile(fsname::encode(path), out, files::ContextFileBound);
}

// The names of what a folder holds other than folders (a link counts as what it leads
// to), in name order; none when the folder cannot be read.
QStringList fileNamesIn(const QString& folder)
{
    QStringList names;
    fsname::walkFolder(folder, [&](const fsname::FolderEntry& e) {
        struct stat st {};
        if ((e.status(st, true) || e.status(st, false)) && !S_ISDIR(st.st_mode))
            names.append(fsname::decode(e.bytes()));
        return true;
    });
    names.sort();
    return names;
}

// The permission bits of the file at path (KeepMode when there is none).
int modeOf(const QString& path)
{
    struct stat st {};
    if (::stat(fsname::encode(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return files::KeepMode;
    return int(st.st_mode & 07777);
}

// The file's new content, written whole beside it and flushed to the disk; the file of
// that name is untouched until commitWhole. A failure raises the file error. A context
// file is the user's own: a link at its name is followed and the file it leads to is
// replaced in its folder, its mode kept (or mode, when the file was put aside).
std::unique_ptr<files::PendingFile> stageWhole(const QString& path, const QByteArray& bytes,
                                               int mode = files::KeepMode)
{
    auto f = std::make_unique<files::PendingFile>(fsname::encode(path), files::AtLink::Follow, mode);
    if (!f->open() || !f->write(bytes) || !f->sync())
        automation::raiseSaveFailure(f->status());
    return f;
}

void commitWhole(files::PendingFile& f)
{
    if (!f.commit())
        automation::raiseSaveFailure(f.status());
}

void writeWhole(const QString& path, const QByteArray& bytes, int mode = files::KeepMode)
{
    commitWhole(*stageWhole(path, bytes, mode));
}

QByteArray readWhole(const QString& path)
{
    QByteArray bytes;
    if (const files::SaveStatus read = readBytes(path, bytes); !read.ok()) {
        // A kind or size refused says so; other failures are the run time's own.
        if (!read.reason.isEmpty())
            automation::raise(automation::ErrPathFileAccess, QString(), automation::saveFailure(read).description);
        struct stat st {};
        automation::raise(::stat(fsname::encode(path).constData(), &st) == 0 ? automation::ErrPathFileAccess
                                                                             : automation::ErrFileNotFound,
                          QString(), {});
    }
    return bytes;
}

// The file's text with its line ends dropped (CR LF, LF or CR end a line).
QString joinedLines(const QByteArray& bytes)
{
    QString text = decodeFileBytes(bytes);
    text.remove(u'\r');
    text.remove(u'\n');
    return text;
}

// Gives the file the first free name "<name>_corrupt(n)" in its folder; returns it.
QString markCorrupt(const QString& path)
{
    for (qint32 n = 1; n <= 32767; ++n) {
        const QString name = path + QStringLiteral("_corrupt(") + QString::number(n) + u')';
        if (presentAt(name))
            continue;
        if (!renameNoReplace(path, name)) {
            if (errno == EEXIST)
                continue; // the name was taken meanwhile: the next one
            automation::raise(automation::ErrPathFileAccess, QString(), {});
        }
        return name;
    }
    automation::raise(automation::ErrOverflow);
}

qsizetype indexIn(const QString& s, QChar c, qsizetype from, qsizetype to)
{
    if (from >= to)
        return -1;
    const qsizetype i = QStringView(s).sliced(from, to - from).indexOf(c);
    return i < 0 ? -1 : from + i;
}

qsizetype indexIn(const QString& s, const QString& what, qsizetype from, qsizetype to)
{
    if (from >= to)
        return -1;
    const qsizetype i = QStringView(s).sliced(from, to - from).indexOf(what);
    return i < 0 ? -1 : from + i;
}

// Raised by the reader after it has logged why it rejects a text.
struct TextRejected : automation::Error {
    using automation::Error::Error;
};

} // namespace

// ---------------------------------------------------------------------------------
// The reader: cuts the text into elements, attributes and element texts and drives
// the item builder. A text whose element lacks its closing ">" or its end tag, or
// whose elements nest too deeply, is rejected.

class ContextFileReader {
public:
    ContextFileReader(ContextCls& context, const QString& text) : ctx_(context), s_(text) {}

    void run() { decode(0, s_.size(), 1); }

private:
    void fail(const QString& why) { automation::raise(automation::ErrInvalidCall, QString(), why); }

    void decode(qsizetype b, qsizetype e, int depth)
    {
        automation::Trap t(QStringLiteral("Grenlow/ContextCls/DecodeXML"));
        QString elementName;
        try {
            t.at(10);
            if (depth > MaxNesting)
                fail(QStringLiteral("Elements nested too deeply"));
            while (b < e) {
                t.at(20);
                const qsizetype lt = indexIn(s_, u'<', b, e);
                if (lt > b) {
                    // Text before the next element belongs to the element before it.
                    if (!elementName.isEmpty())
                        ctx_.ProcessXML(1, elementName, s_.mid(b, lt - b));
                    b = lt;
                }

                t.at(30);
                const qsizetype gt = indexIn(s_, u'>', b, e);
                if (gt < 0)
                    fail(QStringLiteral("An element has no closing '>'"));
                const qsizetype sp = indexIn(s_, u' ', b, gt);
                const qsizetype nameEnd = sp < 0 ? gt : sp;
                const qsizetype nameStart = lt >= 0 ? b + 1 : b;
                elementName = s_.mid(nameStart, nameEnd - nameStart);
                ctx_.ProcessXML(0, elementName);

                t.at(40);
                qsizetype contentStart = gt + 1;
                if (nameEnd != gt)
                    contentStart = attributes(elementName, nameEnd + 1, e);

                t.at(50);
                const QString endTag = QStringLiteral("</") + elementName + u'>';
                const qsizetype et = indexIn(s_, endTag, b, e);
                if (et < 0 || et < contentStart)
                    fail(QStringLiteral("The end tag ") + endTag + QStringLiteral(" is missing"));

                t.at(60);
                b = et + endTag.size();
                while (b < e && s_.at(b) == u' ')
                    ++b;
                while (e > b && s_.at(e - 1) == u' ')
                    --e;

                t.at(70);
                const qsizetype inner = indexIn(s_, u'<', contentStart, et);
                if (inner < 0) {
                    ctx_.ProcessXML(1, elementName, s_.mid(contentStart, et - contentStart));
                } else {
                    ctx_.ProcessXML(1, elementName, s_.mid(contentStart, inner - contentStart));
                    decode(inner, et, depth + 1);
                }
            }
        } catch (...) {
            const automation::Error caught = t.capture();
            logAndClearError(ctx_.services(), t, {QStringLiteral("XML: ") + maskSecrets(s_.mid(b, e - b))});
            throw TextRejected(caught.number, t.source(), caught.description);
        }
    }

    // Scans the attributes from pos; returns the position after the element's ">".
    qsizetype attributes(const QString& element, qsizetype pos, qsizetype e)
    {
        QString name, value;
        bool inValue = false, quoted = false;
        auto flush = [&] {
            if (!name.isEmpty())
                ctx_.ProcessXML(2, element, name, value);
            name.clear();
            value.clear();
            inValue = false;
            quoted = false;
        };
        while (pos < e - 1) { // the last character is never scanned
            const QChar c = s_.at(pos);
            if (!inValue) {
                if (c == u' ') {
                    flush();
                } else if (c == u'>') {
                    flush();
                    return pos + 1;
                } else if (c == u'=') {
                    inValue = true;
                    quoted = false;
                    value.clear();
                } else {
                    name += c;
                }
            } else if (c == u'"') {
                if (value.isEmpty() && !quoted)
                    quoted = true;
                else
                    flush(); // closes the value, an empty quoted one included
            } else if (c == u' ') {
                if (value.isEmpty())
                    ; // skipped, even inside quotes
                else if (quoted)
                    value += c;
                else {
                    flush();
                    continue; // read again as a separator
                }
            } else if (c == u'>') {
                if (quoted)
                    value += c;
                else {
                    flush();
                    continue; // read again: ends the scan
                }
            } else {
                value += c;
            }
            ++pos;
        }
        fail(QStringLiteral("An element has no closing '>'"));
        return e;
    }

    ContextCls& ctx_;
    const QString& s_;
};

// ---------------------------------------------------------------------------------
// Item builder and load validation

void ContextCls::ProcessXML(qint16 xmlPortion, const QString& xmlTag, const QString& attrOrElement,
                            const QString& attrVal)
{
    automation::Trap t(QStringLiteral("Grenlow/ContextCls/ProcessXML"));
    try {
        t.at(10);
        if (xmlTag.toLower() == QLatin1String("context"))
            return;
        switch (xmlPortion) {
        case 0:
            t.at(20);
            pendingItem_ = ContextItem{};
            pendingItem_->Tag = xmlTag;
            break;
        case 2:
            t.at(30);
            if (!pendingItem_)
                automation::raise(automation::ErrObjectNotSet);
            if (attrOrElement == QLatin1String("id")) {
                pendingItem_->Id = DecodeSpecialChrs(attrVal);
            } else if (attrOrElement == QLatin1String("instance")) {
                bool ok = false;
                const double n = QLocale::c().toDouble(attrVal.trimmed(), &ok);
                if (!ok)
                    automation::raise(automation::ErrTypeMismatch);
                pendingItem_->Instance = automation::toInt16(n);
            }
            break;
        case 1: {
            t.at(40);
            if (!pendingItem_)
                automation::raise(automation::ErrObjectNotSet);
            ContextItem item = *pendingItem_;
            pendingItem_.reset();
            item.Value = DecodeSpecialChrs(attrOrElement);
            t.at(50);
            if (ValidateLoadItem(item)) {
                item.Key = NextContextKey();
                (loadTarget_ ? *loadTarget_ : items_).append(item);
            }
            break;
        }
        default:
            break;
        }
    } catch (...) {
        report(t);
    }
}

bool ContextCls::ValidateLoadItem(ContextItem& item)
{
    automation::Trap t(QStringLiteral("Grenlow/ContextCls/ValidateLoadItem"));
    bool result = true;
    try {
        QList<ContextItem>& target = loadTarget_ ? *loadTarget_ : items_;
        auto fill = [&](qint32 from, qint32 to) {
            for (qint32 n = from; n <= to; ++n) {
                ContextItem filler;
                filler.Tag = item.Tag;
                filler.Id = item.Id;
                filler.Instance = static_cast<qint16>(n);
                filler.Key = NextContextKey();
                target.append(filler);
            }
        };

        t.at(10);
        if (name_ == QLatin1String("NewAlbumDefaults")
            && item.Tag.compare(QLatin1String("Caption"), Qt::CaseInsensitive) == 0
            && item.Id.compare(QLatin1String("ShowTextSep"), Qt::CaseInsensitive) == 0) {
            QString v = item.Value;
            v.remove(QStringLiteral("\\b"));
            v.remove(QStringLiteral("\\c"));
            if (v != item.Value) {
                changed_ = true;
                item.Value = v;
            }
        }

        t.at(15);
        // A Tag the writer could not write so that it is read back (the reader gives one
        // only from outside the root element: a Tag ending in "</context" would end the
        // root early) makes a damaged item; the file is kept aside before a save
        // replaces it. Every other item is kept: Ids go escaped, and "<", tabs and other
        // control characters and blanks outside ASCII in a Tag are read back as written.
        if (!isWritableTag(item.Tag)) {
            services().log(QStringLiteral("ContextCls LOAD of ") + name_ + QStringLiteral(" Tag: ") + item.Tag
                           + QStringLiteral(" Id: ") + item.Id + QStringLiteral(" Dropped: a name the file cannot hold"));
            changed_ = true;
            droppedOnLoad_ = true;
            return false;
        }

        t.at(20);
        const QString key = item.Tag + QStringLiteral("$$") + item.Id;
        const bool textSelection = isTextSelectionId(item.Id);
        // A row number no text selection reaches, or a gap no real one has.
        auto beyondRows = [&](qint32 expected) {
            return item.Instance > MaxTextSelectionRows || item.Instance - expected > MaxTextSelectionRows;
        };
        auto found = loadInstances_.find(key);
        if (found != loadInstances_.end()) {
            t.at(30);
            qint32 expected = found.value() + 1;
            if (item.Instance < expected) {
                if (item.Id != QLatin1String("Created"))
                    LogLoadMismatch(expected, item);
                return false;
            }
            if (item.Instance > expected) {
                LogLoadMismatch(expected, item);
                if (textSelection && beyondRows(expected)) {
                    changed_ = true;
                    droppedOnLoad_ = true;
                    return false;
                }
                if (textSelection) {
                    fill(expected, item.Instance - 1);
                    expected = item.Instance;
                } else {
                    item.Instance = static_cast<qint16>(expected);
                }
                changed_ = true;
            }
            found.value() = expected;
        } else {
            t.at(40);
            qint32 expected = 1;
            if (item.Instance != 1) {
                LogLoadMismatch(1, item);
                if (textSelection && beyondRows(1)) {
                    changed_ = true;
                    droppedOnLoad_ = true;
                    return false;
                }
                if (textSelection) {
                    fill(1, item.Instance - 1);
                    expected = item.Instance;
                } else {
                    item.Instance = 1;
                }
                changed_ = true;
            }
            loadInstances_.insert(key, expected);
        }
    } catch (...) {
        report(t);
    }
    return result;
}

void ContextCls::LogLoadMismatch(qint32 expected, const ContextItem& item)
{
    services().log(QStringLiteral("ContextCls LOAD of ") + name_ + QStringLiteral(" Tag: ") + item.Tag
                   + QStringLiteral(" Id: ") + item.Id + QStringLiteral(" Expected Instance: ")
                   + QString::number(expected) + QStringLiteral(" Got: ") + QString::number(item.Instance));
}

// Reads text into target; false when the reader rejected it (it has logged why).
bool ContextCls::decodeInto(const QString& text, QList<ContextItem>& target)
{
    struct Restore {
        ContextCls& c;
        ~Restore()
        {
            c.loadTarget_ = nullptr;
            c.pendingItem_.reset();
        }
    } restore{*this};
    loadTarget_ = &target;
    pendingItem_.reset();
    try {
        ContextFileReader(*this, text).run();
    } catch (const TextRejected&) {
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------
// Saving

QString ContextCls::buildText(bool maskSecretValues) const
{
    QString text;
    text.reserve(19 + items_.size() * 64);
    text += QStringLiteral("<context>");
    for (const ContextItem& item : items_) {
        // An item whose Tag cannot be written so that it is read back (the root's name, a
        // Tag with a blank, ">" or a line end), or whose Id begins with a blank (the
        // reader skips it), is left out: every saved file loads as it was saved. Every
        // other Id can be written: it goes escaped.
        if (!isWritableTag(item.Tag) || !isWritableId(item.Id))
            continue;
        text += u'<';
        text += item.Tag;
        text += QStringLiteral(" id=\"");
        text += EncodeAttributeValue(item.Id);
        text += QStringLiteral("\" instance=\"");
        text += QString::number(item.Instance);
        text += QStringLiteral("\">");
        text += (maskSecretValues && isSecretId(item.Id) && !item.Value.isEmpty()) ? maskedValue()
                                                                                   : EncodeSpecialChrs(item.Value);
        text += QStringLiteral("</");
        text += item.Tag;
        text += QStringLiteral(">\r\n");
    }
    text += QStringLiteral("</context>");
    return text;
}

bool ContextCls::Save(const QString& filename)
{
    automation::Trap t(QStringLiteral("Grenlow/ContextCls/Save"));
    QString target;
    try {
        t.at(10);
        if (!filename.isEmpty()) {
            target = filename;
            saveLocation_ = filename;
        } else {
            target = saveLocation_;
            if (target.isEmpty())
                automation::raise(-1, QStringLiteral("Grenlow/ContextCls/Save Default context save filename is blank"));
        }

        t.at(20);
        const QString text = buildText(false);
        const QByteArray bytes = text.toUtf8();
        // An item the file cannot hold (only CloneAdd stores one) is left out; say so.
        for (const ContextItem& item : items_) {
            if (!isWritableTag(item.Tag) || !isWritableId(item.Id))
                services().log(QStringLiteral("ContextCls SAVE of ") + name_ + QStringLiteral(" Tag: ") + item.Tag
                               + QStringLiteral(" Id: ") + item.Id
                               + QStringLiteral(" Dropped: a name the file cannot hold"));
        }

        t.at(30);
        const QString name = scripting::GetFileName(target);
        const QString logText = buildText(true);
        if (name == QLatin1String("CalibrationSettings.kvx"))
            services().log(QStringLiteral("Context Save: CalibrationSettings.kvx ") + crlfToTilde(logText).left(200));
        else
            LogContextFile(name, logText);

        // The new content is whole on the disk before an earlier day's file goes to its
        // backup cycle, so that a failed write leaves the file where and as it was.
        t.at(50);
        const QString folder = scripting::GetParentFolderName(fsname::absolute(target));
        if (!scripting::FolderExists(folder) && !utilities::CreateFolderPath(folder))
            automation::raise(-1, QStringLiteral("Grenlow/ContextCls/Save"),
                              QStringLiteral("Unable to create folder: ") + folder);

        t.at(60);
        std::unique_ptr<files::PendingFile> staged = stageWhole(target, bytes);
        // The user's file, where a link at the target's name leads.
        const QString file = fsname::decode(staged->target());
        keepAsideBeforeSave(file);
        t.at(40);
        if (isFileAt(file) && writtenOnEarlierDay(file))
            RenameAsNextFileCycle(file, 4);
        t.at(60);
        commitWhole(*staged);
        changed_ = false; // only now is the context's state on disk

        t.at(80);
        const QString copy = scripting::joinPath(utilities::GetWindowsFolderPath(), name);
        for (int attempt = 1;; ++attempt) {
            try {
                staged = stageWhole(copy, bytes);
                break;
            } catch (const automation::Error&) {
                if (attempt >= 2)
                    throw;
            }
            utilities::Pause(1);
        }
        t.at(70);
        const QString copyFile = fsname::decode(staged->target());
        if (isFileAt(copyFile) && writtenOnEarlierDay(copyFile))
            RenameAsNextFileCycle(copyFile, 4);
        t.at(80);
        commitWhole(*staged);
        return true;
    } catch (...) {
        t.capture();
        IAppServices& s = services();
        s.AppErrorPreserve(t.source(), t.section());
        s.SessionLogAdd(QStringLiteral("Save File: ") + target);
        s.AppErrorLog(true, true);
    }
    return false;
}

// ---------------------------------------------------------------------------------
// Loading

bool ContextCls::Load(const QString& filename)
{
    const QString section = QStringLiteral("Initialize: ") + filename;
    automation::Trap t(QStringLiteral("Grenlow/ContextCls/Load"), section);
    const bool changedBefore = changed_;
    try {
        t.at(10);
        loadInstances_.clear();
        changed_ = false;
        droppedOnLoad_ = false;

        t.at(20);
        if (!isFileAt(filename))
            return false;

        t.at(30);
        const QString text = joinedLines(readWhole(filename));

        t.at(40);
        if (filename.contains(QLatin1String("CalibrationSettings.kvx")))
            services().log(QStringLiteral("Context log: ") + filename + u' '
                           + crlfToTilde(maskSecrets(text)).left(200));
        else
            LogContextFile(filename, maskSecrets(text));

        t.at(50);
        QList<ContextItem> staged;
        if (decodeInto(text, staged)) {
            // An empty file loads, but where its second copy holds items the copy is
            // taken, as for a file that cannot be read: a save would otherwise write the
            // empty context over both.
            if (text.isEmpty())
                takeCopyOfEmptyFile(filename, staged);
            items_.append(staged);
            saveLocation_ = filename;
            loadInstances_.clear();
            if (droppedOnLoad_)
                keepAside_.append(linkTarget(filename));
            return true;
        }

        // The file is rejected: it is put aside and the second copy takes its place (in
        // the folder and with the mode of the file a link at its name leads to).
        t.at(60);
        services().SessionLogAdd(QStringLiteral("Error occurred loading: ") + filename);
        const QDateTime rejectedDate = fileDate(filename);
        const QString rejected = linkTarget(filename);
        const int rejectedMode = modeOf(rejected);
        markCorrupt(rejected);

        t.at(70);
        const QString copy = scripting::joinPath(utilities::GetWindowsFolderPath(), scripting::GetFileName(filename));
        const QString title = applicationTitle() + QStringLiteral(" Context File Error");
        if (isFileAt(copy)) {
            const QDateTime copyDate = fileDate(copy);
            services().Msgbox(QStringLiteral("Error reading the context file: ") + filename + QStringLiteral(" dated: ")
                                  + automation::generalDate(rejectedDate)
                                  + QStringLiteral("\r\n\r\nReverting to version saved on: ")
                                  + automation::generalDate(copyDate),
                              0, title);
            t.at(80);
            const QByteArray copyBytes = readWhole(copy);
            staged.clear();
            loadInstances_.clear();
            changed_ = false;
            droppedOnLoad_ = false;
            if (decodeInto(joinedLines(copyBytes), staged)) {
                t.at(90);
                writeWhole(filename, copyBytes, rejectedMode);
                items_.append(staged);
                loadInstances_.clear();
                if (droppedOnLoad_)
                    keepAside_.append(linkTarget(filename));
                return true;
            }
            t.at(100);
            services().Msgbox(QStringLiteral("Error reading the backup configuration file: ") + copy
                                  + QStringLiteral(" dated: ") + automation::generalDate(copyDate)
                                  + QStringLiteral("\r\n\r\nReverting to an empty configuration file."),
                              0, title);
            markCorrupt(linkTarget(copy));
        } else {
            t.at(110);
            services().Msgbox(QStringLiteral("The backup configuration file: ") + copy
                                  + QStringLiteral(" does not exist."),
                              0, title);
        }
        // Nothing usable was read: the items held before the call stay.
        changed_ = changedBefore;
        return false;
    } catch (...) {
        changed_ = changedBefore;
        report(t);
    }
    return false;
}

// An empty file whose second copy holds items: the copy's items are taken (in place of
// the file's none) and the copy is written back in the file's place, with a log line.
// A copy that is missing, empty or cannot be read leaves the empty file as it loaded.
void ContextCls::takeCopyOfEmptyFile(const QString& filename, QList<ContextItem>& staged)
{
    const QString copy = scripting::joinPath(utilities::GetWindowsFolderPath(), scripting::GetFileName(filename));
    if (linkTarget(copy) == linkTarget(filename) || !isFileAt(copy))
        return;
    QByteArray copyBytes;
    if (!readBytes(copy, copyBytes).ok())
        return;
    QList<ContextItem> fromCopy;
    loadInstances_.clear();
    if (!decodeInto(joinedLines(copyBytes), fromCopy) || fromCopy.isEmpty()) {
        loadInstances_.clear();
        changed_ = false; // nothing of the copy is taken
        droppedOnLoad_ = false;
        return;
    }
    services().log(QStringLiteral("Context file empty: ") + filename
                   + QStringLiteral(" - reverting to its second copy saved on: ")
                   + automation::generalDate(fileDate(copy)) + QStringLiteral(" (") + copy + u')');
    writeWhole(filename, copyBytes);
    staged = fromCopy;
}

// A file that held items the load dropped (a Tag no file can give back, a text-selection
// row beyond any selection) is put aside as "<name>_corrupt(n)", once, before the first
// save that replaces it.
void ContextCls::keepAsideBeforeSave(const QString& file)
{
    if (!keepAside_.contains(file))
        return;
    if (!isFileAt(file)) {
        keepAside_.removeAll(file);
        return;
    }
    const QString aside = markCorrupt(file);
    keepAside_.removeAll(file);
    services().log(QStringLiteral("Context Save: ") + file
                   + QStringLiteral(" held items that could not be loaded; the file is kept as ") + aside);
}

void ContextCls::log(const QString& Id)
{
    automation::Trap t(QStringLiteral("Grenlow/ContextCls/Log"));
    try {
        t.at(10);
        QString text = crlfToTilde(buildText(true));
        if (Id == QLatin1String("CALIBRATION"))
            text = text.left(200);
        t.at(20);
        services().log(QStringLiteral("Context log: ") + Id + u' ' + text);
    } catch (...) {
        report(t);
    }
}

// ---------------------------------------------------------------------------------
// Backup cycles

void ContextCls::RenameAsNextFileCycle(const QString& strFilename, qint16 intRetainCycles)
{
    automation::Trap t(QStringLiteral("Grenlow/ContextCls/RenameAsNextFileCycle"));
    try {
        t.at(10);
        const qsizetype slash = strFilename.lastIndexOf(u'/');
        if (slash < 0)
            automation::raise(automation::ErrInvalidCall, QString(),
                              QStringLiteral("No folder in the file name: ") + strFilename);
        const QString folder = fsname::folderOf(strFilename);
        const QString fileName = fsname::nameOf(strFilename);
        const qsizetype dot = fileName.lastIndexOf(u'.');
        const QString base = dot < 0 ? fileName : fileName.left(dot);
        const QString ext = dot < 0 ? QString() : fileName.mid(dot);

        t.at(20);
        // The cycles as they are named on disk (matched without regard to letter case).
        struct Cycle {
            qint64 number;
            QString name;
        };
        QList<Cycle> cycles;
        for (const QString& n : fileNamesIn(folder)) {
            if (n.size() < base.size() + ext.size() + 3)
                continue;
            if (!n.startsWith(base + u'(', Qt::CaseInsensitive) || !n.endsWith(u')' + ext, Qt::CaseInsensitive))
                continue;
            const QString digits = n.mid(base.size() + 1, n.size() - base.size() - ext.size() - 2);
            if (digits.isEmpty() || digits.size() > 10
                || !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
                continue;
            const qint64 number = digits.toLongLong();
            if (number > std::numeric_limits<qint32>::max())
                continue;
            cycles.append({number, n});
        }

        t.at(30);
        std::stable_sort(cycles.begin(), cycles.end(),
                         [](const Cycle& a, const Cycle& b) { return a.number < b.number; });

        t.at(40);
        const qsizetype excess =
            std::clamp<qsizetype>(cycles.size() - std::max<qint32>(intRetainCycles, 0) + 1, 0, cycles.size());
        for (qsizetype i = 0; i < excess; ++i) {
            const QString path = scripting::joinPath(folder, cycles[i].name);
            if (::unlink(fsname::encode(path).constData()) != 0) {
                if (!presentAt(path))
                    return; // gone meanwhile: ends silently
                automation::raise(automation::ErrPathFileAccess, QString(), {});
            }
        }

        t.at(50);
        const qint64 next = cycles.isEmpty() ? 1 : cycles.last().number + 1;
        const QString newPath =
            scripting::joinPath(folder, base + u'(' + QString::number(next) + u')' + ext);
        if (presentAt(newPath))
            return; // the name is taken: ends silently, the file keeps its name

        t.at(60);
        if (!renameNoReplace(strFilename, newPath)) {
            struct stat st {};
            if (::stat(fsname::encode(strFilename).constData(), &st) != 0)
                return;
            automation::raise(automation::ErrPathFileAccess, QString(), {});
        }
    } catch (...) {
        report(t);
    }
}

// ---------------------------------------------------------------------------------
// Context-file logging: pieces of about 15,000 characters, each ending after an
// element's end tag where the window holds one, otherwise at the window's end. The log
// keeps an excerpt of a large file: at most LogPieces pieces, then one line that says
// how much was left out, so that a file of many megabytes does not fill the log.

namespace {

QString notLoggedLine(const QString& label, qsizetype left, qsizetype total)
{
    return QStringLiteral("Context log: ") + label + QStringLiteral(" (the last ") + QString::number(left)
        + QStringLiteral(" of ") + QString::number(total) + QStringLiteral(" characters are not logged)");
}

} // namespace

void ContextCls::LogContextFile(const QString& label, const QString& text)
{
    QString prefix = QStringLiteral("Context log: ") + label + u' ';
    qint32 step = 0;
    try {
        step = 10;
        qsizetype start = 0;
        qsizetype limit = LogPiece + 1;
        int pieces = 0;
        // Each search looks only at text not searched before, so that logging costs
        // time in proportion to the text: the end tag is looked for within the window
        // from the piece's start, and the ">" after it is remembered, since the next
        // piece's end tag lies after the last one.
        qsizetype gtFrom = -1; // where the last search for ">" started (-1: none yet)
        qsizetype gtFound = -1; // what it found (-1: no ">" from gtFrom on)
        while (text.size() > limit) {
            step = 20;
            if (pieces == LogPieces) {
                services().log(notLoggedLine(label, text.size() - start, text.size()));
                return;
            }
            qsizetype end = -1; // index of the piece's last character
            qsizetype open = QStringView(text).sliced(start, limit - start).lastIndexOf(QLatin1String("</"));
            if (open >= 0) {
                open += start;
                if (gtFrom < 0 || gtFrom > open || (gtFound >= 0 && gtFound < open)) {
                    gtFrom = open;
                    gtFound = text.indexOf(u'>', open);
                }
                if (gtFound >= 0)
                    end = gtFound;
            }
            if (end < 0) {
                end = limit - 1;
                if (text.at(end) == u'\r' && end + 1 < text.size() && text.at(end + 1) == u'\n')
                    ++end; // never split a line break
            }
            step = 30;
            services().log(prefix + crlfToTilde(text.mid(start, end - start + 1)));
            prefix.clear();
            ++pieces;
            start = end + 1;
            limit = start + LogPiece;
        }
        step = 40;
        services().log(prefix + crlfToTilde(text.mid(start)));
    } catch (...) {
        const automation::Error e = automation::currentException();
        IAppServices& s = services();
        s.log(QStringLiteral("Grenlow/ContextCls/LogContextFile Error: ") + QString::number(e.number)
              + QStringLiteral(" Line: ") + QString::number(step) + u' ' + e.description);
        const qsizetype excerpt = LogPiece * LogPieces;
        s.log(prefix + crlfToTilde(text.left(excerpt)));
        if (text.size() > excerpt)
            s.log(notLoggedLine(label, text.size() - excerpt, text.size()));
    }
}

} // namespace grenlow
