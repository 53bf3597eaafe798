#pragma once
// KvTN: one cell of the thumbnail grid. It shows one picture fitted into a fixed
// picture box, an optional bold sub-title line above it, a description (or the file
// name) of a fixed number of lines under it, and the picture's markers: the in-album
// corner, the excluded cross and the flag. Only the grid creates cells; it pushes
// everything a cell shows into it through the members below.
//
// Units: the cell's own size (Width, Height) is in twips; every position inside the
// cell is in pixels (15 twips per pixel).
//
// The picture given to Image is not copied: QImage shares it with the caller, so the
// cell keeps showing it after the caller has dropped its own reference.
//
// Input (CellInput.cpp). Every press records its button and modifiers (LastButton,
// LastShift: 1 Shift, 2 Ctrl, 4 Alt). A left click on the picture, a label, the
// marker help or the surface raises Click; a second left click on the same label
// opens its editor. A right press on the picture, the description or the surface
// ends the hover (HoverExit), yields and raises RightMouse. A double click on the
// picture raises HoverExit, yields and raises DblClick; on the surface DblClick
// alone; on a label it opens the editor. The pointer resting 600 ms (tmrHover) inside
// the picture's inner area (the picture without a 15 % band on each side) raises
// Hover once; leaving the inner area without a button raises HoverExit. A left-button
// move more than 150 twips from the press on the picture starts a drag. Moves over
// the surface within 6 to 30 pixels of the bottom-left corner arm the in-album help
// (tmrMarkerHelp). F2 opens an editor, F asks FlagImage, every other key goes to the
// grid as KeyDown. The editor and the drag are the virtual hooks openEditor and
// startDrag.
//
// Drops (CellDrop.cpp): the picture, the labels and the surface take drags of file
// lists with the grid's rules and hand a drop to the grid as TNDragDrop, with Before
// for the left half of the cell; the excluded cross takes no drops.
//
// Linux mapping: the pointer positions of the picture are twips (pixels x 15) with
// fractional pixels kept; a Leave event of the picture counts as a move to its
// corner (0, 0), so a pointer that jumps past the margin band in one step still
// ends the hover. Keys arrive as the virtual-key codes of platform/forms/Keys.h.

#include "controls/thumbgrid/cell/CellGeometry.h"
#include "foundation/services/AppServices.h"
#include "platform/automation/Export.h"

#include <QFrame>
#include <QImage>
#include <QString>
#include <QStringList>
#include <optional>

class QLabel;
class QMimeData;
class QLineEdit;
class QTimer;

namespace tessaly {

class KvTNEvents;

class LUMORI_EXPORT KvTN : public QFrame {
    Q_OBJECT
public:
    // Start-up: empties the captions, sizes the flag to its character.
    explicit KvTN(QWidget* parent = nullptr);
    ~KvTN() override;

    // The listener of the cell's events (not owned); null for none.
    void setEvents(KvTNEvents* events) { events_ = events; }
    KvTNEvents* events() const { return events_; }

    // ---- members, in declaration order ----
    // Face of the excluded cross until the cross is next shown. A face the system does
    // not have keeps the previous one and shows "Invalid font choice".
    void ExcludeFont(const QString& setting);
    // Context hand-over: makes FoundationApp the library's application-services object,
    // stores the ids and name, sets the library's title and help file, then the colours
    // and What's-this ids (design id + WhatsThisStartingID, recomputed at every call).
    void SetContext(grenlow::IAppServices* FoundationApp, qint32 WhatsThisStartingID, qint32 HelpContextBaseId,
                    const QString& ApplicationName);
    // True while the in-place editor is shown.
    bool Editing() const;
    void DescriptionIsFilename(bool setting);
    bool descriptionIsFilename() const { return fileNameMode_; }
    // The picture shown (a null image when none).
    QImage Image() const;
    // Fits and shows the picture; a null image removes it (the box keeps its place).
    void Image(const QImage& imgImage);
    // The caption under the picture. Reading it ends a running edit.
    QString description();
    void description(const QString& lblDesc);
    // The lines the description label draws, as it draws them: the caption in the lines
    // SetSize reserves, a caption that needs more shortened on the last of them
    // (cellgeometry::descriptionLines; a file name keeps its start and its end).
    QStringList descriptionShown() const;
    QString SubTitle() const;
    void SubTitle(const QString& lblSubTit);
    grenlow::OleColor BackColor() const { return backColor_; }
    void BackColor(grenlow::OleColor color);
    // Marker bits: 1 in the album, 2 excluded, 4 flagged.
    qint32 marker() const { return markerBits_; }
    void marker(qint32 setting);
    // Colour of the in-album corner; shows at the next drawing.
    void SetMarkerColor(grenlow::OleColor setting);
    grenlow::OleColor markerColor() const { return markerColor_; }
    // The cell's size in twips, rounded to whole twips. (The member is "height" in the
    // automation interface; QWidget already has a height().)
    qint32 Width() const;
    qint32 Height() const;
    // Lays the cell out for a picture box of lngTNWidth x lngTNHeight pixels with
    // lngDescLines lines of description (at least one).
    void SetSize(bool blnSubTitle, qint32 lngTNWidth, qint32 lngTNHeight, qint32 lngDescLines);
    void HoverReset();
    // Repaints the picture, the sub-title when shown, the editor and the cell.
    void Refresh();
    void RemoveFocusIndicator();
    // The keyboard-focus border: a single line while true.
    void HasFocus(bool setting);

