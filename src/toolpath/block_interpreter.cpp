#include "toolpath/block_interpreter.h"

#include "toolpath/nc_block_parser.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double mm_per_inch = 25.4;
constexpr double pi = 3.14159265358979323846;
// Arcs are drawn as chords this close to the true arc, at most 10 degrees each and at
// most 64 to an arc, so a program of full circles keeps a bounded path.
constexpr double chord_tolerance_mm = 0.01;
constexpr double max_chord_angle = 10.0 * pi / 180.0;
constexpr int max_arc_chords = 64;
// A cycle's repeat count is at most this (as the controls allow).
constexpr int max_cycle_repeats = 9999;

// What one block asks for, gathered before anything moves, so a block found not
// evaluable half-way leaves no trace.
struct BlockRequest {
    int motion = -1;        // 0..3 for G0..G3; 32 for a lathe's G32 thread (a straight feed)
    int cycle = -1;         // 73..89, 80 for G80
    int plane = -1;         // 17..19
    int units = -1;         // 20, 21
    int distance = -1;      // 90, 91
    int work_offset = -1;   // 54..59, 541 for G54.1
    int cutter_comp = -1;   // 40..42
    int length_comp = -1;   // 43, 44, 49
    int return_level = -1;  // 98, 99 (mill)
    int feed_mode = -1;     // 0 per minute, 1 per turn
    int speed_mode = -1;    // 96, 97
    int reference = -1;     // 28, 30
    bool dwell = false;
    bool spindle_limit = false; // a lathe's G50 S
    int spindle = -1;       // 3, 4, 5
    bool m6 = false;
    bool mist = false, flood = false, coolant_off = false;
    bool end = false;
};

// Reads the G and M words into the request; false for a code this interpreter does not know.
bool gather_codes(const NcBlock& b, bool lathe, BlockRequest& r)
{
    for (int k = 0; k < b.count; ++k) {
        const NcWord& w = b.words[k];
        if (w.letter == 'G') {
            const double tenths = std::round(w.value * 10);
            if (w.value < 0 || std::fabs(tenths - w.value * 10) > 1e-6 || tenths > 10000)
                return false;
            const int g = static_cast<int>(tenths);
            switch (g) {
            case 0: case 10: case 20: case 30: r.motion = g / 10; break;
            case 40: r.dwell = true; break;
            case 170: case 180: case 190: r.plane = g / 10; break;
            case 200: case 210: r.units = g / 10; break;
            case 280: case 300: r.reference = g / 10; break;
            case 400: case 410: case 420: r.cutter_comp = g / 10; break;
            case 430: case 440: case 490: r.length_comp = g / 10; break;
            case 540: case 550: case 560: case 570: case 580: case 590: r.work_offset = g / 10; break;
            case 541: r.work_offset = 541; break;
            case 800: r.cycle = 80; break;
            case 730: case 740: case 760:
                if (lathe)
                    return false; // a lathe's multiple-repetitive cycles are not drawn
                r.cycle = g / 10;
                break;
            case 810: case 820: case 830: case 840: case 850: case 860: case 870: case 880: case 890:
                r.cycle = g / 10;
                break;
            case 900: case 910: r.distance = g / 10; break;
            case 940: r.feed_mode = 0; break;
            case 950: r.feed_mode = 1; break;
            case 960: case 970: r.speed_mode = g / 10; break;
            case 980: case 990:
                if (lathe)
                    r.feed_mode = g == 980 ? 0 : 1;
                else
                    r.return_level = g / 10;
                break;
            case 320: case 330:
                if (!lathe)
                    return false;
                r.motion = 32;
                break;
            case 500:
                // A lathe's G50 with S only limits the spindle; with axes it sets coordinates.
                if (!lathe || b.find('X') || b.find('Z') || b.find('U') || b.find('W'))
                    return false;
                r.spindle_limit = true;
                break;
            case 150: case 610: case 640: case 690: case 501:
                break; // polar, exact-stop, rotation and mirror cancels: nothing to draw
            default:
                return false;
            }
        } else if (w.letter == 'M') {
            if (w.value < 0 || w.value != std::floor(w.value))
                return false;
            switch (static_cast<int>(w.value)) {
            case 0: case 1: break;
            case 2: case 30: r.end = true; break;
            case 3: case 4: case 5: r.spindle = static_cast<int>(w.value); break;
            case 6: r.m6 = true; break;
            case 7: r.mist = true; break;
            case 8: r.flood = true; break;
            case 9: r.coolant_off = true; break;
            default: return false;
            }
        }
    }
    return true;
}

