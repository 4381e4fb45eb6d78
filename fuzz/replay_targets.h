#pragma once
// The fuzz targets built into the replay program, each under its own names.
#include <cstddef>
#include <cstdint>
#include <vector>

struct ReplayTarget {
    const char* name;
    int (*initialize)(int* argc, char*** argv);
    int (*one_input)(const uint8_t* data, size_t size);
};

const std::vector<ReplayTarget>& replay_targets();
