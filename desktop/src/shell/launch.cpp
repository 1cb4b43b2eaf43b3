#include "shell/launch.hpp"

#include "common/json_write.hpp"

namespace kavrin::shell {

Result<LaunchOptions> parse_launch_options(std::span<const std::string_view> arguments) {
    constexpr std::string_view kDataDirEquals = "--data-dir=";
    LaunchOptions options;
    bool front_end_given = false;
    auto choose = [&](FrontEnd front_end) -> Status {
        if (front_end_given && options.front_end != front_end)
            return Error("--browser and --headless cannot be used together");
        options.front_end = front_end;
        front_end_given = true;
        return ok_status();
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (argument == "--browser") {
            if (Status s = choose(FrontEnd::browser); !s) return s.error();
        } else if (argument == "--headless") {
            if (Status s = choose(FrontEnd::headless); !s) return s.error();
        } else if (argument == "--data-dir" || argument.substr(0, kDataDirEquals.size()) == kDataDirEquals) {
            std::string_view folder;
            if (argument == "--data-dir") {
                if (i + 1 >= arguments.size()) return Error("--data-dir needs a folder");
                folder = arguments[++i];
            } else {
                folder = argument.substr(kDataDirEquals.size());
            }
            if (folder.empty()) return Error("--data-dir needs a folder");
            options.data_dir = std::filesystem::path(folder);
        } else {
            return Error("unknown argument: " + std::string(argument));
        }
    }
    return options;
}

std::string_view usage_text() {
    return "usage: kavrin [--browser | --headless] [--data-dir DIR]\n";
}

std::string headless_line(std::string_view address, std::string_view key, std::string_view boot_address) {
    std::string line;
    {
        json::ObjectWriter object(line);
        json::write_string(object.key("address"), address);
        json::write_string(object.key("key"), key);
        json::write_string(object.key("boot"), boot_address);
    }
    return line;
}

}  // namespace kavrin::shell