    // The editors a click, a double click or F2 opens.
    enum class Editor { Description, SubTitle };

    // ---- in-place editing (CellEdit.cpp) ----
    // The rename editor over the description, in file-name mode only; the sub-title
    // editor over the sub-title line (also when that line is hidden). Both set
    // LastButton to 1 first. The editor commits on Enter and when it loses the focus,
    // and Escape closes it without a change.
    //
    // An editor is for the picture the cell shows when it opens: its id in the list
    // (GetMyImageID), its folder (GetCurrentPath) and its file name (GetMyFilename), all
    // asked then and kept with the edit. A rename changes that file's name inside that
    // folder and raises FileRenamed(old path, new name); a sub-title change is reported
    // (SubTitleChanged) only while the grid still names the same picture for the cell,
    // else the editor closes and the session log says what was typed. On Linux the name
    // is changed with renameat2(RENAME_NOREPLACE), so an existing name is refused
    // ("File exists") as it is elsewhere, never overwritten; a file system without
    // that flag gets an existence test and rename(2). A change of letter case alone
    // goes through a free temporary name "<i>$_<new name>"; when the second step
    // fails the first is undone, and with every temporary name taken the file keeps
    // its name with a message. A new name is one path component: "/", NUL and ".."
    // give "Rename failed: Invalid characters in filename".
    //
    // The focus lost inside a pass (the grid's layout hiding the cell, a window made
    // smaller) commits once the pass has ended, where the commit's questions are real
    // boxes: the edit as it stood when the focus went, for the picture it was opened
    // for, whatever folder or list the host shows by then. In a cell whose editor a
    // refill has closed meanwhile, a rename still renames that file and raises
    // FileRenamed but leaves the caption and the editor alone; a file gone by then is
    // not renamed (RefreshFolders, and the session log says so); a sub-title change is
    // not reported (the picture it was for has left the cell; the session log says so).
    // The focus back in the editor ends the wait (the edit goes on and the next loss of
    // focus commits it), Enter commits the edit as it stands, and a new opening commits
    // the waiting edit first. A cell that is gone commits nothing, nor one that its grid
    // has let go (the session log says so).
    void Rename();
    void ChangeSubtitle();
    // The commit that Enter and the lost focus run; exposed for tests.
    void commitEditor();
    bool commitBusy() const { return commitBusy_; }

    // ---- input state, for the grid and for tests ----
    qint16 lastButton() const { return lastButton_; }
    qint16 lastShift() const { return lastShift_; }
    const QString& lastClickedLabel() const { return lastClickedLabel_; }
    bool hoverArmed() const;
    bool markerHelpArmed() const;
    bool markerHelpShown() const;
    bool flagShown() const;

    // ---- read-only facts for the grid and for tests ----
    const cellgeometry::Layout& layout() const { return layout_; }
    bool hoverShown() const { return hoverShown_; }
    // Where the picture is shown (cell pixels).
    QRectF pictureRect() const { return pictureRect_; }

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseDoubleClickEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    // Drops on the cell's surface (CellDrop.cpp).
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;
    void dragLeaveEvent(QDragLeaveEvent* e) override;
    void dropEvent(QDropEvent* e) override;

