/*
 * Exposes ProgramView to Qt accessibility as editable multi-line text. A factory registered once
 * returns ProgramViewAccessible for ProgramView widgets, and that class implements
 * QAccessibleTextInterface by converting between flat character offsets and TextPos with a
 * DocumentOffsets object. Each view gets one DocumentOffsets as a direct child, created the first
 * time program_view_offsets() is asked for it and then reused. Reads come from the editor line by
 * line, and selection and caret changes are written back through ProgramEditor.
 */
#include "gui/program_view_accessible.h"

#include "base/document_offsets.h"
#include "base/program_document.h"
#include "gui/program_view.h"

#include <QAccessibleWidget>

namespace {

class ProgramViewAccessible : public QAccessibleWidget, public QAccessibleTextInterface {
public:
    explicit ProgramViewAccessible(ProgramView* view) : QAccessibleWidget(view, QAccessible::EditableText) {}

    ProgramView* view() const { return static_cast<ProgramView*>(widget()); }
    ProgramEditor& editor() const { return view()->editor(); }
    DocumentOffsets& offsets() const { return program_view_offsets(view()); }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.multiLine = true;
        // Editable and read-only always take opposite values, both following the document's
        // read-only flag.
        s.editable = !editor().document().read_only();
        s.readOnly = editor().document().read_only();
        s.selectableText = true;
        return s;
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return widget()->accessibleName();
        return QAccessibleWidget::text(t);
    }

    // QAccessibleTextInterface
    void selection(int index, int* start, int* end) const override
    {
        *start = *end = 0;
        const auto r = editor().selection();
        // The editor has at most one selection, so every index except 0 reports the empty range 0
        // to 0.
        if (index != 0 || !r)
            return;
        *start = static_cast<int>(offsets().offset_of(r->start));
        *end = static_cast<int>(offsets().offset_of(r->end));
    }
    int selectionCount() const override { return editor().selection() ? 1 : 0; }
    void addSelection(int start, int end) override { setSelection(0, start, end); }
    void removeSelection(int index) override
    {
        if (index == 0)
            editor().clear_selection();
    }
    void setSelection(int, int start, int end) override
    {
        // The selection index is ignored, and reversed offsets are ordered so the range always
        // runs forward.
        editor().select(TextRange{offsets().position_of(std::min(start, end)), offsets().position_of(std::max(start, end))});
    }
    int cursorPosition() const override { return static_cast<int>(offsets().offset_of(editor().caret())); }
    void setCursorPosition(int position) override { editor().set_caret(offsets().position_of(position)); }
    QString text(int start, int end) const override
    {
        // An empty or reversed range returns empty text and does not convert any offsets.
        if (end <= start)
            return QString();
        return editor().text_of(TextRange{offsets().position_of(start), offsets().position_of(end)});
    }
    int characterCount() const override { return static_cast<int>(offsets().total()); }
    QRect characterRect(int offset) const override
    {
        const QRect r = view()->character_rect(offsets().position_of(offset));
        // Qt expects screen coordinates, while character_rect() works in viewport coordinates.
        return QRect(view()->viewport()->mapToGlobal(r.topLeft()), r.size());
    }
    int offsetAtPoint(const QPoint& point) const override
    {
        const QPoint local = view()->viewport()->mapFromGlobal(point);
        // A point outside the viewport returns -1 and does not map to a line.
        if (!view()->viewport()->rect().contains(local))
            return -1;
        return static_cast<int>(offsets().offset_of(view()->position_at(local)));
    }
    // Only the start offset is scrolled into view.
    void scrollToSubstring(int start, int) override { view()->scroll_to(offsets().position_of(start)); }
    QString attributes(int offset, int* start, int* end) const override
    {
        *start = *end = offset;
        return QString();
    }
    // Lines are read without reading the whole text; other units take Qt's way.
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* start, int* end) const override
    {
        if (type != QAccessible::LineBoundary)
            return QAccessibleTextInterface::textAtOffset(offset, type, start, end);
        const TextPos at = offsets().position_of(offset);
        const QString line = editor().line(at.line);
        *start = static_cast<int>(offsets().offset_of(TextPos{at.line, 0}));
        *end = *start + static_cast<int>(line.size());
        return line;
    }
};

QAccessibleInterface* program_view_factory(const QString& class_name, QObject* object)
{
    // Other classes get nullptr, so Qt goes on to its other factories.
    if (class_name == QLatin1String("ProgramView") && object && object->isWidgetType())
        return new ProgramViewAccessible(static_cast<ProgramView*>(object));
    return nullptr;
}

} // namespace

void install_program_view_accessibility()
{
    // Qt keeps the factory for the process; installing it once is enough.
    static const bool installed = [] {
        QAccessible::installFactory(program_view_factory);
        return true;
    }();
    (void)installed;
}

DocumentOffsets& program_view_offsets(ProgramView* view)
{
    // Only direct children are searched, so DocumentOffsets objects owned by nested widgets are
    // not picked up.
    if (auto* existing = view->findChild<DocumentOffsets*>(QString(), Qt::FindDirectChildrenOnly))
        return *existing;
    auto* offsets = new DocumentOffsets(view->editor().document());
    // Parented to the view, which owns it, so later calls find this same object.
    offsets->setParent(view);
    return *offsets;
}
