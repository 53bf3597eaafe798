#pragma once
// KvToggleButton: a button whose face is a label, shown raised or pressed. A click on the
// label raises Click and nothing else; the host reads state, decides and writes it back.
// The text selector holds eight of them as its formatting buttons, the header and footer
// editor five as field buttons.
//
// Flow: created released (state False, Enabled read False) -> readProperties from the
// host's saved form ("State", "Caption", "LabelFont", "Enabled", keys in any letter case)
// or the creation values -> the first resize draws the look (SetButtonState) -> every
// write of state and every resize redraws it. SetContext hands the library the
// application-services object; SetWhatsThisHelpId gives the label its What's-this id.
//
// The look: pressed is a sunken label without the six edge lines; raised is the flat label
// with two light lines along the top and left and one shadow line inside the bottom and
// right (system 3-D light and button-shadow colours).

#include "foundation/services/AppServices.h"
#include "platform/automation/Export.h"

#include <QFont>
#include <QList>
#include <QPair>
#include <QVariant>
#include <QWidget>

class QFrame;
class QLabel;

namespace tessaly {

class LUMORI_EXPORT KvToggleButtonEvents {
public:
    virtual ~KvToggleButtonEvents() = default;
    virtual void Click(int index) {}
};

class LUMORI_EXPORT KvToggleButton : public QWidget {
public:
    explicit KvToggleButton(QWidget* parent = nullptr, int index = 0);

    void setEvents(KvToggleButtonEvents* events) { events_ = events; }
    int index() const { return index_; }

    void SetWhatsThisHelpId(qint32 id);
    void Enabled(bool on);
    bool Enabled() const { return enabled_; }
    void SetContext(grenlow::IAppServices* FoundationApp, qint32 WhatsThisStartingID, qint32 HelpContextBaseId,
                    const QString& ApplicationName);
    QFont LabelFont() const { return font(); }
    void LabelFont(const QFont& f);
    QString caption() const { return caption_; }
    // The least size (pixels) at which the caption stands whole inside the raised edge.
    QSize neededSize() const;
    void caption(const QString& text);
    bool state() const { return state_; }
    void state(bool pressed);

    // The saved properties, in the order they are written.
    QList<QPair<QString, QVariant>> writeProperties() const;
    // Reads the saved properties (missing keys take their defaults).
    void readProperties(const QVariantMap& bag);

    // For tests: the label and whether the edge lines show.
    QLabel* label() const { return lblButton; }
    bool edgeLinesVisible() const;

protected:
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void SetButtonState(bool pressed);
    void ApplyWhatsThisHelpId();
    void ApplyLabelFont();

    KvToggleButtonEvents* events_ = nullptr;
    int index_;
    bool state_ = false;
    QString caption_;
    bool enabled_ = false;
    qint32 whatsThisId_ = 0;
    QLabel* lblButton;
    QFrame* LineTop[2];
    QFrame* LineLeft[2];
    QFrame* LineBottom;
    QFrame* LineRight;
};

} // namespace tessaly
