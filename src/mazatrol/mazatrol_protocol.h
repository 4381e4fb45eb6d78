#pragma once
#include "base/safe_file_writer.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTimer>
#include <deque>
#include <functional>

struct MazatrolContext;

// Control characters of the Mazatrol block exchange.
inline constexpr char kMazStx = 0x02; // starts a program block
inline constexpr char kMazEtx = 0x03; // kept inside messages
inline constexpr char kMazEot = 0x04; // ends every message

// Counting its EOT, a message of up to this many characters is a short message;
// a longer one is a program block.
inline constexpr qsizetype kMazatrolShortMessage = 100;
// The longest message (and the longest block of a send file) the exchange takes.
// Real blocks are about 133 characters. A message that grows past this stops the
// exchange with "Message Too Long" (a send-file block: "Block Too Long"): nothing of
// it is stored or answered, so a program file never holds a cut-off block.
inline constexpr qsizetype kMaxMazatrolMessage = 4096;

// Pauses before the program's answers: the control expects them no sooner.
inline constexpr int kMazatrolAnswerPauseMs = 200;
inline constexpr int kMazatrolClosingPauseMs = 1100;

// Directions of the exchange.
inline constexpr int kMazatrolNone = 0;
inline constexpr int kMazatrolReceive = 1;
inline constexpr int kMazatrolSend = 2;

// One part of the program's answer to a message: after its pause, `then` runs (it
// writes the answer and does what goes with it).
struct MazatrolAnswer {
    int pause_ms = kMazatrolAnswerPauseMs;
    std::function<void()> then;
};

// The record of the Mazatrol exchange: one per application, GUI thread only.
struct MazatrolExchange {
    MazatrolExchange() { pause_timer.setSingleShot(true); pause_timer.setTimerType(Qt::PreciseTimer); }
    MazatrolExchange(const MazatrolExchange&) = delete;
    MazatrolExchange& operator=(const MazatrolExchange&) = delete;

    int mazatrol_direction = kMazatrolNone;
    // Taken when a transfer starts, so the exchange never changes its rules midway.
    int file_type = 0;     // 1 Mazatrol, 2 Mazatrol T1
    int control_index = 0; // the control of the last header shown, for counting blocks
    int pa_count = 0;             // 1 once the opening "pA" of this transfer came
    bool block_pending = false;   // current_block is read and goes out at the next "p4"
    QByteArray current_block;     // the block last read from the send file
    // Sending: the control's last complete message (with its EOT). Receiving in file
    // type 2: the last block written. Emptied when a transfer starts.
    QByteArray last_exchange_text;
    int blocks_sent = 0;
    int blocks_received = 0;
    QFile send_file;
    // A file to send named by a command rather than picked in the browser; taken by
    // the next send.
    QString requested_send_file;
    // The receive file. The blocks go to a temporary file beside the chosen one, which
    // takes the chosen name only when the control closes the exchange; until then an
    // old file of that name stays as it was.
    SafeFileWriter receive_file;
    // Where the blocks of the last receive that did not finish were kept
    // ("NAME.partial"); empty when nothing came in or the receive finished.
    QString kept_partial;

    // The step being answered: its parts still to go, the first one waiting for its
    // pause. Empty when no step runs. The exchange never blocks: each pause is a timer,
    // and what comes meanwhile waits for the step to be done.
    std::deque<MazatrolAnswer> answers;
    bool part_running = false; // a part of the answer is being carried out
    // Receiving: messages that came while a step was answered, in order.
    std::deque<QByteArray> waiting_messages;
    // Sending: the hand-over came while a step was answered; last_exchange_text is
    // taken up once it is done (only the control's last message is kept).
    bool send_message_waiting = false;
    // The pause before the next answer; its timeout goes to mazatrol_pause_over.
    QTimer pause_timer;
    // Empty: pauses run on pause_timer. Tests put a virtual clock here, which calls
    // mazatrol_pause_over itself once the time is up.
    std::function<void(int ms)> pause_clock;
};

