#pragma once
// The settings context: a store of most-recently-used text settings shared by the
// components, with one read cursor per tag and id, its ".kvx" file with daily backups,
// a second copy and recovery, and bridges to form controls and settings dictionaries.
//
// A context holds an ordered list of items. Each item files a text value under a Tag
// (a group of settings) and an Id (the setting's name in the group) and carries an
// Instance number: after an Add the values of one Tag and Id are numbered 1, 2, ...
// newest first. Every item has a Key, "A" followed by a running number that is never
// reused within the context.
//
// Members report their failures through the application-services object given with
// SetApplicationContext (AppErrorPreserve with the member's source text and
// "Initialize", then AppErrorLog with a message) and return their neutral result;
// without such an object the report itself fails and error 91 reaches the caller.

#include "foundation/context/ContextControls.h"
#include "foundation/services/AppServices.h"
#include "platform/automation/Export.h"
#include "platform/automation/Object.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>

namespace automation {
class Trap;
}
namespace scripting {
class Dictionary;
}
namespace database {
class Fields;
}

namespace grenlow {

// One stored value (a plain record).
struct ContextItem {
    QString Tag;
    QString Id;
    qint16 Instance = 0;
    QString Value;
    QString Key;
};

class LUMORI_EXPORT ContextCls : public automation::Object {
public:
    ContextCls();
    ~ContextCls() override;
    ContextCls(const ContextCls&) = delete;
    ContextCls& operator=(const ContextCls&) = delete;

    QString typeName() const override;

    // ---- properties ----
    QString SaveLocation() const { return saveLocation_; }
    // Keeps the application-services object (not owned), replacing any earlier one.
    void SetApplicationContext(IAppServices* services) { services_ = services; }
    IAppServices* applicationContext() const { return services_; }
    bool changed() const { return changed_; }
    void name(const QString& value) { name_ = value; }
    QString name() const { return name_; }
    // A development aid: produces nothing in a built library.
    void Dump();

    // ---- the store ----
    // Stores inpVal as instance 1 of Tag and Id, keeps at most maxCount values of them
    // and removes the items of the linked tags (the parts of linkId after its first
    // "'") whose Id is a value that fell off. Refuses an empty Tag, the Tag "context",
    // an empty Id, and names the file could not give back as they are (a Tag with a
    // blank, ">" or a line end, or ending in "</context"; an Id beginning with a blank).
    void Add(const QString& Tag, const QString& Id, const QVariant& inpVal, qint16 maxCount = 4,
             const QString& linkId = {});
    // Value (get): the first value of Tag and Id, "" when there is none.
    QString Value(const QString& Tag, const QString& Id);
    // Value (let): Tag and Id then hold this single value as instance 1.
    void Value(const QString& Tag, const QString& Id, const QVariant& newValue);
    // Removes all values of Tag, or of Tag and Id, or of Tag and Id equal to strValue.
    void Remove(const QString& Tag, const std::optional<QVariant>& Id = std::nullopt,
                const std::optional<QVariant>& strValue = std::nullopt);
    // Removes every item; the cursors, the key counter, name and SaveLocation stay.
    void Clear();
    bool Exists(const QString& Tag, const QString& Id);
    // The next free instance number of Tag and Id: the highest Instance among its
    // values plus one; 0 when it has none.
    qint32 Count(const QString& Tag, const QString& Id);
    // Makes sure Tag and Id hold a value of the kind of defValue (truth value, number
    // or text), logging and repairing it when they do not.
    void Verify(const QString& Tag, const QString& Id, const QVariant& defValue);

    // ---- cursors (one per Tag + "_" + Id) ----
    void MoveFirst(const QString& Tag, const QString& Id);
    // True when no value of Tag and Id stands at or after the cursor ("EOF"; the C
    // library takes that name as a macro).
    bool Eof(const QString& Tag, const QString& Id);
    // The value at or after the cursor; a null QVariant when there is none.
    QVariant Read(const QString& Tag, const QString& Id);
    void MoveNext(const QString& Tag, const QString& Id);
    // The value of Tag and Id whose Instance is the one given; null when none.
    QVariant Item(const QString& Tag, const QString& Id, qint32 Instance);

    // ---- cloning and copying ----
    // Makes contextClass hold the same items (created when it refers to none).
    void Clone(std::shared_ptr<ContextCls>& contextClass);
    // Replaces the values of Tag in contextClass by those of this context.
    void Copy(ContextCls* contextClass, const QString& Tag);
    // Appends one item as given, under a new key; names the file could not give back as
    // they are (see Add) are refused.
    void CloneAdd(const QString& Tag, const QString& Id, const QString& val, qint32 Instance);

