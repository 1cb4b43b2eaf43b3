#pragma once
// The update endpoint of the fake vendor program: a release newer than the
// program's, whose package (any file) is signed with the tests' update key.

#include <filesystem>
#include <string>

#include "fake_vendor.hpp"

namespace kavrin::vendor_fake {

struct OfferedUpdate {
    std::string version;               // empty: the endpoint answers 204
    std::filesystem::path package;     // the installer (or archive) to serve
    std::filesystem::path secret_key;  // update-key.secret of kavrin-sign-update
};

void offer_update(FakeVendor& vendor, const OfferedUpdate& update);

}  // namespace kavrin::vendor_fake
