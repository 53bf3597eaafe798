#include "platform/printing/PrinterSurface.h"

#include "platform/automation/Error.h"
#include "platform/automation/FileNames.h"
#include "platform/automation/SaveFailure.h"

#include <QFile>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace printing {

namespace {

// Whether bytes are a whole PDF as a PDF writer leaves it: the trailer at the end,
// "startxref" naming where the cross-reference table begins, the table's entries each
// naming where its object begins, and the trailer right after the table. A writer counts
// the offsets itself, so a piece that never reached the file moves everything after it
// away from where the table says it is.
bool isWholePdf(const QByteArray& bytes)
{
    QByteArray tail = bytes.right(64);
    while (!tail.isEmpty() && (tail.endsWith('\n') || tail.endsWith('\r') || tail.endsWith(' ')))
        tail.chop(1);
    if (!bytes.startsWith("%PDF-") || !tail.endsWith("%%EOF"))
        return false;
    const qsizetype at = bytes.lastIndexOf("startxref");
    if (at < 0)
        return false;
    qsizetype i = at + 9;
    while (i < bytes.size() && (bytes[i] == '\n' || bytes[i] == '\r' || bytes[i] == ' '))
        ++i;
    qsizetype j = i;
    while (j < bytes.size() && bytes[j] >= '0' && bytes[j] <= '9')
        ++j;
    bool ok = false;
    const qlonglong table = bytes.mid(i, j - i).toLongLong(&ok);
    if (!ok || table <= 0 || table >= at || bytes.mid(table, 4) != "xref")
        return false;
    // The table: "xref", then sections "first count" followed by count entries of 20
    // bytes ("oooooooooo ggggg n" or "... f" and a two-byte line end).
    qsizetype pos = table + 4;
    auto skipSpace = [&] {
        while (pos < bytes.size() && (bytes[pos] == '\n' || bytes[pos] == '\r' || bytes[pos] == ' '))
            ++pos;
    };
    auto number = [&](qlonglong& out) {
        const qsizetype start = pos;
        while (pos < bytes.size() && bytes[pos] >= '0' && bytes[pos] <= '9')
            ++pos;
        bool good = false;
        out = bytes.mid(start, pos - start).toLongLong(&good);
        return good && pos > start;
    };
    for (;;) {
        skipSpace();
        if (bytes.mid(pos, 7) == "trailer")
            return true;
        qlonglong first = 0, count = 0;
        if (!number(first))
            return false;
        skipSpace();
        if (!number(count) || count < 0 || count > bytes.size() / 20)
            return false;
        skipSpace();
        for (qlonglong k = 0; k < count; ++k, pos += 20) {
            if (pos + 20 > bytes.size())
                return false;
            const QByteArray entry = bytes.mid(pos, 20);
            if (entry.at(17) == 'f')
                continue;
            if (entry.at(17) != 'n')
                return false;
            bool good = false;
            const qlonglong offset = entry.left(10).toLongLong(&good);
            if (!good || offset <= 0 || offset >= table)
                return false;
            const QByteArray head = QByteArray::number(first + k) + ' ' + QByteArray::number(entry.mid(11, 5).toInt()) + " obj";
            if (bytes.mid(offset, head.size()) != head)
                return false;
        }
    }
}

// What kept a file from being written whole, found by trying to add to it (and taking
// the addition out again): a full disk or a file-size limit answers as it did to the
// writer; EIO when the cause has passed.
int writeFailureOf(const QByteArray& path)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno;
    struct stat st {};
    ::fstat(fd, &st);
    static const QByteArray probe(64 * 1024, '\0');
    int err = EIO;
    while (::write(fd, probe.constData(), size_t(probe.size())) < 0) {
        if (errno != EINTR) {
            err = errno;
            break;
        }
    }
    while (::ftruncate(fd, st.st_size) != 0 && errno == EINTR) {
    }
    ::close(fd);
    return err;
}

[[noreturn]] void jobFailed(const QString& what)
{
    automation::raise(ErrPrinterJob, QStringLiteral("Printer"), QStringLiteral("Printer error: ") + what);
}

