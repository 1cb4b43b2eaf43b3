// What an update package may hold.

#include <gtest/gtest.h>

#include "update/installer_package.hpp"
#include "zip_builder.hpp"

namespace kavrin::update {
namespace {

using test_zip::make_zip;
using test_zip::ZipEntry;

// Checks installer_from_package, which takes the raw bytes of an update package and returns the
// installer in them. A script or program is returned as it is, and a ZIP archive must hold exactly
// one file entry, stored or deflated, which is returned unpacked. Every other shape is refused
// with the same kInvalidFormat message whatever the reason, and the second test checks that case
// by case.
const std::string kScript = "#!/bin/sh\necho kurulum\n";
// Starts with the ELF file signature and is padded to 107 bytes.
const std::string kElf = std::string("\x7f" "ELF\x02\x01\x01", 7) + std::string(100, 'x');

TEST(InstallerPackage, TakesAnInstallerOrTheOneEntryOfAnArchive) {
    struct Case {
        const char* name;
        std::string package;
        std::string installer;
    };
    const Case cases[] = {
        {"script", kScript, kScript},
        {"ELF program", kElf, kElf},
        {"stored entry", make_zip({{"kavrin-kurulum", kScript}}), kScript},
        {"deflated entry in a folder", make_zip({{"kavrin/kurulum", kElf + std::string(5000, 'a'), true}}),
         kElf + std::string(5000, 'a')},
    };
    for (const Case& one : cases) {
        auto installer = installer_from_package(one.package);
        ASSERT_TRUE(installer) << one.name << ": " << installer.error().full();
        EXPECT_EQ(*installer, one.installer) << one.name;
    }
}

TEST(InstallerPackage, RefusesAnythingElse) {
    std::string bad_crc = make_zip({{"kurulum", kScript}});
    // 30 is the fixed size of a ZIP local header and 7 the length of "kurulum", so this flips the
    // fourth byte of the stored data and leaves the recorded CRC stale.
    bad_crc[30 + 7 + 3] ^= 1;  // one byte of the stored entry
    struct Case {
        const char* name;
        std::string package;
        std::size_t limit;
    };
    const Case cases[] = {
        {"text", "merhaba", kPackageLimit},
        {"empty", "", kPackageLimit},
        {"two entries", make_zip({{"a", kScript}, {"b", kScript}}), kPackageLimit},
        {"no entry", make_zip({}), kPackageLimit},
        {"parent step", make_zip({{"../kurulum", kScript}}), kPackageLimit},
        {"parent step inside", make_zip({{"a/../../kurulum", kScript}}), kPackageLimit},
        {"absolute name", make_zip({{"/usr/bin/kurulum", kScript}}), kPackageLimit},
        {"drive name", make_zip({{"C:kurulum", kScript}}), kPackageLimit},
        {"backslash parent", make_zip({{"..\\kurulum", kScript}}), kPackageLimit},
        {"folder entry", make_zip({{"kurulum/", ""}}), kPackageLimit},
        {"entry is no installer", make_zip({{"kurulum", "merhaba"}}), kPackageLimit},
        {"entry over the limit", make_zip({{"kurulum", kScript + std::string(200, 'a'), true}}), 100},
        {"damaged entry", bad_crc, kPackageLimit},
        {"cut short", make_zip({{"kurulum", kScript}}).substr(0, 40), kPackageLimit},
        // A local header and an end record alone: shorter than one directory header.
        {"shorter than its directory", std::string("PK\x03\x04\x14\0\0\0\x08\0f\xb2\x8d]\xf4y\x15\0\0"
                                                   "PK\x05\x06\0\0\0\0\x01\0\x01\0<\0\0\0A\0\0\0\0\0\xe7", 42),
         kPackageLimit},
    };
    for (const Case& one : cases) {
        auto installer = installer_from_package(one.package, one.limit);
        ASSERT_FALSE(installer) << one.name;
        EXPECT_EQ(installer.error().message(), kInvalidFormat) << one.name;
    }
}

}  // namespace
}  // namespace kavrin::update
