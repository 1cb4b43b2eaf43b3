// Runs rsvg-convert on a private temporary folder: the document goes in as a
// file, the PNG comes back as a file, and the process is started with an
// argument list (no shell).

#include "svg_raster.hpp"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include "common/image_codec.hpp"

// The spawned renderer gets the program's own environment, and posix_spawnp looks its name up on
// the PATH.
extern char** environ;

namespace kavrin::builtin_forms {

namespace {

// a4_pixels goes through inches: at 300 dpi, 210 / 25.4 * 300 = 2480.3 rounds to 2480 and 297 /
// 25.4 * 300 = 3507.9 rounds to 3508.
constexpr double kMillimetresPerInch = 25.4;
constexpr double kA4WidthMm = 210.0;
constexpr double kA4HeightMm = 297.0;

// A temporary folder that removes itself.
class TempFolder {
public:
    // mkdtemp fills in the XXXXXX in place and creates the folder with mode 0700. On failure path_
    // stays empty, which callers test.
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kavrin-svg-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    // The error code keeps removal from throwing in a destructor; an empty path removes nothing.
    ~TempFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    // Without copies only one object ever removes the folder.
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The strings are owned here so that the char pointers in argv stay valid through the spawn; argv
// ends with a null pointer.
Status run(std::vector<std::string> args) {
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
    // posix_spawnp returns its error number instead of setting errno.
    if (spawned != 0) return Error(args[0] + " başlatılamadı: " + std::generic_category().message(spawned));
    int status = 0;
    // A wait interrupted by a signal is retried; any other error gives up.
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return Error(args[0] + " beklenemedi");
    // A renderer killed by a signal counts as a failure, as does a non-zero exit.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return Error(args[0] + " başarısız oldu");
    return ok_status();
}

}  // namespace

PixelSize a4_pixels(double dpi) {
    return {static_cast<std::uint32_t>(std::lround(kA4WidthMm / kMillimetresPerInch * dpi)),
            static_cast<std::uint32_t>(std::lround(kA4HeightMm / kMillimetresPerInch * dpi))};
}

Result<RgbImage> rasterise_svg(std::string_view svg, PixelSize size) {
    TempFolder folder;
    if (folder.path().empty()) return Error("geçici klasör oluşturulamadı");
    const auto input = folder.path() / "sheet.svg";
    const auto output = folder.path() / "sheet.png";
    {
        // The inner scope closes the stream before rsvg-convert reads the file.
        std::ofstream file(input, std::ios::binary);
        file.write(svg.data(), static_cast<std::streamsize>(svg.size()));
        if (!file) return Error("SVG yazılamadı");
    }
    Status ran = run({"rsvg-convert", "--width", std::to_string(size.width), "--height", std::to_string(size.height),
                      "--background-color", "white", "--format", "png", "--output", output.string(),
                      input.string()});
    if (!ran) return std::move(ran).error();
    std::ifstream file(output, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // An output file that is missing or empty both give no bytes.
    if (bytes.empty()) return Error("rsvg-convert PNG yazmadı");
    auto image = decode_image(bytes);
    if (!image) return std::move(image).error().context("rsvg-convert çıktısı okunamadı");
    return std::move(image).value();
}

}  // namespace kavrin::builtin_forms
