/*
 * Builds a program that resumes an NC program at a chosen line. restart_start_part fills a
 * template of "|"-separated lines, whose {NAME} fields Fields::value answers from the ModalState
 * the builder holds for the block before the restart line, and drops lines left empty.
 * restart_program then appends the restart line itself, restating an active canned cycle in front
 * of it when it only positions, followed by every later line unchanged. line_of_block_number and
 * line_after_tool_change turn an N number or a tool number into a restart line.
 */
#include "toolpath/restart_program.h"

#include "base/program_document.h"
#include "toolpath/nc_block_parser.h"
#include "toolpath/toolpath_builder.h"

#include <QRegularExpression>
#include <cmath>

namespace {

// Positions are held in millimetres; Fields::length divides by this when the state is in inch.
constexpr double mm_per_inch = 25.4;

// A number as NC words write it: always a decimal point, no trailing zeros
// ("10.", "-2.5", "0.").
QString nc_number(double v, int decimals)
{
    // Rounds to the given decimals, so with 3 decimals 2.50004 becomes 2.5.
    const double scale = std::pow(10.0, decimals);
    v = std::round(v * scale) / scale;
    // -0.0 compares equal to 0; assigning 0 makes it positive zero.
    if (v == 0)
        v = 0; // no "-0."
    // Chopping only '0' keeps the point: 10 with 3 decimals gives "10.000" and then "10.", 2.5
    // gives "2.5", 0 gives "0.".
    QString s = QString::number(v, 'f', decimals);
    while (s.endsWith(u'0'))
        s.chop(1);
    return s;
}

// A speed or a feed: whole numbers without a point ("S1200"), others as written.
QString plain_number(double v)
{
    // 1200.0 gives "1200", 12.5 gives "12.5". The 1e9 limit keeps the cast to long long in range.
    if (v == std::floor(v) && std::fabs(v) < 1e9)
        return QString::number(static_cast<long long>(v));
    return nc_number(v, 4);
}

// Answers template fields from one state; `lathe` makes X a diameter and picks the lathe's
// feed-mode codes.
struct Fields {
    const ModalState& s;
    bool lathe;

    QString length(double mm_value, bool diameter = false) const
    {
        // In inch, 12.7 mm of lathe radius becomes 0.5 in, then 1.0 as a diameter, written "1.".
        double v = s.inch ? mm_value / mm_per_inch : mm_value;
        if (diameter)
            v *= 2;
        return nc_number(v, s.inch ? 4 : 3);
    }

    QString tool() const
    {
        if (s.tool < 0)
            return {};
        // Zero-padded to the digit count the T word was written with: tool 101 with 4 digits gives
        // "T0101".
        return u'T' + QStringLiteral("%1").arg(s.tool, s.tool_digits, 10, QChar(u'0'));
    }

    QString coolant() const
    {
        if (s.mist && s.flood)
            return QStringLiteral("M7 M8");
        if (s.flood)
            return QStringLiteral("M8");
        if (s.mist)
            return QStringLiteral("M7");
        // With no coolant active the restart turns coolant off explicitly.
        return QStringLiteral("M9");
    }

    QString motion() const
    {
        switch (s.motion) {
        case MotionMode::Rapid: return QStringLiteral("G0");
        case MotionMode::Linear: return QStringLiteral("G1");
        case MotionMode::ArcCw: return QStringLiteral("G2");
        case MotionMode::ArcCcw: return QStringLiteral("G3");
        // A cycle gives no motion word here; restart_program restates the cycle on the restart
        // line instead.
        case MotionMode::Cycle: break;
        }
        return {};
    }

