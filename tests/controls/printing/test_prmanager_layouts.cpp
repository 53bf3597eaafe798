// The print manager's named layouts: the record's keys in a real context file, save,
// list, load (fields, kept values and the text choice), hostile names, untrusted
// layout files, and layouts with or without a printer.

#include "PrManagerFixture.h"

#include "controls/modules/MGetSpecialfolder.h"
#include "controls/printing/PrinterInformation.h"
#include "platform/automation/FileNames.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include <cstdio>
#include <sys/stat.h>

using namespace printtest;

namespace {

QSet<QString> idsUnderPrint(const QString& file)
{
    testsupport::RecordingServices services;
    grenlow::ContextCls ctx;
    ctx.SetApplicationContext(&services);
    EXPECT_TRUE(ctx.Load(file));
    QSet<QString> ids;
    for (const grenlow::ContextItem& item : ctx.items())
        if (item.Tag == "Print")
            ids << item.Id;
    return ids;
}

// The selector's current choice: the shown items' captions in order.
QStringList shownItems(tessaly::KvPRManager* pm)
{
    QList<bool> req;
    QStringList desc, prefix, sep;
    pm->KvTextSel1->getRequiredTextArrays(req, desc, prefix, sep);
    QStringList out;
    for (int i = 0; i < req.size() && i < desc.size(); ++i)
        if (req[i])
            out << desc[i];
    return out;
}

} // namespace

TEST_F(PrManagerTest, SaveWritesEveryKeyOfTheRecordAndListsTheName)
{
    addDefaultPdf("Alpha-PDF");
    setUpControl();
    const QString folder = pm->layoutFolder();
    EXPECT_EQ(folder, tessaly::GetSpecialFolder(26) + "/" + kApp);
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_FALSE(services.linesOf("SessionLogAdd").filter("Application context folder location created: ").isEmpty());

    // No name: a message and nothing written.
    pm->btnSavePrintConfig_Click();
    EXPECT_EQ(msgboxPrompts(), QStringList{"You must specify a configuration name to save it."});
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());

    pm->cmbPrintConfig->setEditText("Family");
    pm->btnSavePrintConfig_Click();
    const QString file = folder + "/PRINT_Family.kvx";
    ASSERT_TRUE(QFileInfo(file).isFile());
    const QStringList keys = tessaly::PrintLayoutKeys();
    QSet<QString> expected(keys.begin(), keys.end());
    const QStringList selectorIds{"ShowTextDesc", "ShowTextInd", "ShowTextPrefix", "ShowTextSep"};
    for (const QString& id : selectorIds)
        expected << id;
    EXPECT_EQ(idsUnderPrint(file), expected);
    EXPECT_EQ(setting("LastPrintConfig"), "Family");
    EXPECT_EQ(pm->cmbPrintConfig->findText("Family"), 0);

    // Saving again replaces the file; the list keeps one entry.
    pm->btnSavePrintConfig_Click();
    EXPECT_EQ(pm->cmbPrintConfig->count(), 1);

    // The next set-up lists it and loads it.
    pm->txtRows[0]->setText("5");
    pm->btnSavePrintConfig_Click();
    form = std::make_unique<QWidget>();
    setUpControl();
    EXPECT_EQ(pm->cmbPrintConfig->currentText(), "Family");
    EXPECT_EQ(pm->txtRows[0]->text(), "5");
}

