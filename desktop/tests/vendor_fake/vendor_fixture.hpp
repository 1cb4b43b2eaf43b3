#pragma once
// What the vendor tests share: one test CA per test program, written where
// the client under test can trust it, and a fake vendor service signed by it.

#include <cstdint>
#include <filesystem>
#include <memory>

#include "fake_vendor.hpp"
#include "test_ca.hpp"

namespace kavrin::vendor_fake {

// The test program's CA, made at first use.
const TestCa& shared_test_ca();
// Its certificate as a PEM file in a folder of the test program's own.
const std::filesystem::path& shared_trust_file();
// Another CA that nothing trusts.
const TestCa& stranger_ca();
// A loopback port where nothing listens (just freed by the system).
std::uint16_t closed_loopback_port();

}  // namespace kavrin::vendor_fake
