#pragma once
#include "toolpath/modal_state.h"
#include "toolpath/toolpath.h"
#include "toolpath/toolpath_options.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <vector>

class ProgramDocument;

// Builds the path of the program in a document and keeps it current. The build runs
// on the caller's thread in short slices (a few milliseconds each) from the event
// loop, so the editor stays responsive; it reads the document's lines directly and
// follows its edits: a change drops the path from the changed line on and builds it
// again from there. Every few hundred lines a checkpoint keeps the modal state, so
// the state after any line is known by interpreting at most that many lines.
class ToolpathBuilder : public QObject {
    Q_OBJECT
public:
    ToolpathBuilder(const ProgramDocument& document, ToolpathOptions options, QObject* parent = nullptr);
    ~ToolpathBuilder() override;

    const ToolpathOptions& options() const { return options_; }
    // Takes new options (another format) and builds from the start.
    void set_options(const ToolpathOptions& options);

    // Starts (or restarts) the background build from line 1.
    void start();
    // The document changed from `line` on: drops the path from there and builds on in
    // the background. Called by the document's change signal; callable directly.
    void rebuild_from(int line);
    // Builds every line not yet built, now (the command line, tests).
    void build_now();
    // Stops the background build where it is (the path so far stays).
    void stop();

    bool done() const;
    int lines_done() const { return path_.line_count(); }
    const Toolpath& path() const { return path_; }

    // The modal state and position after `line` (0: before the first line). Lines past
    // the build are interpreted on the spot; past the end gives the state at the end.
    ModalState state_after(int line) const;
    // The state before the program: what a control starts with for this kind of machine.
    ModalState initial_state() const;

signals:
    // More lines are built; the path holds lines 1..lines_done.
    void progressed(int lines_done);
    // The path from `line` on was dropped (an edit); the vertices left end before
    // `vertex_count`.
    void truncated(int line, int vertex_count);
    // Every line is built.
    void finished();

private:
    struct Checkpoint {
        int line;        // the state is the one after this line
        ModalState state;
        Extents extents;
    };
    void on_lines_changed(int first, int count);
    void run_slice();
    // Interprets lines until `until` (a line) or the time budget runs out; false when
    // stopped by the budget.
    bool build_lines(int until, const QElapsedTimer* budget);
    void schedule();

    QPointer<const ProgramDocument> document_;
    ToolpathOptions options_;
    Toolpath path_;
    ModalState state_;               // after the last built line
    std::vector<Checkpoint> checkpoints_;
    QTimer slice_timer_;
    bool finished_sent_ = false;
};
