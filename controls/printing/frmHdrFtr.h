#pragma once
// frmHdrFtr: the modal dialog "Page Header/Footer Setup" in which the user composes one
// page header or footer band: three regions (left, centre, right), each with its content
// (fixed text and the title field tokens "{#}", "{PS}", "{Lumori}", "{Date}", "{Time}"),
// its font, size and style, and one optional picture for the band.
//
// The caller (KvPRManager::btnHeader_Click) makes a fresh dialog for each edit, fills
// it (fonts, regions, image), shows it through the forms layer and reads it back when
// mSuccess is true. The dialog stores nothing itself.
//
// The region box that received the focus last is the active region (mFocusIndex); the
// font tools act on its preview label's font, the field buttons insert their token at
// its caret. Each handler reports its own failure and the dialog stays usable.

#include "controls/textsel/KvToggleButton.h"
#include "platform/automation/Export.h"

#include <QDialog>
#include <QString>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

namespace scripting {
class Dictionary;
}

namespace tessaly {

class UpDown;

// The five title field tokens in the order of the field buttons.
inline constexpr const char* TitleFieldTokens[5] = {"{#}", "{PS}", "{Lumori}", "{Date}", "{Time}"};

class LUMORI_EXPORT frmHdrFtr : public QDialog, private KvToggleButtonEvents {
public:
    explicit frmHdrFtr(QWidget* parent = nullptr);
    ~frmHdrFtr() override;

    void WhatsThisHelpTopicID(qint32 id);
    void HelpTopicID(qint32 id) { helpTopic_ = id; }
    qint32 helpTopicId() const { return helpTopic_; }
    void addInsCollection(scripting::Dictionary* adc) { addIns = adc; }
    // The sample of a region's content: every token replaced, in the table's order.
    QString InsertSpecialText(const QString& strTitle);

    bool mSuccess = false;
    qint32 mFocusIndex = 1;
    scripting::Dictionary* addIns = nullptr;

    KvToggleButton* KvToggleButton1[5];
    QComboBox* cmbFonts;
    QLineEdit* txtFontSize;
    UpDown* UpDownRows3;
    QComboBox* cmbStyle;
    QLineEdit* txtHdr[3];
    QLabel* lblSample[3];
    QFrame* shpFocusRect[3];
    QLineEdit* txtImage;
    QPushButton* btnBrowse;
    QPushButton* btnSet;
    QPushButton* btnCancel;
    QPushButton* btnHelp;
    QPushButton* btnWhatsThis;

    // ---- handlers (public so that tests drive them as the dialog does) ----
    void Form_Activate();
    void txtHdr_GotFocus(int Index);
    void txtHdr_Change(int Index);
    void lblSample_Click(int Index);
    void cmbFonts_Click();
    void txtFontSize_Change();
    void cmbStyle_Click();
    void KvToggleButton1_Click(int Index);
    void InsertSpecialField(const QString& token);
    void btnBrowse_Click();
    void btnSet_Click();
    void btnCancel_Click();
    void btnHelp_Click();
    void btnWhatsThis_Click();
    void SelectActiveFont(const QString& name);
    void SelectActiveStyle(const QString& name);

protected:
    void showEvent(QShowEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void Click(int index) override { KvToggleButton1_Click(index); }
    void Form_Load();
    void placeFieldButtons();
    int activeRegion() const; // the region box that has the focus, -1 for none

    qint32 helpTopic_ = 0;
    bool activated_ = false;
};

} // namespace tessaly
