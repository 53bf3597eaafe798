/*
 * Runs the print manager control on the main window for the pictures of a folder. runPrintManager
 * registers the PDF destination, builds the control, makes a PrintHost its event receiver and
 * hands it one id per picture, then lets a PrintManagerRoom size the window before the event loop
 * runs. PrintHost answers the control's callbacks from its file list and set name, writing results
 * back through SetDescriptiveText and SetTitleText, and quits the loop on Completed.
 * PrintManagerRoom watches resize and layout events of the area and the control, so that the
 * control fills the area and the area's minimum follows the control's optimal size.
 */
#include "host/PrintManagerHost.h"

#include "host/HostSetup.h"
#include "host/HeadlessRun.h"
#include "host/GridHost.h"

#include "controls/fundamentals/Fundamentals.h"
#include "controls/printing/KvPRManager.h"
#include "platform/forms/Twips.h"
#include "platform/printing/Printing.h"
#include "platform/scripting/Dictionary.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QLocale>
#include <QMainWindow>
#include <QRadioButton>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace lumorihost {

namespace {

// Every id the control passes is a position in files_, because runPrintManager hands it the ids 0
// to n-1 in list order.
class PrintHost : public tessaly::KvPRManagerEvents {
public:
    PrintHost(tessaly::KvPRManager& pm, QStringList files, QString setName, QString product)
        : pm_(pm), files_(std::move(files)), setName_(std::move(setName)), product_(std::move(product))
    {
    }
    // Registers the field names RequireDescriptiveText knows how to fill; the second string of
    // each is passed to the control as given. txtColn must already point to a dictionary.
    void GetAvailableTextFields(scripting::Dictionary*& txtColn) override
    {
        txtColn->Add(QStringLiteral("Filename"), QStringLiteral("\\b[]; "));
        txtColn->Add(QStringLiteral("Size"), QStringLiteral("[Size: ]; "));
        txtColn->Add(QStringLiteral("Date Modified"), QStringLiteral("\\i[Changed ]; "));
    }
    // Only the file name and the rotation are set; the other out parameters are left as they came.
    // An id outside files_ leaves filename untouched as well.
    void GetFileDetails(qint32& Id, QString& filename, qint32& rotation, qint32&, QString&, qint32&, qint32&,
                        qint32&, qint32&, QString&, qint32&) override
    {
        if (Id >= 0 && Id < files_.size()) {
            filename = files_[Id];
            rotation = 0;
        }
    }
    void RequireDescriptiveText(qint32 Id, QList<bool>& required, QStringList& descriptor, QStringList& prefix,
                                QStringList& separator) override
    {
        // An id outside the list returns without calling SetDescriptiveText, so the control keeps
        // whatever text it had.
        if (Id < 0 || Id >= files_.size())
            return;
        const QFileInfo fi(files_[Id]);
        QString text;
        // Walks only indices present in both required and descriptor. prefix and separator are
        // read with value(), so a shorter list gives an empty string rather than an out-of-range
        // access.
        for (int i = 0; i < required.size() && i < descriptor.size(); ++i) {
            if (!required[i])
                continue;
            QString value;
            // A descriptor other than these three leaves value empty, but its prefix and separator
            // are still added.
            if (descriptor[i] == QLatin1String("Filename"))
                value = fi.fileName();
            else if (descriptor[i] == QLatin1String("Size"))
                value = QLocale().formattedDataSize(fi.size());
            else if (descriptor[i] == QLatin1String("Date Modified"))
                value = QLocale().toString(fi.lastModified(), QLocale::ShortFormat);
            // The separator of the field being added goes in front of it, once text is non-empty:
            // with Filename and Size required, the text is the file name, then separator[1],
            // prefix[1] and the locale's size string.
            if (!text.isEmpty())
                text += separator.value(i);
            text += prefix.value(i) + value;
        }
        pm_.SetDescriptiveText(text);
    }
    void GetTitleInformation(const QString& TitleDetails) override
    {
        // Every occurrence of both placeholders is replaced; the result goes back to the control
        // rather than being returned.
        QString t = TitleDetails;
        t.replace(QStringLiteral("{PS}"), setName_);
        t.replace(QStringLiteral("{Lumori}"), product_);
        pm_.SetTitleText(t);
    }
    // Ends app.exec() in runPrintManager, which then detaches and deletes the control.
    void Completed() override { QApplication::quit(); }

private:
    tessaly::KvPRManager& pm_;
    QStringList files_;
    QString setName_;
    QString product_;
};

QStringList picturePaths(const QString& folder)
{
    QStringList out;
    // An empty folder string gives an empty list without calling pictureFiles; otherwise its names
    // become absolute paths in the order it returns them.
    if (!folder.isEmpty())
        for (const QString& name : pictureFiles(folder))
            out << QDir(folder).absoluteFilePath(name);
    return out;
}

} // namespace

