/*
 * Implements the keyed tree control: TreeNode keeps its key, pictures and sorted flag, and
 * TreeView keeps every node in a key hash (keys_) and an insertion-order list (order_) that Add,
 * Remove, forget and ClearNodes update together. Qt's mouse, key, focus, edit and drag events are
 * turned into calls on the single TreeViewEvents listener, with positions in twips. The quiet_
 * counter marks expansions made in code so that only user expansions reach the listener, and only
 * through the event queue. Label edits go through LabelDelegate, which hands the typed text to
 * labelEdited instead of writing it into the model.
 */
#include "controls/foldertree/TreeView.h"
#include "platform/automation/FileNames.h"

#include "platform/automation/Error.h"
#include "platform/forms/Keys.h"
#include "platform/forms/Twips.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include "platform/forms/DragDrop.h"
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSet>
#include <algorithm>

namespace tessaly {

namespace {

// Raises the automation error for one of the three tree error numbers; any other number is raised
// with an empty text.
[[noreturn]] void treeError(qint32 number)
{
    QString text;
    switch (number) {
    case ErrTreeIndexOutOfBounds:
        text = QStringLiteral("Index out of bounds");
        break;
    case ErrTreeElementNotFound:
        text = QStringLiteral("Element not found");
        break;
    case ErrTreeKeyNotUnique:
        text = QStringLiteral("Key is not unique in collection");
        break;
    default:
        break;
    }
    automation::raise(number, QStringLiteral("TreeView"), text);
}

// Maps a Qt button to the listener's numbering (1 left, 2 right, 4 middle); every other button
// gives 0.
qint32 buttonNumber(Qt::MouseButton b)
{
    switch (b) {
    case Qt::LeftButton:
        return 1;
    case Qt::RightButton:
        return 2;
    case Qt::MiddleButton:
        return 4;
    default:
        return 0;
    }
}

} // namespace

qint32 virtualKeyCode(int k)
{
    // The tree takes no modifier key alone.
    const qint32 code = forms::virtualKeyCode(k);
    return code >= 16 && code <= 18 ? 0 : code;
}

// ---------------------------------------------------------------------------
// TreeNode

TreeNode::TreeNode(QString key, const QString& text, qint32 image, qint32 selectedImage)
    : QTreeWidgetItem(QTreeWidgetItem::UserType), key_(std::move(key)), image_(image), selectedImage_(selectedImage)
{
    // The text is set through the base class, because TreeNode::setText would re-sort siblings and
    // the node has no tree yet.
    QTreeWidgetItem::setText(0, text);
}

TreeView* TreeNode::tree() const { return static_cast<TreeView*>(treeWidget()); }

void TreeNode::setKey(const QString& key)
{
    // Inside a tree the key change goes through rekey, so the key hash stays in step and a
    // duplicate is refused; a node outside any tree just stores it.
    if (TreeView* t = tree())
        t->rekey(this, key);
    else
        key_ = key;
}

void TreeNode::setText(const QString& text)
{
    // An unchanged text returns early, so the siblings are not re-sorted.
    if (Text() == text)
        return;
    QTreeWidgetItem::setText(0, text);
    if (TreeView* t = tree())
        t->placeAmongSiblings(this);
}

void TreeNode::setImage(qint32 picture)
{
    // emitDataChanged makes the view ask data() again, so the new picture is drawn at once.
    image_ = picture;
    emitDataChanged();
}

void TreeNode::setSelectedImage(qint32 picture)
{
    selectedImage_ = picture;
    emitDataChanged();
}

void TreeNode::setExpanded(bool expanded)
{
    if (TreeView* t = tree())
        t->setExpandedQuietly(this, expanded);
}

void TreeNode::setSorted(bool sorted)
{
    // Clearing the flag leaves the present children where they are; only later additions stop
    // being placed in order.
    sorted_ = sorted;
    if (sorted && childCount() > 1)
        sortChildren(0, Qt::AscendingOrder);
}

TreeNode* TreeNode::Child() const { return childCount() ? static_cast<TreeNode*>(child(0)) : nullptr; }

TreeNode* TreeNode::sibling(int offset) const
{
    // Root nodes have no parent item, so their siblings are counted among the tree widget's
    // top-level items; an offset past either end gives null.
    auto* self = const_cast<TreeNode*>(this);
    if (const QTreeWidgetItem* p = parent()) {
        const int i = p->indexOfChild(self) + offset;
        return i >= 0 && i < p->childCount() ? static_cast<TreeNode*>(p->child(i)) : nullptr;
    }
    const QTreeWidget* w = treeWidget();
    if (!w)
        return nullptr;
    const int i = w->indexOfTopLevelItem(self) + offset;
    return i >= 0 && i < w->topLevelItemCount() ? static_cast<TreeNode*>(w->topLevelItem(i)) : nullptr;
}

TreeNode* TreeNode::Next() const { return sibling(1); }

TreeNode* TreeNode::Previous() const { return sibling(-1); }

TreeNode* TreeNode::FirstSibling() const
{
    if (const QTreeWidgetItem* p = parent())
        return static_cast<TreeNode*>(p->child(0));
    const QTreeWidget* w = treeWidget();
    // A node outside any tree is its own first and last sibling.
    return w ? static_cast<TreeNode*>(w->topLevelItem(0)) : const_cast<TreeNode*>(this);
}

TreeNode* TreeNode::LastSibling() const
{
    if (const QTreeWidgetItem* p = parent())
        return static_cast<TreeNode*>(p->child(p->childCount() - 1));
    const QTreeWidget* w = treeWidget();
    return w ? static_cast<TreeNode*>(w->topLevelItem(w->topLevelItemCount() - 1)) : const_cast<TreeNode*>(this);
}

TreeNode* TreeNode::Parent() const { return static_cast<TreeNode*>(parent()); }

qint32 TreeNode::Index() const
{
    const TreeView* t = tree();
    // 0 for a node that is not in a tree or not in the nodes collection.
    return t ? t->indexOf(this) : 0;
}

QString TreeNode::FullPath() const
{
    const TreeView* t = tree();
    const QString sep = t ? t->PathSeparator() : QStringLiteral("\\");
    QString path = Text();
    for (const TreeNode* p = Parent(); p; p = p->Parent())
        path = p->Text() + sep + path;
    return path;
}

void TreeNode::EnsureVisible()
{
    if (TreeView* t = tree()) {
        for (TreeNode* p = Parent(); p; p = p->Parent())
            if (!p->isExpanded())
                t->setExpandedQuietly(p, true);
        // quiet_ is raised around scrollToItem as well, so any expansion the scroll makes raises
        // no Expand either.
        ++t->quiet_;
        t->scrollToItem(this);
        --t->quiet_;
    }
}

QVariant TreeNode::data(int column, int role) const
{
    // Text() reads the base class data directly, so it returns the raw name while the view asks
    // this override.
    if (column == 0) {
        if (role == Qt::DisplayRole || role == Qt::ToolTipRole) {
            const QString raw = Text();
            // Only names with escapes get a tooltip (their raw form is not shown); plain names get
            // none.
            return fsname::hasEscapes(raw) ? QVariant(fsname::display(raw))
                                           : (role == Qt::DisplayRole ? QVariant(raw) : QVariant());
        }
        const TreeView* t = tree();
        if (role == Qt::DecorationRole && t)
            return t->picture(isSelected() ? selectedImage_ : image_);
        // The drop-highlight node is painted in the selection colours, unless it is already
        // selected and drawn that way anyway.
        if (t && t->DropHighlight() == this && !isSelected()) {
            if (role == Qt::BackgroundRole)
                return t->palette().brush(QPalette::Highlight);
            if (role == Qt::ForegroundRole)
                return t->palette().brush(QPalette::HighlightedText);
        }
    }
    return QTreeWidgetItem::data(column, role);
}

bool TreeNode::operator<(const QTreeWidgetItem& other) const
{
    // Used by sortChildren, so sorted children follow the same order as Add's binary search.
    return TreeView::textBefore(Text(), static_cast<const TreeNode&>(other).Text());
}

// ---------------------------------------------------------------------------
// TreeView

// The in-place editor hands its text to the tree's AfterLabelEdit instead of writing
// it into the node.
class TreeView::LabelDelegate : public QStyledItemDelegate {
public:
    // Installed by the TreeView constructor as the item delegate for every node.
    explicit LabelDelegate(TreeView* tree) : QStyledItemDelegate(tree), tree_(tree) {}
    // Called when an edit is committed. Nothing is written into the model; whether the label
    // changes is decided in labelEdited.
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex&) const override
    {
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            tree_->labelEdited(line->text());
    }

private:
    TreeView* tree_;
};

