#include "shell/port_memory.hpp"

#include <system_error>

#include "common/atomic_file.hpp"
#include "common/files.hpp"
#include "common/json.hpp"
#include "common/json_read.hpp"

namespace kavrin::shell {
namespace {

// Ports below this need privileges; a file naming one was not written by us.
constexpr std::uint64_t kFirstUserPort = 1024;
constexpr std::uint64_t kLastPort = 65535;
// The file is a few bytes; anything bigger is not ours.
constexpr std::size_t kMaxPortFileBytes = 4096;

}  // namespace

std::optional<std::uint16_t> parse_port_file(std::string_view text) {
    Result<json::Value> parsed = json::parse(text);
    if (!parsed || parsed->kind != json::Kind::Object) return std::nullopt;
    const json::Value* port = parsed->find("port");
    if (port == nullptr) return std::nullopt;
    Result<std::uint64_t> number = json::read_u64(*port);
    if (!number || *number < kFirstUserPort || *number > kLastPort) return std::nullopt;
    return static_cast<std::uint16_t>(*number);
}

std::optional<std::uint16_t> read_remembered_port(const std::filesystem::path& data_dir) {
    // A named pipe or a device put in its place must not hold up the start.
    const FileBytes file = read_whole_file(data_dir / kPortFileName, kMaxPortFileBytes, LastLink::Refuse);
    if (file.error != 0) return std::nullopt;
    return parse_port_file(file.bytes);
}

Status remember_port(const std::filesystem::path& data_dir, std::uint16_t port) {
    if (const int code = create_private_folders(data_dir)) return Error(system_error_text(code));
    return write_file_atomic(data_dir / kPortFileName, "{\"port\":" + std::to_string(port) + "}");
}

}  // namespace kavrin::shell