TEST_F(PrManagerTest, LoadBringsTheFieldsTheKeptValuesAndTheTextChoice)
{
    addDefaultPdf("Alpha-PDF");
    setUpControl();
    const QStringList before = shownItems(pm);
    // A layout with other values, written by another control's save.
    pm->txtRows[0]->setText("4");
    pm->txtRows[1]->setText("5");
    pm->cmbUnits->setCurrentIndex(1); // cm
    pm->txtInternalMargin->setText("0.5");
    pm->optTextPosition[3]->setChecked(true);
    pm->txtLines->setText("60");
    pm->txtFontSize->setText("11");
    pm->optOrientation[1]->setChecked(true);
    pm->txtFrameWidth->setText("4");
    pm->cmbPrintConfig->setEditText("Wide");
    pm->btnSavePrintConfig_Click();
    // Change the text choice in the file: only "Date Taken" shown.
    const QString file = pm->layoutFolder() + "/PRINT_Wide.kvx";
    {
        grenlow::ContextCls c;
        c.SetApplicationContext(&services);
        ASSERT_TRUE(c.Load(file));
        c.Remove("Print", QVariant("ShowTextDesc"));
        c.Remove("Print", QVariant("ShowTextInd"));
        const char* descs[3] = {"Date Taken", "Caption", "Filename"};
        const char* shown[3] = {"True", "False", "False"};
        for (int i = 0; i < 3; ++i) {
            c.CloneAdd("Print", "ShowTextDesc", descs[i], i + 1);
            c.CloneAdd("Print", "ShowTextInd", shown[i], i + 1);
        }
        ASSERT_TRUE(c.Save(file));
    }

    // Back to the start values in a fresh control, then load.
    form = std::make_unique<QWidget>();
    settings::saveSetting(kApp, "Preference Settings", "LastPrintConfig", "");
    setUpControl();
    EXPECT_EQ(pm->txtRows[0]->text(), "3");
    EXPECT_EQ(shownItems(pm), before);
    pm->cmbPrintConfig->setEditText("Wide");
    pm->btnLoadPrintConfig_Click();
    EXPECT_EQ(pm->txtRows[0]->text(), "4");
    EXPECT_EQ(pm->txtRows[1]->text(), "5");
    EXPECT_EQ(pm->cmbUnits->currentText(), "cm");
    EXPECT_EQ(pm->state().MarginUnit, "cm");
    for (QLabel* l : pm->lblUnits)
        EXPECT_EQ(l->text(), "cm");
    EXPECT_EQ(pm->state().InternalMarginTwips, qint32(std::nearbyint(0.5f * 1440.0 / 2.54)));
    EXPECT_TRUE(pm->optTextPosition[3]->isChecked());
    EXPECT_EQ(pm->lblTextLines->text(), "% width");
    EXPECT_EQ(pm->txtLines->text(), "60");
    EXPECT_EQ(pm->state().TextWidthPercent, 60);
    EXPECT_EQ(pm->state().TextPosition, 3);
    EXPECT_TRUE(pm->optOrientation[1]->isChecked());
    EXPECT_EQ(printing::printerObject().orientation(), 2);
    EXPECT_TRUE(pm->optDropShadow->isEnabled());
    EXPECT_FALSE(pm->state().SuppressFieldEvents);
    EXPECT_EQ(setting("LastPrintConfig"), "Wide");
    EXPECT_EQ(shownItems(pm), QStringList{"Date Taken"});
    EXPECT_EQ(host.previewStarts, 1); // the preview is redrawn

    // A later save keeps the loaded text choice.
    pm->cmbPrintConfig->setEditText("Wide2");
    pm->btnSavePrintConfig_Click();
    grenlow::ContextCls saved;
    saved.SetApplicationContext(&services);
    ASSERT_TRUE(saved.Load(pm->layoutFolder() + "/PRINT_Wide2.kvx"));
    EXPECT_EQ(saved.Item("Print", "ShowTextDesc", 1).toString(), "Date Taken");
    EXPECT_EQ(saved.Item("Print", "ShowTextInd", 1).toString(), "True");

    // A name without a file changes nothing and says nothing.
    services.calls.clear();
    pm->cmbPrintConfig->setEditText("Missing");
    pm->btnLoadPrintConfig_Click();
    EXPECT_EQ(services.count("Msgbox"), 0);
    EXPECT_EQ(setting("LastPrintConfig"), "Wide2");
}

