/*
 * Builds the Telnet and COM-PORT-OPTION byte sequences sent to a serial device server, and splits
 * the server's byte stream back into plain data and command events. telnet_escape doubles every
 * 0xFF, and com_port_command uses it on both the command byte and the value inside an IAC SB … IAC
 * SE frame. TelnetDecoder is a byte-at-a-time state machine whose state, pending verb and partial
 * subnegotiation persist between feed calls, so a command split across reads is still decoded.
 * Once a subnegotiation outgrows kMaxTelnetSubnegotiation the decoder stays Failed until reset().
 */
#include "transfer/rfc2217_codec.h"

using namespace telnet;

QByteArray telnet_escape(const char* data, qsizetype size)
{
    QByteArray out;
    out.reserve(size + 2);
    for (qsizetype i = 0; i < size; ++i) {
        out.append(data[i]);
        // Example: input 41 FF yields 41 FF FF; the reserved size is only a starting capacity, and
        // the array grows if there are many 0xFF bytes.
        if (static_cast<unsigned char>(data[i]) == IAC)
            out.append(static_cast<char>(IAC));
    }
    return out;
}

QByteArray telnet_command(unsigned char verb, unsigned char option)
{
    const char bytes[] = {static_cast<char>(IAC), static_cast<char>(verb), static_cast<char>(option)};
    return QByteArray(bytes, 3);
}

QByteArray com_port_command(unsigned char command, const QByteArray& value)
{
    QByteArray out;
    out.append(static_cast<char>(IAC));
    out.append(static_cast<char>(SB));
    out.append(static_cast<char>(COM_PORT_OPTION));
    // The command is payload too: a 255 there must not read as IAC.
    const char command_byte = static_cast<char>(command);
    out.append(telnet_escape(&command_byte, 1));
    out.append(telnet_escape(value));
    out.append(static_cast<char>(IAC));
    out.append(static_cast<char>(SE));
    return out;
}

QByteArray com_port_command(unsigned char command, unsigned char value)
{
    return com_port_command(command, QByteArray(1, static_cast<char>(value)));
}

QByteArray com_port_set_baud(quint32 baud)
{
    QByteArray value(4, '\0');
    for (int i = 0; i < 4; ++i)
        value[i] = static_cast<char>((baud >> (8 * (3 - i))) & 0xFF);
    return com_port_command(comport::SET_BAUDRATE, value);
}

void TelnetDecoder::add_to_sub(char byte)
{
    if (sub_.size() < kMaxTelnetSubnegotiation) {
        sub_.append(byte);
        return;
    }
    // Failed is terminal: every later feed returns at its first byte. The buffer is released so
    // that a runaway peer holds no memory.
    state_ = State::Failed;
    sub_.clear();
    sub_.squeeze();
    failure_ = QStringLiteral("the server sent a Telnet subnegotiation longer than %1 bytes")
                   .arg(kMaxTelnetSubnegotiation);
}

void TelnetDecoder::feed(const char* bytes, qsizetype size, QByteArray& data, std::vector<TelnetEvent>& events)
{
    feed(bytes, size, data, [&events](const TelnetEvent& e) { events.push_back(e); });
}

void TelnetDecoder::feed(const char* bytes, qsizetype size, QByteArray& data, const EventHandler& on_event)
{
    // Runs of plain data go across in one piece.
    qsizetype run = 0;
    // Copies the plain bytes from run up to, but not including, end in one append instead of byte
    // by byte.
    auto flush_run = [&](qsizetype end) {
        if (run < end)
            data.append(bytes + run, end - run);
    };
    for (qsizetype i = 0; i < size; ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        switch (state_) {
        case State::Failed: return;
        case State::Data:
            // Data bytes only extend the pending run; the continue skips the run update below, so
            // run stays at the run's first byte until an IAC or the end of input flushes it.
            if (b == IAC) {
                flush_run(i);
                state_ = State::Iac;
            }
            continue;
        case State::Iac:
            if (b == IAC) {
                data.append(static_cast<char>(IAC));
                state_ = State::Data;
            } else if (b == WILL || b == WONT || b == DO || b == DONT) {
                verb_ = b;
                state_ = State::Verb;
            } else if (b == SB) {
                sub_.clear();
                state_ = State::Sub;
            } else {
                state_ = State::Data; // NOP, GA and the like carry nothing for us
            }
            break;
        case State::Verb: {
            TelnetEvent e;
            e.kind = verb_ == WILL ? TelnetEvent::Kind::Will
                     : verb_ == WONT ? TelnetEvent::Kind::Wont
                     : verb_ == DO  ? TelnetEvent::Kind::Do
                                    : TelnetEvent::Kind::Dont;
            e.option = b;
            state_ = State::Data;
            on_event(e);
            break;
        }
        case State::Sub:
            if (b == IAC)
                state_ = State::SubIac;
            else
                add_to_sub(static_cast<char>(b));
            break;
        case State::SubIac:
            if (b == IAC) {
                state_ = State::Sub;
                add_to_sub(static_cast<char>(IAC));
            } else if (b == SE) {
                state_ = State::Data;
                // IAC SB IAC SE carries no option byte, so it produces no event.
                if (!sub_.isEmpty()) {
                    TelnetEvent e;
                    e.kind = TelnetEvent::Kind::Subnegotiation;
                    e.option = static_cast<unsigned char>(sub_[0]);
                    e.payload = sub_.mid(1);
                    sub_.clear();
                    on_event(e);
                }
            } else {
                // A peer that breaks off a subnegotiation: drop it and read on.
                sub_.clear();
                state_ = State::Data;
            }
            break;
        }
        // Every byte consumed as part of a command moves the start of the next data run past
        // itself.
        run = i + 1;
    }
    // Outside Data, the run was already flushed when the IAC arrived, and everything after it is
    // command bytes.
    if (state_ == State::Data)
        flush_run(size);
}
