/*
 * Keeps the process's printer object, the named PDF destinations listed beside the print system's
 * queues, and the user's lpoptions default. Printer wraps a QPrinter built either from a
 * QPrinterInfo queue or for a PDF file on A4 with fixed margins. Each query goes through need(),
 * which raises when no printer is selected, and details() turns the page layout into twips.
 * selectPrinterObject and removePdfDestinations swap a freshly built Printer's members into the
 * static object, so a build that throws leaves it as it was. The defaults functions split
 * lpoptions lines into keyword and destination, rewrite the Default line and save the whole file.
 */
#include "platform/printing/Printing.h"

#include "platform/automation/Error.h"
#include "platform/automation/FileNames.h"
#include "platform/automation/SaveFailure.h"
#include "platform/forms/Fonts.h"
#include "platform/files/ReadFile.h"

#include <QDir>
#include <QMap>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QtGlobal>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace printing {

namespace {

const QString kSource = QStringLiteral("Printer");

[[noreturn]] void fail(qint32 number, const QString& description)
{
    throw automation::Error(number, description, kSource);
}

// PDF destination name to PDF file path. A QMap iterates in sorted order, so pdfOrder keeps the
// order in which the names were added.
QMap<QString, QString>& pdfDestinations()
{
    static QMap<QString, QString> map;
    return map;
}
QStringList& pdfOrder()
{
    static QStringList order;
    return order;
}

qint32 toTwips(double millimetres)
{
    // 1440 twips per inch over 25.4 mm per inch. For example, 210 mm gives 11905.5, which lround
    // makes 11906.
    return qint32(std::lround(millimetres * 1440.0 / 25.4));
}

} // namespace