// The layout used last, loaded at set-up, brings the values the control keeps beside the
// fields as the Load button does: the unit beside every margin box, the internal
// margin's twips (so that a change of unit shows the loaded margin).
TEST_F(PrManagerTest, TheLayoutLoadedAtSetUpBringsItsKeptValues)
{
    addDefaultPdf("Alpha-PDF");
    setUpControl();
    pm->txtInternalMargin->setText("0.5");
    pm->cmbPrintConfig->setEditText("HalfInch");
    pm->btnSavePrintConfig_Click();
    form = std::make_unique<QWidget>();
    setUpControl();
    EXPECT_EQ(pm->txtInternalMargin->text(), "0.5");
    EXPECT_EQ(pm->state().InternalMarginTwips, 720);
    pm->cmbUnits->setCurrentIndex(1); // cm
    EXPECT_EQ(pm->txtInternalMargin->text(), tessaly::UnitText(720 / (1440.0 / 2.54)));

    // Saved in cm: "cm" beside every margin box at the next set-up.
    pm->cmbPrintConfig->setEditText("Metric");
    pm->btnSavePrintConfig_Click();
    form = std::make_unique<QWidget>();
    setUpControl();
    EXPECT_EQ(pm->cmbUnits->currentText(), "cm");
    EXPECT_EQ(pm->state().MarginUnit, "cm");
    for (QLabel* l : pm->lblUnits)
        EXPECT_EQ(l->text(), "cm");
    EXPECT_EQ(pm->state().InternalMarginTwips, 720);
}

// What follows a loaded layout (CompleteConfigChange, the routine the form runs): only
// the frame width "0" disables "Drop Shadow"; margins and the internal margin are finite
// lengths on the sheet, else they take the printer's minimum and the start value; the
// layout then prints.
TEST_F(PrManagerTest, ALoadedLayoutsMarginsAndFrameAreBroughtInLine)
{
    addDefaultPdf("Alpha-PDF");
    setUpControl();
    pm->ImageArray({0, 1});
    pm->cmbPrintConfig->setEditText("Odd");
    pm->btnSavePrintConfig_Click();
    const QString file = pm->layoutFolder() + "/PRINT_Odd.kvx";
    const printing::PrinterDetails d = printing::printerObject().details();
    const auto write = [&](const QList<QPair<QString, QString>>& values) {
        grenlow::ContextCls c;
        c.SetApplicationContext(&services);
        ASSERT_TRUE(c.Load(file));
        for (const auto& [id, v] : values)
            c.Value("Print", id, v);
        ASSERT_TRUE(c.Save(file));
    };
    struct Frame {
        const char* text;
        bool shadow;
    } frames[] = {{"0", false}, {"00", true}, {"2", true}, {"0", false}};
    for (const Frame& f : frames) {
        write({{"FrameWidth", f.text}, {"Units", "inches"}, {"MarginTop", "1"}, {"MarginLeft", "0.25"},
               {"InternalMargin", "0.5"}});
        pm->cmbPrintConfig->setEditText("Odd");
        pm->btnLoadPrintConfig_Click();
        EXPECT_EQ(pm->txtFrameWidth->text(), f.text);
        EXPECT_EQ(pm->optDropShadow->isEnabled(), f.shadow) << f.text;
        EXPECT_EQ(pm->state().PageMargins.Top, 1440);
        EXPECT_EQ(pm->state().PageMargins.Left, 360);
        EXPECT_EQ(pm->state().InternalMarginTwips, 720);
    }
    const char* wild[] = {"nan", "inf", "-inf", "1e30", "-1", "12"};
    for (const char* v : wild) {
        services.calls.clear();
        write({{"MarginTop", v}, {"MarginBottom", v}, {"MarginLeft", v}, {"MarginRight", v}, {"InternalMargin", v}});
        pm->cmbPrintConfig->setEditText("Odd");
        pm->btnLoadPrintConfig_Click();
        for (int i = 0; i < 4; ++i) {
            const qint32 least[4] = {d.minMarginTop, d.minMarginBottom, d.minMarginLeft, d.minMarginRight};
            EXPECT_EQ(pm->state().PageMargins.side(i), least[i]) << v << " " << i;
            EXPECT_EQ(pm->txtMargins[i]->text(), tessaly::UnitText(least[i] / 1440.0)) << v;
        }
        EXPECT_EQ(pm->state().InternalMarginTwips, 216) << v;
        EXPECT_EQ(pm->txtInternalMargin->text(), QLocale().toString(0.15)) << v;
        pm->btnPrint_Click();
        EXPECT_EQ(testsupport::errorMessages(services), 0) << v;
        EXPECT_TRUE(msgboxPrompts().isEmpty()) << v << msgboxPrompts();
    }
}

