/*
 * A gtest fixture for ExportForDVD: SetUp installs a one-volume table, sets the services' colours
 * and the slide-show settings, then make() builds the control as a child of a plain QWidget and
 * wires it to a RecordingDvdHost, the user context, the services and the settings, in that order.
 * RecordingDvdHost answers each callback from maps the test fills beforehand and appends an event
 * string, so tests can check which callbacks came and in what order. ready() fills the output
 * fields, writes coloured JPEGs under dir and hands the control the ids. TearDown deletes the
 * control before it clears the volume table.
 */
#pragma once
// An ExportForDVD on a host form named as the host places it, its application-services
// object recording, a host that answers the feed from real picture files and records
// every event, the settings contexts, and a test volume table.

#include "foundation/context/ContextCls.h"
#include "picfunctions/Global.h"
#include "picfunctions/dvdexport/ExportForDVD.h"
#include "platform/scripting/Dictionary.h"
#include "platform/scripting/Drives.h"
#include "tests/common/TestSupport.h"
#include "tests/common/WidgetTestSupport.h"

#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QLineEdit>
#include <gtest/gtest.h>
#include <functional>
#include <map>

namespace dvdtest {

// Each callback first appends its name, with the id or position it was given, to events, and then
// fills the out-parameters only when a map holds an entry for that key.
class RecordingDvdHost : public ombrell::ExportForDVDEvents {
public:
    QStringList events;
    std::map<qint32, QString> files;     // id -> path
    std::map<qint32, QString> texts;     // id -> caption
    std::map<qint32, QString> subtitles; // posn -> subtitle
    std::map<qint32, QString> notes;     // id -> pop-up note
    std::map<qint32, qint32> positions;  // id -> pop-up position
    // Runs at the end of GetFileDetails, after the filename and note are filled in, so a test can
    // act in the middle of a run, for example by clicking Cancel or swapping folders.
    std::function<void(qint32 id)> duringDetails;
    // Counts Completed callbacks; tests compare it to tell a Close or an early Cancel, which raise
    // Completed, from a cancel during a run, which does not.
    int completed = 0;

    void Completed() override
    {
        ++completed;
        events << QStringLiteral("Completed");
    }
    void GetAvailableTextFields(scripting::Dictionary& txtColn) override
    {
        events << QStringLiteral("GetAvailableTextFields");
        // Two fields are offered, each a name with its format string; the control receives them
        // once from make() and again from every later Settings call.
        txtColn.Add(QStringLiteral("Filename"), QStringLiteral("[File: ]; "));
        txtColn.Add(QStringLiteral("Caption"), QStringLiteral("[]; "));
    }
    // Only Id, filename, PopUpNote and PopupPosition are written; every other out-parameter keeps
    // whatever value the caller passed in.
    void GetFileDetails(qint32& Id, QString& filename, qint32&, qint32&, QString&, qint32&, qint32&, qint32&, qint32&,
                        QString& PopUpNote, qint32& PopupPosition) override
    {
        events << QStringLiteral("GetFileDetails %1").arg(Id);
        if (files.count(Id))
            filename = files[Id];
        if (notes.count(Id)) {
            PopUpNote = notes[Id];
            // A note that has no stored position gets 3.
            PopupPosition = positions.count(Id) ? positions[Id] : 3;
        }
        if (duringDetails)
            duringDetails(Id);
    }
    void GetDescriptiveText(qint32 Id, QList<bool>&, QStringList&, QStringList&, QStringList&,
                            QString& displayInfo) override
    {
        events << QStringLiteral("GetDescriptiveText %1").arg(Id);
        if (texts.count(Id))
            displayInfo = texts[Id];
    }
    void GetSubTitle(qint32& posn, QString& SubTitleInfo) override
    {
        events << QStringLiteral("GetSubTitle %1").arg(posn);
        // Subtitles are keyed by the position the control passes, not by the picture id.
        if (subtitles.count(posn))
            SubTitleInfo = subtitles[posn];
    }
};

class DvdTest : public ::testing::Test {
protected:
    testsupport::RecordingServices services;
    QWidget form;
    ombrell::ExportForDVD* dvd = nullptr;
    grenlow::ContextCls user;
    grenlow::ContextCls ss;
    RecordingDvdHost host;
    QString dir;
    std::shared_ptr<scripting::FixedVolumeTable> volumes;

