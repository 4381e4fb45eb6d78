#pragma once
#include <cstdint>
#include <string_view>

// One address word of a block: its letter and number.
struct NcWord {
    char letter = 0;        // upper case
    double value = 0;
    std::uint8_t digits = 0; // digits before the decimal point, as written (T0101: 4)
    bool has_point = false;
};

// A block split into its words. Comments in parentheses and after ";" are gone, a
// leading "/" (block delete) and the N word are noted, an O or ":" word is the
// program number.
struct NcBlock {
    static constexpr int max_words = 32;
    NcWord words[max_words];
    int count = 0;
    bool block_delete = false;
    bool evaluable = true;  // false: macro variables, expressions, or text that is no word
    long long n_number = -1;
    int program_number = -1;

    // The last word with this letter, or nullptr.
    const NcWord* find(char letter) const;
};

// Splits one line. Never fails: what it cannot read makes the block not evaluable.
void parse_nc_block(std::string_view line, NcBlock& block);