// The room goes with its control (a child of the area), so it never acts for a control
// that is gone.
PrintManagerRoom::PrintManagerRoom(tessaly::KvPRManager& control, QWidget& area)
    : QObject(&control), control_(control), area_(area)
{
    // Both filters are this object: area events drive give() and ask(); control events catch
    // growth that comes from elsewhere.
    area.installEventFilter(this);
    control.installEventFilter(this);
}

QSize PrintManagerRoom::ask()
{
    qint32 w = 0, h = 0;
    control_.GetOptimalSize(w, h);
    // GetOptimalSize answers in twips; dividing by TwipsPerPixel and rounding up gives pixels, so
    // 9001 twips at 15 twips per pixel becomes 601 pixels, not 600, and the control is never cut.
    const double tpp = forms::TwipsPerPixel;
    const QSize least(int(std::ceil(w / tpp)), int(std::ceil(h / tpp)));
    // The area's minimum makes the window's layout hold at least this size; give() then stretches
    // the control over the area as it stands.
    area_.setMinimumSize(least);
    give();
    return least;
}

void PrintManagerRoom::open(const QSize& least)
{
    QWidget* window = area_.window();
    // First pass: the size asked before showing, then show and settle so the control's captions
    // get fitted.
    window->resize(ask().expandedTo(least));
    window->show();
    settle();
    // Asked again once fitted, since a shown control can report a larger optimal size than before.
    const QSize want = ask().expandedTo(least);
    if (area_.size() != want) {
        // (The window's least size follows the area's at once, not at its layout's next
        // turn: a fit may have made both larger.)
        if (QLayout* layout = window->layout())
            layout->activate();
        // Frame and surrounding widgets keep their size; only the area's shortfall is added, e.g.
        // window 800x600, area 780x560, want 800x580 gives 820x620.
        window->resize(window->size() - area_.size() + want);
        settle();
    }
}

void PrintManagerRoom::settle()
{
    QCoreApplication::processEvents();
    // At most 21 passes in all, so a size that never settles cannot stall the run.
    for (int i = 0; i < 20 && !settled(); ++i)
        QCoreApplication::processEvents();
}

bool PrintManagerRoom::eventFilter(QObject* o, QEvent* e)
{
    if (o == &area_ && e->type() == QEvent::Resize)
        give();
    else if (o == &area_ && e->type() == QEvent::LayoutRequest)
        ask();
    else if (o == &control_ && e->type() == QEvent::Resize && control_.size() != area_.size()) {
        // Grown by something else than this host (a caption's fit gives its control room
        // at once, before it paints): the window holds it now, and the control is asked
        // again once its resize has been handled.
        growWindowToHold(control_, control_.size().expandedTo(area_.size()));
        // pending_ folds several resizes into one deferred ask(); while it is set settled() is
        // false, so settle() keeps running events until that ask has run.
        if (!pending_) {
            pending_ = true;
            QTimer::singleShot(0, this, [this] {
                pending_ = false;
                ask();
            });
        }
    }
    // Events are never consumed; area and control still handle them.
    return false;
}

