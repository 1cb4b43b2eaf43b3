// Pages that would take the renderer for ever or exhaust its memory: each
// ends within its limit, or at once on a cancel, with a Turkish message, and
// the process that asked is unharmed.

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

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

// Stops every helper process of this process as it appears, until `done`:
// a helper that stalls without spending CPU on every request.
void stop_helpers_until(const std::atomic<bool>& done) {
    const std::string own = std::to_string(::getpid());
    while (!done.load()) {
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            std::ifstream stat(entry.path() / "stat");
            std::string pid, name, state, parent;
            if ((stat >> pid >> name >> state >> parent) && name == "(kavrin-helper)" && parent == own && state != "T")
                ::kill(std::stoi(pid), SIGSTOP);
        }
        std::this_thread::sleep_for(milliseconds(10));
    }
}

TEST(PdfLimits, HelpersThatStallOnEveryPageEndAtTheDocumentsWallTime) {
    test::TempDir dir;
    const auto path = dir.write("bos.pdf", test::blank_pages_pdf(40));
    // The stall limit is wall time: room for the file's opening on a loaded
    // machine, before the helpers are stopped.
    RenderControl control;
    control.limits.stall_time = milliseconds(2000);
    control.limits.document_wall_time = milliseconds(5000);
    Result<PdfSource> source = open_pdf(path, control);
    ASSERT_TRUE(source) << source.error().full();
    ASSERT_TRUE(open_pdf_renderer(*source));

    std::atomic<bool> done{false};
    std::thread stopper(stop_helpers_until, std::cref(done));
    std::vector<std::string> outcomes;
    for (std::size_t i = 0; i < 40; ++i) {
        Result<PdfPageImage> page = pdf_page_image(*source, i);
        outcomes.push_back(page ? "drawn" : page.error().full());
    }
    done.store(true);
    stopper.join();

    // A few pages stall to their own limit (a helper the stopper missed may
    // draw one); past the document's wall time every page fails at once.
    const std::string stalled = "PDF çizici 2 saniyedir yanıt vermiyor";
    const std::string spent = "PDF çizimi 5 saniyeyi aştı";
    std::string all;
    for (const std::string& outcome : outcomes) all += outcome + "\n";
    SCOPED_TRACE(all);
    const auto first_spent = std::find(outcomes.begin(), outcomes.end(), spent);
    ASSERT_NE(first_spent, outcomes.end());
    EXPECT_LE(std::count(outcomes.begin(), first_spent, stalled), 3);
    EXPECT_EQ(std::count(first_spent, outcomes.end(), spent), outcomes.end() - first_spent);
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
