// lumori-host: places the components on a window and answers their events.
//
//   lumori-host [--offscreen] [--screenshot FILE]
//   lumori-host --grid FOLDER [--offscreen] [--screenshot FILE]
//
// --offscreen runs without a display; --screenshot FILE answers the first message
// box by saving a picture of it to FILE (PNG) and pressing OK, then ends.
// --grid FOLDER shows the pictures of FOLDER in the thumbnail grid instead; with
// --screenshot or --offscreen it ends once the first page is filled (after saving the
// window to FILE).
#include "controls/fundamentals/Fundamentals.h"
#include "host/GridHost.h"
#include "platform/forms/MessageBox.h"
#include "platform/forms/Modal.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

struct Options {
    bool offscreen = false;
    QString screenshot;
    QString gridFolder;
};

Options parse(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--offscreen") == 0)
            o.offscreen = true;
        else if (std::strcmp(argv[i], "--screenshot") == 0 && i + 1 < argc)
            o.screenshot = QString::fromLocal8Bit(argv[++i]);
        else if (std::strcmp(argv[i], "--grid") == 0 && i + 1 < argc)
            o.gridFolder = QString::fromLocal8Bit(argv[++i]);
    }
    return o;
}

// The application's own data folder ("<XDG data>/lumori"), private to the user.
QString dataFolder()
{
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    const QString path = base + QStringLiteral("/lumori");
    QDir().mkpath(path);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

} // namespace

int main(int argc, char** argv)
{
    const Options opt = parse(argc, argv);
    if (opt.offscreen)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("lumori"));

    QMainWindow main;
    main.setWindowTitle(QStringLiteral("Lumori Deluxe"));
    main.resize(800, 560);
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
    fundamentals->ApplicationPath(dataFolder());
    fundamentals->ApplicationMajor(QStringLiteral("3"));
    fundamentals->ApplicationMinor(QStringLiteral("0"));
    fundamentals->ApplicationRevision(QStringLiteral("1"));
    fundamentals->BuildName(QStringLiteral("Deluxe"));
    fundamentals->ApplicationCompany(QStringLiteral("Quorax"));
    fundamentals->MakerName(QStringLiteral("Quorax"));
    fundamentals->SupportAddress(QStringLiteral("https://support.quorax.example/lumori"));
    fundamentals->EdgeColor(0x00C8A078);     // steel blue
    fundamentals->ContrastColor(0x00F8F0E8); // pale
    fundamentals->WindowsScheme(false);
    fundamentals->SessionLogCreate(QStringLiteral("Lumori"), QStringLiteral(".txt"), 5);

    if (!opt.gridFolder.isEmpty())
        return lumorihost::runGrid(app, main, *fundamentals, opt.gridFolder, opt.screenshot, opt.offscreen);

    main.show();

    if (!opt.screenshot.isEmpty()) {
        const QString file = opt.screenshot;
        forms::queueAnswer([file](QWidget& window) {
            if (!window.grab().save(file, "PNG"))
                std::fprintf(stderr, "lumori-host: could not write %s\n", qPrintable(file));
            forms::clickButton(window, QStringLiteral("OK"));
        });
    }
    fundamentals->Msgbox(QStringLiteral("Welcome to Lumori Deluxe.\r\n\r\nThe session log of this run is kept in:\r\n") +
                             fundamentals->GetSessionLogName(),
                         forms::MbOKOnly | forms::MbInformation);

    if (!opt.screenshot.isEmpty() || opt.offscreen)
        return 0;
    return app.exec();
}