bool isValidPrinterName(const QString& name)
{
    if (name.isEmpty() || name.size() > 127)
        return false;
    for (QChar c : name) {
        // Rejects ASCII controls and space, DEL, slash, backslash, hash, both quote marks, and any
        // Unicode control character.
        if (c.unicode() <= 0x20 || c.unicode() == 0x7f || c == u'/' || c == u'\\' || c == u'#'
            || c == u'\'' || c == u'"' || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

QStringList printerNames()
{
    QStringList names = QPrinterInfo::availablePrinterNames();
    // PDF destinations follow the system queues in the order they were added. A name that is also
    // a queue is listed only once.
    for (const QString& n : pdfOrder())
        if (!names.contains(n))
            names << n;
    return names;
}

void addPdfDestination(const QString& name, const QString& pdfFile)
{
    if (!isValidPrinterName(name) || pdfFile.isEmpty())
        fail(automation::ErrInvalidCall, QStringLiteral("Invalid PDF destination"));
    // A new destination may not take a system queue's name. A name already added may be pointed at
    // another file; it keeps its place in the order.
    if (!pdfDestinations().contains(name) && QPrinterInfo::availablePrinterNames().contains(name))
        fail(automation::ErrInvalidCall, QStringLiteral("A printer of that name exists"));
    if (!pdfDestinations().contains(name))
        pdfOrder() << name;
    pdfDestinations()[name] = pdfFile;
}

void removePdfDestinations()
{
    pdfDestinations().clear();
    pdfOrder().clear();
    // The printer object prints to none of them any more.
    Printer& object = printerObject();
    // Swapping with a default-constructed Printer leaves the object with no QPrinter and an empty
    // name. The old QPrinter is freed when none goes out of scope.
    if (object.isPdf()) {
        Printer none;
        std::swap(object.printer_, none.printer_);
        std::swap(object.name_, none.name_);
        std::swap(object.pdf_, none.pdf_);
    }
}

QString printerPort(const QString& name)
{
    if (!isValidPrinterName(name))
        return {};
    // For a PDF destination, the port is its file path behind "file:".
    if (pdfDestinations().contains(name))
        return QStringLiteral("file:") + pdfDestinations().value(name);
    if (!QPrinterInfo::availablePrinterNames().contains(name))
        return {};
    QProcess lpstat;
    lpstat.start(QStringLiteral("lpstat"), {QStringLiteral("-v"), name});
    // Waits at most 10 s. On a time-out or an abnormal exit the process is killed and reaped, and
    // the port is empty.
    if (!lpstat.waitForFinished(10000) || lpstat.exitStatus() != QProcess::NormalExit) {
        lpstat.kill();
        lpstat.waitForFinished();
        return {};
    }
    // "device for NAME: URI"
    const QString prefix = QStringLiteral("device for ") + name + QStringLiteral(": ");
    // Only a line that starts with this queue's exact prefix counts; the text after it is returned
    // trimmed. Empty when no line matches.
    for (const QString& line : QString::fromLocal8Bit(lpstat.readAllStandardOutput()).split(u'\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed();
    }
    return {};
}

bool isPdfDestination(const QString& name)
{
    return pdfDestinations().contains(name);
}

Printer::Printer() = default;

Printer::Printer(const QString& name)
{
    if (isPdfDestination(name)) {
        printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
        printer_->setOutputFormat(QPrinter::PdfFormat);
        printer_->setOutputFileName(pdfDestinations().value(name));
        printer_->setPageSize(QPageSize(QPageSize::A4));
        // The same border on all four sides, in points, so the paint rectangle sits that far
        // inside the A4 sheet.
        const double b = PdfUnprintableBorderPoints;
        printer_->setPageMargins(QMarginsF(b, b, b, b), QPageLayout::Point);
        printer_->setResolution(PdfResolution);
        pdf_ = true;
    } else {
        const QPrinterInfo info = QPrinterInfo::printerInfo(name);
        // An empty name, an unknown queue, or a queue whose reported name differs from the one
        // asked for all raise.
        if (name.isEmpty() || info.isNull() || info.printerName() != name)
            fail(ErrPrinterInformation, QStringLiteral("Printer \"%1\" cannot be found").arg(name));
        printer_ = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
        if (!printer_->isValid())
            fail(ErrPrinterInformation, QStringLiteral("Printer \"%1\" cannot be read").arg(name));
        // Draw from the printable area: the margins are the printer's unprintable strips.
        printer_->setPageMargins(printer_->pageLayout().minimumMargins());
    }
    // Set only after both branches succeed. A failed build throws before this and leaves no
    // printer.
    name_ = name;
}

Printer::~Printer() = default;

QPrinter& Printer::need() const
{
    if (!printer_)
        fail(ErrPrinterInformation, QStringLiteral("No printer is selected"));
    return *printer_;
}

// Each query calls need() and raises on an unreadable layout or page size. The first
// automation::Error makes the printer inaccessible.
bool Printer::accessible() const noexcept
{
    try {
        deviceName();
        width();
        height();
        paperSize();
        return true;
    } catch (const automation::Error&) {
        return false;
    }
}

QString Printer::deviceName() const
{
    need();
    return name_;
}

QString Printer::driverName() const
{
    need();
    if (pdf_)
        return QStringLiteral("PDF");
    return QPrinterInfo::printerInfo(name_).makeAndModel();
}

qint32 Printer::paperSize() const
{
    const QPageSize size = need().pageLayout().pageSize();
    if (!size.isValid())
        fail(ErrPrinterInformation, QStringLiteral("The page size cannot be read"));
    // The page size as its Windows paper id number.
    return size.windowsId();
}

qint32 Printer::width() const
{
    return details().paperWidth;
}

qint32 Printer::height() const
{
    return details().paperHeight;
}

qint32 Printer::orientation() const
{
    // Landscape is 2 and every other orientation is 1, the two values setOrientation accepts.
    return need().pageLayout().orientation() == QPageLayout::Landscape ? 2 : 1;
}

void Printer::setOrientation(qint32 orientation)
{
    if (orientation != 1 && orientation != 2)
        fail(ErrPrinterInformation, QStringLiteral("Invalid orientation"));
    if (!need().setPageOrientation(orientation == 2 ? QPageLayout::Landscape : QPageLayout::Portrait))
        fail(ErrPrinterInformation, QStringLiteral("The printer refused the orientation"));
}

qint32 Printer::copies() const
{
    return need().copyCount();
}

bool Printer::supportsMultipleCopies() const
{
    return need().supportsMultipleCopies();
}

void Printer::setCopies(qint32 copies)
{
    QPrinter& p = need();
    // A count below 1 is always refused. A count above 1 is refused when the printer cannot make
    // copies, and 1 is accepted on any printer.
    if (copies < 1 || (copies > 1 && !p.supportsMultipleCopies()))
        fail(ErrPrinterJob, QStringLiteral("The printer refused the copy count"));
    p.setCopyCount(copies);
}

qint32 Printer::colorMode() const
{
    // Grayscale gives 1 and any other colour mode gives 2.
    return need().colorMode() == QPrinter::GrayScale ? 1 : 2;
}

qint32 Printer::printQuality() const
{
    return need().resolution();
}

QStringList Printer::fonts() const
{
    need();
    // The installed faces, and the design faces under their own names where a
    // metric-compatible stand-in draws them (platform/forms/Fonts.h).
    return forms::faceList();
}

PrinterDetails Printer::details() const
{
    QPrinter& p = need();
    const QPageLayout layout = p.pageLayout();
    const int dpi = p.resolution();
    if (!layout.isValid() || dpi <= 0)
        fail(ErrPrinterInformation, QStringLiteral("The page layout cannot be read"));
    // In millimetres, the layout's own exact units, so that the sheet keeps its exact size
    // (A4 is 11906 by 16838 twips) rather than a size rounded to whole pixels or points.
    const QRectF full = layout.fullRect(QPageLayout::Millimeter);
    const QRectF paint = layout.paintRect(QPageLayout::Millimeter);
    PrinterDetails d;
    d.dpiX = d.dpiY = dpi;
    d.paperWidth = toTwips(full.width());
    d.paperHeight = toTwips(full.height());
    d.printableWidth = toTwips(paint.width());
    d.printableHeight = toTwips(paint.height());
    d.minMarginLeft = toTwips(paint.left() - full.left());
    d.minMarginTop = toTwips(paint.top() - full.top());
    // The right and bottom margins are the remainders rather than being converted on their own, so
    // left, printable and right add up to the paper width in twips despite rounding. For example,
    // 11906 - 11338 - 284 = 284.
    d.minMarginRight = d.paperWidth - d.printableWidth - d.minMarginLeft;
    d.minMarginBottom = d.paperHeight - d.printableHeight - d.minMarginTop;
    return d;
}

Printer& printerObject()
{
    // Default-constructed, so it has no QPrinter until selectPrinterObject or
    // removePdfDestinations swaps one in.
    static Printer object;
    return object;
}

bool selectPrinterObject(const QString& name)
{
    // Only names listed by printerNames() are tried.
    if (name.isEmpty() || !printerNames().contains(name))
        return false;
    Printer& object = printerObject();
    try {
        // Built separately first: if the constructor throws, the object keeps its current printer.
        // After the swap, chosen's destructor frees the previously selected QPrinter.
        Printer chosen(name);
        std::swap(object.printer_, chosen.printer_);
        std::swap(object.name_, chosen.name_);
        std::swap(object.pdf_, chosen.pdf_);
    } catch (const automation::Error&) {
        return false;
    }
    return true;
}

QString userOptionsFile()
{
    // The home folder as the print system takes it: the bytes of HOME (a name that is
    // not valid UTF-8 stays as it is), Qt's home folder when HOME is not set.
    const QByteArray home = qgetenv("HOME");
    // cleanPath removes doubled or trailing slashes from HOME before the file name is appended.
    const QString folder = home.isEmpty() ? QDir::homePath() : QDir::cleanPath(fsname::decode(home));
    return folder + QStringLiteral("/.cups/lpoptions");
}

namespace {

// The defaults file is read and its folder made by their bytes (fsname): the file's
// bytes (a regular file of at most 1 MiB, read without waiting), or the failure of a
// file that cannot be opened, read or is refused (errno ENOENT, ENOTDIR for none).
files::SaveStatus readOptions(const QString& path, QByteArray& out)
{
    return files::readFile(fsname::encode(path), out, files::PrinterDefaultsBound);
}

// Makes folder and its missing parents; true when it stands as a folder afterwards.
bool makeFolders(const QString& folder)
{
    // Works upward from the deepest folder that is missing. An existing non-folder at any level
    // fails. EEXIST is accepted, because the folder may have appeared since the stat.
    struct stat st {};
    if (::stat(fsname::encode(folder).constData(), &st) == 0)
        return S_ISDIR(st.st_mode);
    const qsizetype cut = folder.lastIndexOf(u'/');
    if (cut > 0 && !makeFolders(folder.left(cut)))
        return false;
    return ::mkdir(fsname::encode(folder).constData(), 0777) == 0 || errno == EEXIST;
}

// The keyword and the destination of an lpoptions line ("Dest name/instance options").
bool splitLine(const QString& line, QString* keyword, QString* dest)
{
    // For example, "Dest office/draft media=A4" gives the keyword "Dest" and the destination
    // "office/draft". A line with a single word yields nothing.
    const QString t = line.trimmed();
    const qsizetype sp = t.indexOf(QRegularExpression(QStringLiteral("\\s")));
    if (sp <= 0)
        return false;
    *keyword = t.left(sp);
    QString rest = t.mid(sp).trimmed();
    const qsizetype end = rest.indexOf(QRegularExpression(QStringLiteral("\\s")));
    *dest = end < 0 ? rest : rest.left(end);
    return !dest->isEmpty();
}

} // namespace

QString userDefaultPrinter()
{
    QByteArray text;
    // A missing or unreadable file means no user default.
    if (!readOptions(userOptionsFile(), text).ok())
        return {};
    for (const QByteArray& raw : text.split('\n')) {
        QString keyword, dest;
        // The first Default line wins. For example, "Default office/draft" gives "office".
        if (splitLine(QString::fromUtf8(raw), &keyword, &dest)
            && keyword.compare(QLatin1String("Default"), Qt::CaseInsensitive) == 0)
            return dest.section(u'/', 0, 0); // a named instance prints on its printer
    }
    return {};
}

void setUserDefaultPrinter(const QString& name)
{
    // An empty name is allowed: it turns the existing Default line into a Dest line and adds none.
    if (!name.isEmpty() && !isValidPrinterName(name))
        fail(automation::ErrInvalidCall, QStringLiteral("Invalid printer name"));
    const QString path = userOptionsFile();
    QByteArray old;
    const files::SaveStatus read = readOptions(path, old);
    // A missing file or folder counts as no file. Any other read failure raises instead of
    // overwriting a file that could not be read.
    const bool existed = read.error != ENOENT && read.error != ENOTDIR;
    if (existed && !read.ok())
        fail(automation::ErrPathFileAccess, automation::saveFailure(read).description);
    QList<QByteArray> lines = old.split('\n');
    // Drops the empty piece after the final newline, so the rewrite does not add a blank line.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    bool placed = false;
    for (QByteArray& raw : lines) {
        QString keyword, dest;
        if (!splitLine(QString::fromUtf8(raw), &keyword, &dest))
            continue;
        const bool isDefault = keyword.compare(QLatin1String("Default"), Qt::CaseInsensitive) == 0;
        const bool isDest = keyword.compare(QLatin1String("Dest"), Qt::CaseInsensitive) == 0;
        if (!isDefault && !isDest)
            continue;
        // The original text after the keyword (destination and options) is kept byte for byte. The
        // keyword's length is counted in UTF-8 bytes.
        const QByteArray rest = raw.trimmed().mid(keyword.toUtf8().size());
        // The destination must match exactly, so an instance line "office/draft" is not the target
        // for "office". Only the first matching line becomes Default. For example, with "Default a
        // x=1" and "Dest b", choosing b gives "Dest a x=1" and "Default b".
        const bool target = !placed && !name.isEmpty() && dest == name;
        if (target) {
            raw = "Default" + rest;
            placed = true;
        } else if (isDefault) {
            raw = "Dest" + rest; // the former default keeps its options
        }
    }
    // A printer without a Dest line gets a new Default line at the end.
    if (!placed && !name.isEmpty())
        lines << ("Default " + name.toUtf8());
    // With no file and nothing to write, no file is created.
    if (!existed && lines.isEmpty())
        return;
    QByteArray text;
    for (const QByteArray& l : lines)
        text += l + '\n';
    // Identical text is not written again.
    if (existed && text == old)
        return;
    // Creates the folder chain, for example the .cups folder under the home folder, when it is
    // missing.
    if (!makeFolders(path.left(path.lastIndexOf(u'/'))))
        fail(automation::ErrPathFileAccess,
             QStringLiteral("Cannot create the folder of %1").arg(fsname::display(path)));
    // The user's own file: a link at its name is followed, its mode kept.
    const files::SaveStatus saved = automation::saveWhole(path, text, files::AtLink::Follow);
    if (!saved.ok())
        fail(automation::ErrPathFileAccess, automation::saveFailure(saved).description);
}

// The user default as it stood when the keeper was made. An empty value means there was no Default
// line.
DefaultPrinterKeeper::DefaultPrinterKeeper() : found_(userDefaultPrinter()) {}

void DefaultPrinterKeeper::restore(const QString& revertTo) const
{
    // An empty revertTo writes back the default found at construction; if that was empty too, any
    // Default line becomes a Dest line.
    setUserDefaultPrinter(revertTo.isEmpty() ? found_ : revertTo);
}

} // namespace printing
