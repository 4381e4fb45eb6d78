#pragma once
#include <cstdint>

// The motion a block's axis words make while no motion code is in it.
enum class MotionMode : std::uint8_t { Rapid, Linear, ArcCw, ArcCcw, Cycle };

// G17 (XY), G18 (ZX), G19 (YZ).
enum class Plane : std::uint8_t { XY, ZX, YZ };

// A point in drawing coordinates: millimetres, work coordinates (offsets are not
// known, so every work offset draws at the same origin), a lathe's X as a radius.
struct Position {
    double x = 0;
    double y = 0;
    double z = 0;
    bool operator==(const Position&) const = default;
};

// A canned cycle's words as they stand (program units as written, absolute or
// incremental as the block gave them).
struct CycleWords {
    int code = 0;          // 73, 74, 76, 81..89; 0 when no cycle is active (G80)
    double r = 0;          // R level as written
    double z = 0;          // Z depth as written
    double q = 0;
    double p = 0;
    bool has_q = false;
    bool has_p = false;
    double initial_z = 0;  // drawing Z when the cycle began: G98 returns here
    double r_level = 0;    // drawing Z of the R level
    double bottom = 0;     // drawing Z of the hole's bottom
    MotionMode resumes = MotionMode::Rapid; // the motion G80 goes back to
    bool operator==(const CycleWords&) const = default;
};

// Everything the control remembers from one block to the next, and where the tool is.
struct ModalState {
    MotionMode motion = MotionMode::Rapid; // Cycle while a canned cycle is active
    Plane plane = Plane::XY;
    bool inch = false;            // G20, else G21
    bool incremental = false;     // G91, else G90
    int work_offset = 54;         // 54..59
    int work_offset_p = 0;        // G54.1 P n: n (work_offset stays 54); 0 otherwise
    int cutter_comp = 40;         // 40, 41, 42
    int cutter_comp_d = 0;
    int length_comp = 49;         // 43, 44, 49
    int length_offset_h = 0;
    bool cycle_return_r = false;  // G99 (to the R level), else G98 (to the initial level)
    CycleWords cycle;
    bool feed_per_rev = false;    // G95 on a mill, G99 on a lathe
    bool constant_surface = false;// G96, else G97
    bool has_speed_mode = false;  // a G96 or G97 was seen
    int program_number = -1;      // O or : word; -1 when none seen
    int tool = -1;                // the last T word's value as written; -1 when none
    std::uint8_t tool_digits = 0; // how many digits that T word had (T0101: 4)
    int tool_changes = 0;         // M6 blocks seen (a lathe changes at the T word)
    double spindle_speed = 0;     // S as written
    bool has_speed = false;
    int spindle = 5;              // 3, 4 or 5
    bool mist = false;            // M7
    bool flood = false;           // M8
    double feed = 0;              // F as written (program units per minute or per turn)
    bool has_feed = false;
    bool ended = false;           // M2 or M30 was reached
    Position position;            // where the tool is after the block
    double clearance_z = 0;       // the highest Z since the last tool change (drawing mm)
    double minutes = 0;           // estimated run time up to and including the block

    bool operator==(const ModalState&) const = default;
};
