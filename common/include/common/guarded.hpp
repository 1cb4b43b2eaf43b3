#pragma once
// Work that runs at the top of a thread. An exception that left such a thread
// would end the whole program (std::terminate); here it is reported on
// standard error and dropped, and the thread goes on with its next job.

#include <functional>
#include <string>
#include <string_view>

namespace kavrin {

// The text of the exception being handled (call only inside a catch block):
// its what(), or "unknown failure" for one that is not a std::exception.
std::string current_exception_text();

// Runs `body`, catching everything it throws; `where` names the thread in
// the report. Returns false when `body` threw.
bool run_guarded(std::string_view where, const std::function<void()>& body) noexcept;

}  // namespace kavrin
