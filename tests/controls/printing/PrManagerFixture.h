#pragma once
// The print manager's tests: a recording host for its events, the recording application
// services, PDF destinations standing in for printers, and the control set up as a host
// sets it up (events attached before SetContext).

#include "controls/fundamentals/Global.h"
#include "controls/modules/MGetSpecialfolder.h"
#include "controls/printing/KvPRManager.h"
#include "controls/printing/PrintLayouts.h"
#include "controls/textsel/KvTextSel.h"
#include "foundation/context/ContextCls.h"
#include "platform/forms/Modal.h"
#include "platform/printing/Printing.h"
#include "platform/scripting/Dictionary.h"
#include "platform/settings/Settings.h"
#include "tests/common/RecordingServices.h"
#include "tests/common/TestSupport.h"
#include "tests/common/WidgetTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <gtest/gtest.h>

#include <memory>

namespace printtest {

inline const QString kApp = QStringLiteral("Lumori Test");

// The host's side of the protocol: it offers three information items and records events.
// What one case leaves behind for the next in the same process is put back to nothing:
// the PDF destinations, the printer object (pointed at a destination of its own that is
// then removed, which leaves it without a printer, as at the start of a program), the
// user's default printer, the control's per-user settings ("LastPrintConfig",
// "RevertPrinter") and its layout folder.
inline void freshPrintingState()
{
    printing::removePdfDestinations();
    printing::addPdfDestination(QStringLiteral("Fresh-PDF"), QDir::tempPath() + QStringLiteral("/fresh.pdf"));
    printing::selectPrinterObject(QStringLiteral("Fresh-PDF"));
    printing::removePdfDestinations();
    QFile::remove(printing::userOptionsFile());
    settings::deleteSetting(kApp, QStringLiteral("Preference Settings"));
    const QString folder = printmanager::layoutFolder(tessaly::GetSpecialFolder(26), kApp);
    if (!folder.isEmpty() && QFileInfo::exists(folder)) {
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        testsupport::removeTree(folder); // also names that are not UTF-8
    }
}

// The design face at the size it draws on a 96 dots-per-inch screen (8.25 points make 11
// pixels there), whatever the text size of the machine the tests run on: the cases that
// check the design's twips give it to the control, its text selector and the selector's
// formatting buttons.
inline void useDesignTextSize(tessaly::KvPRManager* pm)
{
    const auto designed = [](QFont f) {
        f.setPixelSize(11);
        return f;
    };
    pm->setFont(designed(pm->font()));
    tessaly::KvTextSel* sel = pm->KvTextSel1;
    sel->setFont(designed(sel->font()));
    for (int i = 0; i < 8; ++i)
        sel->button(i)->LabelFont(designed(sel->button(i)->LabelFont()));
}

struct RecordingHost : tessaly::KvPRManagerEvents {
    QStringList events;
    int printStarts = 0;
    int previewStarts = 0;
    void GetAvailableTextFields(scripting::Dictionary*& txtColn) override
    {
        events << QStringLiteral("GetAvailableTextFields");
        txtColn->Add(QStringLiteral("Caption"), QStringLiteral("\\b[Caption: ]; "));
        txtColn->Add(QStringLiteral("Filename"), QStringLiteral("[File: ]; "));
        txtColn->Add(QStringLiteral("Date Taken"), QStringLiteral("\\i[]; "));
    }
    void PrintStart(bool toPrinter) override
    {
        events << (toPrinter ? QStringLiteral("PrintStart(True)") : QStringLiteral("PrintStart(False)"));
        (toPrinter ? printStarts : previewStarts)++;
    }
    void FatalError() override { events << QStringLiteral("FatalError"); }
    void Completed() override { events << QStringLiteral("Completed"); }
};

class PrManagerTest : public ::testing::Test {
protected:
    testsupport::RecordingServices services;
    RecordingHost host;
    std::unique_ptr<QWidget> form;
    tessaly::KvPRManager* pm = nullptr;

    void SetUp() override
    {
        tessaly::setLibraryFoundation(nullptr);
        forms::clearAnswers();
        forms::clearShownLog();
        freshPrintingState();
        form = std::make_unique<QWidget>();
        form->resize(760, 620);
    }
    void TearDown() override
    {
        form.reset();
        pm = nullptr;
        freshPrintingState();
        tessaly::setLibraryFoundation(nullptr);
        forms::clearAnswers();
    }

    // PDF destinations as printers of this machine.
    QString addPdf(const QString& name)
    {
        const QString file = testsupport::makeFolder("pdf") + "/" + name + ".pdf";
        printing::addPdfDestination(name, file);
        return file;
    }
    // A PDF destination that is also the user's default printer.
    QString addDefaultPdf(const QString& name)
    {
        const QString file = addPdf(name);
        testsupport::writeFile(printing::userOptionsFile(), "Default " + name.toUtf8() + "\n");
        return file;
    }
    // Set by a case that checks the design's twips before it sets the control up.
    bool designTextSize = false;
    tessaly::KvPRManager* make()
    {
        auto* m = new tessaly::KvPRManager(form.get());
        m->resize(714, 580); // 10710 x 8700 twips
        if (designTextSize)
            useDesignTextSize(m);
        m->setEvents(&host);
        m->SetContext(&services, 1000, 2000, kApp);
        return m;
    }
    void setUpControl() { pm = make(); }

    QStringList msgboxPrompts() const
    {
        QStringList out;
        for (const auto& c : services.callsTo(QStringLiteral("Msgbox")))
            out << c.args.value(0);
        return out;
    }
    static QString setting(const QString& key)
    {
        return settings::getSetting(kApp, QStringLiteral("Preference Settings"), key);
    }
    // Chooses a printer in the "Use:" list as the user does.
    void choosePrinter(const QString& name)
    {
        pm->cmbUsePrinter->setCurrentIndex(pm->cmbUsePrinter->findText(name));
        pm->cmbUsePrinter_Click();
    }
};

} // namespace printtest
