#pragma once
#include "base/edit_history.h"
#include "base/text_position.h"

#include <QObject>
#include <QString>
#include <optional>

class ProgramDocument;

// Character-level editing of the program document: the caret at its real column, a
// selection of characters, typing with letters turned to upper case, deleting, the
// clipboard's text, undo and redo, word selection, find and go to line. The editor view
// draws this and forwards keys and touches; the tests drive it without a window.
//
// The caret is the document's caret, so the engines and scripts that move it are
// followed. The selection is mirrored onto the document as the lines it covers, which
// is what the scripts read; a selection the scripts make shows as whole lines.
// Changes to the text made by anyone else (loading, receiving, Clear, a script) end
// the selection and empty the undo history, whose steps no longer fit the text.
class ProgramEditor : public QObject {
    Q_OBJECT
public:
    explicit ProgramEditor(ProgramDocument& document);

    ProgramDocument& document() { return document_; }
    const ProgramDocument& document() const { return document_; }

    // Lines the editor shows: an empty document is one empty line to type into.
    int line_count() const;
    QString line(int n) const;

    TextPos caret() const;
    // The selected characters, start before end; none when nothing is selected.
    std::optional<TextRange> selection() const;
    QString selected_text() const;
    QString text_of(const TextRange& range) const;

    enum class Move { Left, Right, Up, Down, LineStart, LineEnd, PageUp, PageDown, DocumentStart, DocumentEnd };
    // Moves the caret; with extend the selection grows from where it started, without
    // it any selection ends. page_lines is how many lines a page holds.
    void move(Move how, bool extend = false, int page_lines = 1);
    void set_caret(TextPos pos, bool extend = false);
    void select(const TextRange& range);
    void select_all();
    // The NC word or plain word under pos: "X10.5" out of "G01X10.5Y3".
    void select_word_at(TextPos pos);
    void clear_selection();

    // Edits. Each replaces the selection when there is one. They change nothing and
    // return false while the document is read-only.
    bool type_text(const QString& text); // letters become upper case
    bool insert_text(const QString& text); // as given (paste)
    bool new_line();
    bool backspace();
    bool delete_forward();
    // Removes the selected text and returns it; empty when nothing was selected.
    std::optional<QString> cut();

    bool can_undo() const { return history_.can_undo(); }
    bool can_redo() const { return history_.can_redo(); }
    bool undo();
    bool redo();

    // Selects the next (or previous) place where `needle` stands, letter case ignored,
    // going round the end of the program. False when it stands nowhere.
    bool find(const QString& needle, bool forward);
    // Puts the caret at the start of line n, kept within the program.
    void go_to_line(int n);

    TextPos clamp(TextPos pos) const;

signals:
    // The caret or the selection changed.
    void cursor_changed();

private:
    void replace(const TextRange& range, const QString& text, EditRecord::Kind kind);
    void apply(int first_line, int old_count, const QStringList& lines);
    void restore(const EditRecord& record, bool undoing);
    void write_caret(TextPos caret, std::optional<TextPos> anchor);
    void mirror_selection();
    bool editable() const;

    ProgramDocument& document_;
    EditHistory history_;
    std::optional<TextPos> anchor_;
    // What this editor last wrote into the document; a difference means someone else moved it.
    TextPos caret_written_;
    int selection_written_first_ = 0;
    int selection_written_last_ = 0;
    bool applying_ = false;
};