    QString value(const QString& name) const
    {
        if (name == u"PROGRAM")
            return s.program_number >= 0 ? QStringLiteral("O%1").arg(s.program_number, 4, 10, QChar(u'0')) : QString();
        if (name == u"UNITS")
            return s.inch ? QStringLiteral("G20") : QStringLiteral("G21");
        if (name == u"DISTANCE")
            return s.incremental ? QStringLiteral("G91") : QStringLiteral("G90");
        if (name == u"PLANE")
            return s.plane == Plane::XY ? QStringLiteral("G17") : s.plane == Plane::ZX ? QStringLiteral("G18") : QStringLiteral("G19");
        if (name == u"WORK_OFFSET")
            return s.work_offset_p > 0 ? QStringLiteral("G54.1 P%1").arg(s.work_offset_p) : QStringLiteral("G%1").arg(s.work_offset);
        if (name == u"TOOL")
            return tool();
        if (name == u"TOOL_CHANGE")
            return !lathe && s.tool_changes > 0 ? QStringLiteral("M6") : QString();
        if (name == u"LENGTH_OFFSET")
            return s.length_comp == 49 ? QString() : QStringLiteral("G%1 H%2").arg(s.length_comp).arg(s.length_offset_h);
        if (name == u"SPEED_MODE")
            return s.has_speed_mode ? (s.constant_surface ? QStringLiteral("G96") : QStringLiteral("G97")) : QString();
        if (name == u"SPEED")
            return s.has_speed ? u'S' + plain_number(s.spindle_speed) : QString();
        if (name == u"SPINDLE")
            return QStringLiteral("M%1").arg(s.spindle);
        if (name == u"COOLANT")
            return coolant();
        if (name == u"FEED_MODE") {
            if (lathe)
                return s.feed_per_rev ? QStringLiteral("G99") : QStringLiteral("G98");
            return s.feed_per_rev ? QStringLiteral("G95") : QStringLiteral("G94");
        }
        if (name == u"FEED")
            return s.has_feed ? u'F' + plain_number(s.feed) : QString();
        if (name == u"MOTION")
            return motion();
        if (name == u"X")
            return length(s.position.x, lathe);
        if (name == u"Y")
            return length(s.position.y);
        if (name == u"Z")
            return length(s.position.z);
        // The higher of the clearance and the current Z, so the first move of the restart never
        // goes down.
        if (name == u"CLEAR_Z")
            return length(std::max(s.clearance_z, s.position.z));
        // Unknown names keep their braces.
        return u'{' + name + u'}'; // not a field: left as written
    }
};

// The words that restate a canned cycle in front of a block that only positions.
QString cycle_words(const ModalState& s)
{
    const CycleWords& c = s.cycle;
    // Z and R are written as the block gave them, in program units and distance mode, with no
    // conversion: for example "G98 G81 Z-5. R2. F100".
    QString w = QStringLiteral("%1 G%2 Z%3 R%4")
                    .arg(s.cycle_return_r ? QStringLiteral("G99") : QStringLiteral("G98"))
                    .arg(c.code)
                    .arg(nc_number(c.z, 4), nc_number(c.r, 4));
    if (c.has_q)
        w += QStringLiteral(" Q") + plain_number(c.q);
    if (c.has_p)
        w += QStringLiteral(" P") + plain_number(c.p);
    if (s.has_feed)
        w += QStringLiteral(" F") + plain_number(s.feed);
    return w;
}

// Whether a block gives its own motion or cycle code.
bool states_motion(std::string_view line)
{
    NcBlock b;
    parse_nc_block(line, b);
    for (int k = 0; k < b.count; ++k) {
        const NcWord& w = b.words[k];
        if (w.letter != 'G')
            continue;
        const double g = w.value;
        // Any of these G codes sets motion or a cycle on the line itself, so the active cycle need
        // not be restated; G80 counts too.
        if (g == 0 || g == 1 || g == 2 || g == 3 || g == 73 || g == 74 || g == 76 || (g >= 80 && g <= 89 && g == std::floor(g)))
            return true;
    }
    return false;
}

} // namespace