bool failedState(const QPrinter& p)
{
    return p.printerState() == QPrinter::Error || p.printerState() == QPrinter::Aborted;
}

} // namespace

PrinterSurface::PrinterSurface(Printer& printer) : printer_(printer) {}

PrinterSurface::~PrinterSurface()
{
    try {
        if (painting())
            killDoc();
    } catch (...) {
    }
    if (pdfJobFd_ >= 0)
        ::close(pdfJobFd_);
}

double PrinterSurface::width() const { return printer_.details().paperWidth; }
double PrinterSurface::height() const { return printer_.details().paperHeight; }
double PrinterSurface::scaleWidth() const { return printer_.details().printableWidth; }
double PrinterSurface::scaleHeight() const { return printer_.details().printableHeight; }

double PrinterSurface::twipsPerPixelX() const
{
    const QPrinter* p = printer_.qprinter();
    return p && p->resolution() > 0 ? 1440.0 / p->resolution() : 15.0;
}

double PrinterSurface::twipsPerPixelY() const { return twipsPerPixelX(); }

forms::DeviceMetrics PrinterSurface::metrics() const
{
    const QPrinter* p = printer_.qprinter();
    if (!p)
        automation::raise(ErrPrinterInformation, QStringLiteral("Printer"), QStringLiteral("No printer is selected"));
    const QPageLayout layout = p->pageLayout();
    const int dpi = p->resolution();
    if (!layout.isValid() || dpi <= 0)
        automation::raise(ErrPrinterInformation, QStringLiteral("Printer"),
                          QStringLiteral("The page layout cannot be read"));
    const QRect full = layout.fullRectPixels(dpi);
    const QRect paint = layout.paintRectPixels(dpi);
    forms::DeviceMetrics m;
    m.dpiX = m.dpiY = dpi;
    m.offsetX = paint.left() - full.left();
    m.offsetY = paint.top() - full.top();
    m.horzRes = paint.width();
    m.vertRes = paint.height();
    m.physicalWidth = full.width();
    m.physicalHeight = full.height();
    return m;
}

QPaintDevice* PrinterSurface::device()
{
    QPrinter* p = printer_.qprinter();
    if (!p)
        jobFailed(QStringLiteral("no printer is selected"));
    return p;
}

void PrinterSurface::checkDrawing()
{
    if (painting() && jobPrinter_ && failedState(*jobPrinter_))
        jobFailed(withPdfReason(QStringLiteral("the print job failed")));
}

// A PDF job that fails while it is drawn names the file's error when there is one.
QString PrinterSurface::withPdfReason(const QString& what) const
{
    if (!pdfJob_)
        return what;
    files::SaveStatus s;
    s.path = pdfJob_->path();
    s.error = writeFailureOf(pdfJob_->temporaryPath());
    return s.error == EIO ? what : what + QStringLiteral(" (") + automation::saveFailure(s).description + u')';
}

bool PrinterSurface::beginPainter(QPainter& p)
{
    QPrinter* printer = printer_.qprinter();
    if (!printer)
        return false;
    pdfFailure_.clear();
    if (!beginPdfJob(*printer))
        return false;
    if (!p.begin(printer) || failedState(*printer)) {
        endPdfJob(false);
        return false;
    }
    jobPrinter_ = printer;
    jobPages_ = 1;
    return true;
}

