/*
 * Tests the launch helpers: reading the command line into a front end, an optional data folder and
 * an action; the help, usage and version texts; the one-line JSON written in headless mode; and
 * the text shown when startup throws.
 */
#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <system_error>

#include "common/json.hpp"
#include "shell/launch.hpp"

namespace kavrin::shell {
namespace {

TEST(ShellLaunch, TheCommandLineChoosesTheFrontEndAndTheDataFolder) {
    struct Case {
        std::vector<std::string_view> arguments;
        std::optional<FrontEnd> front_end;  // none: refused
        std::optional<std::string> data_dir;
        LaunchAction action = LaunchAction::run;
    };
    // With no arguments the window is chosen. --browser and --headless exclude each other, though
    // repeating one is accepted. --data-dir takes the next argument or an inline value, and a
    // missing or empty value is refused. Any unknown option or bare argument refuses the whole
    // line.
    const std::vector<Case> cases = {
        {{}, FrontEnd::window, std::nullopt},
        {{"--browser"}, FrontEnd::browser, std::nullopt},
        {{"--headless", "--data-dir", "/tmp/veri"}, FrontEnd::headless, "/tmp/veri"},
        {{"--data-dir=/tmp/v 2", "--headless", "--headless"}, FrontEnd::headless, "/tmp/v 2"},
        {{"--headless", "--browser"}, std::nullopt, std::nullopt},
        {{"--data-dir"}, std::nullopt, std::nullopt},
        {{"--data-dir="}, std::nullopt, std::nullopt},
        {{"--verbose"}, std::nullopt, std::nullopt},
        {{"dosya.png"}, std::nullopt, std::nullopt},
        {{"--help"}, FrontEnd::window, std::nullopt, LaunchAction::help},
        {{"--headless", "-h"}, FrontEnd::headless, std::nullopt, LaunchAction::help},
        {{"--version"}, FrontEnd::window, std::nullopt, LaunchAction::version},
        {{"--version", "--help"}, FrontEnd::window, std::nullopt, LaunchAction::help},
        {{"--help", "--verbose"}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        Result<LaunchOptions> options = parse_launch_options(c.arguments);
        ASSERT_EQ(options.ok(), c.front_end.has_value()) << c.arguments.size();
        if (!options) continue;
        EXPECT_EQ(options->front_end, *c.front_end);
        EXPECT_EQ(options->action, c.action);
        // data_dir is compared as its string form, with no folder matching nullopt.
        EXPECT_EQ(options->data_dir ? std::optional<std::string>(options->data_dir->string()) : std::nullopt, c.data_dir);
    }
}

TEST(ShellLaunch, TheHelpNamesEveryOptionOnALineOfItsOwn) {
    const std::string_view help = help_text();
    EXPECT_TRUE(help.starts_with(usage_line()));
    EXPECT_TRUE(usage_line().starts_with("Kullanım: kavrin "));
    EXPECT_TRUE(usage_line().ends_with("\n"));
    for (std::string_view option : {"--browser", "--headless", "--data-dir", "--help", "--version"})
        EXPECT_NE(help.find("\n  " + std::string(option) + " "), std::string_view::npos) << option;
    EXPECT_EQ(version_text("1.2.3"), "kavrin 1.2.3\n");
}

TEST(ShellLaunch, TheHeadlessLineIsOneJsonObject) {
    // The key holds a quote, a backslash and characters special in HTML, so the line must escape
    // them, stay on one line and parse back to the same text.
    const std::string line = headless_line("http://127.0.0.1:1/", "a\"b\\c&<>", "http://127.0.0.1:1/boot/ff");
    EXPECT_EQ(line.find('\n'), std::string::npos);
    Result<json::Value> parsed = json::parse(line);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->find("key")->text, "a\"b\\c&<>");
    EXPECT_EQ(parsed->find("address")->text, "http://127.0.0.1:1/");
    EXPECT_EQ(parsed->find("boot")->text, "http://127.0.0.1:1/boot/ff");
}

TEST(ShellLaunch, AFailedStartSaysItsReasonInTurkish) {
    struct Case {
        std::exception_ptr failure;
        std::string text;
    };
    // resource_unavailable_try_again gets its own Turkish explanation with the system text
    // appended. permission_denied gets only the generic prefix and the system text.
    const std::system_error refused(std::make_error_code(std::errc::resource_unavailable_try_again), "thread");
    const Case cases[] = {
        {std::make_exception_ptr(refused),
         "uygulama başlatılamadı: sistem yeni bir iş parçacığı açmaya izin vermedi; bellek ya da süreç sınırı dolu (" +
             std::string(refused.what()) + ")"},
        {std::make_exception_ptr(std::bad_alloc()), "uygulama başlatılamadı: bellek yetersiz"},
        {std::make_exception_ptr(std::system_error(std::make_error_code(std::errc::permission_denied), "kilit")),
         "uygulama başlatılamadı: " +
             std::string(std::system_error(std::make_error_code(std::errc::permission_denied), "kilit").what())},
        {std::make_exception_ptr(std::runtime_error("form paketi okunamadı")),
         "uygulama başlatılamadı: form paketi okunamadı"},
        {std::make_exception_ptr(42), "uygulama başlatılamadı: bilinmeyen bir hata"},
    };
    for (const Case& c : cases) EXPECT_EQ(start_failure_text(exception_reason(c.failure)), c.text);
}

}  // namespace
}  // namespace kavrin::shell