class Mover {
public:
    Mover(ModalState& s, const ToolpathOptions& o, PathSink* sink) : s_(s), o_(o), sink_(sink) {}

    double mm(double v) const { return s_.inch ? v * mm_per_inch : v; }

    // Feed in mm per minute now; 0 when it cannot be known (no feed, no speed).
    double feed_mm_per_min() const
    {
        if (!s_.has_feed || s_.feed <= 0)
            return 0;
        const double f = mm(s_.feed);
        if (!s_.feed_per_rev)
            return f;
        double rpm = s_.spindle_speed;
        if (s_.constant_surface) // S is metres (or feet) a minute at the cut
            rpm = (s_.inch ? s_.spindle_speed * 304.8 : s_.spindle_speed * 1000.0)
                  / (2 * pi * std::max(std::fabs(s_.position.x), 1.0));
        return f * std::max(rpm, 0.0);
    }

    void add_time(double length, MoveKind kind)
    {
        if (kind == MoveKind::Rapid) {
            s_.minutes += length / o_.rapid_rate;
        } else {
            const double f = feed_mm_per_min();
            if (f > 0)
                s_.minutes += length / f;
        }
    }

    void put(const Position& p, MoveKind kind)
    {
        if (p == s_.position)
            return;
        if (sink_)
            sink_->vertex(p, kind);
        s_.position = p;
        s_.clearance_z = std::max(s_.clearance_z, p.z);
    }

    void line_to(const Position& p, MoveKind kind)
    {
        const double dx = p.x - s_.position.x, dy = p.y - s_.position.y, dz = p.z - s_.position.z;
        add_time(std::sqrt(dx * dx + dy * dy + dz * dz), kind);
        put(p, kind);
    }

    // The plane's two axes and its normal, as references into a position, so that one
    // arc routine serves G17 (X, Y; Z), G18 (Z, X; Y) and G19 (Y, Z; X).
    static void axes(Plane plane, Position& p, double*& a1, double*& a2, double*& a3)
    {
        a1 = &p.x;
        a2 = &p.y;
        a3 = &p.z;
        if (plane == Plane::ZX) {
            a1 = &p.z;
            a2 = &p.x;
            a3 = &p.y;
        } else if (plane == Plane::YZ) {
            a1 = &p.y;
            a2 = &p.z;
            a3 = &p.x;
        }
    }

    // An arc (a helix when the normal axis moves too) to `end`, centre by offsets
    // (o1, o2 along the plane's axes) or radius `r` (negative: the long way round).
    void arc_to(const Position& end, bool ccw, bool by_radius, double o1, double o2, double r)
    {
        Position start = s_.position;
        Position e = end;
        double *s1, *s2, *s3, *e1, *e2, *e3;
        axes(s_.plane, start, s1, s2, s3);
        axes(s_.plane, e, e1, e2, e3);
        const double d1 = *e1 - *s1, d2 = *e2 - *s2;
        const double chord = std::hypot(d1, d2);
        double c1, c2;
        if (by_radius) {
            if (chord < 1e-9 || r == 0) {
                line_to(end, MoveKind::Feed); // no arc has a radius and no chord
                return;
            }
            const double half = chord / 2;
            const double h = std::sqrt(std::max(r * r - half * half, 0.0));
            const double side = (ccw ? 1.0 : -1.0) * (r > 0 ? 1.0 : -1.0);
            c1 = *s1 + d1 / 2 - side * h * d2 / chord;
            c2 = *s2 + d2 / 2 + side * h * d1 / chord;
        } else {
            c1 = *s1 + o1;
            c2 = *s2 + o2;
        }
        const double rs = std::hypot(*s1 - c1, *s2 - c2);
        const double re = std::hypot(*e1 - c1, *e2 - c2);
        if (rs < 1e-9 || re < 1e-9) {
            line_to(end, MoveKind::Feed);
            return;
        }
        const double as = std::atan2(*s2 - c2, *s1 - c1);
        const double ae = std::atan2(*e2 - c2, *e1 - c1);
        double sweep = ccw ? ae - as : as - ae;
        if (chord < 1e-9 && !by_radius)
            sweep = 2 * pi; // a full circle
        else {
            while (sweep <= 1e-12)
                sweep += 2 * pi;
            while (sweep > 2 * pi)
                sweep -= 2 * pi;
        }
        const double rmax = std::max(rs, re);
        double step = max_chord_angle;
        if (rmax > chord_tolerance_mm)
            step = std::min(step, 2 * std::acos(1 - chord_tolerance_mm / rmax));
        const int n = std::clamp(static_cast<int>(std::ceil(sweep / step)), 1, max_arc_chords);
        const double rise = *e3 - *s3;
        const double length = std::hypot(sweep * (rs + re) / 2, rise);
        add_time(length, MoveKind::Feed);
        const double dir = ccw ? 1.0 : -1.0;
        const auto point_at = [&](double t) {
            const double a = as + dir * sweep * t;
            const double rad = rs + (re - rs) * t;
            Position p = start;
            double *p1, *p2, *p3;
            axes(s_.plane, p, p1, p2, p3);
            *p1 = c1 + rad * std::cos(a);
            *p2 = c2 + rad * std::sin(a);
            *p3 = *s3 + rise * t;
            return p;
        };
        // The chords cut the arc's outermost points; the extents still reach them.
        if (sink_) {
            for (int quarter = 0; quarter < 4; ++quarter) {
                const double q = quarter * pi / 2;
                double from_start = dir * (q - as);
                from_start -= 2 * pi * std::floor(from_start / (2 * pi));
                if (from_start > 0 && from_start < sweep)
                    sink_->extend(point_at(from_start / sweep));
            }
        }
        for (int k = 1; k < n; ++k)
            put(point_at(static_cast<double>(k) / n), MoveKind::Feed);
        put(end, MoveKind::Feed);
    }

