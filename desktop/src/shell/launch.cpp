#include "shell/launch.hpp"

#include "common/json_write.hpp"

namespace kavrin::shell {

namespace {
// Width of the exit code column of the help, the widest code with room after it.
constexpr std::size_t kExitCodeColumn = 5;
}  // namespace

Result<LaunchOptions> parse_launch_options(std::span<const std::string_view> arguments) {
    constexpr std::string_view kDataDirEquals = "--data-dir=";
    LaunchOptions options;
    bool front_end_given = false;
    auto choose = [&](FrontEnd front_end) -> Status {
        if (front_end_given && options.front_end != front_end)
            return Error("--browser ve --headless birlikte kullanılamaz");
        options.front_end = front_end;
        front_end_given = true;
        return ok_status();
    };
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (argument == "--help" || argument == "-h") {
            options.action = LaunchAction::help;
        } else if (argument == "--version") {
            if (options.action != LaunchAction::help) options.action = LaunchAction::version;
        } else if (argument == "--browser") {
            if (Status s = choose(FrontEnd::browser); !s) return s.error();
        } else if (argument == "--headless") {
            if (Status s = choose(FrontEnd::headless); !s) return s.error();
        } else if (argument == "--data-dir" || argument.substr(0, kDataDirEquals.size()) == kDataDirEquals) {
            std::string_view folder;
            if (argument == "--data-dir") {
                if (i + 1 >= arguments.size()) return Error("--data-dir bir klasör ister");
                folder = arguments[++i];
            } else {
                folder = argument.substr(kDataDirEquals.size());
            }
            if (folder.empty()) return Error("--data-dir bir klasör ister");
            options.data_dir = std::filesystem::path(folder);
        } else {
            return Error("bilinmeyen seçenek: " + std::string(argument));
        }
    }
    return options;
}

std::string_view help_text() {
    static const std::string text = [] {
        std::string help =
            "Kullanım: kavrin [--browser | --headless] [--data-dir KLASÖR]\n"
            "  --browser          sayfayı pencere yerine varsayılan tarayıcıda açar\n"
            "  --headless         pencere açmaz; adresi ve anahtarı tek satır JSON olarak yazar\n"
            "  --data-dir KLASÖR  verileri bu klasörde tutar (yoksa $XDG_DATA_HOME/com.tellan.kavrin)\n"
            "  --help             bu yardımı gösterir\n"
            "  --version          sürümü gösterir\n"
            "Çıkış kodları:\n";
        for (const ExitCodeMeaning& exit : kExitCodeMeanings) {
            std::string code = std::to_string(exit.code);
            code.resize(kExitCodeColumn, ' ');
            help += "  " + code + std::string(exit.text) + "\n";
        }
        return help;
    }();
    return text;
}

std::string_view usage_line() {
    const std::string_view help = help_text();
    return help.substr(0, help.find('\n') + 1);
}

std::string version_text(std::string_view version) { return "kavrin " + std::string(version) + "\n"; }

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
