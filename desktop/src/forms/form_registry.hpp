#pragma once
// The form packages the running program knows, in registry order: built-in
// packages first, then stored signed packages, then later installs appended;
// a replacement keeps its position and nothing is ever removed. One
// read-write lock guards the list; handles outlive replacements.

#include <filesystem>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string_view>
#include <vector>

#include "omr/form_package.hpp"

namespace kavrin::forms {

class FormRegistry {
public:
    FormRegistry(std::filesystem::path dir, std::vector<omr::FormPackage> initial);

    // The forms folder `formlar`; the registry itself never touches it.
    const std::filesystem::path& dir() const { return dir_; }

    // The installed package whose id equals `id` byte for byte, or null.
    omr::FormPackageHandle find(std::string_view id) const;
    // A snapshot of every installed package, in registry order.
    std::vector<omr::FormPackageHandle> list() const;
    // Adds a package with a new id, or replaces one of the same id only when the
    // new version is greater. True when the list changed.
    bool install(omr::FormPackage package);
    // Adds or replaces whatever the versions.
    void put(omr::FormPackage package);

private:
    // Index of the package with this id, if any; the caller holds a lock.
    std::optional<std::size_t> index_of(std::string_view id) const;

    const std::filesystem::path dir_;
    mutable std::shared_mutex lock_;
    std::vector<omr::FormPackageHandle> forms_;
};

using FormRegistryHandle = std::shared_ptr<FormRegistry>;

}  // namespace kavrin::forms