QString default_restart_template(bool lathe)
{
    if (lathe)
        return QStringLiteral("%|{PROGRAM}|G0 G40 {UNITS} {PLANE} {FEED_MODE}|{TOOL}|{SPEED_MODE} {SPEED} {SPINDLE}|"
                              "G0 Z{CLEAR_Z}|X{X}|{COOLANT}|G1 Z{Z} {FEED}|{MOTION}");
    // Up to the clearance height first, then over the start point, then down at the feed.
    return QStringLiteral("%|{PROGRAM}|G0 G40 G49 G80 G90 {UNITS} {PLANE} {FEED_MODE}|{WORK_OFFSET}|{TOOL} {TOOL_CHANGE}|"
                          "{SPEED} {SPINDLE}|G0 {LENGTH_OFFSET} Z{CLEAR_Z}|X{X} Y{Y}|{COOLANT}|G1 Z{Z} {FEED}|"
                          "{DISTANCE} {MOTION}");
}

QStringList restart_start_part(const ModalState& before, const QString& templ, bool lathe)
{
    // Fields are runs of upper-case letters and underscores in braces.
    static const QRegularExpression field(QStringLiteral("\\{([A-Z_]+)\\}"));
    const Fields fields{before, lathe};
    QStringList out;
    // A blank template falls back to the default for the machine kind.
    const QString text = templ.trimmed().isEmpty() ? default_restart_template(lathe) : templ;
    for (const QString& line : text.split(u'|')) {
        QString filled;
        qsizetype at = 0;
        for (auto it = field.globalMatch(line); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            filled += line.mid(at, m.capturedStart() - at);
            filled += fields.value(m.captured(1));
            at = m.capturedEnd();
        }
        filled += line.mid(at);
        // simplified collapses the spaces that empty fields leave behind, and a line made only of
        // empty fields is dropped.
        filled = filled.simplified();
        if (!filled.isEmpty())
            out.append(filled);
    }
    return out;
}

QStringList restart_program(const ProgramDocument& document, const ToolpathBuilder& builder, int line)
{
    // Lines are numbered from 1; a line out of range gives an empty program.
    if (line < 1 || line > document.line_count())
        return {};
    // The state after the previous line is the state the restart line starts from.
    const ModalState before = builder.state_after(line - 1);
    QStringList out = restart_start_part(before, builder.options().restart_template, builder.options().lathe);
    out.reserve(out.size() + document.line_count() - line + 1);
    QString first = document.line_text(line);
    // Without this, a bare position block after the start part would not drill. The mill
    // template's G80 cancels the cycle, so it has to be written again.
    if (before.motion == MotionMode::Cycle && before.cycle.code > 0 && !states_motion(document.line_utf8(line))) {
        // After the block's N number, which stays the first word.
        static const QRegularExpression n_word(QStringLiteral("^\\s*[Nn]\\s*\\d+\\s*"));
        const QRegularExpressionMatch n = n_word.match(first);
        const qsizetype at = n.hasMatch() ? n.capturedEnd() : 0;
        // "N120 X10. Y5." becomes "N120 G98 G81 Z-5. R2. F100 X10. Y5.".
        first = (first.left(at).trimmed() + u' ' + cycle_words(before) + u' ' + first.mid(at).trimmed()).trimmed();
    }
    out.append(first);
    for (int n = line + 1; n <= document.line_count(); ++n)
        out.append(document.line_text(n));
    return out;
}

int line_of_block_number(const ProgramDocument& document, long long n)
{
    NcBlock b;
    for (int line = 1; line <= document.line_count(); ++line) {
        const std::string_view text = document.line_utf8(line);
        // Cheap test first: most lines of a large program do not hold an N at all.
        if (text.find_first_of("Nn") == std::string_view::npos)
            continue;
        parse_nc_block(text, b);
        // Compares the block's first N word, and the first line that matches wins.
        if (b.n_number == n)
            return line;
    }
    // 0 means no line holds that N number.
    return 0;
}

int line_after_tool_change(const ToolpathBuilder& builder, int tool)
{
    const bool lathe = builder.options().lathe;
    for (const auto& [line, value] : builder.path().tool_changes()) {
        // On a lathe T0303 is stored as 303, so 303 / 100 == 3 matches tool 3. An exact value
        // match also counts.
        if (value == tool || (lathe && value >= 100 && value / 100 == tool))
            return line + 1;
    }
    // 0 when the tool is never changed to.
    return 0;
}