TreeView::TreeView(QWidget* parent) : QTreeWidget(parent)
{
    // One column, no header: the widget works as a single-column tree.
    setColumnCount(1);
    setHeaderHidden(true);
    // The column is as wide as its widest shown node, so a deep node that reaches past the
    // tree's right edge can be scrolled to.
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setRootIsDecorated(true);
    setUniformRowHeights(true);
    setAnimated(false);
    setExpandsOnDoubleClick(true);
    // Label edits open only through StartLabelEdit; drags only through OLEDrag.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragEnabled(false);
    // Drops must be accepted by the viewport as well, because the drag events arrive at the
    // viewport.
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDropIndicatorShown(false);
    setItemDelegate(new LabelDelegate(this));

    // Only expansions made while quiet_ is 0 reach the listener. The key is captured instead of
    // the pointer because the node may be removed before the queued call runs.
    connect(this, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem* item) {
        if (quiet_)
            return;
        const QString key = static_cast<TreeNode*>(item)->Key();
        QMetaObject::invokeMethod(
            this,
            [this, key] {
                TreeNode* node = find(key);
                if (node && listener_)
                    listener_->Expand(*node);
            },
            Qt::QueuedConnection);
    });
}

TreeView::~TreeView()
{
    listener_ = nullptr;
}

