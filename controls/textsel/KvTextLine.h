#pragma once
// KvTextLine: one row of the text selector, one information item a picture text can show.
// Left to right: the check box chkValue (is the item shown), the caption lblCaption drawn
// in the style its formatting codes ask for, the prefix box txtPrefix, the new-line
// markers "¶|" and "¶", and the separator box txtText. The row decides nothing: its owner
// writes its properties and judges its separator through the events.
//
// Flow: a child getting the keyboard focus, or a click on the caption, starts tmrFocus
// (100 ms), whose tick raises ReceivedFocus; a tick while a check of the control the focus
// left is under way waits for its end, and a refusal, taking the focus back, stops the
// timer, so a refused click never reports the focus. A user click of the check box stops
// it and raises OptionChanged, so a quick click reports OptionChanged alone. A user edit of either
// box raises Changed. When the focus leaves the prefix box, a prefix of more than 40
// characters is refused with a message ("Prefix Validation") and keeps the focus, otherwise
// ValidatePrefix is raised; when it leaves the separator box ValidateSeparator asks the
// owner, and a refused separator keeps the focus and shows the owner's reason ("Text
// Settings"). Writes of Value, caption, Text and Prefix raise no event.
//
// Spaces: the boxes hold real spaces and paint a small dot where each one stands, so a
// space is visible and a typed "ø" stays "ø".

#include "foundation/services/AppServices.h"
#include "platform/automation/Export.h"

#include <QLineEdit>
#include <QWidget>

class QCheckBox;
class QFrame;
class QLabel;
class QTimer;

namespace tessaly {

using grenlow::OleColor;

class LUMORI_EXPORT KvTextLineEvents {
public:
    virtual ~KvTextLineEvents() = default;
    virtual void ReceivedFocus(int index) {}
    virtual void Changed(int index) {}
    virtual void OptionChanged(int index) {}
    virtual void ValidatePrefix(int index) {}
    virtual void ValidateSeparator(int index, QString& val, bool& valid, QString& eMsg) {}
};

// A line edit that paints its spaces visibly.
class LUMORI_EXPORT SpaceShowingEdit : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    void paintEvent(QPaintEvent* e) override;
};

class LUMORI_EXPORT KvTextLine : public QWidget {
public:
    explicit KvTextLine(QWidget* parent = nullptr, int index = 0);

    void setEvents(KvTextLineEvents* events) { events_ = events; }
    int index() const { return index_; }

    qint32 PrefixFieldLeft() const; // twips
    // A line-end mark's width in pixels: the design's 150 twips, or what its letters need
    // in its face where that is more (as the layout gives it).
    static int markWidth(const QLabel* mark);
    // The height of the row's boxes in pixels: 210 twips, or a line of the row's face
    // and the boxes' one-pixel borders where that is more.
    static int boxHeight(const QFont& font);
    // The height the row's layout gives it, in pixels: its boxes, the rule under them and
    // a pixel below (300 twips at 15 twips per pixel with the boxes' design height).
    static int layoutHeight(const QFont& font);
    void Enabled(bool on);
    bool Enabled() const;
    void SetContext(grenlow::IAppServices* FoundationApp, qint32 WhatsThisStartingID, qint32 HelpContextBaseId,
                    const QString& ApplicationName);
    void Value(bool shown);
    bool Value() const;
    void caption(const QString& text);
    QString caption() const;
    void Text(const QString& text);
    QString Text() const;
    void Prefix(const QString& text);
    QString Prefix() const;
    void Selected(bool on) { selected_ = on; }
    bool Selected() const { return selected_; }
    void BackColor(OleColor colour);
    OleColor backColor() const { return backColor_; }
    void SetTabOrder(qint32& tabidx);
    QString Formatting() const { return formatting_; }
    void Formatting(const QString& codes);
    void setToolTipText(const QString& text) { setToolTip(text); }

    // The children, for the owner's layout and for tests.
    QCheckBox* chkValue;
    QLabel* lblCaption;
    SpaceShowingEdit* txtPrefix;
    QLabel* lblNewLine2;
    QLabel* lblNewLine;
    SpaceShowingEdit* txtText;
    QFrame* Line1;
    QTimer* tmrFocus;
    // The tab indexes SetTabOrder gave the three children.
    qint32 tabIndex[3] = {0, 0, 0};

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void textEdited(SpaceShowingEdit* box);

    KvTextLineEvents* events_ = nullptr;
    int index_;
    bool suppress_ = false;
    bool selected_ = false;
    QString formatting_;
    OleColor backColor_ = 0x8000000F;
    qint32 whatsThisStart_ = 0;
};

} // namespace tessaly
