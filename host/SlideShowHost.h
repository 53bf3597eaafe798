#pragma once
// The slide-show mode of lumori-host: the pictures of a folder as a full-screen slide
// show. The host answers the picture feed from the folder (the picture's path, no turn,
// no volume check, no crop; the slide text is the file name), gives the show a title
// and keeps the "SS" settings in a context of its own.

#include "controls/slideshow/KvPicShow.h"

#include <QString>
#include <QStringList>

class QApplication;
class QMainWindow;

namespace tessaly {
class Fundamentals;
}

namespace lumorihost {

class FolderShowHost : public tessaly::KvPicShowEvents {
public:
    explicit FolderShowHost(QString folder);

    const QStringList& files() const { return files_; }
    // Every event raised, in order ("GetFileDetails 3", "SlideShowFinished", ...).
    QStringList events;
    bool finished = false;
    std::function<void()> onFinished;

    void GetFileDetails(qint32& Id, QString& filename, qint32& rotation, qint32& sn, QString& volLab, qint32& srcTop,
                        qint32& srcLeft, qint32& srcHeight, qint32& srcWidth, QString& PopUpNote,
                        qint32& PopupPosition) override;
    void GetDescriptiveText(qint32 Id, QList<bool>& textRequired, QStringList& textDescriptor,
                            QStringList& textPrefix, QStringList& textSeparator, QString& displayInfo) override;
    void GetTitleInformation(QString& TitleDetails) override;
    void GetSubTitle(qint32& posn, QString& SubTitleInfo) override;
    void SlideShowFinished() override;
    void Show() override;

private:
    QString folder_;
    QStringList files_;
};

// Plays the folder. With a screenshot file (or offscreen) the show runs by itself:
// the space bar leaves the title, FILE gets the screen once the first picture and its
// text are painted, FILE with "-transition" before ".png" a frame half way through
// the first picture's transition, FILE with "-help" the help panel when it opens at
// the start, and Esc ends the show. transition: the "Transition" setting ("" for
// "Random"). The slide text is drawn with a shadow and a rim, the titles with a halo,
// in highlight colours of their own. Returns the program's exit code.
int runSlideShow(QApplication& app, QMainWindow& main, tessaly::Fundamentals& fundamentals, const QString& folder,
                 const QString& transition, const QString& screenshot, bool offscreen);

} // namespace lumorihost
