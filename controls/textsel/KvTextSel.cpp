// KvTextSel: the interface, the settings and the arrays.
#include "controls/textsel/KvTextSel.h"

#include "controls/fundamentals/ControlSupport.h"
#include "controls/fundamentals/Global.h"
#include "controls/fundamentals/Trapping.h"
#include "controls/textsel/TextStrings.h"
#include "controls/textsel/frmTextSample.h"
#include "foundation/context/ContextCls.h"
#include "foundation/utilities/LibraryState.h"
#include "foundation/utilities/ValueRoutines.h"
#include "platform/automation/Error.h"
#include "platform/scripting/Dictionary.h"

#include <QFrame>
#include <QLabel>
#include <QScrollBar>

namespace tessaly {

using namespace textsel;

namespace {
// Keys of four parallel stored lists under the context tag. setPreviousSettings moves their
// cursors together and setNewSettings writes one entry per row into each, so position i of each
// list belongs to the same item.
const QString Desc = QStringLiteral("ShowTextDesc");
const QString Ind = QStringLiteral("ShowTextInd");
const QString Pre = QStringLiteral("ShowTextPrefix");
const QString Sep = QStringLiteral("ShowTextSep");

// Runs at the end of a scope.
template <typename F>
struct AtExit {
    F f;
    ~AtExit() { f(); }
};
template <typename F>
AtExit(F) -> AtExit<F>;
} // namespace

frmTextSample* KvTextSel::preview() const { return preview_.get(); }

void KvTextSel::FontNameSetting(const QString& name) { fontName_ = name; }
void KvTextSel::FontSizeSetting(float size) { fontSize_ = size; }

void KvTextSel::ParentFormAndOffSet(QObject* ParentForm, qint32 xOffSet, qint32 yOffSet)
{
    reporting("Tessaly/KvTextSel/ParentFormAndOffSet", [&](automation::Trap&) {
        auto* w = qobject_cast<QWidget*>(ParentForm);
        // The form must be a top-level window; anything else, null included, raises a type
        // mismatch before anything is stored.
        if (!w || !w->isWindow())
            automation::raise(automation::ErrTypeMismatch, QStringLiteral("Tessaly/KvTextSel/ParentFormAndOffSet"));
        parentForm_ = w;
        xOffset_ = xOffSet;
        yOffset_ = yOffSet;
    });
}

void KvTextSel::ShowPreview()
{
    reporting("Tessaly/KvTextSel/ShowPreview", [&](automation::Trap&) { UpdateSampleDisplay(); });
}

void KvTextSel::RemovePreview()
{
    reporting("Tessaly/KvTextSel/RemovePreview", [&](automation::Trap&) {
        // The preview is told to remove itself before it is destroyed; with no preview this does
        // nothing.
        if (preview_) {
            preview_->RemovePreview();
            preview_.reset();
        }
    });
}

void KvTextSel::BackColor(OleColor colour)
{
    reporting("Tessaly/KvTextSel/Let_BackColor", [&](automation::Trap&) {
        for (QWidget* w : {static_cast<QWidget*>(picContainer), picScroll, static_cast<QWidget*>(this)})
            setPaletteColour(w, QPalette::Window, toQColor(colour));
        rows_[0]->BackColor(colour);
    });
}

void KvTextSel::ContextTag(const QString& tag)
{
    reporting("Tessaly/KvTextSel/ContextTag", [&](automation::Trap&) {
        lblRowCount->hide();
        tag_ = tag;
    });
}

void KvTextSel::FormattingOptions(qint32 options)
{
    reporting("Tessaly/KvTextSel/Let_FormattingOptions", [&](automation::Trap&) {
        // Only options the allowance permits survive, and bit i drives button i: options 0b101
        // with allowance 0b100 shows and enables button 2 alone. layoutPass then lays the control
        // out again for the changed buttons.
        options_ = options & allowance_;
        for (int i = 0; i < 8; ++i) {
            const bool on = (options_ & (1 << i)) != 0;
            buttons_[i]->setVisible(on);
            buttons_[i]->Enabled(on);
        }
        layoutPass();
    });
}

void KvTextSel::TextInfo(const QString& text)
{
    reporting("Tessaly/KvTextSel/Let_TextInfo", [&](automation::Trap&) {
        lblInfo->setText(text);
        placeHeadings();
        noteRoom();
    });
}

void KvTextSel::Enabled(bool on)
{
    for (QWidget* w : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        w->setEnabled(on);
    for (int i = 0; i < rows_.count(); ++i)
        rows_[i]->Enabled(on);
    // A button stays disabled while its option bit is off, even when the control is enabled.
    for (KvToggleButton* b : buttons_)
        b->Enabled(on && (options_ & (1 << b->index())));
}

// Read from picContainer, which Enabled(bool) sets along with every direct child.
bool KvTextSel::Enabled() const { return picContainer->isEnabled(); }

void KvTextSel::DefaultOptions(scripting::Dictionary* options)
{
    // Only the pointer is kept. setPreviousSettings empties this dictionary and drops the pointer,
    // so each load needs a fresh DefaultOptions.
    reporting("Tessaly/KvTextSel/Set_DefaultOptions", [&](automation::Trap&) { defaults_ = options; });
}

void KvTextSel::setPreviousSettings(grenlow::ContextCls& ctx)
{
    automation::Trap t(QStringLiteral("Tessaly/KvTextSel/setPreviousSettings"));
    loadingRows_ = true;
    // Whatever happens, the rows are no longer being filled afterwards.
    AtExit done{[this] { loadingRows_ = false; }};
    try {
        // Without offered items nothing can be matched: this raises ErrObjectNotSet, which the
        // catch reports.
        if (!defaults_)
            automation::raise(automation::ErrObjectNotSet, t.source(),
                              QStringLiteral("No offered items were given (DefaultOptions)."));
        adoptHostSize();
        itemKeys_.clear();
        itemValues_.clear();
        int r = -1;
        // Fills the next row, adding one when the rows run out, and records its caption and
        // default text at the same position in itemKeys_ and itemValues_, which defaultOf later
        // reads. A null separator clears the text but leaves the row's earlier formatting.
        auto fill = [&](const QString& caption, bool shown, const QString& prefix, const QVariant& sep,
                        const QString& defaultString) {
            ++r;
            if (r >= rows_.count())
                AddTextRow();
            KvTextLine* row = rows_[r];
            row->caption(caption);
            row->Value(shown);
            if (sep.isNull()) {
                row->Text(QString());
            } else {
                row->Text(Separator(sep.toString()));
                row->Formatting(textsel::Formatting(sep.toString()));
            }
            row->Prefix(prefix);
            itemKeys_ << caption;
            itemValues_ << defaultString;
        };
        // All four cursors start together and advance together below, so each pass reads one
        // stored item's four values.
        for (const QString& id : {Desc, Ind, Pre, Sep})
            ctx.MoveFirst(tag_, id);
        while (!ctx.Eof(tag_, Desc)) {
            const QString d = ctx.Read(tag_, Desc).toString();
            // A stored item is taken only once, only if it is non-empty and only while it is still
            // offered. Removing it from defaults_ leaves the offered items that have no stored
            // choice for the loop below.
            if (!d.isEmpty() && !itemKeys_.contains(d) && defaults_->Exists(d)) {
                const QVariant ind = ctx.Read(tag_, Ind);
                const QVariant pre = ctx.Read(tag_, Pre);
                const QVariant sep = ctx.Read(tag_, Sep);
                // A missing companion value reads as empty.
                fill(d, ind.isNull() ? false : utilities::EnglishBooleanValue(ind), pre.isNull() ? QString() : pre.toString(),
                     sep.isNull() ? QVariant(QString()) : sep, defaults_->Item(d).toString());
                defaults_->Remove(d);
            }
            for (const QString& id : {Desc, Ind, Pre, Sep})
                ctx.MoveNext(tag_, id);
        }
        for (const QString& k : defaults_->Keys()) {
            const QString def = defaults_->Item(k).toString();
            // Offered items with no stored choice follow unchecked, with prefix and separator
            // taken from their default text.
            fill(k, false, textsel::Prefix(def), QVariant(def), def);
        }
        defaults_->RemoveAll();
        defaults_ = nullptr;
        // Rows beyond the filled ones take no part; at least row 0 stays.
        filled_ = std::max(1, r + 1);
        for (int i = 0; i < rows_.count(); ++i)
            rows_[i]->setVisible(i < filled_);
        changed_ = false;
        previewStale_ = false;
        // The row focus shows row 0 afresh, also when it was focused before.
        currentRow_ = -1;
        KvTextLine1_ReceivedFocus(0);
        loadingRows_ = false;
        SetupScrollbar();
    } catch (...) {
        const automation::Error e = t.capture();
        // Out of memory is raised again to the caller with this method added to its source; every
        // other error is reported here and the method returns.
        if (e.number == automation::ErrOutOfMemory)
            automation::raise(e.number, e.source + QStringLiteral(" -> Tessaly/KvTextSel/setPreviousSettings"),
                              e.description);
        reportTrapped(t);
    }
}

void KvTextSel::setNewSettings(grenlow::ContextCls& ctx)
{
    reporting("Tessaly/KvTextSel/setNewSettings", [&](automation::Trap& t) {
        // A tag the context refuses would lose the stored choice: checked before anything is removed.
        if (tag_.trimmed().isEmpty() || tag_.compare(QLatin1String("context"), Qt::CaseInsensitive) == 0)
            automation::raise(automation::ErrInvalidCall, t.source(),
                              QStringLiteral("The settings tag \"") + tag_ +
                                  QStringLiteral("\" cannot hold the text settings; nothing was stored."));
        for (const QString& id : {Desc, Ind, Pre, Sep})
            ctx.Remove(tag_, QVariant(id));
        // Every Add receives the same count, filled_ capped at the qint16 maximum, and the rows
        // are written from last to first.
        const auto n = static_cast<qint16>(std::min(filled_, 32767));
        for (int i = filled_ - 1; i >= 0; --i) {
            KvTextLine* row = rows_[i];
            // defaultOf finds the item by caption, so a row whose caption is not a loaded item
            // gets an empty default.
            const QString def = defaultOf(i);
            // The row shows the "|" that a multi-valued item's separator needs.
            const QString text = separatorTextFor(def, row->Text());
            if (text != row->Text())
                row->Text(text);
            ctx.Add(tag_, Desc, row->caption(), n, {});
            ctx.Add(tag_, Ind, row->Value(), n, {});
            ctx.Add(tag_, Pre, row->Prefix(), n, {});
            ctx.Add(tag_, Sep, storedSeparator(def, row->Text(), row->Formatting()), n, {});
        }
    });
}

void KvTextSel::getRequiredTextArrays(QList<bool>& InfoRequiredInd, QStringList& InfoDescriptor,
                                      QStringList& InfoPrefix, QStringList& InfoSeparator)
{
    reporting("Tessaly/KvTextSel/getRequiredTextArrays", [&](automation::Trap&) {
        InfoRequiredInd.clear();
        InfoDescriptor.clear();
        InfoPrefix.clear();
        InfoSeparator.clear();
        // Only the checked rows among the filled ones are reported, in row order, and the four
        // lists always grow together.
        for (int i = 0; i < filled_; ++i) {
            KvTextLine* row = rows_[i];
            if (!row->Value())
                continue;
            InfoRequiredInd << true;
            InfoDescriptor << utilities::DisplayNameToFieldName(row->caption());
            InfoPrefix << row->Prefix();
            // A multi-valued item's separator gets its "|" in the row itself, which shows it.
            const QString def = defaultOf(i);
            const QString text = separatorTextFor(def, row->Text(), false);
            if (text != row->Text())
                row->Text(text);
            InfoSeparator << storedSeparator(def, text, row->Formatting(), false);
        }
        // With no row checked the caller still gets one entry: not required, "Description", no
        // prefix and "; " as separator.
        if (InfoRequiredInd.isEmpty()) {
            InfoRequiredInd << false;
            InfoDescriptor << QStringLiteral("Description");
            InfoPrefix << QString();
            InfoSeparator << QStringLiteral("; ");
        }
    });
}

void KvTextSel::SetContext(grenlow::IAppServices* FoundationApp, qint32 WhatsThisStartingID, qint32 HelpContextBaseId,
                           const QString& ApplicationName)
{
    automation::Trap t(QStringLiteral("Tessaly/KvTextSel/SetContext"));
    try {
        setLibraryFoundation(FoundationApp);
        // A null application is refused after the library foundation has been set to it; the catch
        // reports the error.
        if (!FoundationApp)
            automation::raise(automation::ErrObjectNotSet, t.source());
        t.section(QStringLiteral("Shared Objects"));
        automation::ObjectPtr formatter;
        QString eMsg;
        const bool got = FoundationApp->getObject(formatter, QStringLiteral("Grenlow.TextFormatting"), eMsg);
        if (got)
            setLibraryTextFormatter(formatter);
        t.section(QStringLiteral("Initialize"));
        whatsThisStart_ = WhatsThisStartingID;
        helpBase_ = HelpContextBaseId;
        applicationName_ = ApplicationName;
        libraryState().applicationTitle = ApplicationName;
        libraryState().helpFile = FoundationApp->HelpLocation();
        InitializeControl();
        for (int i = 0; i < rows_.count(); ++i)
            rows_[i]->SetContext(FoundationApp, WhatsThisStartingID, HelpContextBaseId, ApplicationName);
        for (KvToggleButton* b : buttons_)
            b->SetContext(FoundationApp, WhatsThisStartingID, HelpContextBaseId, ApplicationName);
        // A formatter that could not be obtained is not raised at once: the control is still
        // initialized and its rows and buttons get their context, and only then is the error
        // raised under the Shared Objects section.
        if (!got) {
            t.section(QStringLiteral("Shared Objects"));
            automation::raise(automation::ErrCannotCreateObject, t.source(),
                              QStringLiteral("The shared text formatter could not be obtained: ") + eMsg);
        }
    } catch (...) {
        reportTrapped(t);
    }
}

QString KvTextSel::defaultOf(int row) const
{
    // Captions in itemKeys_ are unique, because setPreviousSettings takes each description once
    // and removes stored ones from the offered set; a caption not among them yields an empty
    // default.
    const int k = itemKeys_.indexOf(rows_[row]->caption());
    return k >= 0 ? itemValues_.at(k) : QString();
}

// Judged from the item's default text alone, so the row's own separator does not affect it.
bool KvTextSel::isMulti(int row) const { return isMultiValued(defaultOf(row)); }

} // namespace tessaly
