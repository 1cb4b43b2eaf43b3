/*
 * Keeps one process-wide test CA and one unrelated CA as function statics, and writes the shared
 * CA's certificate once into a temporary folder named after the process id. That folder is removed
 * when the program ends. It also finds a loopback port with no listener.
 */
#include "vendor_fixture.hpp"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

namespace kavrin::vendor_fake {

namespace {

// Removes the folder of the trust file when the test program ends.
struct TrustFolder {
    std::filesystem::path folder;
    std::filesystem::path file;
    // Calling `shared_test_ca` here creates that CA before this object, so it is destroyed only
    // after this object.
    TrustFolder() {
        folder = std::filesystem::temp_directory_path() / ("kavrin-test-ca-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        file = folder / "ca.pem";
        std::ofstream out(file, std::ios::binary);
        out << shared_test_ca().certificate();
        if (!out) throw std::runtime_error("cannot write the test CA");
    }
    ~TrustFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

}  // namespace

const TestCa& shared_test_ca() {
    static const TestCa ca;
    return ca;
}

const std::filesystem::path& shared_trust_file() {
    static const TrustFolder folder;
    return folder.file;
}

// A separate authority, so certificates it issues do not chain to the shared trust file.
const TestCa& stranger_ca() {
    static const TestCa ca;
    return ca;
}

// The socket is bound to port 0 so the system picks a free port, which is then read back. The
// socket is closed without ever listening, so nothing is waiting on that port.
std::uint16_t closed_loopback_port() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                       ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    ::close(fd);
    if (!bound) throw std::runtime_error("no loopback port");
    return ntohs(address.sin_port);
}

}  // namespace kavrin::vendor_fake