// A PDF destination writes its job into a temporary file beside its PDF file.
bool PrinterSurface::beginPdfJob(QPrinter& printer)
{
    if (printer.outputFormat() != QPrinter::PdfFormat || printer.outputFileName().isEmpty())
        return true;
    pdfTarget_ = printer.outputFileName();
    // The PDF file is named by its bytes (fsname), so that a folder or name that is not
    // valid UTF-8 is written as it stands.
    // A PDF print is an output: a link at its name is replaced, never written through.
    pdfJob_ = std::make_unique<files::PendingFile>(fsname::encode(pdfTarget_), files::AtLink::Replace);
    if (!pdfJob_->open()) {
        pdfJob_.reset();
        return false;
    }
    // The printer opens the job's file by a name, as Qt encodes it. A path Qt's encoding
    // cannot give back (a byte that is not UTF-8) is handed over as the open file's
    // /proc/self/fd entry, which opens that same file.
    const QByteArray temp = pdfJob_->temporaryPath();
    if (QFile::encodeName(QFile::decodeName(temp)) == temp) {
        printer.setOutputFileName(QFile::decodeName(temp));
        return true;
    }
    pdfJobFd_ = ::open(temp.constData(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    if (pdfJobFd_ < 0) {
        pdfJob_.reset();
        return false;
    }
    printer.setOutputFileName(QStringLiteral("/proc/self/fd/") + QString::number(pdfJobFd_));
    return true;
}

// Places the job's file (keep) or removes it; the printer points at its PDF file again.
// A file that is not written whole is not placed: pdfFailure_ says why.
void PrinterSurface::endPdfJob(bool keep)
{
    if (!pdfJob_)
        return;
    if (QPrinter* printer = printer_.qprinter(); printer && printer->outputFormat() == QPrinter::PdfFormat)
        printer->setOutputFileName(pdfTarget_);
    if (pdfJobFd_ >= 0) {
        ::close(pdfJobFd_);
        pdfJobFd_ = -1;
    }
    std::unique_ptr<files::PendingFile> job = std::move(pdfJob_);
    if (!keep)
        return; // the destructor removes the temporary file
    // Checked in place (a long job's file can be large): mapped, not read.
    const int fd = ::open(job->temporaryPath().constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat st {};
    const qint64 size = fd >= 0 && ::fstat(fd, &st) == 0 ? qint64(st.st_size) : -1;
    void* mapped = size > 0 ? ::mmap(nullptr, size_t(size), PROT_READ, MAP_SHARED, fd, 0) : MAP_FAILED;
    if (mapped == MAP_FAILED) {
        job->fail(size <= 0 ? writeFailureOf(job->temporaryPath()) : EIO, QStringLiteral("write"));
    } else {
        if (!isWholePdf(QByteArray::fromRawData(static_cast<const char*>(mapped), qsizetype(size))))
            job->fail(writeFailureOf(job->temporaryPath()), QStringLiteral("write"));
        ::munmap(mapped, size_t(size));
    }
    if (fd >= 0)
        ::close(fd);
    if (!job->commit())
        pdfFailure_ = automation::saveFailure(job->status()).description;
}

void PrinterSurface::cls() { DrawSurface::cls(); }

void PrinterSurface::newPage()
{
    QPainter& p = painter(); // a page break before anything was drawn starts the job
    Q_UNUSED(p);
    if (!jobPrinter_->newPage() || failedState(*jobPrinter_))
        jobFailed(withPdfReason(QStringLiteral("a new page cannot be started")));
    ++jobPages_;
    setCurrentX(0);
    setCurrentY(0);
}

void PrinterSurface::endDoc()
{
    if (!painting()) {
        jobPrinter_ = nullptr;
        jobPages_ = 0;
        endPdfJob(false);
        // A PDF job that was not written whole stays failed: ending it again does not
        // make it written.
        if (!pdfFailure_.isEmpty())
            jobFailed(pdfFailure_);
        return;
    }
    QPrinter* printer = jobPrinter_;
    endPainter();
    jobPrinter_ = nullptr;
    jobPages_ = 0;
    setCurrentX(0);
    setCurrentY(0);
    const bool failed = printer && printer->printerState() == QPrinter::Error;
    endPdfJob(!failed);
    if (failed)
        jobFailed(QStringLiteral("the print job cannot be ended"));
    if (!pdfFailure_.isEmpty())
        jobFailed(pdfFailure_);
}

void PrinterSurface::killDoc()
{
    pdfFailure_.clear();
    if (!painting()) {
        jobPrinter_ = nullptr;
        jobPages_ = 0;
        endPdfJob(false);
        return;
    }
    QPrinter* printer = jobPrinter_;
    if (printer)
        printer->abort();
    endPainter();
    jobPrinter_ = nullptr;
    jobPages_ = 0;
    // A PDF writer cannot abort: the killed job's temporary file goes, and the PDF
    // file of that name stays as it was.
    endPdfJob(false);
}

PrinterSurface& printerSurface()
{
    static PrinterSurface surface(printerObject());
    return surface;
}

} // namespace printing
