/*
 * Drives the filled grid page as a user would and gathers what the details box and full-screen
 * view show. parseSelect fills the select range. applyInteraction applies select, focus, hover and
 * full-screen in that order on cells found by picture id, then processes pending events.
 * saveFullScreen grabs the full-screen view a double click opened.
 */
#include "host/InteractionHost.h"
#include "host/HeadlessRun.h"

#include "controls/thumbgrid/cell/KvTN.h"
#include "controls/thumbgrid/cell/KvTNEvents.h"
#include "controls/thumbgrid/dialogs/FullScreenView.h"
#include "controls/thumbgrid/grid/KvTNContainer.h"
#include "platform/automation/FileNames.h"
#include "platform/imaging/ImageControl.h"

#include <QCoreApplication>
#include <QLocale>
#include <cstdio>

#include <sys/stat.h>

namespace lumorihost {

bool InteractionOptions::parseSelect(const QString& text)
{
    // "2-5" gives 2 and 5, and "3" gives 3 and 3; "5-2", "-3", "1-2-3" or a non-number are refused
    // and leave the fields as they were.
    const QStringList parts = text.split(u'-');
    bool ok1 = false, ok2 = true;
    const qint32 a = parts.value(0).toInt(&ok1);
    const qint32 b = parts.size() > 1 ? parts.value(1).toInt(&ok2) : a;
    if (!ok1 || !ok2 || parts.size() > 2 || a < 0 || b < a)
        return false;
    selectFirst = a;
    selectLast = b;
    return true;
}

namespace {
tessaly::KvTN* cellOf(tessaly::KvTNContainer& grid, qint32 id)
{
    // A missing or hidden cell for the id means the picture is not on the page shown.
    const qint32 k = grid.cellOf(id);
    tessaly::KvTN* c = grid.cell(k);
    if (!c || c->isHidden()) {
        std::fprintf(stderr, "lumori-host: picture %d is not on the first page\n", id);
        return nullptr;
    }
    return c;
}
} // namespace

bool applyInteraction(tessaly::KvTNContainer& grid, const InteractionOptions& o)
{
    if (o.selectFirst >= 0)
        grid.SelectRange(o.selectFirst, o.selectLast);
    if (o.focus >= 0) {
        tessaly::KvTN* c = cellOf(grid, o.focus);
        if (!c)
            return false;
        // Every cell's focus mark is cleared first so that only the named picture shows the
        // border.
        for (qint32 i = 0; i < grid.cellCount(); ++i)
            grid.cell(i)->HasFocus(false);
        c->setFocus(Qt::OtherFocusReason);
        c->HasFocus(true);
    }
    if (o.hover >= 0) {
        tessaly::KvTN* c = cellOf(grid, o.hover);
        if (!c)
            return false;
        // The pointer rests on the picture's centre (twips, relative to the cell).
        const QRectF p = c->pictureRect();
        float x = float(p.center().x() * 15);
        float y = float(p.center().y() * 15);
        c->events()->Hover(x, y);
    }
    if (o.fullscreen >= 0) {
        tessaly::KvTN* c = cellOf(grid, o.fullscreen);
        if (!c)
            return false;
        c->events()->DblClick();
    }
    // Pending events run here so the selection, focus, details box or full-screen view are in
    // place before a screenshot.
    QCoreApplication::processEvents();
    return true;
}

QString pictureDetails(const QString& path)
{
    // The file is measured by its bytes, and named as a person reads it.
    struct stat st {};
    // A file that cannot be stat'ed is shown with size 0.
    const qint64 size = ::stat(fsname::encode(path).constData(), &st) == 0 ? qint64(st.st_size) : 0;
    imaging::ImageControl probe;
    imaging::FileInfo info;
    // Dimensions are added only when the probe reads the file and reports a positive width.
    const bool known = probe.fileInfo(path, info) == 0 && info.width > 0;
    QString text = QStringLiteral("«bold»") + fsname::display(fsname::nameOf(path)) +
                   QStringLiteral("«/bold»«br»Size: ") + QLocale::c().toString(size) + QStringLiteral(" bytes");
    if (known)
        text += QStringLiteral("«br»Dimensions: %1 x %2").arg(info.width).arg(info.height);
    return text;
}

bool saveFullScreen(const QString& file)
{
    tessaly::FullScreenView* v = tessaly::FullScreenView::current();
    if (!v || !v->isVisible())
        return false;
    return saveScreenshot(v->grab(), file);
}

} // namespace lumorihost