    // Hooks of the in-place editor and of the drag: the label's editor opens (a double
    // click, the second click, F2; CellEdit.cpp); the picture starts a drag (nothing
    // happens here).
    virtual void openEditor(Editor which);
    // The drag of the selected pictures' files (CellDrag.cpp).
    virtual void startDrag();

private:
    void OLECompleteDrag(quint32 Effect);
    // The pointer of the running drag: the custom positional pointer while the grid
    // takes a positional drag (CellDrag.cpp).
    void imgTN_OLEGiveFeedback(qint32 Effect, bool& DefaultCursors);
    // drops (CellDrop.cpp): a drag event of a part (the picture, a label, the excluded
    // mark) or of the surface (part == this); true when it was taken.
    bool dragEventOf(QWidget* part, QEvent* e);
    void OLEDragOver(const QMimeData* data, qint32& Effect, qint16 Button, qint16 Shift, float x, float y,
                     qint16 State);
    void OLEDragDrop(const QMimeData* data, qint32& Effect, qint16 Button, qint16 Shift, float x, float y);
    // The drop rules; atDrop: the drop's repetition of the refusals (no feedback).
    void dropRules(const QMimeData* data, qint32& Effect, qint16 Button, qint16 Shift, float x, float y,
                   qint16 State, bool atDrop);
    void MarkTN(qint32 flags);
    void InitializeControl();
    void tmrMarkerHelp_Timer();
    void tmrMarkerHelpRemove_Timer();
    void applyBackground(QWidget* w, grenlow::OleColor c, bool opaque);
    void closeEditor(const QString& text);
    // in-place editing (CellEdit.cpp)
    void openRenameEditor();
    void openSubTitleEditor();
    // The picture an editor was opened for, as the cell's listener named it then: its
    // id in the list, its folder (without a trailing separator) and its file name.
    struct Picture {
        qint32 id = -1;
        QString folder;
        QString file;
        bool operator==(const Picture&) const = default;
    };
    // Asks the listener which picture the cell shows; `file` is what GetMyFilename
    // starts from.
    Picture shownPicture(const QString& file);
    // The edit a commit works on: the editor's state when the commit started, or when
    // the focus went inside a pass. `inCell`: the editor still holds that edit, so the
    // commit may close it, keep it open and write the caption.
    struct Edit {
        Editor target = Editor::Description;
        QString original;        // EditOriginalText
        QString originalCaption; // RenameOriginalCaption
        QString text;            // the edit box's text
        Picture picture;         // what the edit is for
        bool inCell = true;
        bool afterPass = false;  // its focus went in a pass; it commits after it
    };
    Edit currentEdit() const;
    void commit(const Edit& edit);
    void subTitleCommit(const Edit& edit);
    void renameCommit(const Edit& edit);
    void keepEditorOpen();
    // The focus lost inside a pass: the edit commits once the pass has ended.
    void commitAfterPass();
    void commitPending();
    // True when the key was one of the editor's own (Escape, Enter).
    bool txtDescription_KeyDown(qint32 keyCode);
    // input (CellInput.cpp)
    QWidget* pictureWidget() const;
    void record(Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    void rightPressSequence();
    void ControlClicked();
    void clicked(QObject* control);
    void secondClickRule(const QString& name);
    void doubleClicked(QObject* control);
    void imgTN_MouseMove(qint32 button, double x, double y);
    void UserControl_MouseMove(double x, double y);
    void tmrHover_Timer();
    // True when the key was taken (code 0 afterwards).
    bool UserControl_KeyDown(qint32 keyCode, qint32 shift);

    class PictureBox;
    class DescriptionLabel;
    DescriptionLabel* descriptionLabel() const;

    KvTNEvents* events_ = nullptr;
    PictureBox* imgTN_ = nullptr;
    QStringList DraggedFiles_; // the files of the last drag, kept until the next one
    bool relayedDragOver_ = false; // the grid saw a drag-over of the running drag
    QLabel* lblSubTitle_ = nullptr;
    QLabel* lblDescription_ = nullptr;
    QLineEdit* txtDescription_ = nullptr;
    QLabel* lblExclude_ = nullptr;
    QLabel* lblFlagged_ = nullptr;
    QLabel* lblMarkerHelp_ = nullptr;
    QTimer* tmrHover_ = nullptr;
    QTimer* tmrMarkerHelp_ = nullptr;
    QTimer* tmrMarkerHelpRemove_ = nullptr;

    QString descriptionText_;
    QString subTitleText_;
    QString excludeFace_ = QStringLiteral("WingDings");
    QString editOriginalText_;
    QString renameOriginalCaption_;
    Editor editTarget_ = Editor::Description;
    Picture editPicture_; // the picture the open editor is for
    bool commitBusy_ = false;
    std::optional<Edit> pendingEdit_; // waiting for the end of the pass its focus loss came in
    cellgeometry::Layout layout_;
    QRectF pictureRect_;
    grenlow::OleColor backColor_ = 0x80000004u;
    grenlow::OleColor markerColor_ = 0;
    qint32 markerBits_ = 0;
    qint32 whatsThisStartingID_ = 0;
    qint32 helpContextBaseId_ = 0;
    QString applicationName_;
    bool fileNameMode_ = false;
    bool hoverShown_ = false;
    qint16 lastButton_ = 0;
    qint16 lastShift_ = 0;
    QString lastClickedLabel_;
    double hoverX_ = 0;
    double hoverY_ = 0;
    double mouseDownX_ = 0;
    double mouseDownY_ = 0;
    QObject* pressedOn_ = nullptr; // where the button of a possible click went down
};

} // namespace tessaly
