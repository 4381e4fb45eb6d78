#pragma once
#include "app/backplot_index.h"
#include "app/backplot_view.h"
#include "toolpath/toolpath_builder.h"

#include <QObject>
#include <QSizeF>
#include <QTimer>
#include <cstdint>
#include <memory>

class ProgramDocument;

// The backplot's rules, without a window: the path of the editor's program as the
// interpreter builds it in the background, the camera (view, pan, zoom, fit), the
// block at the caret, the part already sent, and what a tap on the path means. The
// widget draws what this says and hands it the touches; the command line draws it
// into a picture.
//
// Redraws after the path grew or the send moved on come at most ten times a second;
// what the operator does (a view, a zoom, the caret) redraws at once.
class BackplotModel : public QObject {
    Q_OBJECT
public:
    static constexpr int kRefreshMs = 100;
    static constexpr double kZoomStep = 1.5;
    // A tap this close to a move (in pixels) picks it: a gloved fingertip.
    static constexpr double kTapReach = 24;

    BackplotModel(const ProgramDocument& document, const ToolpathOptions& options, QObject* parent = nullptr);
    ~BackplotModel() override;

    ToolpathBuilder& builder() { return *builder_; }
    const ToolpathBuilder& builder() const { return *builder_; }
    const Toolpath& path() const { return builder_->path(); }
    const PlotIndex& index() const { return index_; }
    const PlotCamera& camera() const { return camera_; }
    // Changes whenever the path or its index does (a slice read, an edit, another
    // format), so a picture of the path can tell it is out of date.
    std::uint64_t path_generation() const { return generation_; }

    // Reads the whole program now (the command line, tests) and draws it.
    void build_now();
    // Another machine format: the program is read again from its start.
    void set_options(const ToolpathOptions& options);

    // Camera. A view, Fit and a new viewport put the whole path in sight; so does the
    // path growing, until the operator pans or zooms.
    void set_viewport(QSizeF size);
    PlotView view() const { return camera_.view(); }
    void set_view(PlotView view);
    void fit();
    void zoom_in();
    void zoom_out();
    void pinch(double factor, QPointF centre);
    void pan(QPointF pixels);
    bool follows_path() const { return follow_; }

    // The block at the editor's caret: drawn bold, with the tool where it ends.
    void set_caret_line(int line);
    int caret_line() const { return caret_line_; }
    // Its moves: the segments ending at vertices [first, second); empty when it does
    // not move or is not built yet.
    std::pair<int, int> caret_vertices() const;
    // Where the tool stands after the caret's block; -1 before that block is built.
    int tool_vertex() const;

    // During a send: the line going out now (0 when no send runs). The moves of the
    // lines before it are drawn as sent.
    void set_sent_line(int line);
    int sent_line() const { return sent_shown_; }
    // Segments ending before this vertex are sent.
    int sent_vertex() const;

    // A tap at a screen point: the editor line of the move under it, or 0.
    int line_at(QPointF screen) const;

    // Under the plot: "X -10.000 to 80.000   Y ... mm" and "Run time 0:04:10".
    QString extents_text() const;
    QString run_time_text() const;
    // The program is not fully read yet: "Reading line N".
    bool building() const { return !builder_->done(); }

signals:
    void changed();

private:
    void path_grew();
    void path_cut(int vertex_count);
    void refresh_due();
    void request_refresh();
    void show_refresh();
    PlotBox path_box() const;

    std::unique_ptr<ToolpathBuilder> builder_;
    PlotIndex index_;
    int indexed_ = 0; // vertices the index holds as they are now
    std::uint64_t generation_ = 0;
    PlotCamera camera_;
    bool follow_ = true;
    int caret_line_ = 1;
    int sent_line_ = 0;  // as reported
    int sent_shown_ = 0; // as drawn
    QTimer refresh_;
    bool refresh_pending_ = false;
};
