#pragma once
// The common end of every scan and import session, run as the last thing its
// thread does: the run is entered into the job (or the job that the session
// created and left without pages is removed), the session's mark leaves the
// job (kept when the program quits under the session, which no page hears),
// the scanning flag is cleared, and the page hears of the end with
// `scan-finished`.

#include <cstdint>
#include <exception>
#include <optional>

#include "common/error.hpp"
#include "sessions/scan_session.hpp"

namespace kavrin::sessions {

// The session's error when its run could not be entered into the job: "Oturum kaydedilemedi: {cause}".
inline constexpr std::string_view kRunNotStored = "Oturum kaydedilemedi: ";

// Why a session ended before its first page because its work could not be
// started (its threads, when memory or the thread limit ran out):
// "Oturum başlatılamadı: iş parçacığı başlatılamadı: {cause}".
Error session_not_started(const std::exception& failure);

// `error`: why the session ended early; only its outermost message reaches the page.
void finish_session(ScanSession session, std::uint32_t pages, const std::optional<Error>& error,
                    SessionMessages& messages);

}  // namespace kavrin::sessions