// Starts answering a step: each part goes out after its pause, while window and
// port events go on. A step that has nothing to answer is done at once.
void answer_step(MazatrolContext& ctx, std::deque<MazatrolAnswer> parts);
// A part that runs after the usual answer pause; one that just writes `reply`; one
// that runs after the longer pause before the last acknowledgement of the exchange.
MazatrolAnswer after_pause(std::function<void()> then);
MazatrolAnswer reply_after_pause(MazatrolContext& ctx, const QByteArray& reply);
MazatrolAnswer after_closing_pause(std::function<void()> then);
// The pause before the next answer is over: that part goes out, then the next pause
// starts, or the step is done and a message that waited is taken up.
void mazatrol_pause_over(MazatrolContext& ctx);
// A step is being answered (a pause runs).
bool mazatrol_step_running(const MazatrolContext& ctx);
// Drops the step being answered and the messages waiting for it: Reset, a fault,
// the end of the exchange or the start of another.
void abandon_mazatrol_steps(MazatrolContext& ctx);

// Writes the bytes to the port unless the exchange has stopped (cancel_requested).
void send_mazatrol_message(MazatrolContext& ctx, const QByteArray& text);
// Closes both files; an unfinished receive file is kept as with keep_unfinished_receive_file.
void close_mazatrol_files(MazatrolContext& ctx);
// Closes both files. A receive file that has not finished never takes the chosen
// name: the blocks that came in are kept beside it as "NAME.partial" (their path is
// returned and left in kept_partial); with none, the temporary file is removed and
// nothing on disk has changed.
QString keep_unfinished_receive_file(MazatrolContext& ctx);
// Ends the exchange on a fault: input is discarded, the files are closed (blocks
// received so far kept as on Reset), the buttons come back, and the status says why.
void stop_mazatrol_exchange(MazatrolContext& ctx, const QString& status);

// Message framing inside the receive engine, Mazatrol mode.
// One message character; false when the message outgrew kMaxMazatrolMessage and the
// exchange has stopped.
bool mazatrol_take_char(MazatrolContext& ctx, char byte);
// EOT arrived: the message goes to the step of the current direction (a send's after
// the 1 ms hand-over). False when the rest of this read is to be dropped (a second
// empty message).
bool mazatrol_end_of_message(MazatrolContext& ctx);

// The 1 ms hand-over from the port's receive event to the send step; while a step is
// answered the message waits for it.
void mazatrol_handover_timeout(MazatrolContext& ctx);

// Send side.
// In place of the empty-editor check of Send: resets the exchange and opens the file
// chosen in the file browser. False when the send does not start.
bool prepare_mazatrol_send(MazatrolContext& ctx);
bool open_mazatrol_send_file(MazatrolContext& ctx);
// After the port reopened for the send: the control drives from here.
void mazatrol_send_armed(MazatrolContext& ctx);
void mazatrol_send_step(MazatrolContext& ctx, const QByteArray& message);
void send_block(MazatrolContext& ctx);
bool read_next_block(MazatrolContext& ctx);
// Reads blocks until one begins with prefix or the file ends; true when it stopped
// at a whole block (kept in current_block).
bool skip_to_block_starting(MazatrolContext& ctx, const QByteArray& prefix);
void finish_mazatrol_send(MazatrolContext& ctx);

// Receive side.
// After Receive's own resets: asks for the receive file through the save panel and
// returns; the receive waits for the panel's answer.
void start_mazatrol_receive(MazatrolContext& ctx);
// The save panel closed without naming a receive file: the receive ends, cancelled.
void decline_mazatrol_receive(MazatrolContext& ctx);
// Starts the receive file (a temporary file beside path; path itself is untouched
// until the receive finishes); throws FileError when it cannot.
void open_mazatrol_receive_file(MazatrolContext& ctx, const QString& path);
// A message of the control; while a step is answered it waits for that step.
void mazatrol_receive_step(MazatrolContext& ctx, const QByteArray& message);
void finish_mazatrol_receive(MazatrolContext& ctx);

// Reset in Mazatrol mode: the receive file is ended as unfinished (see
// keep_unfinished_receive_file).
void mazatrol_reset_steps(MazatrolContext& ctx);
