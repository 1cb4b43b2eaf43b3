/*
 * Keeps packages as shared pointers to const in one vector. find and list take a shared lock,
 * install and put take an exclusive one, and index_of runs under its caller's lock. Replacing a
 * slot swaps only the handle, so a handle a reader already holds keeps the old package alive.
 */
#include "forms/form_registry.hpp"

#include <mutex>

namespace kavrin::forms {

// No lock is taken, because the object is still under construction. Packages keep their given
// order, and duplicate ids are not merged: index_of then finds the first one.
FormRegistry::FormRegistry(std::filesystem::path dir, std::vector<omr::FormPackage> initial)
    : dir_(std::move(dir)) {
    forms_.reserve(initial.size());
    for (auto& package : initial) forms_.push_back(std::make_shared<const omr::FormPackage>(std::move(package)));
}

std::optional<std::size_t> FormRegistry::index_of(std::string_view id) const {
    for (std::size_t i = 0; i < forms_.size(); ++i)
        if (forms_[i]->id == id) return i;
    return std::nullopt;
}

omr::FormPackageHandle FormRegistry::find(std::string_view id) const {
    std::shared_lock lock(lock_);
    const auto index = index_of(id);
    return index ? forms_[*index] : nullptr;
}

// Copies the handle vector, so the caller's snapshot does not change with later installs.
std::vector<omr::FormPackageHandle> FormRegistry::list() const {
    std::shared_lock lock(lock_);
    return forms_;
}

bool FormRegistry::install(omr::FormPackage package) {
    // The handle is made before the lock so that the lock covers only the walk
    // and the exchange.
    auto handle = std::make_shared<const omr::FormPackage>(std::move(package));
    std::unique_lock lock(lock_);
    const auto index = index_of(handle->id);
    if (!index) {
        forms_.push_back(std::move(handle));
        return true;
    }
    // Equal versions keep the installed package. For example, version 3 over version 3 returns
    // false.
    if (forms_[*index]->version >= handle->version) return false;
    forms_[*index] = std::move(handle);
    return true;
}

// Same walk as install, without the version check, so a lower version can replace a higher one.
void FormRegistry::put(omr::FormPackage package) {
    auto handle = std::make_shared<const omr::FormPackage>(std::move(package));
    std::unique_lock lock(lock_);
    const auto index = index_of(handle->id);
    if (index) forms_[*index] = std::move(handle);
    else forms_.push_back(std::move(handle));
}

}  // namespace kavrin::forms
