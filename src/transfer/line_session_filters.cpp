#include "transfer/line_session.h"

#include "base/error_report.h"
#include "base/host.h"
#include "transfer/receive_engine.h"
#include "transfer/transfer_context.h"

#include <QTimer>
#include <memory>

// The line's filters: a line through the output filter before it is sent, a received
// line through the input filter before it is stored. A filter may step aside; the
// send waits for its line meanwhile and the receive keeps the lines that come in order.

std::optional<QByteArray> LineSession::run_filter(const QByteArray& line)
{
    if (!ctx().transfer_events.filters_output())
        return line;
    if (filter_depth_ == 0)
        filter_run_ = program_run_;
    const quint64 job = ++filter_jobs_;
    // The answer may come before the hook returns (the filter ended within its slice)
    // or later from the event loop.
    struct Answer {
        bool in_call = true;
        bool given = false;
        std::optional<QByteArray> out;
    };
    auto answer = std::make_shared<Answer>();
    {
        ++filter_depth_;
        struct Leave {
            int& depth;
            Answer& answer;
            ~Leave()
            {
                --depth;
                answer.in_call = false;
            }
        } leave{filter_depth_, *answer};
        ctx().transfer_events.filter_output(line, [this, job, answer](std::optional<QByteArray> out) {
            if (answer->in_call) {
                answer->given = true;
                answer->out = std::move(out);
                return;
            }
            filter_answered(job, std::move(out));
        });
    }
    if (answer->given && answer->out)
        return std::move(answer->out);
    filter_wait_ = {};
    filter_wait_.job = job;
    if (answer->given) {
        // Stopped at once: handled as a later end would be, from the event loop.
        QTimer::singleShot(0, this, [this, job] { filter_answered(job, std::nullopt); });
    }
    return std::nullopt;
}

void LineSession::filter_answered(quint64 job, std::optional<QByteArray> out)
{
    // A filter whose send has ended meanwhile (Reset, a Punch that took over) is not
    // waited for.
    if (job == 0 || job != filter_wait_.job)
        return;
    if (!out) {
        if (ctx().transfer.cancel_requested) {
            advance_from_event();
            return;
        }
        // The filter failed, and said why: the send stops where it stood.
        abandon();
        refresh_phase();
        ctx().report_end(TransferOutcome::failed(shown_status()));
        return;
    }
    if (filter_wait_.queued) {
        filter_wait_.out = std::move(out);
    } else {
        filter_wait_ = {};
        program_filtered_ = std::move(out);
    }
    advance_from_event();
}

void LineSession::filter_received_line(const QByteArray& line)
{
    intake_.push_back(line);
    if (intake_job_ == 0)
        run_intake();
}

void LineSession::run_intake()
{
    while (intake_job_ == 0 && !intake_.empty()) {
        const QByteArray line = std::move(intake_.front());
        intake_.pop_front();
        const quint64 job = ++filter_jobs_;
        auto in_call = std::make_shared<bool>(true);
        bool given = false;
        std::optional<QByteArray> at_once;
        intake_job_ = job;
        struct Leave {
            bool& in_call;
            ~Leave() { in_call = false; }
        } leave{*in_call};
        try {
            ctx().transfer_events.filter_input(line, [this, job, in_call, &given, &at_once](std::optional<QByteArray> out) {
                if (*in_call) {
                    given = true;
                    at_once = std::move(out);
                    return;
                }
                if (job != intake_job_)
                    return;
                intake_job_ = 0;
                if (out)
                    store_filtered_line(ctx(), std::move(*out));
                // The lines that came meanwhile, in order; an error is shown and loses
                // that line only.
                while (intake_job_ == 0 && !intake_.empty())
                    run_guarded(ctx().host, [this] { run_intake(); });
            });
        } catch (...) {
            intake_job_ = 0;
            throw;
        }
        if (!given)
            return; // the filter stepped aside; the rest waits for its end
        intake_job_ = 0;
        if (at_once)
            store_filtered_line(ctx(), std::move(*at_once));
    }
}

void LineSession::forget_program_filter()
{
    program_filtered_.reset();
    if (filter_wait_.job != 0 && !filter_wait_.queued)
        filter_wait_ = {};
}

bool LineSession::load_queued_line()
{
    while (!queue_.empty()) {
        QueuedLine q = std::move(queue_.front());
        queue_.pop_front();
        QByteArray out = q.bytes;
        const bool through_filter = q.filtered && !ctx().copy.output_filter.isEmpty();
        if (through_filter) {
            const quint64 job = filter_jobs_;
            std::optional<QByteArray> filtered = run_filter(q.bytes);
            if (!filtered) {
                if (filter_wait_.job == job + 1) {
                    filter_wait_.queued = true;
                    filter_wait_.line = std::move(q);
                    filter_wait_.behind.swap(queue_);
                }
                return false;
            }
            out = std::move(*filtered);
        }
        if (send_filtered_queued_line(std::move(q), std::move(out), through_filter))
            return true;
    }
    return false;
}

bool LineSession::send_filtered_queued_line(QueuedLine q, QByteArray out, bool through_filter)
{
    TransferState& t = ctx().transfer;
    if (through_filter && format_.strip_blank_lines && out.isEmpty()) {
        t.first_line = false;
        emit line_done(q.ticket, true);
        return false;
    }
    current_ticket_ = q.ticket;
    set_line(std::move(out));
    return true;
}
