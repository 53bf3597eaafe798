/*
 * Sets up the main window with a welcome label and the application-services object, turns folder
 * arguments into checked absolute paths, and enlarges a window so that a control fits in it.
 */
#include "host/HostSetup.h"

#include "controls/fundamentals/Fundamentals.h"
#include "platform/automation/FileNames.h"
#include "platform/system/System.h"

#include <QDir>
#include <QLabel>
#include <QMainWindow>
#include <QVBoxLayout>

#include <sys/stat.h>

namespace lumorihost {

tessaly::Fundamentals* setUpMainWindow(QMainWindow& main)
{
    main.setWindowTitle(QStringLiteral("Lumori Deluxe"));
    main.resize(800, 560);
    // The central widget, its layout, its label and the services object all belong to the main
    // window.
    auto* central = new QWidget(&main);
    auto* layout = new QVBoxLayout(central);
    layout->addWidget(new QLabel(QStringLiteral("Lumori Deluxe"), central), 0, Qt::AlignCenter);
    main.setCentralWidget(central);

    // The application-services object: placed on the main window, then given the
    // application's identity.
    auto* fundamentals = new tessaly::Fundamentals(central);
    fundamentals->move(4, 4);
    fundamentals->ReadProperties();
    fundamentals->MainForm(&main);
    fundamentals->ApplicationName(QStringLiteral("Lumori Deluxe"));
    // The application's own data folder ("<XDG data>/lumori"), private to the user.
    fundamentals->ApplicationPath(os::privateDataFolder(QStringLiteral("lumori")));
    fundamentals->ApplicationMajor(QStringLiteral("3"));
    fundamentals->ApplicationMinor(QStringLiteral("0"));
    fundamentals->ApplicationRevision(QStringLiteral("1"));
    fundamentals->BuildName(QStringLiteral("Deluxe"));
    fundamentals->ApplicationCompany(QStringLiteral("Quorax"));
    fundamentals->MakerName(QStringLiteral("Quorax"));
    fundamentals->SupportAddress(QStringLiteral("https://support.quorax.example/lumori"));
    fundamentals->ErrorReportAddress(QStringLiteral("lumori-errors@quorax.example"));
    fundamentals->EdgeColor(0x00C8A078);     // steel blue
    fundamentals->ContrastColor(0x00F8F0E8); // pale
    fundamentals->WindowsScheme(false);
    fundamentals->SessionLogCreate(QStringLiteral("Lumori"), QStringLiteral(".txt"), 5);
    return fundamentals;
}

QString folderOf(const QString& arg)
{
    if (arg.isEmpty())
        return {};
    // A relative argument is made absolute and cleaned, so "pics/../pics/" becomes the absolute
    // path of "pics".
    const QString folder = QDir::cleanPath(fsname::absolute(arg));
    struct stat st {};
    // stat follows links, so a link to a folder is accepted; anything that is not a folder gives
    // an empty string.
    return ::stat(fsname::encode(folder).constData(), &st) == 0 && S_ISDIR(st.st_mode) ? folder : QString();
}

void growWindowToHold(QWidget& control, const QSize& want)
{
    QWidget* window = control.window();
    // A control that is its own window is left alone.
    if (window == &control)
        return;
    const QPoint at = control.mapTo(window, QPoint(0, 0));
    // The shortfall is the control's position plus the wanted size minus the window's size,
    // clamped at zero. At (10,20) wanting 800x600 in a 700x500 window, the shortfall is 110x120.
    const QSize lack = (QSize(at.x(), at.y()) + want - window->size()).expandedTo(QSize(0, 0));
    // The window only ever grows: 700x500 becomes 810x620 in the example, and nothing changes when
    // both parts are zero.
    if (!lack.isNull())
        window->resize(window->size() + lack);
}

} // namespace lumorihost
