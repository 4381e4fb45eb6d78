#pragma once
#include "config/machine_format.h"

#include <QString>
#include <variant>
#include <vector>

class ProfileBatch;
class ProfileFile;

// A machine format as the program holds it: the panel's fields, the run-time copies,
// and the global option the settings panel saves along with every format.
struct FormatRecord {
    MachineFormat panel;
    FormatCopy copy;
    bool auto_keyboard = true;
};

// One key's value; which alternative it holds is the key's kind.
using KeyValue = std::variant<int, bool, QString>;

enum class KeySection { Format, Global };

// One key of dnc.ini that loading or saving a machine format moves.
struct FormatKey {
    QString name;
    KeySection section;
    KeyValue def;   // read when the key is missing (or, for a number, not one); its kind is the key's
    int read_at;    // place in the order a load reads the keys; 0: never read
    int written_at; // place in the order a save writes them; 0: never written
    // Puts a value read into the panel and, where the key has one, the copy.
    void (*load)(FormatRecord& r, const KeyValue& value, const QString& data_folder);
    // Takes the value to write from the panel; checks and normalises it there, refreshes
    // the copy, and throws ConversionError for a text that cannot be saved.
    KeyValue (*save)(FormatRecord& r);
};

// Every key, each once.
const std::vector<FormatKey>& format_keys();

// Reads the keys of one format section in loading order into the record.
void read_format_keys(const ProfileFile& ini, const QString& section, const QString& data_folder, FormatRecord& r);

// Takes every key's value from the record in saving order and writes it into the batch
// (the format's keys into `section`, the global one into `global_section`). The record
// ends as the panel and the copies should be after the save. Throws ConversionError
// before the batch is committed, so nothing of a failed record reaches the file.
void write_format_keys(ProfileBatch& batch, const QString& section, const QString& global_section, FormatRecord& r);
