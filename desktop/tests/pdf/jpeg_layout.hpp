#pragma once
// Reads the header segments of a JPEG file, for checking how pages are encoded.

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace kavrin::pdf::test {

struct JpegComponent {
    int id = 0;
    int h_sampling = 0;
    int v_sampling = 0;
    int table = 0;
};

struct JpegLayout {
    bool jfif = false;
    int density_unit = -1;
    int x_density = 0;
    int y_density = 0;
    int frame_marker = 0;  // 0xC0 for baseline
    int precision = 0;
    int width = 0;
    int height = 0;
    std::vector<JpegComponent> components;
    std::map<int, std::array<int, 64>> quant_tables;    // by table id, in natural (row) order
    std::map<int, std::vector<int>> huffman_counts;      // by class * 16 + id: the 16 code-length counts
    std::map<int, std::vector<int>> huffman_values;
};

// Throws std::runtime_error when the segments before the scan are malformed.
JpegLayout read_jpeg_layout(const std::string& jpeg);

}  // namespace kavrin::pdf::test
