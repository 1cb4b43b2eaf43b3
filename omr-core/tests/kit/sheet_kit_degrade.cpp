// The pixel steps of a degraded scan, in this order: blur (the optics), noise
// (the sensor), gray and black-and-white conversion (the scanner's colour
// mode), JPEG round trip (the file). The geometric steps (resolution,
// rotation, shift, crop, 180-degree turn) are not here: the page is rendered
// through them, see the page geometry.

#include <cmath>
#include <numbers>
#include <span>
#include <vector>

#include "common/image_codec.hpp"
#include "sheet_kit_internal.hpp"

namespace kavrin::kit {

namespace {

// Gaussian kernels reach this many sigmas; beyond it the weights are negligible.
constexpr double kGaussianReach = 3.0;
// Size of the table of standard normal values that the noise draws from:
// large enough that no pattern shows, small enough to fill in a blink.
constexpr std::size_t kNormalTable = 1u << 16;

std::uint8_t to_byte(double value) { return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 255.0))); }
std::uint8_t to_byte(float value) { return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0f, 255.0f))); }

// Convolves every channel with `kernel` (odd length, centred) along rows and
// then along columns, repeating the edge pixels beyond the page. Both passes
// walk the rows in memory order.
void convolve(RgbImage& image, const std::vector<float>& kernel) {
    const long reach = static_cast<long>(kernel.size() / 2);
    const long width = image.width, height = image.height;
    const auto row_bytes = static_cast<std::size_t>(width) * 3;
    std::vector<float> across(row_bytes * static_cast<std::size_t>(height));
    // One row with `reach` copies of its edge pixels on either side.
    std::vector<float> padded(static_cast<std::size_t>(width + 2 * reach) * 3);
    for (long y = 0; y < height; ++y) {
        const std::uint8_t* row = image.pixels.data() + static_cast<std::size_t>(y) * row_bytes;
        for (long x = -reach; x < width + reach; ++x) {
            const auto from = static_cast<std::size_t>(std::clamp(x, 0L, width - 1)) * 3;
            for (std::size_t c = 0; c < 3; ++c)
                padded[static_cast<std::size_t>(x + reach) * 3 + c] = static_cast<float>(row[from + c]);
        }
        float* out = across.data() + static_cast<std::size_t>(y) * row_bytes;
        std::fill(out, out + row_bytes, 0.0f);
        for (std::size_t k = 0; k < kernel.size(); ++k) {
            const float w = kernel[k];
            const float* in = padded.data() + k * 3;
            for (std::size_t i = 0; i < row_bytes; ++i) out[i] += w * in[i];
        }
    }
    std::vector<float> line(row_bytes);
    for (long y = 0; y < height; ++y) {
        std::fill(line.begin(), line.end(), 0.0f);
        for (long k = -reach; k <= reach; ++k) {
            const auto from = static_cast<std::size_t>(std::clamp(y + k, 0L, height - 1)) * row_bytes;
            const float w = kernel[static_cast<std::size_t>(k + reach)];
            for (std::size_t i = 0; i < row_bytes; ++i) line[i] += w * across[from + i];
        }
        std::uint8_t* row = image.pixels.data() + static_cast<std::size_t>(y) * row_bytes;
        for (std::size_t i = 0; i < row_bytes; ++i) row[i] = to_byte(line[i]);
    }
}

std::vector<float> box_kernel(double half_size) {
    const long n = std::max(0L, std::lround(half_size));
    const auto size = static_cast<std::size_t>(2 * n + 1);
    return std::vector<float>(size, 1.0f / static_cast<float>(size));
}

std::vector<float> gaussian_kernel(double sigma) {
    const long reach = std::max(1L, static_cast<long>(std::ceil(kGaussianReach * sigma)));
    std::vector<double> weights;
    double total = 0.0;
    for (long k = -reach; k <= reach; ++k) {
        const double x = static_cast<double>(k);
        weights.push_back(std::exp(-x * x / (2.0 * sigma * sigma)));
        total += weights.back();
    }
    std::vector<float> kernel;
    for (const double w : weights) kernel.push_back(static_cast<float>(w / total));
    return kernel;
}

void blur(RgbImage& image, const Degrade& degrade) {
    if (degrade.blur == BlurKind::None || degrade.blur_size <= 0.0) return;
    convolve(image, degrade.blur == BlurKind::Box ? box_kernel(degrade.blur_size) : gaussian_kernel(degrade.blur_size));
}

void add_noise(RgbImage& image, double sigma, std::uint64_t seed) {
    if (sigma <= 0.0) return;
    detail::Rng rng(seed);
    std::vector<double> normal(kNormalTable);
    for (std::size_t i = 0; i < kNormalTable; i += 2) {
        // Box-Muller: two independent standard normal values from two uniforms.
        const double u1 = 1.0 - rng.uniform();
        const double u2 = rng.uniform();
        const double r = std::sqrt(-2.0 * std::log(u1));
        normal[i] = r * std::cos(2.0 * std::numbers::pi * u2);
        normal[i + 1] = r * std::sin(2.0 * std::numbers::pi * u2);
    }
    for (std::uint8_t& byte : image.pixels) {
        const double value = static_cast<double>(byte) + sigma * normal[rng.next() % kNormalTable];
        byte = to_byte(value);
    }
}

std::uint8_t luma(const std::uint8_t* p) {
    return static_cast<std::uint8_t>((299u * p[0] + 587u * p[1] + 114u * p[2]) / 1000u);
}

void to_gray(RgbImage& image) {
    for (std::size_t i = 0; i + 2 < image.pixels.size(); i += 3) {
        const std::uint8_t g = luma(&image.pixels[i]);
        image.pixels[i] = image.pixels[i + 1] = image.pixels[i + 2] = g;
    }
}

void to_black_white(RgbImage& image, int threshold) {
    for (std::size_t i = 0; i + 2 < image.pixels.size(); i += 3) {
        const std::uint8_t v = luma(&image.pixels[i]) < threshold ? 0 : 255;
        image.pixels[i] = image.pixels[i + 1] = image.pixels[i + 2] = v;
    }
}

Result<RgbImage> jpeg_round_trip(const RgbImage& image, int quality) {
    auto encoded = encode_jpeg(image.view(), quality);
    if (!encoded) return encoded.error().context("JPEG encoding of the synthetic page failed");
    const std::string& bytes = *encoded;
    auto decoded = decode_image(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                                              bytes.size()));
    if (!decoded) return decoded.error().context("JPEG decoding of the synthetic page failed");
    return std::move(decoded).value();
}

}  // namespace

Result<RgbImage> degrade_pixels(RgbImage image, const Degrade& degrade) {
    blur(image, degrade);
    add_noise(image, degrade.noise_sigma, detail::hash_combine(degrade.seed, 0x4E015E));
    if (degrade.gray) to_gray(image);
    if (degrade.black_white) to_black_white(image, degrade.bw_threshold);
    if (degrade.jpeg_quality > 0) return jpeg_round_trip(image, degrade.jpeg_quality);
    return image;
}

}  // namespace kavrin::kit