TEST_F(PrManagerTest, HostileLayoutNamesNeverBecomePaths)
{
    addDefaultPdf("Alpha-PDF");
    setUpControl();
    const QString folder = pm->layoutFolder();
    const QString parent = QFileInfo(folder).absolutePath();
    const QString hostile[] = {"../evil", "a/b", ".", "..", "line\nbreak", QString(201, u'n'), "/abs"};
    for (const QString& name : hostile) {
        services.calls.clear();
        pm->cmbPrintConfig->setEditText(name);
        pm->btnSavePrintConfig_Click();
        EXPECT_EQ(services.count("Msgbox"), 1) << qPrintable(name);
        pm->btnLoadPrintConfig_Click();
    }
    EXPECT_TRUE(QDir(folder).entryList(QDir::Files).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(parent + "/PRINT_..") && QFileInfo::exists(parent + "/evil.kvx"));
    EXPECT_EQ(setting("LastPrintConfig"), "");

    // A stored "LastPrintConfig" that is no name is not followed.
    testsupport::writeFile(parent + "/PRINT_escape.kvx", "not a layout");
    settings::saveSetting(kApp, "Preference Settings", "LastPrintConfig", "../PRINT_escape");
    form = std::make_unique<QWidget>();
    setUpControl();
    EXPECT_EQ(pm->txtRows[0]->text(), "3");
    EXPECT_EQ(testsupport::errorMessages(services), 0);
}

TEST_F(PrManagerTest, LoadedValuesAreCheckedAndAnUnknownPrinterIsNotFollowed)
{
    addDefaultPdf("Alpha-PDF");
    setUpControl();
    pm->cmbPrintConfig->setEditText("Wild");
    pm->btnSavePrintConfig_Click();
    const QString file = pm->layoutFolder() + "/PRINT_Wild.kvx";
    {
        grenlow::ContextCls c;
        c.SetApplicationContext(&services);
        ASSERT_TRUE(c.Load(file));
        const QPair<QString, QString> values[] = {{"Rows", "999"}, {"Columns", "-2"}, {"Copies", "-3"},
            {"FrameWidth", "abc"}, {"TextFontSize", "2"}, {"TextLines", "100"}, {"UsePrinter", "Not-Installed"},
            {"MarginTop", "zz"}, {"HdrContentLHS", "<b>{PS}</b>"}, {"Units", "furlongs"}};
        for (const auto& [id, v] : values)
            c.Value("Print", id, v);
        ASSERT_TRUE(c.Save(file));
    }
    const QByteArray defaults = testsupport::readFile(printing::userOptionsFile());
    pm->btnLoadPrintConfig_Click();
    EXPECT_EQ(pm->txtRows[0]->text(), "20");
    EXPECT_EQ(pm->txtRows[1]->text(), "1");
    EXPECT_EQ(pm->txtCopies->text(), "1");
    EXPECT_EQ(pm->txtFrameWidth->text(), "0");
    EXPECT_EQ(pm->txtFontSize->text(), "8");
    // Held to 25, then to what the preview's cells of 20 rows leave room for.
    EXPECT_LE(pm->state().TextLineCount, 25);
    EXPECT_EQ(pm->txtLines->text(), QString::number(pm->state().TextLineCount));
    // The margin that is no number takes the printer's minimum, and the preview is drawn.
    EXPECT_EQ(pm->state().PageMargins.Top, printing::printerObject().details().minMarginTop);
    EXPECT_EQ(testsupport::errorMessages(services), 0);
    EXPECT_EQ(pm->cmbUsePrinter->currentText(), "Alpha-PDF");
    EXPECT_EQ(printing::printerObject().deviceName(), "Alpha-PDF");
    EXPECT_EQ(pm->cmbUnits->currentText(), "inches");
    EXPECT_EQ(pm->txtHdrContent[0]->text(), "<b>{PS}</b>"); // plain text, kept as typed
    EXPECT_EQ(testsupport::readFile(printing::userOptionsFile()), defaults);
}

