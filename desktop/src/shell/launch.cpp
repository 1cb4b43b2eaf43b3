/*
 * Turns the program's arguments into LaunchOptions and builds every text the program prints about
 * itself: the help with its exit-code table, the usage line, the version, the one JSON line of
 * --headless, and the reasons given when starting or showing a window fails. Parsing stops at the
 * first bad argument and returns its error. The texts are plain functions of their inputs, except
 * the help, which is built once and shared.
 */
#include "shell/launch.hpp"

#include <new>
#include <system_error>

#include "common/json_write.hpp"

namespace kavrin::shell {
namespace {

// Where a window cannot be had, the page opens in a browser on a start file.
constexpr std::string_view kOpensInABrowser = " Kavrin tarayıcıda açılacak; açılmazsa bu dosyayı bir tarayıcıda açın:";

}  // namespace

namespace {
// Width of the exit code column of the help, the widest code with room after it.
constexpr std::size_t kExitCodeColumn = 5;
}  // namespace

Result<LaunchOptions> parse_launch_options(std::span<const std::string_view> arguments) {
    constexpr std::string_view kDataDirEquals = "--data-dir=";
    LaunchOptions options;
    bool front_end_given = false;
    // Picks the front end. Repeating the same choice is allowed, but --browser and --headless
    // together are refused whichever comes first.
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
            // --help outranks --version in either order: "--version --help" and "--help --version"
            // both give the help.
            if (options.action != LaunchAction::help) options.action = LaunchAction::version;
        } else if (argument == "--browser") {
            if (Status s = choose(FrontEnd::browser); !s) return s.error();
        } else if (argument == "--headless") {
            if (Status s = choose(FrontEnd::headless); !s) return s.error();
        } else if (argument == "--data-dir" || argument.substr(0, kDataDirEquals.size()) == kDataDirEquals) {
            std::string_view folder;
            if (argument == "--data-dir") {
                // The separate form takes the next argument as the folder whatever it is, so
                // "--data-dir --browser" names a folder called --browser, and the index skips past
                // it.
                if (i + 1 >= arguments.size()) return Error("--data-dir bir klasör ister");
                folder = arguments[++i];
            } else {
                folder = argument.substr(kDataDirEquals.size());
            }
            // An empty folder is refused in both forms, as in "--data-dir=" or "--data-dir ''".
            if (folder.empty()) return Error("--data-dir bir klasör ister");
            options.data_dir = std::filesystem::path(folder);
        } else {
            return Error("bilinmeyen seçenek: " + std::string(argument));
        }
    }
    return options;
}

std::string_view help_text() {
    // Built on the first call and kept for the life of the process, so the returned view stays
    // valid because the string is static.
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
            // Pads each code to the column width so the texts line up: 1 becomes "1    " and 101
            // becomes "101  ".
            code.resize(kExitCodeColumn, ' ');
            help += "  " + code + std::string(exit.text) + "\n";
        }
        return help;
    }();
    return text;
}

std::string_view usage_line() {
    const std::string_view help = help_text();
    // The first line with its newline, which is the usage line at the head of the help.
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

std::string start_failure_text(std::string_view reason) { return "uygulama başlatılamadı: " + std::string(reason); }

std::string thread_refused_reason(std::string_view detail) {
    return "sistem yeni bir iş parçacığı açmaya izin vermedi; bellek ya da süreç sınırı dolu (" + std::string(detail) +
           ")";
}

std::string exception_reason(const std::exception_ptr& failure) {
    try {
        // `failure` must hold an exception. Rethrowing it lets the catch clauses below tell its
        // kind apart, the most specific first, since std::system_error derives from
        // std::exception.
        std::rethrow_exception(failure);
    } catch (const std::system_error& refused) {
        // What std::thread throws when the system will not start one.
        if (refused.code() == std::errc::resource_unavailable_try_again) return thread_refused_reason(refused.what());
        return refused.what();
    } catch (const std::bad_alloc&) {
        return "bellek yetersiz";
    } catch (const std::exception& other) {
        return other.what();
    } catch (...) {
        return "bilinmeyen bir hata";
    }
}

std::string window_module_failure_text(std::string_view detail) {
    return "Pencere bileşeni yüklenemedi (" + std::string(detail) + ")." + std::string(kOpensInABrowser);
}

std::string window_memory_refusal_text(std::uint64_t limit_mib, std::uint64_t needed_mib) {
    return "Bellek sınırı (" + std::to_string(limit_mib) + " MB) pencere için yetmiyor; pencere en az " +
           std::to_string(needed_mib) + " MB ister." + std::string(kOpensInABrowser);
}

}  // namespace kavrin::shell
