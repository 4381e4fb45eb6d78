#pragma once
#include <QString>
#include <stdexcept>

struct ConfigContext;

// A settings value that should be a whole number is not.
class ConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The global section and the list of machine formats; once at start-up.
void load_global_settings(ConfigContext& ctx);
// Reads one format into the panel and the run-time copies; an empty name does nothing.
void load_machine_format(ConfigContext& ctx, const QString& name);
// Writes the panel's values into the named section in one replace of dnc.ini, refreshes
// the copies and reopens the port. Throws ConversionError when the port text or the baud
// rate is not a whole number, ProfileWriteError when the file cannot be written; either
// way the file, the panel, the copies and the changed flag stay as they were.
void save_machine_format(ConfigContext& ctx, const QString& name);
// The selected dropdown entry; "Default" without entries, empty when none is selected.
QString current_machine_name(const ConfigContext& ctx);
// Stores the selected format as "LastMachine" (on closing).
void store_last_machine(ConfigContext& ctx);
// Stores the display size chosen in the window's menu ("TouchScale") at once; a
// ProfileWriteError leaves the size in use as it was.
void store_touch_scale(ConfigContext& ctx, int percent);