bool PrintManagerRoom::settled() const
{
    return control_.geometry() == area_.rect() && area_.width() >= area_.minimumWidth()
        && area_.height() >= area_.minimumHeight() && !pending_;
}

void PrintManagerRoom::give()
{
    // Compared first, so an unchanged geometry sends no resize event back through the filter.
    if (control_.geometry() != area_.rect())
        control_.setGeometry(area_.rect());
}

int runPrintManager(QApplication& app, QMainWindow& main, tessaly::Fundamentals& fundamentals, const QString& folder,
                    const QString& screenshot, bool offscreen, bool landscape)
{
    // The destination writes its PDF into the application path, replacing nothing else there.
    const QString pdf = QDir(fundamentals.ApplicationPath()).filePath(QStringLiteral("print-manager.pdf"));
    printing::addPdfDestination(QStringLiteral("Lumori-PDF"), pdf);
    // Printed on when the user has no default printer (the set-up follows a default).
    printing::selectPrinterObject(QStringLiteral("Lumori-PDF"));

    auto* central = new QWidget(&main);
    // Fundamentals goes under the central widget hidden, so it lives with the window without being
    // seen.
    fundamentals.setParent(central);
    fundamentals.hide();
    main.setCentralWidget(central);
    auto* pm = new tessaly::KvPRManager(central);
    const QStringList files = picturePaths(folder);
    const QString setName = folder.isEmpty() ? QStringLiteral("My Picture Set") : QFileInfo(folder).fileName();
    PrintHost host(*pm, files, setName,
                   fundamentals.ApplicationName() + QStringLiteral(" V") + QStringLiteral("3.0"));
    // host lives on this stack frame; the events are detached after exec and before delete, so the
    // control never calls into it once it is gone.
    pm->setEvents(&host);
    pm->SetContext(&fundamentals, 30000, 0, fundamentals.ApplicationName());
    QList<qint32> ids;
    for (int i = 0; i < files.size(); ++i)
        ids << i;
    pm->ImageArray(ids);
    pm->Title(setName);
    pm->ParentFormAndOffSet(&main, 0, 0);
    // The window opens at the control's optimal size.
    auto* room = new PrintManagerRoom(*pm, *central);
    main.move(40, 40);
    room->open();
    pm->Show();
    // Clicked only after Show(), once the form is on screen.
    if (landscape)
        pm->optOrientation[1]->click();
    // Fires 300 ms into the event loop; capturing locals by reference holds because app.exec()
    // blocks until the lambda's app.exit().
    if (!screenshot.isEmpty() || offscreen)
        QTimer::singleShot(300, &main, [&] {
        int rc = 0;
        if (!screenshot.isEmpty())
            rc = saveScreenshot(main.grab(), screenshot) ? 0 : 1;
        QStringList printers;
        for (int i = 0; i < pm->cmbUsePrinter->count(); ++i)
            printers << pm->cmbUsePrinter->itemText(i);
        std::printf("lumori-host: print manager with %d pictures (%d pages of %d x %d), printers: %s, chosen: %s, "
                    "layouts: %d, header: \"%s\", footer: \"%s\"%s%s\n",
                    int(files.size()), int(pm->pageCount()), int(pm->state().LayoutRows),
                    int(pm->state().LayoutColumns), qPrintable(printers.join(", ")),
                    qPrintable(pm->cmbUsePrinter->currentText()), int(pm->cmbPrintConfig->count()),
                    qPrintable(pm->txtHFDisplay[0]->text()), qPrintable(pm->txtHFDisplay[1]->text()),
                    screenshot.isEmpty() || rc != 0 ? "" : ", saved to ", qPrintable(rc != 0 ? QString() : screenshot));
        app.exit(rc);
    });
    const int rc = app.exec();
    pm->setEvents(nullptr);
    delete pm; // the control's end gives the user's default printer back
    return rc;
}

} // namespace lumorihost
