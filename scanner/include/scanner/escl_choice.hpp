#pragma once
// What an eSCL device offers and the settings of a job chosen from it: the
// device is asked only for an input source, resolution, colour mode and
// format it lists. All pure.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.hpp"
#include "scanner/records.hpp"

namespace kavrin::scanner {

// Pages are read from at least this resolution: below it the bubbles of a form
// are too few pixels across to be judged.
inline constexpr std::uint32_t kLowestReadingDpi = 150;

// The only page format the program stores.
inline constexpr std::string_view kJpegFormat = "image/jpeg";
inline constexpr std::string_view kColourMode = "RGB24";
inline constexpr std::string_view kGreyMode = "Grayscale8";

// "Tarayıcı JPEG görüntü vermiyor." with the formats it lists.
std::string no_jpeg_message(const std::vector<std::string>& formats);

// Every resolution from `min` to `max` that is `min` plus a multiple of `step`.
struct ResolutionRange {
    std::uint32_t min = 0;
    std::uint32_t max = 0;
    std::uint32_t step = 1;
    bool operator==(const ResolutionRange&) const = default;
};

// What one input source offers; an empty list means the device lists nothing
// of that kind.
struct SourceOffer {
    std::vector<std::uint32_t> resolutions;  // ascending, each once
    std::vector<ResolutionRange> ranges;
    std::vector<std::string> color_modes;
    std::vector<std::string> formats;
    bool operator==(const SourceOffer&) const = default;
};

struct EsclOffer {
    std::optional<SourceOffer> platen;
    std::optional<SourceOffer> feeder;  // what the feeder offers for one side
    bool duplex = false;
    bool operator==(const EsclOffer&) const = default;
};

// The offered resolution nearest to `asked`, the higher of two equally near,
// among those of at least kLowestReadingDpi when there are any (else the
// highest offered); none when the source lists no resolution.
std::optional<std::uint32_t> choose_resolution(std::uint32_t asked, const SourceOffer& offer);

// The ScanSettings of one job.
struct EsclJobSettings {
    ScanSource source = ScanSource::Feeder;
    bool duplex = false;
    std::uint32_t dpi = 0;
    std::string color_mode;
    std::string format;
    // The platen was asked for and the device has only its feeder: an empty
    // feeder then means "put the page in the feeder", not "the stack is done".
    bool feeder_for_platen = false;
    bool operator==(const EsclJobSettings&) const = default;
};

// The options as they stand: for a device whose offer is not known.
EsclJobSettings settings_as_asked(const ScanOptions& options);

// The options as the device offers them: the source asked for when the device
// has it, else the other one; duplex only when the feeder offers it; the
// nearest resolution (choose_resolution); the colour mode asked for, else the
// other of grey and colour, else the first listed; JPEG. An error when the
// device lists formats and JPEG is not among them.
Result<EsclJobSettings> choose_job_settings(const ScanOptions& options, const EsclOffer& offer);

// The resolution of a device known only by its record: the nearest of the
// record's resolutions, or `asked` when it lists none.
std::uint32_t choose_record_resolution(std::uint32_t asked, const std::vector<std::uint32_t>& resolutions);

// The session's note when the device is asked for other settings than the
// user chose, e.g. "Tarayıcının sunduğu ayarlarla tarandı: 200 dpi yerine 300 dpi.";
// none when they are the same.
std::optional<std::string> settings_note(const ScanOptions& asked, const EsclJobSettings& sent);

}  // namespace kavrin::scanner