    // One hole of a canned cycle at (x, y): to the hole at the current height, down to
    // the R level, the plunge, and back to the R or the initial level.
    void hole(double x, double y)
    {
        const CycleWords& c = s_.cycle;
        line_to(Position{x, y, s_.position.z}, MoveKind::Rapid);
        line_to(Position{x, y, c.r_level}, MoveKind::Rapid);
        line_to(Position{x, y, c.bottom}, MoveKind::Feed);
        if (c.has_p && (c.code == 82 || c.code == 89 || c.code == 88))
            s_.minutes += std::max(c.p, 0.0) / 60000.0;
        const bool feeds_out = c.code == 74 || c.code == 84 || c.code == 85 || c.code == 89;
        line_to(Position{x, y, c.r_level}, feeds_out ? MoveKind::Feed : MoveKind::Rapid);
        if (!s_.cycle_return_r)
            line_to(Position{x, y, std::max(c.initial_z, c.r_level)}, MoveKind::Rapid);
    }

private:
    ModalState& s_;
    const ToolpathOptions& o_;
    PathSink* sink_;
};

void apply_modal_codes(const BlockRequest& r, const NcBlock& b, ModalState& s)
{
    if (r.plane >= 0)
        s.plane = r.plane == 17 ? Plane::XY : r.plane == 18 ? Plane::ZX : Plane::YZ;
    if (r.units >= 0)
        s.inch = r.units == 20;
    if (r.distance >= 0)
        s.incremental = r.distance == 91;
    if (r.feed_mode >= 0)
        s.feed_per_rev = r.feed_mode == 1;
    if (r.speed_mode >= 0) {
        s.constant_surface = r.speed_mode == 96;
        s.has_speed_mode = true;
    }
    if (r.work_offset == 541) {
        const NcWord* p = b.find('P');
        s.work_offset = 54;
        s.work_offset_p = p ? static_cast<int>(std::clamp(p->value, 0.0, 1e6)) : 1;
    } else if (r.work_offset >= 0) {
        s.work_offset = r.work_offset;
        s.work_offset_p = 0;
    }
    if (r.cutter_comp >= 0) {
        s.cutter_comp = r.cutter_comp;
        if (const NcWord* d = b.find('D'))
            s.cutter_comp_d = static_cast<int>(std::clamp(d->value, 0.0, 1e6));
    }
    if (r.length_comp >= 0) {
        s.length_comp = r.length_comp;
        if (const NcWord* h = b.find('H'))
            s.length_offset_h = static_cast<int>(std::clamp(h->value, 0.0, 1e6));
        if (r.length_comp == 49)
            s.length_offset_h = 0;
    }
    if (r.return_level >= 0)
        s.cycle_return_r = r.return_level == 99;
}