bool TreeView::textBefore(const QString& a, const QString& b)
{
    // Example: "B" and "b" compare equal ignoring case, so the tie goes to character order and "B"
    // comes first.
    const int c = a.compare(b, Qt::CaseInsensitive);
    if (c != 0)
        return c < 0;
    return a < b;
}

void TreeView::setImageList(const QList<QIcon>& pictures)
{
    pictures_ = pictures;
    viewport()->update();
}

QIcon TreeView::picture(qint32 number) const
{
    if (number < 1 || number > pictures_.size())
        return {};
    return pictures_.at(number - 1);
}

TreeNode* TreeView::Add(TreeNode* parent, const QString& key, const QString& text, qint32 image,
                        qint32 selectedImage)
{
    // Both checks happen before anything is created, so a failing Add leaves the tree unchanged.
    if (keys_.contains(key))
        treeError(ErrTreeKeyNotUnique);
    if (parent && parent->treeWidget() != this)
        treeError(ErrTreeElementNotFound);
    auto* node = new TreeNode(key, text, image, selectedImage);
    if (!parent) {
        addTopLevelItem(node);
    } else if (parent->Sorted()) {
        // After the last child that does not come after it (the children are in order).
        int lo = 0, hi = parent->childCount();
        // Finds the first child whose text comes after the new text. Example: children "a", "B",
        // "c" and the new text "b": "b" is not before "a" or "B", but it is before "c", so it is
        // inserted at index 2, after its equal-ignoring-case "B".
        while (lo < hi) {
            const int mid = (lo + hi) / 2;
            if (textBefore(text, static_cast<TreeNode*>(parent->child(mid))->Text()))
                hi = mid;
            else
                lo = mid + 1;
        }
        parent->insertChild(lo, node);
    } else {
        parent->addChild(node);
    }
    keys_.insert(key, node);
    // order_ is the 1-based index of NodeAt and Index, so a node added later always gets a higher
    // index.
    order_.append(node);
    return node;
}

TreeNode* TreeView::find(const QString& key) const { return keys_.value(key, nullptr); }

TreeNode* TreeView::Node(const QString& key) const
{
    TreeNode* n = find(key);
    if (!n)
        treeError(ErrTreeElementNotFound);
    return n;
}

TreeNode* TreeView::NodeAt(qint32 index) const
{
    if (index < 1 || index > order_.size())
        treeError(ErrTreeIndexOutOfBounds);
    return order_.at(index - 1);
}

qint32 TreeView::indexOf(const TreeNode* node) const
{
    const qsizetype i = order_.indexOf(const_cast<TreeNode*>(node));
    // order_'s 0-based position plus 1; a node that is not in the list gives 0.
    return i < 0 ? 0 : static_cast<qint32>(i + 1);
}

void TreeView::Remove(const QString& key) { Remove(Node(key)); }