    // ---- the context file ----
    // Appends the file's items, each examined by the load validation. A file that
    // cannot be read is renamed "<name>_corrupt(n)" and the second copy in the Windows
    // folder is read in its place (and copied back); when neither can be read the
    // context keeps what it held before the call and returns false. False, with nothing
    // changed, when the file does not exist. An empty file loads, unless its second copy
    // holds items: then the copy is read in its place (and copied back), with a log
    // line. Every item that the writer can write and the reader read back is kept,
    // whatever its names hold (files written before Ids were escaped hold Ids with "<"
    // or ">"); an item whose Tag the writer could not write so (one ending in
    // "</context"), and a text-selection row beyond the rows a selection can have, is a
    // damaged item: logged and dropped, and the file is put aside as "<name>_corrupt(n)"
    // before the next save replaces it.
    bool Load(const QString& filename);
    // Writes the context to filename (or SaveLocation) and to its second copy in the
    // Windows folder; a file last written on an earlier day first becomes its next
    // backup. True when both were written; changed clears once the file is written.
    // Ids are written escaped, Tags as they stand; items whose Tag the reader would not
    // give back (the Tag "context" in any letter case, a Tag with a blank, ">" or a line
    // end, or ending in "</context") are left out, so that what Save writes Load always
    // reads. A link at the file's name (or the copy's) is followed: the file it leads to
    // is replaced in its own folder, its mode kept, and its backups lie beside it.
    bool Save(const QString& filename = {});
    // Writes the context's text to the session log, labelled with Id.
    void log(const QString& Id);
    // Item builder driven by the file reader: 0 starts an element, 2 gives one of its
    // attributes, 1 its text.
    void ProcessXML(qint16 xmlPortion, const QString& xmlTag, const QString& attrOrElement = {},
                    const QString& attrVal = {});
    // Turns the file into its next numbered backup "base(N)ext", keeping intRetainCycles.
    void RenameAsNextFileCycle(const QString& strFilename, qint16 intRetainCycles);

    // ---- form controls ----
    void ExtractTagsFromForm(const QString& TagName, const FormControls& myFrm);
    void ExtractTagsFromFormToCollection(const QString& TagName, const FormControls& myFrm,
                                         scripting::Dictionary& cln, bool& changed);
    void PopulateFormFromTags(const QString& TagName, const FormControls& myFrm, scripting::Dictionary& cln);

    // ---- settings dictionaries ----
    // Sets cln(Key) to val as text; sets changed when that added or altered the entry.
    void setScrDictionaryVal(scripting::Dictionary& cln, const QString& Key, const QVariant& val, bool& changed);
    // Writes every entry of cln into the context; joined lists become instances.
    void BuildFromCollection(const QString& TagName, scripting::Dictionary& cln);

    // ---- record fields (platform/database) ----
    // Replaces the values of TagName by the fields' values: a field stands for the id
    // that is its name, or its name without fldPrefix when it begins with it; fields
    // whose id is framed by ";" in ExcludeList, and Null fields, are left out.
    void BuildFromFieldsCollection(const QString& TagName, database::Fields& rsFields, const QString& fldPrefix = {},
                                   const QString& ExcludeList = {});
    // Writes the first value of TagName and each field's id (its name, else its name
    // without fldPrefix) into the field; truth-value fields read "True"/"False". A
    // field that refuses its value is logged and keeps the value it had; fields
    // without a stored value keep theirs. The record is not saved.
    void ApplyToFieldsCollection(const QString& TagName, database::Fields& rsFields, const QString& fldPrefix = {});

    // Read-only view of the items in context order.
    const QList<ContextItem>& items() const { return items_; }

private:
    friend class ContextFileReader;

    QString NextContextKey();
    IAppServices& services(); // raises 91 when none was given
    void report(const automation::Trap& t);
    qint32& cursor(const QString& Tag, const QString& Id);
    void seek(const QString& Tag, const QString& Id, qint32 from, const qint32* instance = nullptr);

    QString buildText(bool maskSecrets) const;
    bool decodeInto(const QString& text, QList<ContextItem>& target);
    void takeCopyOfEmptyFile(const QString& filename, QList<ContextItem>& staged);
    void keepAsideBeforeSave(const QString& file);
    bool ValidateLoadItem(ContextItem& item);
    void LogLoadMismatch(qint32 expected, const ContextItem& item);
    void LogContextFile(const QString& label, const QString& text);

    QList<ContextItem> items_;
    QHash<QString, qint32> cursors_;
    IAppServices* services_ = nullptr;
    QString saveLocation_;
    bool changed_ = false;
    QString name_;
    qint64 keyCounter_ = 0; // 0: unset

    // File loading.
    std::optional<ContextItem> pendingItem_;
    QHash<QString, qint32> loadInstances_;
    QList<ContextItem>* loadTarget_ = nullptr; // where the item builder appends (the store when null)
    bool droppedOnLoad_ = false;              // the read dropped an item of the file
    // Files (where a link at their name leads) that hold items a load dropped: each is
    // put aside before the next save replaces it.
    QStringList keepAside_;
};

} // namespace grenlow
