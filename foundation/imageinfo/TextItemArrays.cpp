// TextFormatting::GetRequiredTextArrays: the text-selection arrays from a settings context.

#include "foundation/context/ContextCls.h"
#include "foundation/imageinfo/ErrorPassing.h"
#include "foundation/imageinfo/TextFormatting.h"
#include "foundation/utilities/ValueRoutines.h"
#include "platform/automation/Error.h"
#include "platform/automation/Trap.h"

namespace grenlow {

namespace {

// The four field ids read under the tag. Their cursors are moved together, so one position of the
// walk is one item across all four fields.
const QString IdDesc = QStringLiteral("ShowTextDesc");
const QString IdInd = QStringLiteral("ShowTextInd");
const QString IdPrefix = QStringLiteral("ShowTextPrefix");
const QString IdSep = QStringLiteral("ShowTextSep");

// Step is both the first upper bound and the growth increment. The arrays start with 21 slots
// (indices 0..20).
constexpr qsizetype Step = 20;

// A QVariant holding nullptr is the Null value, which is distinct from an invalid (Empty)
// QVariant.
bool isNull(const QVariant& v) { return v.metaType().id() == QMetaType::Nullptr; }

// A value as text; Null and Empty are the empty text.
QString textOf(const QVariant& v) { return v.isValid() && !isNull(v) ? v.toString() : QString(); }

template <typename A>
void redimEmpty(A& a, qsizetype upper)
{
    // Old contents are discarded and replaced by upper + 1 default elements, so the upper bound is
    // inclusive: 20 gives 21 entries.
    a = A(upper + 1);
}

} // namespace

// Fills four parallel arrays, in context order, with the items whose indicator reads true. It
// trims them to the count kept, or sets one default entry when none is kept. On a raised error the
// arrays keep whatever they held at that point.
void TextFormatting::GetRequiredTextArrays(ContextCls* ctxObj, const QString& Tag, QList<bool>& mInfoRequiredInd,
                                           QStringList& mInfoDescriptor, QStringList& mInfoPrefix,
                                           QStringList& mInfoSeparator)
{
    automation::Trap t(QStringLiteral("Grenlow/TextFormatting/GetRequiredTextArrays"));
    try {
        t.at(10);
        // The arrays are sized before the null check, so a null context still leaves 21 default
        // slots behind.
        redimEmpty(mInfoRequiredInd, Step);
        redimEmpty(mInfoDescriptor, Step);
        redimEmpty(mInfoPrefix, Step);
        redimEmpty(mInfoSeparator, Step);

        t.at(20);
        if (!ctxObj)
            automation::raise(automation::ErrObjectNotSet);
        ContextCls& ctx = *ctxObj;
        ctx.MoveFirst(Tag, IdDesc);
        ctx.MoveFirst(Tag, IdInd);
        ctx.MoveFirst(Tag, IdPrefix);
        ctx.MoveFirst(Tag, IdSep);

        qsizetype taken = 0;
        t.at(30);
        // Only the descriptor field's end stops the walk. A Null prefix or separator is handled
        // inside the loop.
        while (!ctx.Eof(Tag, IdDesc)) {
            t.at(40);
            if (utilities::EnglishBooleanValue(ctx.Read(Tag, IdInd))) {
                t.at(50);
                const qsizetype n = taken;
                // Growth is keyed on the indicator array's size, and all four are resized together
                // to stay parallel. With taken = 21 and size 21, 21 > 20, so the size becomes 21 +
                // 20 + 1 = 42.
                if (n > mInfoRequiredInd.size() - 1) {
                    mInfoRequiredInd.resize(n + Step + 1);
                    mInfoDescriptor.resize(n + Step + 1);
                    mInfoPrefix.resize(n + Step + 1);
                    mInfoSeparator.resize(n + Step + 1);
                }
                t.at(60);
                const QString desc = textOf(ctx.Read(Tag, IdDesc));
                const QVariant prefix = ctx.Read(Tag, IdPrefix);
                const QVariant separator = ctx.Read(Tag, IdSep);
                // The log and SetError only happen when services_ is set. The row is stored either
                // way.
                if (isNull(prefix) || isNull(separator)) {
                    // The row is kept with the missing value empty, and the walk goes on.
                    if (services_) {
                        services_->log(QStringLiteral("Grenlow/TextFormatting/GetRequiredTextArrays")
                                       + QStringLiteral("Premature EOF on Prefix or Separator for : ") + desc);
                        services_->SetError();
                    }
                }
                t.at(70);
                mInfoRequiredInd[n] = true;
                // The descriptor is stored as a field name, while the log above shows the display
                // text.
                mInfoDescriptor[n] = utilities::DisplayNameToFieldName(desc);
                mInfoPrefix[n] = textOf(prefix);
                mInfoSeparator[n] = textOf(separator);
                taken = n + 1;
            }
            t.at(80);
            // All four cursors advance, skipped rows included, so the next reads stay lined up.
            ctx.MoveNext(Tag, IdDesc);
            ctx.MoveNext(Tag, IdInd);
            ctx.MoveNext(Tag, IdPrefix);
            ctx.MoveNext(Tag, IdSep);
        }

        t.at(90);
        // No item taken gives one-element arrays: indicator false, "Description", an empty prefix
        // and a "; " separator. Callers therefore always get at least one entry.
        if (taken == 0) {
            mInfoRequiredInd = {false};
            mInfoDescriptor = {QStringLiteral("Description")};
            mInfoPrefix = {QString()};
            mInfoSeparator = {QStringLiteral("; ")};
        } else {
            // Unused slots are dropped: 3 items kept of 21 slots leaves size 3.
            mInfoRequiredInd.resize(taken);
            mInfoDescriptor.resize(taken);
            mInfoPrefix.resize(taken);
            mInfoSeparator.resize(taken);
        }
    } catch (...) {
        // The error is handed on through passCaughtError and the method returns normally.
        t.capture();
        passCaughtError(services_, t);
    }
}

} // namespace grenlow