void TreeView::forget(TreeNode* node)
{
    // Walks the whole subtree with an explicit stack and drops every key while the nodes still
    // exist, so it must run before the delete.
    QList<TreeNode*> stack{node};
    QSet<TreeNode*> gone;
    while (!stack.isEmpty()) {
        TreeNode* n = stack.takeLast();
        gone.insert(n);
        keys_.remove(n->Key());
        for (int i = 0; i < n->childCount(); ++i)
            stack.append(static_cast<TreeNode*>(n->child(i)));
    }
    // Cached pointers into the removed subtree are cleared so that none dangle after the delete.
    order_.removeIf([&](TreeNode* n) { return gone.contains(n); });
    if (gone.contains(dropHighlight_))
        dropHighlight_ = nullptr;
    if (gone.contains(pressed_))
        pressed_ = nullptr;
    if (gone.contains(editing_))
        editing_ = nullptr;
}

void TreeView::Remove(TreeNode* node)
{
    if (!node || node->treeWidget() != this)
        treeError(ErrTreeElementNotFound);
    forget(node);
    // Deleting the item also detaches it from its parent and deletes its children, which forget
    // has already dropped from keys_ and order_.
    delete node;
}

void TreeView::RemoveChildren(TreeNode* node)
{
    // Removing the first child moves the next one into its place, so the loop ends when the node
    // has no child left.
    while (TreeNode* c = node->Child())
        Remove(c);
}

void TreeView::ClearNodes()
{
    keys_.clear();
    order_.clear();
    dropHighlight_ = nullptr;
    pressed_ = nullptr;
    // clear() deletes every item once the hash and the list that point at them are emptied.
    clear();
}

void TreeView::rekey(TreeNode* node, const QString& key)
{
    // Giving a node its own key again is not treated as a duplicate.
    if (key == node->key_)
        return;
    if (keys_.contains(key))
        treeError(ErrTreeKeyNotUnique);
    keys_.remove(node->key_);
    node->key_ = key;
    keys_.insert(key, node);
}

void TreeView::placeAmongSiblings(TreeNode* node)
{
    TreeNode* p = node->Parent();
    // The whole set of children is re-sorted, which places a renamed child among its siblings.
    if (p && p->Sorted() && p->childCount() > 1)
        p->sortChildren(0, Qt::AscendingOrder);
}

void TreeView::setExpandedQuietly(TreeNode* node, bool expanded)
{
    // A counter instead of a flag, so nested quiet sections stay quiet until the outermost one
    // ends.
    ++quiet_;
    node->QTreeWidgetItem::setExpanded(expanded);
    --quiet_;
}

TreeNode* TreeView::SelectedItem() const
{
    const QList<QTreeWidgetItem*> s = selectedItems();
    return s.isEmpty() ? nullptr : static_cast<TreeNode*>(s.first());
}

void TreeView::setSelectedItem(TreeNode* node)
{
    if (!node) {
        // With no node given, both the selection and the current item are cleared.
        clearSelection();
        setCurrentItem(nullptr);
        return;
    }
    if (node->treeWidget() != this)
        treeError(ErrTreeElementNotFound);
    setCurrentItem(node);
    if (!node->isSelected())
        node->setSelected(true);
}

void TreeView::setDropHighlight(TreeNode* node)
{
    TreeNode* old = dropHighlight_;
    dropHighlight_ = node;
    // Both the old and the new node are repainted so that the drop mark moves.
    if (old)
        old->emitDataChanged();
    if (node)
        node->emitDataChanged();
}

TreeNode* TreeView::HitTest(const QPoint& point) const { return static_cast<TreeNode*>(itemAt(point)); }

void TreeView::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    TreeNode* node = HitTest(pos);
    // A press on the expand button is no click on the node.
    if (node && pos.x() < visualItemRect(node).x())
        node = nullptr;
    pressed_ = node;
    pressedButton_ = event->button();
    if (listener_)
        listener_->MouseDown(buttonNumber(event->button()), forms::shiftMask(event->modifiers()),
                             forms::pixelsToTwips(pos.x()), forms::pixelsToTwips(pos.y()));
    QTreeWidget::mousePressEvent(event);
    // After the base handling, a right press selects the pressed node as well, so the node is
    // already selected when NodeClick arrives.
    if (pressed_ && event->button() == Qt::RightButton)
        setSelectedItem(pressed_);
}

