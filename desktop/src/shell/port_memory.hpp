#pragma once
// The server's port is kept in the data folder, so that the page keeps its
// origin, and with it its local storage, from one launch to the next.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "common/error.hpp"

namespace kavrin::shell {

// The file in the data folder that holds {"port": N}.
constexpr std::string_view kPortFileName = "kabuk.json";

// The port remembered in `data_dir`, if the file holds a usable one.
std::optional<std::uint16_t> read_remembered_port(const std::filesystem::path& data_dir);
// Writes `port` (atomically); creates the data folder when it is missing.
Status remember_port(const std::filesystem::path& data_dir, std::uint16_t port);

// Reads the port out of the file's text.
std::optional<std::uint16_t> parse_port_file(std::string_view text);

}  // namespace kavrin::shell