void apply_words(const BlockRequest& r, const NcBlock& b, bool lathe, ModalState& s, BlockOutcome& out)
{
    if (b.program_number >= 0)
        s.program_number = b.program_number;
    if (const NcWord* f = b.find('F'); f && !r.dwell) {
        s.feed = f->value;
        s.has_feed = true;
    }
    if (const NcWord* sp = b.find('S'); sp && !r.spindle_limit) {
        s.spindle_speed = sp->value;
        s.has_speed = true;
    }
    if (const NcWord* t = b.find('T')) {
        s.tool = static_cast<int>(std::clamp(t->value, 0.0, 1e9));
        s.tool_digits = t->digits;
        if (lathe) {
            // A lathe turns its turret at the T word.
            ++s.tool_changes;
            s.clearance_z = s.position.z;
            out.tool_change = true;
        }
    }
    if (r.spindle >= 0)
        s.spindle = r.spindle;
    if (r.coolant_off)
        s.mist = s.flood = false;
    if (r.mist)
        s.mist = true;
    if (r.flood)
        s.flood = true;
    if (r.m6) {
        ++s.tool_changes;
        s.clearance_z = s.position.z;
        out.tool_change = true;
    }
    if (r.end)
        s.ended = true;
}

// The point the axis words of a block name, in drawing coordinates.
Position target_of(const NcBlock& b, const ModalState& s, bool lathe, const Mover& m, bool& has_axes)
{
    Position p = s.position;
    has_axes = false;
    const double x_scale = lathe ? 0.5 : 1.0; // a lathe's X is a diameter
    if (const NcWord* w = b.find('X')) {
        p.x = (s.incremental ? s.position.x : 0) + m.mm(w->value) * x_scale;
        has_axes = true;
    }
    if (const NcWord* w = b.find('Y')) {
        p.y = (s.incremental ? s.position.y : 0) + m.mm(w->value);
        has_axes = true;
    }
    if (const NcWord* w = b.find('Z')) {
        p.z = (s.incremental ? s.position.z : 0) + m.mm(w->value);
        has_axes = true;
    }
    if (lathe) {
        if (const NcWord* w = b.find('U')) {
            p.x = s.position.x + m.mm(w->value) * x_scale;
            has_axes = true;
        }
        if (const NcWord* w = b.find('W')) {
            p.z = s.position.z + m.mm(w->value);
            has_axes = true;
        }
    }
    return p;
}

void set_cycle_levels(const NcBlock& b, ModalState& s, const Mover& m)
{
    CycleWords& c = s.cycle;
    if (const NcWord* w = b.find('R'))
        c.r = w->value;
    if (const NcWord* w = b.find('Z'))
        c.z = w->value;
    if (const NcWord* w = b.find('Q')) {
        c.q = w->value;
        c.has_q = true;
    }
    if (const NcWord* w = b.find('P')) {
        c.p = w->value;
        c.has_p = true;
    }
    // Incremental: R from the initial level, Z from the R level.
    c.r_level = s.incremental ? c.initial_z + m.mm(c.r) : m.mm(c.r);
    c.bottom = s.incremental ? c.r_level + m.mm(c.z) : m.mm(c.z);
}

void run_cycle_block(const NcBlock& b, ModalState& s, Mover& m, bool has_xy)
{
    set_cycle_levels(b, s, m);
    if (!has_xy)
        return;
    int repeats = 1;
    if (const NcWord* k = b.find(b.find('K') ? 'K' : 'L'))
        repeats = static_cast<int>(std::clamp(k->value, 0.0, static_cast<double>(max_cycle_repeats)));
    const NcWord* wx = b.find('X');
    const NcWord* wy = b.find('Y');
    double x = s.position.x, y = s.position.y;
    for (int k = 0; k < repeats; ++k) {
        if (s.incremental) {
            x += wx ? m.mm(wx->value) : 0;
            y += wy ? m.mm(wy->value) : 0;
        } else {
            x = wx ? m.mm(wx->value) : x;
            y = wy ? m.mm(wy->value) : y;
        }
        m.hole(x, y);
    }
}