void TreeView::mouseReleaseEvent(QMouseEvent* event)
{
    QTreeWidget::mouseReleaseEvent(event);
    // The pressed node and button are read and then reset before the checks, so a release that is
    // not a click still clears them.
    TreeNode* node = pressed_;
    const Qt::MouseButton button = pressedButton_;
    pressed_ = nullptr;
    pressedButton_ = Qt::NoButton;
    // A click needs the same left or right button to be released over the node it was pressed on;
    // a middle-button press never makes a click.
    if (!node || event->button() != button || (button != Qt::LeftButton && button != Qt::RightButton))
        return;
    if (HitTest(event->position().toPoint()) != node)
        return;
    if (listener_)
        listener_->NodeClick(*node);
}

bool TreeView::keyConsumed(QKeyEvent* event, bool down)
{
    // Keys without a code and presses with no listener go to the base class as usual.
    qint32 code = virtualKeyCode(event->key());
    if (!code || !listener_)
        return false;
    const qint32 shift = forms::shiftMask(event->modifiers());
    if (down)
        listener_->KeyDown(code, shift);
    else
        listener_->KeyUp(code, shift);
    // The handler gets the code by reference; setting it to 0 consumes the key, so the base class
    // never sees it.
    if (code != 0)
        return false;
    event->accept();
    return true;
}

void TreeView::keyPressEvent(QKeyEvent* event)
{
    if (!keyConsumed(event, true))
        QTreeWidget::keyPressEvent(event);
}

void TreeView::keyReleaseEvent(QKeyEvent* event)
{
    if (!keyConsumed(event, false))
        QTreeWidget::keyReleaseEvent(event);
}

void TreeView::focusOutEvent(QFocusEvent* event)
{
    QTreeWidget::focusOutEvent(event);
    // The label editor taking the focus is no loss of it.
    if (listener_ && !editing_)
        listener_->LostFocus();
}

// ---------------------------------------------------------------------------
// Label editing

void TreeView::StartLabelEdit()
{
    // At most one edit is open at a time; a second call while one is open does nothing.
    TreeNode* node = SelectedItem();
    if (!node || editing_)
        return;
    bool cancel = false;
    if (listener_)
        listener_->BeforeLabelEdit(cancel);
    // BeforeLabelEdit may refuse the edit or remove the node; either way no editor is opened.
    if (cancel || !find(node->Key()))
        return;
    editing_ = node;
    // The node is made editable here because editItem does nothing on an item without that flag.
    node->setFlags(node->flags() | Qt::ItemIsEditable);
    scrollToItem(node);
    editItem(node, 0);
}

void TreeView::labelEdited(const QString& text)
{
    TreeNode* node = editing_;
    // editing_ is cleared before AfterLabelEdit, so the handler may start a new edit.
    editing_ = nullptr;
    if (!node)
        return;
    bool cancel = false;
    if (listener_)
        listener_->AfterLabelEdit(cancel, text);
    // The handler may have re-keyed the node, or removed it.
    if (!cancel && order_.contains(node))
        node->setText(text);
}

void TreeView::EndLabelEdit(const QString& text)
{
    if (!editing_)
        return;
    // With an editor open, committing it runs the delegate and so reaches labelEdited; without
    // one, the text goes to labelEdited directly.
    if (auto* line = qobject_cast<QLineEdit*>(indexWidget(currentIndex()))) {
        line->setText(text);
        commitData(line);
        QTreeWidget::closeEditor(line, QAbstractItemDelegate::NoHint);
    } else {
        labelEdited(text);
    }
}

void TreeView::CancelLabelEdit()
{
    if (!editing_)
        return;
    if (QWidget* w = indexWidget(currentIndex()))
        closeEditor(w, QAbstractItemDelegate::RevertModelCache);
    else
        closeEditor(nullptr, QAbstractItemDelegate::RevertModelCache);
}

void TreeView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint)
{
    // Esc closes the delegate's editor with the revert hint. A committed edit has already cleared
    // editing_, so it is never taken for a cancel.
    const bool reverted = hint == QAbstractItemDelegate::RevertModelCache && editing_;
    if (editor)
        QTreeWidget::closeEditor(editor, hint);
    if (reverted) {
        editing_ = nullptr;
        // A variable because KeyUp takes the code by reference.
        qint32 esc = 27;
        if (listener_)
            listener_->KeyUp(esc, 0);
    }
}

