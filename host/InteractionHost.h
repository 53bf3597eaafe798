#pragma once
// The grid's interaction shown by lumori-host: once the grid's first page is filled,
// pictures are selected (--select FIRST-LAST), the keyboard focus border is put on a
// picture (--focus N), the details box of a picture is opened as if the pointer
// rested on it (--hover N), or a picture is opened in the full-screen view as a double
// click opens it (--fullscreen N). With a screenshot file the full-screen view is
// saved instead of the window.

#include <QString>
#include <QtGlobal>

namespace tessaly {
class KvTNContainer;
}

namespace lumorihost {

struct InteractionOptions {
    qint32 selectFirst = -1;
    qint32 selectLast = -1;
    qint32 focus = -1;
    qint32 hover = -1;
    qint32 fullscreen = -1;
    bool any() const { return selectFirst >= 0 || focus >= 0 || hover >= 0 || fullscreen >= 0; }
    // "2-5" or "3"; false for anything else.
    bool parseSelect(const QString& text);
};

// Applies the options to the grid's filled page; returns false (after a message on
// the error output) when a picture named is not on it.
bool applyInteraction(tessaly::KvTNContainer& grid, const InteractionOptions& options);

// The details of a picture file as the details box shows them: its name, its size in
// bytes and its dimensions, in the text markup.
QString pictureDetails(const QString& path);

// Saves the full-screen view standing (if any) to file; false when none stands or the
// file cannot be written.
bool saveFullScreen(const QString& file);

} // namespace lumorihost