// Through the intermediate point to the reference point, which is where the drawing
// starts, for the axes the block names.
void reference_return(const NcBlock& b, const Position& target, Mover& m)
{
    m.line_to(target, MoveKind::Rapid);
    Position home = target;
    if (b.find('X') || b.find('U'))
        home.x = 0;
    if (b.find('Y'))
        home.y = 0;
    if (b.find('Z') || b.find('W'))
        home.z = 0;
    m.line_to(home, MoveKind::Rapid);
}

// The motion (group 1) and canned-cycle codes of a block; a motion code ends a cycle.
void apply_motion_codes(const BlockRequest& r, ModalState& s)
{
    if (r.motion >= 0) {
        if (s.motion == MotionMode::Cycle)
            s.cycle.code = 0;
        s.motion = r.motion == 0 ? MotionMode::Rapid
                   : r.motion == 2 ? MotionMode::ArcCw
                   : r.motion == 3 ? MotionMode::ArcCcw
                                   : MotionMode::Linear;
    }
    if (r.cycle == 80) {
        if (s.motion == MotionMode::Cycle)
            s.motion = s.cycle.resumes;
        s.cycle.code = 0;
    } else if (r.cycle > 0) {
        if (s.motion != MotionMode::Cycle) {
            s.cycle.resumes = s.motion;
            s.cycle.initial_z = s.position.z;
        }
        s.motion = MotionMode::Cycle;
        s.cycle.code = r.cycle;
    }
}

void arc_block(const NcBlock& b, const ModalState& s, Mover& m, const Position& target)
{
    const bool ccw = s.motion == MotionMode::ArcCcw;
    const NcWord* rw = b.find('R');
    const NcWord* iw = b.find('I');
    const NcWord* jw = b.find('J');
    const NcWord* kw = b.find('K');
    // Centre offsets are incremental from the start and, on a lathe, I is a radius.
    const double i = iw ? m.mm(iw->value) : 0, j = jw ? m.mm(jw->value) : 0, k = kw ? m.mm(kw->value) : 0;
    double o1 = i, o2 = j;
    if (s.plane == Plane::ZX) {
        o1 = k;
        o2 = i;
    } else if (s.plane == Plane::YZ) {
        o1 = j;
        o2 = k;
    }
    const bool by_radius = rw && !iw && !jw && !kw;
    m.arc_to(target, ccw, by_radius, o1, o2, rw ? m.mm(rw->value) : 0);
}

} // namespace

ModalState initial_modal_state(const ToolpathOptions& options)
{
    ModalState s;
    if (options.lathe) {
        s.plane = Plane::ZX;
        s.feed_per_rev = true;
    }
    return s;
}

BlockOutcome interpret_block(std::string_view line, ModalState& state, const ToolpathOptions& options,
                             PathSink* sink)
{
    BlockOutcome out;
    NcBlock b;
    parse_nc_block(line, b);
    BlockRequest r;
    if (!b.evaluable || !gather_codes(b, options.lathe, r)) {
        out.status = BlockStatus::NotDrawn;
        return out;
    }
    ModalState& s = state;
    Mover m(s, options, sink);
    apply_words(r, b, options.lathe, s, out);
    apply_modal_codes(r, b, s);

    if (r.dwell) {
        // P in milliseconds, or X (U on a lathe) in seconds; neither is an axis here.
        if (const NcWord* p = b.find('P'))
            s.minutes += std::max(p->value, 0.0) / 60000.0;
        else if (const NcWord* x = b.find(options.lathe && b.find('U') ? 'U' : 'X'))
            s.minutes += std::max(x->value, 0.0) / 60.0;
        return out;
    }

    bool has_axes = false;
    const Position target = target_of(b, s, options.lathe, m, has_axes);
    if (r.reference >= 0) {
        if (has_axes)
            reference_return(b, target, m);
        return out;
    }
    apply_motion_codes(r, s);
    if (s.motion == MotionMode::Cycle) {
        const bool positions = b.find('X') || b.find('Y');
        if (r.cycle > 0 || positions || b.find('R') || b.find('Z'))
            run_cycle_block(b, s, m, positions);
        return out;
    }
    if (!has_axes)
        return out;
    switch (s.motion) {
    case MotionMode::Rapid: m.line_to(target, MoveKind::Rapid); break;
    case MotionMode::Linear: m.line_to(target, MoveKind::Feed); break;
    case MotionMode::ArcCw:
    case MotionMode::ArcCcw: arc_block(b, s, m, target); break;
    case MotionMode::Cycle: break;
    }
    return out;
}