void TreeView::ScrollLines(int lines)
{
    QScrollBar* bar = verticalScrollBar();
    // One single-line step per line; 0 scrolls nothing.
    for (int i = 0; i < std::abs(lines); ++i)
        bar->triggerAction(lines < 0 ? QAbstractSlider::SliderSingleStepSub : QAbstractSlider::SliderSingleStepAdd);
}

// ---------------------------------------------------------------------------
// Drag and drop

void TreeView::mouseMoveEvent(QMouseEvent* event)
{
    // A move with a button held selects nothing on its way: it may start a drag.
    if (event->buttons() == Qt::NoButton)
        QTreeWidget::mouseMoveEvent(event);
    // Listener button bits: 1 left, 2 right; a move with no button held is not reported.
    const QPoint pos = event->position().toPoint();
    qint32 button = 0;
    if (event->buttons() & Qt::LeftButton)
        button |= 1;
    if (event->buttons() & Qt::RightButton)
        button |= 2;
    if (listener_ && button)
        listener_->MouseMove(button, forms::shiftMask(event->modifiers()), forms::pixelsToTwips(pos.x()),
                             forms::pixelsToTwips(pos.y()));
}

quint32 TreeView::OLEDrag()
{
    QStringList files;
    // With no listener the drag starts empty, with no effects allowed.
    quint32 allowed = 0;
    if (listener_)
        listener_->OLEStartDrag(files, allowed);
    const quint32 effect = forms::startFileDrag(this, forms::fileDropData(files), allowed);
    if (listener_)
        listener_->OLECompleteDrag(effect);
    return effect;
}

quint32 TreeView::dragOver(const QMimeData* data, quint32 offered, qint32 button, qint32 shift, const QPoint& pos,
                           qint32 state)
{
    // With no listener the effect is 0, which refuses the drag.
    quint32 effect = offered;
    if (listener_)
        listener_->OLEDragOver(data, effect, button, shift, forms::pixelsToTwips(pos.x()), forms::pixelsToTwips(pos.y()),
                               state);
    else
        effect = 0;
    return effect;
}

quint32 TreeView::drop(const QMimeData* data, quint32 offered, qint32 button, qint32 shift, const QPoint& pos)
{
    quint32 effect = offered;
    if (listener_)
        listener_->OLEDragDrop(data, effect, button, shift, forms::pixelsToTwips(pos.x()), forms::pixelsToTwips(pos.y()));
    else
        effect = 0;
    return effect;
}

namespace {

qint32 dragButtons(Qt::MouseButtons b)
{
    // Example: left and right held together give 3.
    return (b & Qt::LeftButton ? 1 : 0) | (b & Qt::RightButton ? 2 : 0);
}

void answer(QDropEvent* event, quint32 effect)
{
    // An effect of 0 refuses the drag or drop; any other effect is turned back into the matching
    // Qt drop action.
    if (effect == 0) {
        event->ignore();
        return;
    }
    event->setDropAction(forms::actionOf(effect));
    event->accept();
}

} // namespace

void TreeView::dragEnterEvent(QDragEnterEvent* event)
{
    const quint32 e = dragOver(event->mimeData(), forms::effectsOf(event->possibleActions()),
                               dragButtons(event->buttons()), forms::keyStateOf(event->modifiers()),
                               event->position().toPoint(), 0);
    // The enter is taken so that the moves over the tree arrive.
    event->setDropAction(forms::actionOf(e));
    event->accept();
}

void TreeView::dragMoveEvent(QDragMoveEvent* event)
{
    answer(event, dragOver(event->mimeData(), forms::effectsOf(event->possibleActions()), dragButtons(event->buttons()),
                           forms::keyStateOf(event->modifiers()), event->position().toPoint(), 2));
}

void TreeView::dragLeaveEvent(QDragLeaveEvent* event)
{
    QTreeWidget::dragLeaveEvent(event);
    if (listener_) {
        quint32 effect = 0;
        // Leaving has no data and no position: a null data pointer, -1 for both coordinates, and
        // state 1.
        listener_->OLEDragOver(nullptr, effect, 0, 0, -1, -1, 1);
    }
}

void TreeView::dropEvent(QDropEvent* event)
{
    answer(event, drop(event->mimeData(), forms::effectsOf(event->possibleActions()), dragButtons(event->buttons()),
                       forms::keyStateOf(event->modifiers()), event->position().toPoint()));
}

} // namespace tessaly
