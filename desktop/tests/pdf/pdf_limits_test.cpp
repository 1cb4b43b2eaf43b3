// Pages that would take the renderer for ever or exhaust its memory: each
// ends within its limit, or at once on a cancel, with a Turkish message, and
// the process that asked is unharmed.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>

#include "pdf/pdf_page.hpp"
#include "pdf/pdf_source.hpp"
#include "test_pdf.hpp"
#include "tool/page_source.hpp"

namespace kavrin::pdf {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Room for a loaded machine beyond a limit or a cancel; far below the hour
// the page would take.
constexpr milliseconds kSlack{3000};
// How much longer than its processor time a page may take on a busy machine.
constexpr int kLoadStretch = 6;

struct Timed {
    Result<PdfPageImage> page = Error("");
    milliseconds took{};  // the page alone, from its request on
};

// The first page, its time counted once the file is open; `cancel_after`
// from then on, when given.
Timed first_page(const std::filesystem::path& path, RenderControl control,
                 std::optional<milliseconds> cancel_after = std::nullopt) {
    std::optional<Clock::time_point> cancel_at;
    control.cancelled = [&cancel_at] { return cancel_at && Clock::now() >= *cancel_at; };
    Result<PdfSource> source = open_pdf(path, std::move(control));
    if (!source) return {std::move(source).error(), {}};
    if (Status opened = open_pdf_renderer(*source); !opened) return {std::move(opened).error(), {}};
    const auto began = Clock::now();
    if (cancel_after) cancel_at = began + *cancel_after;
    Timed timed;
    timed.page = pdf_page_image(*source, 0);
    timed.took = std::chrono::duration_cast<milliseconds>(Clock::now() - began);
    return timed;
}

TEST(PdfLimits, APageThatDrawsForEverEndsAtItsLimitOrItsCancel) {
    test::TempDir dir;
    const auto path = dir.write("cizim.pdf", test::many_draws_pdf());

    RenderControl limited;
    limited.limits.page_time = milliseconds(1500);
    const Timed at_limit = first_page(path, limited);
    ASSERT_FALSE(at_limit.page);
    EXPECT_EQ(at_limit.page.error().full(), "sayfa 2 saniyede çizilemedi");
    // The limit counts the helper's processor time, which a loaded machine
    // stretches in wall time: a share of a core down to a sixth still ends
    // far below the hour the page would take.
    EXPECT_LT(at_limit.took, milliseconds(1500) * kLoadStretch + kSlack);

    const Timed on_cancel = first_page(path, {}, milliseconds(800));
    ASSERT_FALSE(on_cancel.page);
    EXPECT_EQ(on_cancel.page.error().full(), "PDF çizimi durduruldu");
    EXPECT_LT(on_cancel.took, milliseconds(800) + kSlack);
}

TEST(PdfLimits, APageBeyondTheAddressSpaceLimitFailsAndTheCallerLivesOn) {
    test::TempDir dir;
    test::TestPage drawn;
    drawn.content = "0 0 0 rg 100 100 200 200 re f";
    const auto path = dir.write("a.pdf", test::pdf_with_pages({drawn}));
    RenderControl tight;
    tight.limits.address_space = std::uint64_t{48} << 20;  // below one 300 dpi A4 page with poppler's copies
    const Timed page = first_page(path, tight);
    ASSERT_FALSE(page.page);
    EXPECT_FALSE(page.page.error().full().empty());
    // The same file under the ordinary limits renders.
    EXPECT_TRUE(first_page(path, {}).page.ok());
}

TEST(PdfLimits, AHelperWorksWithinALowerHardAddressSpaceLimitItInherits) {
    test::TempDir dir;
    test::TestPage drawn;
    drawn.content = "0 0 0 rg 100 100 200 200 re f";
    const auto path = dir.write("a.pdf", test::pdf_with_pages({drawn}));
    // A child under a hard limit below the helper's wanted 3 GiB, as a user's
    // session may set it; the test process itself stays unlimited.
    constexpr rlim_t kInheritedHardLimit = rlim_t{2} << 30;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit lower{kInheritedHardLimit, kInheritedHardLimit};
        if (::setrlimit(RLIMIT_AS, &lower) != 0) ::_exit(2);
        const Timed page = first_page(path, {});
        ::_exit(page.page.ok() && !page.page->blank ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(PdfLimits, TheSearchForAFilledPageEndsAtItsTimeLimit) {
    test::TempDir dir;
    const auto path = dir.write("bos.pdf", test::blank_pages_pdf(100'000));
    RenderControl control = tool::first_page_search();
    control.limits.document_time = milliseconds(2000);
    // Rendering every page would take more than an hour.
    Result<RgbImage> page = tool::load_first_page(path, control);
    ASSERT_FALSE(page);
    EXPECT_EQ(page.error().full(), "PDF'te dolu sayfa aranırken süre sınırı aşıldı: PDF çizimi 2 saniyeyi aştı");
}

}  // namespace
}  // namespace kavrin::pdf