    void SetUp() override
    {
        dir = testsupport::makeFolder(QStringLiteral("dvd"));
        // A single fixed volume "C" mounted at "/" with 1 << 33 bytes (8 GiB) free and available,
        // so the drive and free-space checks pass for any absolute path unless a test adds entries
        // to this table.
        volumes = std::make_shared<scripting::FixedVolumeTable>();
        scripting::Volume root;
        root.letter = QStringLiteral("C");
        root.mountPoint = QStringLiteral("/");
        root.freeSpace = root.availableSpace = 1ull << 33;
        volumes->entries() << root;
        scripting::setVolumeTable(volumes);
        services.windowsScheme = false;
        services.edgeColor = 0x0032A0C8;
        services.contrastColor = 0x00F0E8E0;
        // ShowText True with Caption as the text description; make() hands these settings to the
        // control, and SettingsDecideCaptionsAndNamesAreSanitised changes ShowText to False.
        ss.Value(QStringLiteral("SS"), QStringLiteral("ShowText"), QStringLiteral("True"));
        ss.Add(QStringLiteral("SS"), QStringLiteral("ShowTextDesc"), QStringLiteral("Caption"), 1);
        ss.Add(QStringLiteral("SS"), QStringLiteral("ShowTextInd"), QStringLiteral("True"), 1);
        // Called last, so the control is built after the volume table, colours and settings are in
        // place.
        make();
    }
    void TearDown() override
    {
        // Deleting the control takes it out of form's children, so form's destructor does not
        // delete it a second time; the null leaves later deletes harmless.
        delete dvd;
        dvd = nullptr;
        scripting::setVolumeTable(nullptr);
    }

    void make()
    {
        // SetContext comes before Settings here; GreyedBoxesAreNotChecked builds the control with
        // the opposite order to reach the restore made when the settings arrive first.
        dvd = new ombrell::ExportForDVD(&form);
        dvd->setObjectName(QStringLiteral("ExportForDVD1"));
        dvd->setListener(&host);
        dvd->UserContext(&user);
        dvd->SetContext(&services, 0, 0, services.applicationName);
        dvd->Settings(&ss);
    }
    // The control's widgets, which tests read and set directly instead of going through the
    // control's methods.
    const ombrell::ExportForDVD::Face& f() const { return dvd->face(); }

    // The output location, the title, 720 x 540 and the pictures given (ids 1..n).
    void ready(const QString& location, int pictures = 0, QSize size = QSize(400, 300))
    {
        f().txtDVDoutput->setText(location);
        dvd->PictureSetName(QStringLiteral("My Show"));
        f().txtOutputWidth->setText(QStringLiteral("720"));
        f().txtOutputHeight->setText(QStringLiteral("540"));
        // The list starts with a 0 ahead of the pictures, so pictures = 2 gives {0, 1, 2}, and
        // with no pictures it is just {0}.
        QList<qint32> ids{0};
        for (int i = 1; i <= pictures; ++i) {
            const QString path = dir + QStringLiteral("/pic%1.jpg").arg(i);
            // An existing file is kept, so a test can overwrite or delete pic<i>.jpg first and
            // choose which image a later ready() uses.
            if (!QFile::exists(path)) {
                QImage img(size, QImage::Format_RGB32);
                // Hue (i * 40) % 360 gives each picture its own colour, e.g. i = 3 gives 120; the
                // hues repeat from picture 10 on.
                img.fill(QColor::fromHsv((i * 40) % 360, 200, 200));
                img.save(path, "JPG", 90);
            }
            host.files[i] = path;
            ids << i;
        }
        // The same list serves as both the ids and the original sequence;
        // SlideNumbersForDuplicateAndUnknownIds replaces the sequence afterwards.
        dvd->ids(ids);
        dvd->OrigSeqIds(ids);
    }

    // The prompts of the message boxes shown, in order.
    QStringList messages() const
    {
        QStringList out;
        // The first argument of each recorded Msgbox call is its prompt.
        for (const auto& c : services.callsTo(QStringLiteral("Msgbox")))
            out << c.args.value(0);
        return out;
    }
    QStringList slideNames(const QString& folder) const
    {
        // Only .jpg files, sorted by name, so the numeric prefixes put the slides in show order.
        return QDir(folder).entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name);
    }
};

// Reads only the image header; an unreadable file gives an invalid size.
inline QSize imageSize(const QString& path) { return QImageReader(path).size(); }

} // namespace dvdtest
