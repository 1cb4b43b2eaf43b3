#include "jobs/durable_writes.hpp"

#include <algorithm>
#include <system_error>
#include <thread>

namespace kavrin::jobs {

namespace fs = std::filesystem;

DurableWrites::~DurableWrites() {
    for (File& file : files_) {
        if (file.fd >= 0) ops_.close(file.fd);
        if (!file.committed && !file.temporary.empty()) ops_.remove(file.temporary);
    }
}

std::size_t DurableWrites::add(const fs::path& path, std::string_view bytes) {
    File file;
    file.path = path;
    file.temporary = path.parent_path() / temporary_file_name(path);
    file.error = ops_.create_exclusive(file.temporary, file.fd);
    if (file.error != 0) {
        file.fd = -1;
        file.temporary.clear();  // nothing of it to remove
    } else {
        file.error = ops_.write_all(file.fd, bytes);
    }
    files_.push_back(std::move(file));
    return files_.size() - 1;
}

void DurableWrites::flush() {
    std::vector<File*> open;
    for (File& file : files_)
        if (file.fd >= 0) open.push_back(&file);
    const auto flush_one = [this](File& file) {
        if (file.error == 0) file.error = ops_.sync(file.fd);
    };
    {
        std::vector<std::jthread> flushers;
        for (std::size_t i = 1; i < open.size(); ++i) {
            try {
                flushers.emplace_back(flush_one, std::ref(*open[i]));
            } catch (const std::system_error&) {
                flush_one(*open[i]);  // no thread to be had: flushed here, one after the other
            }
        }
        if (!open.empty()) flush_one(*open.front());
    }
    for (File* file : open) {
        const int closed = ops_.close(file->fd);
        file->fd = -1;
        if (file->error == 0) file->error = closed;
    }
}

int DurableWrites::commit(std::size_t index) {
    File& file = files_[index];
    if (file.error != 0) return file.error;
    file.error = ops_.rename(file.temporary, file.path);
    file.committed = file.error == 0;
    return file.error;
}

void DurableWrites::flush_folders() {
    std::vector<fs::path> folders;
    for (const File& file : files_)
        if (file.committed && std::find(folders.begin(), folders.end(), file.path.parent_path()) == folders.end())
            folders.push_back(file.path.parent_path());
    // The files are in place already; a folder that cannot be flushed is not reported.
    for (const fs::path& folder : folders) ops_.sync_directory(folder);
}

}  // namespace kavrin::jobs
