/*
 * Chooses eSCL job settings the device can honour for what the user asked, and describes any
 * change. choose_job_settings starts from settings_as_asked, swaps a source the device lacks, then
 * narrows duplex, resolution and colour mode against the decoded offer, and fails when the chosen
 * source lists formats without JPEG. A resolution is picked by collecting candidates from the
 * discrete values and from each range, then taking the closest one at or above kLowestReadingDpi.
 * settings_note compares the request with what was sent and lists every difference in one Turkish
 * sentence.
 */
#include "scanner/escl_choice.hpp"

#include <algorithm>
#include <array>

namespace kavrin::scanner {

namespace {

// The values of a range worth choosing among for `asked`: those around it,
// the lowest readable one and both ends.
void add_range_candidates(const ResolutionRange& range, std::uint32_t asked, std::vector<std::uint64_t>& out) {
    if (range.min > range.max) return;
    // A zero step is read as 1; last is the highest value on the step grid, e.g. min 75, max 600,
    // step 50 gives last 575.
    const std::uint64_t step = std::max<std::uint32_t>(range.step, 1);
    const std::uint64_t min = range.min;
    const std::uint64_t last = min + (range.max - min) / step * step;
    const auto at_or_below = [&](std::uint64_t value) {
        // Clamps into the range, then snaps down to the grid: asked 310 with the range above gives
        // 275, and 325 is added as the value above it.
        value = std::clamp<std::uint64_t>(value, min, last);
        return min + (value - min) / step * step;
    };
    const std::uint64_t below = at_or_below(asked);
    out.push_back(below);
    if (below + step <= last) out.push_back(below + step);
    // The grid values around kLowestReadingDpi are added so a readable value is available even
    // when the asked one is lower.
    const std::uint64_t readable = at_or_below(kLowestReadingDpi);
    out.push_back(readable);
    if (readable + step <= last) out.push_back(readable + step);
    out.push_back(min);
    out.push_back(last);
}

std::uint32_t nearest(std::uint32_t asked, const std::vector<std::uint64_t>& candidates) {
    std::vector<std::uint64_t> readable;
    for (std::uint64_t value : candidates)
        if (value >= kLowestReadingDpi) readable.push_back(value);
    // When no candidate reaches kLowestReadingDpi, the highest candidate is taken instead.
    if (readable.empty()) return static_cast<std::uint32_t>(*std::max_element(candidates.begin(), candidates.end()));
    std::uint64_t best = readable.front();
    const auto distance = [asked](std::uint64_t value) { return value > asked ? value - asked : asked - value; };
    for (std::uint64_t value : readable) {
        // Ties in distance go to the higher value, e.g. asked 250 with 200 and 300 offered gives
        // 300.
        if (distance(value) < distance(best) || (distance(value) == distance(best) && value > best)) best = value;
    }
    return static_cast<std::uint32_t>(best);
}

bool lists(const std::vector<std::string>& values, std::string_view value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

std::string choose_color_mode(bool colour, const std::vector<std::string>& offered) {
    const std::string_view asked = colour ? kColourMode : kGreyMode;
    // An empty list means the device named no modes, so the asked mode is sent as it is.
    if (offered.empty() || lists(offered, asked)) return std::string(asked);
    // Deeper samples still come as an 8-bit JPEG; black and white last, it
    // loses what a light mark looks like.
    const std::array<std::string_view, 4> fallbacks = colour
        ? std::array<std::string_view, 4>{kGreyMode, "RGB48", "Grayscale16", "BlackAndWhite1"}
        : std::array<std::string_view, 4>{kColourMode, "Grayscale16", "RGB48", "BlackAndWhite1"};
    for (std::string_view mode : fallbacks)
        if (lists(offered, mode)) return std::string(mode);
    // None of the known modes is offered: the device's first listed mode is used.
    return offered.front();
}

std::string mode_text(std::string_view mode) {
    if (mode == kColourMode) return "renkli";
    if (mode == kGreyMode) return "gri";
    if (mode == "RGB48") return "renkli (48 bit)";
    if (mode == "Grayscale16") return "gri (16 bit)";
    if (mode == "BlackAndWhite1") return "siyah-beyaz";
    return std::string(mode);
}

std::string_view source_text(ScanSource source) {
    return source == ScanSource::Feeder ? "besleyici (ADF)" : "cam yüzeyi";
}

}  // namespace

std::string no_jpeg_message(const std::vector<std::string>& formats) {
    std::string listed;
    for (const std::string& format : formats) {
        if (!listed.empty()) listed += ", ";
        listed += format;
    }
    return "Tarayıcı JPEG görüntü vermiyor (sunduğu biçimler: " + listed + ").";
}

std::optional<std::uint32_t> choose_resolution(std::uint32_t asked, const SourceOffer& offer) {
    // Candidates are 64-bit so below + step near the top of the 32-bit range does not wrap.
    std::vector<std::uint64_t> candidates(offer.resolutions.begin(), offer.resolutions.end());
    for (const ResolutionRange& range : offer.ranges) add_range_candidates(range, asked, candidates);
    if (candidates.empty()) return std::nullopt;
    return nearest(asked, candidates);
}

std::uint32_t choose_record_resolution(std::uint32_t asked, const std::vector<std::uint32_t>& resolutions) {
    SourceOffer offer;
    offer.resolutions = resolutions;
    // With no resolutions to choose from, the asked value stands.
    return choose_resolution(asked, offer).value_or(asked);
}

EsclJobSettings settings_as_asked(const ScanOptions& options) {
    EsclJobSettings settings;
    settings.source = options.source;
    settings.duplex = options.source == ScanSource::Feeder && options.duplex;
    settings.dpi = options.dpi;
    settings.color_mode = std::string(options.color ? kColourMode : kGreyMode);
    settings.format = std::string(kJpegFormat);
    return settings;
}

Result<EsclJobSettings> choose_job_settings(const ScanOptions& options, const EsclOffer& offer) {
    EsclJobSettings settings = settings_as_asked(options);
    const bool feeder_asked = options.source == ScanSource::Feeder;
    // Only a source the device lacks is replaced; a request for the platen moved to the feeder is
    // marked feeder_for_platen so the note leaves the swap out.
    if (feeder_asked && !offer.feeder && offer.platen) settings.source = ScanSource::Platen;
    if (!feeder_asked && !offer.platen && offer.feeder) {
        settings.source = ScanSource::Feeder;
        settings.feeder_for_platen = true;
    }
    const bool feeder = settings.source == ScanSource::Feeder;
    const std::optional<SourceOffer>& source = feeder ? offer.feeder : offer.platen;
    if (!source) return settings;  // the device lists neither source: asked as chosen
    // Duplex survives only when the feeder is used, was asked for, duplex was requested and the
    // device offers it.
    settings.duplex = feeder && feeder_asked && options.duplex && offer.duplex;
    if (auto dpi = choose_resolution(options.dpi, *source)) settings.dpi = *dpi;
    settings.color_mode = choose_color_mode(options.color, source->color_modes);
    // An empty format list is taken as no restriction.
    if (!source->formats.empty() && !lists(source->formats, kJpegFormat)) return Error(no_jpeg_message(source->formats));
    return settings;
}

std::optional<std::string> settings_note(const ScanOptions& asked, const EsclJobSettings& sent) {
    std::vector<std::string> changes;
    // A platen request sent to the feeder is not reported as a source change.
    if (sent.source != asked.source && !sent.feeder_for_platen)
        changes.push_back(std::string(source_text(asked.source)) + " yerine " + std::string(source_text(sent.source)));
    if (asked.source == ScanSource::Feeder && sent.source == ScanSource::Feeder && asked.duplex && !sent.duplex)
        changes.emplace_back("çift yüz yerine tek yüz");
    if (sent.dpi != asked.dpi)
        changes.push_back(std::to_string(asked.dpi) + " dpi yerine " + std::to_string(sent.dpi) + " dpi");
    const std::string_view asked_mode = asked.color ? kColourMode : kGreyMode;
    if (sent.color_mode != asked_mode)
        changes.push_back(mode_text(asked_mode) + " yerine " + mode_text(sent.color_mode));
    if (changes.empty()) return std::nullopt;
    std::string note = "Tarayıcının sunduğu ayarlarla tarandı: ";
    for (std::size_t i = 0; i < changes.size(); ++i) {
        if (i > 0) note += ", ";
        note += changes[i];
    }
    note += '.';
    return note;
}

}  // namespace kavrin::scanner
