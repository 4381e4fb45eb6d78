#pragma once
#include "config/port_name.h"

#include <QString>
#include <QStringList>

// The baud rates the settings panel offers.
const QStringList& panel_baud_rates();

// One machine format as the settings panel holds it. The panel is the live store:
// the transfer code reads these values at the moment it needs them, so an edit
// acts at once, except for the values that have a run-time copy (FormatCopy).
struct MachineFormat {
    QString default_dir;                 // DefaultReadDirectory, with its trailing delimiter
    QString comm_port = QStringLiteral("1"); // ComPortCombobox text
    QString baud_text = QStringLiteral("4800"); // selected BaudrateComboBox item; empty when none
    bool handshake_cts = false;          // HandshakeCTS checked, else HandshakeXON
    QString punch_wait = QStringLiteral("0"); // PunchWait text
    bool even_parity = true;             // EvenParity checked, else NoneParity
    bool data_bits8 = false;             // DataBits8 checked, else DataBits7
    bool stop_bits1 = false;             // StopBits1 checked, else StopBits2
    bool wait_for_signal = true;
    bool select_start = false;           // SelectStart1
    QString default_ext;                 // DefaultExtensionEdit
    bool filter_files = false;
    bool after_receive_timer = false;
    bool strip_blank_lines = false;
    QString after_string;
    int file_type = 0;                   // FileTypeCombo index: 0 Normal, 1 Mazatrol, 2 Mazatrol T1

    bool operator==(const MachineFormat&) const = default;
};

// "CommHandshake": how the machine paces the send. The panel offers Software and
// Hardware; the other values come only from a hand-edited file, and the port keeps
// their own rules for them, so any stored number is kept as it is.
enum class Handshake : int {
    Software = 0,        // XON/XOFF read by the program
    None = 1,            // DC3 ignored; DC1 can still start a send
    SoftwareVariant = 2, // as Software, leaving the driver's flow settings alone
    Hardware = 4,        // CTS/RTS
    HardwareVariant = 5, // the CTS watch without the driver settings
};
inline bool is_hardware_handshake(Handshake h)
{
    return h == Handshake::Hardware || h == Handshake::HardwareVariant;
}
inline bool is_software_handshake(Handshake h)
{
    return h == Handshake::Software || h == Handshake::SoftwareVariant;
}

// How the program drawing reads a format's programs ("ToolpathKind").
enum class ToolpathKind : int { Mill = 0, Lathe = 1 };

// The run-time copies the serial and transfer code use; refreshed only by a load or
// a save of the format, so they keep values the panel cannot show (handshake 5, odd parity).
struct FormatCopy {
    PortId port;
    int baud = 4800;
    Handshake handshake = Handshake::Software;
    int punch_wait = 0;
    QChar parity = u'E';
    int data_bits = 7;
    int stop_bits = 2;
    int auto_receive_seconds = 2;
    int file_type = 0;
    QString input_filter;
    QString output_filter;
    QString send_event;
    QString receive_event;
    // Only ever set by editing the file: how programs are drawn and restarted.
    ToolpathKind toolpath_kind = ToolpathKind::Mill;
    int rapid_rate = 10000;    // mm/min, for the run-time estimate
    QString restart_template;  // the start part of a restart, lines split at "|"; empty: built in

    bool operator==(const FormatCopy&) const = default;
};

bool is_mazatrol_file_type(int file_type);

// A non-empty text without "." gets one in front; an empty text becomes ".*".
QString normalize_extension(const QString& text);