TEST_F(PrManagerTest, ALayoutsPrinterIsSelectedWhenInstalledButNeverMadeTheDefault)
{
    addDefaultPdf("Alpha-PDF");
    addPdf("Beta-PDF");
    setUpControl();
    choosePrinter("Beta-PDF");
    pm->cmbPrintConfig->setEditText("OnBeta");
    pm->btnSavePrintConfig_Click();
    choosePrinter("Alpha-PDF");
    const QByteArray defaults = testsupport::readFile(printing::userOptionsFile());
    pm->cmbPrintConfig->setEditText("OnBeta");
    pm->btnLoadPrintConfig_Click();
    EXPECT_EQ(pm->cmbUsePrinter->currentText(), "Beta-PDF");
    EXPECT_EQ(printing::printerObject().deviceName(), "Beta-PDF");
    EXPECT_EQ(testsupport::readFile(printing::userOptionsFile()), defaults);

    // At the next set-up the layout's printer is printed on, the default stays.
    form = std::make_unique<QWidget>();
    setUpControl();
    EXPECT_EQ(pm->cmbUsePrinter->currentText(), "Beta-PDF");
    EXPECT_EQ(printing::userDefaultPrinter(), "Alpha-PDF");

    // Without the printer installed the list keeps the default printer.
    form = std::make_unique<QWidget>();
    printing::removePdfDestinations();
    addPdf("Alpha-PDF");
    setUpControl();
    EXPECT_EQ(pm->cmbUsePrinter->currentText(), "Alpha-PDF");
}

TEST_F(PrManagerTest, ASaveThatCannotWriteIsNotRemembered)
{
    addDefaultPdf("Alpha-PDF");
    setUpControl();
    QFile::setPermissions(pm->layoutFolder(), QFile::ReadOwner | QFile::ExeOwner);
    if (!testsupport::dropFileOverride())
        GTEST_SKIP() << "file permissions cannot be enforced";
    pm->cmbPrintConfig->setEditText("Locked");
    pm->btnSavePrintConfig_Click();
    EXPECT_EQ(setting("LastPrintConfig"), "");
    EXPECT_EQ(pm->cmbPrintConfig->findText("Locked"), -1);
    QFile::setPermissions(pm->layoutFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// A layout file named in Latin-1 by an older system ("PRINT_Fran\xe7ais.kvx") is listed in
// its readable form ("Français") and loads when chosen.
TEST_F(PrManagerTest, ALayoutNamedInLatin1IsListedReadablyAndLoads)
{
    addDefaultPdf("Alpha-PDF");
    setUpControl();
    pm->txtRows[0]->setText("4");
    pm->cmbPrintConfig->setEditText("Wide");
    pm->btnSavePrintConfig_Click();
    const QByteArray folder = fsname::encode(pm->layoutFolder());
    const QByteArray french = folder + "/PRINT_Fran\xe7" "ais.kvx";
    ASSERT_EQ(::rename((folder + "/PRINT_Wide.kvx").constData(), french.constData()), 0);

    form = std::make_unique<QWidget>();
    settings::saveSetting(kApp, "Preference Settings", "LastPrintConfig", "");
    setUpControl();
    EXPECT_EQ(pm->txtRows[0]->text(), "3");
    const int i = pm->cmbPrintConfig->findText(QString::fromUtf8("Fran\u00e7ais"));
    ASSERT_GE(i, 0);
    pm->cmbPrintConfig->setCurrentIndex(i);
    pm->btnLoadPrintConfig_Click();
    EXPECT_EQ(pm->txtRows[0]->text(), "4");
    EXPECT_TRUE(msgboxPrompts().isEmpty());
}
