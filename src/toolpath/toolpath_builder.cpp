/*
 * Builds the path of a document's program on the caller's thread and keeps it current. A
 * zero-interval single-shot timer runs run_slice, which interprets lines through build_lines for
 * about slice_ms and then schedules itself again until the last line is done. Each line is
 * interpreted with the running state_ and appended to path_ through PathAppender, and after every
 * 512th line a checkpoint stores the state and extents. An edit reaches rebuild_from, which
 * resumes from the last checkpoint the edit left standing; state_after starts from the same
 * checkpoints.
 */
#include "toolpath/toolpath_builder.h"

#include "base/program_document.h"
#include "toolpath/block_interpreter.h"

#include <algorithm>

namespace {

// Lines between checkpoints: the most a state lookup interprets again.
constexpr int checkpoint_every = 512;
// Work per slice on the caller's thread, so the editor is never held up longer.
constexpr qint64 slice_ms = 6;

// Forwards the interpreter's vertices and extent points into the path being built.
class PathAppender : public PathSink {
public:
    explicit PathAppender(Toolpath& path) : path_(path) {}
    void vertex(const Position& p, MoveKind kind) override { path_.add_vertex(p, kind); }
    void extend(const Position& p) override { path_.extend(p); }

private:
    Toolpath& path_;
};

} // namespace

ToolpathBuilder::ToolpathBuilder(const ProgramDocument& document, ToolpathOptions options, QObject* parent)
    : QObject(parent), document_(&document), options_(std::move(options))
{
    slice_timer_.setSingleShot(true);
    slice_timer_.setInterval(0);
    connect(&slice_timer_, &QTimer::timeout, this, &ToolpathBuilder::run_slice);
    connect(&document, &ProgramDocument::lines_changed, this, &ToolpathBuilder::on_lines_changed);
    state_ = initial_state();
    checkpoints_.push_back(Checkpoint{0, state_, Extents{}});
}

ToolpathBuilder::~ToolpathBuilder() = default;

ModalState ToolpathBuilder::initial_state() const
{
    return initial_modal_state(options_);
}

void ToolpathBuilder::set_options(const ToolpathOptions& options)
{
    options_ = options;
    start();
}

void ToolpathBuilder::start()
{
    const int old_vertices = path_.vertex_count();
    path_.clear();
    state_ = initial_state();
    checkpoints_.assign(1, Checkpoint{0, state_, Extents{}});
    // A cleared path still holds its start vertex, so more than one vertex means something was
    // drawn that views must drop.
    if (old_vertices > 1)
        emit truncated(1, 1);
    schedule();
}

void ToolpathBuilder::rebuild_from(int line)
{
    line = std::max(line, 1);
    if (line <= path_.line_count()) {
        // The last checkpoint before the changed line still holds: nothing before it changed.
        while (checkpoints_.size() > 1 && checkpoints_.back().line >= line)
            checkpoints_.pop_back();
        const Checkpoint& c = checkpoints_.back();
        path_.truncate(c.line + 1, c.extents, c.state.minutes);
        state_ = c.state;
        emit truncated(c.line + 1, path_.vertex_count());
    }
    schedule();
}

void ToolpathBuilder::on_lines_changed(int first, int)
{
    rebuild_from(first);
}

void ToolpathBuilder::build_now()
{
    slice_timer_.stop();
    if (!document_)
        return;
    // A build that was already complete gets no second progressed and finished.
    const bool was_done = done();
    path_.reserve_lines(document_->line_count());
    build_lines(document_->line_count(), nullptr);
    path_.shrink();
    if (!was_done) {
        emit progressed(path_.line_count());
        emit finished();
    }
}

void ToolpathBuilder::stop()
{
    slice_timer_.stop();
}

bool ToolpathBuilder::done() const
{
    return !document_ || path_.line_count() >= document_->line_count();
}

void ToolpathBuilder::schedule()
{
    if (!slice_timer_.isActive())
        slice_timer_.start();
}

void ToolpathBuilder::run_slice()
{
    if (!document_)
        return;
    QElapsedTimer budget;
    budget.start();
    if (path_.line_count() == 0)
        path_.reserve_lines(document_->line_count());
    const bool complete = build_lines(document_->line_count(), &budget);
    if (complete)
        path_.shrink();
    emit progressed(path_.line_count());
    if (complete)
        emit finished();
    else
        schedule();
}

bool ToolpathBuilder::build_lines(int until, const QElapsedTimer* budget)
{
    PathAppender sink(path_);
    int line = path_.line_count() + 1;
    for (; line <= until; ++line) {
        // The clock is read only on every 64th line, so a slice can run up to 63 lines past its
        // budget.
        if (budget && (line & 63) == 0 && budget->elapsed() >= slice_ms)
            return false;
        path_.begin_line();
        const BlockOutcome outcome = interpret_block(document_->line_utf8(line), state_, options_, &sink);
        path_.end_line(outcome.status);
        // The tool recorded is state_.tool after the block, which is the tool it changed to.
        if (outcome.tool_change)
            path_.add_tool_change(line, state_.tool);
        path_.set_run_minutes(state_.minutes);
        if (line % checkpoint_every == 0)
            checkpoints_.push_back(Checkpoint{line, state_, path_.extents()});
    }
    return true;
}

ModalState ToolpathBuilder::state_after(int line) const
{
    if (!document_)
        return state_;
    line = std::clamp(line, 0, document_->line_count());
    if (line == path_.line_count())
        return state_;
    auto it = std::upper_bound(checkpoints_.begin(), checkpoints_.end(), line,
                               [](int l, const Checkpoint& c) { return l < c.line; });
    const Checkpoint& c = *std::prev(it);
    ModalState s = c.state;
    for (int n = c.line + 1; n <= line; ++n)
        interpret_block(document_->line_utf8(n), s, options_, nullptr);
    return s;
}
