// The page machinery's entry points as the form calls them: the page layout, the
// preview page, the spool check, the form lock and the print run. Until the page
// machinery (page geometry, preview, rendering and the print run) is part of the
// control, these keep the form's state consistent and draw nothing: a preview page
// only moves the paging buttons, and the print run sends no page.

#include "controls/printing/KvPRManager.h"

#include "controls/fundamentals/Global.h"
#include "controls/fundamentals/Trapping.h"

#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>

#include <cmath>

namespace tessaly {

void KvPRManager::PreviewPage(qint32 page)
{
    reporting("Tessaly/KvPRManager/PreviewPage", [&](automation::Trap&) {
        if (grenlow::IAppServices* f = LibraryFoundation())
            f->userInteraction(QStringLiteral("Preview -"), QStringLiteral("Update"));
        if (events_)
            events_->PrintStart(false);
        st_.PrintPasses = 1;
        DetermineLayout(nullptr);
        st_.CurrentPreviewPage = page;
        const qint32 pages = pageCount();
        btnPreviewPrior->setEnabled(page >= 2);
        btnPreviewPrior->setToolTip(page >= 2 ? QStringLiteral("Page %1").arg(page - 1) : QString());
        btnPreviewNext->setEnabled(page < pages);
        btnPreviewNext->setToolTip(page < pages ? QStringLiteral("Page %1").arg(page + 1) : QString());
        picPreview->setToolTip(QStringLiteral("Page %1 of %2").arg(page).arg(pages));
    });
}

void KvPRManager::DetermineLayout(QPaintDevice*)
{
    // Rows and columns as the layout reads them.
    bool ok = false;
    const double r = QLocale().toDouble(txtRows[0]->text().trimmed(), &ok);
    if (ok)
        st_.LayoutRows = qint32(std::nearbyint(r));
    const double c = QLocale().toDouble(txtRows[1]->text().trimmed(), &ok);
    if (ok)
        st_.LayoutColumns = qint32(std::nearbyint(c));
}

bool KvPRManager::checkSpoolSpace() { return true; }

void KvPRManager::LockForm() {}

void KvPRManager::UnLockForm() {}

void KvPRManager::runPrint()
{
    LockForm();
    DetermineLayout(nullptr);
    if (checkSpoolSpace()) {
        qint32 first = 0, last = 0;
        chosenPageRange(first, last);
        PrintDocument(nullptr, first, last);
    }
}

void KvPRManager::DisplayLayout(QPaintDevice*) {}

void KvPRManager::PrintDocument(QPaintDevice*, qint32&, qint32&) {}

void KvPRManager::PrintPage(QPaintDevice*, qint32) {}

} // namespace tessaly
