#pragma once
#include "base/safe_file_writer.h"

#include <QByteArray>
#include <QFile>
#include <QString>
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

// The record of the Mazatrol exchange: one per application, GUI thread only.
struct MazatrolExchange {
    MazatrolExchange() = default;
    MazatrolExchange(const MazatrolExchange&) = delete;
    MazatrolExchange& operator=(const MazatrolExchange&) = delete;

    int mazatrol_direction = kMazatrolNone;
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

    // The pause before each answer. Empty: the real one, which keeps the event loop
    // running through the host until the time is up. Tests put a virtual clock here.
    std::function<void(int ms)> wait;

    // Changes whenever the files are closed or a transfer starts, so a step that
    // paused can tell that a Reset (or a new start) came in the meantime.
    quint64 session = 0;
    // A send step is running; a message handed over meanwhile is taken up after it.
    bool step_running = false;
    bool step_deferred = false;
};

// Pauses the exchange for ms milliseconds while window and port events go on.
void wait_and_pump(MazatrolContext& ctx, int ms);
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
// EOT arrived: the message goes to the step of the current direction. False when the
// rest of this read is to be dropped (a second empty message).
bool mazatrol_end_of_message(MazatrolContext& ctx);

// The 1 ms hand-over from the port's receive event to the send step.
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
void mazatrol_receive_step(MazatrolContext& ctx, const QByteArray& message);
void finish_mazatrol_receive(MazatrolContext& ctx);

// Reset in Mazatrol mode: the receive file is ended as unfinished (see
// keep_unfinished_receive_file).
void mazatrol_reset_steps(MazatrolContext& ctx);
