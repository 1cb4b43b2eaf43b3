/*
 * Runs a test body in a forked child that first moves into a network namespace of its own. The
 * child unshares its network, refuses to go on unless loopback is the only interface, brings
 * loopback up with a multicast route and, when asked, a netlink default route, and only then runs
 * the body. The body's returned text travels back through a pipe that the parent reads to end of
 * file before it waits for the child. Failures of the setup are written into the same pipe and
 * reported through the child's exit code, which the parent returns with the text.
 */
#include "private_network.hpp"

#include <arpa/inet.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <net/route.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace kavrin::scanner::testing {

namespace {

// The child is killed if it runs longer than this (seconds); a body needs a few.
constexpr unsigned kChildAlarmSeconds = 60;

// Routes `destination`/`prefix` to loopback. Returns an error text, or empty.
std::string route_to_loopback(int fd, std::uint32_t destination, std::uint32_t mask_bits) {
    // Value-initialising the rtentry leaves the gateway, metric and every flag other than RTF_UP
    // at zero, so the route goes straight out of the named device with no gateway.
    rtentry route{};
    auto* to = reinterpret_cast<sockaddr_in*>(&route.rt_dst);
    to->sin_family = AF_INET;
    to->sin_addr.s_addr = htonl(destination);
    auto* mask = reinterpret_cast<sockaddr_in*>(&route.rt_genmask);
    mask->sin_family = AF_INET;
    mask->sin_addr.s_addr = htonl(mask_bits);
    route.rt_flags = RTF_UP;
    // rt_dev takes a non-const char pointer, so the name lives in a local array rather than a
    // string literal.
    char device[] = "lo";
    route.rt_dev = device;
    if (::ioctl(fd, SIOCADDRT, &route) != 0) return std::string("SIOCADDRT: ") + std::strerror(errno);
    return {};
}

// Makes loopback the default route with 127.0.0.1 as the source, so that the
// computer's "own address on the way out" is 127.0.0.1 inside the namespace
// (without the source it would have none: loopback's addresses serve only the
// host itself). The ioctl of the other routes cannot name a source; netlink
// can. Returns an error text, or empty.
std::string default_route_to_loopback() {
    // A NETLINK_ROUTE socket is needed because only an RTM_NEWROUTE message can carry the
    // RTA_PREFSRC attribute.
    const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
    if (fd < 0) return std::string("netlink socket: ") + std::strerror(errno);
    // The header, the route message and room for attributes lie back to back in one buffer, so a
    // single send carries the whole request. The two attributes take 8 bytes each, well inside the
    // 64 reserved.
    struct {
        nlmsghdr header;
        rtmsg route;
        char attributes[64];
    } message{};
    // The length starts at header plus rtmsg and grows with each attribute. Because rtm_dst_len
    // stays zero from the value initialisation and no RTA_DST is added, the route covers every
    // destination and is the default route.
    message.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
    message.header.nlmsg_type = RTM_NEWROUTE;
    // NLM_F_EXCL makes the request fail if a default route already exists, and NLM_F_ACK asks the
    // kernel for an answer even on success, which the recv below waits for.
    message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_CREATE | NLM_F_EXCL | NLM_F_ACK;
    message.route.rtm_family = AF_INET;
    message.route.rtm_table = RT_TABLE_MAIN;
    message.route.rtm_protocol = RTPROT_BOOT;
    message.route.rtm_scope = RT_SCOPE_UNIVERSE;
    message.route.rtm_type = RTN_UNICAST;
    const auto add_attribute = [&](unsigned short type, const void* data, std::size_t size) {
        // Each attribute is placed at the current aligned end of the message, and the length is
        // then moved past it. For example, a 4-byte RTA_OIF gets rta_len RTA_LENGTH(4) = 8, and
        // the length grows by RTA_ALIGN(8) = 8.
        auto* attribute = reinterpret_cast<rtattr*>(reinterpret_cast<char*>(&message) + NLMSG_ALIGN(message.header.nlmsg_len));
        attribute->rta_type = type;
        attribute->rta_len = static_cast<unsigned short>(RTA_LENGTH(size));
        std::memcpy(RTA_DATA(attribute), data, size);
        message.header.nlmsg_len = NLMSG_ALIGN(message.header.nlmsg_len) + RTA_ALIGN(attribute->rta_len);
    };
    // if_nametoindex returns 0 when "lo" is missing, and that 0 would then be sent as the output
    // interface.
    const int loopback = static_cast<int>(::if_nametoindex("lo"));
    in_addr source{};
    source.s_addr = htonl(INADDR_LOOPBACK);
    add_attribute(RTA_OIF, &loopback, sizeof loopback);
    add_attribute(RTA_PREFSRC, &source, sizeof source);
    std::string problem;
    if (::send(fd, &message, message.header.nlmsg_len, 0) < 0) problem = std::string("netlink send: ") + std::strerror(errno);
    char reply[512];
    // recv is skipped once the send has failed, so a failed request never blocks waiting for an
    // answer.
    const ssize_t got = problem.empty() ? ::recv(fd, reply, sizeof reply, 0) : -1;
    // A reply shorter than a header plus nlmsgerr cannot hold the acknowledgement, so the error
    // field is read only after this length check.
    if (problem.empty() && got < static_cast<ssize_t>(NLMSG_LENGTH(sizeof(nlmsgerr)))) problem = "netlink: no answer";
    if (problem.empty()) {
        const auto* answer = reinterpret_cast<const nlmsghdr*>(reply);
        const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(answer));
        // An acknowledgement is an NLMSG_ERROR whose error is 0. A failure carries a negative
        // errno, which is negated for strerror.
        if (answer->nlmsg_type == NLMSG_ERROR && error->error != 0)
            problem = std::string("RTM_NEWROUTE: ") + std::strerror(-error->error);
    }
    ::close(fd);
    return problem;
}

// Brings loopback up, routes the multicast range 224.0.0.0/4 to it and,
// when asked, makes it the default route. Returns an error text, or empty.
std::string set_up_loopback(DefaultRoute route) {
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::string("socket: ") + std::strerror(errno);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    std::string problem;
    // The flags are read first so that the set below only adds IFF_UP and IFF_MULTICAST and keeps
    // every flag already on.
    if (::ioctl(fd, SIOCGIFFLAGS, &request) != 0) problem = std::string("SIOCGIFFLAGS: ") + std::strerror(errno);
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP | IFF_MULTICAST);
    if (problem.empty() && ::ioctl(fd, SIOCSIFFLAGS, &request) != 0) {
        problem = std::string("SIOCSIFFLAGS: ") + std::strerror(errno);
    }
    // The multicast route is added only once loopback is up, and it reuses the same ioctl socket.
    if (problem.empty()) problem = route_to_loopback(fd, 0xE0000000u, 0xF0000000u);  // 224.0.0.0/4
    ::close(fd);
    // The socket is closed before the netlink step because default_route_to_loopback opens its
    // own.
    if (problem.empty() && route == DefaultRoute::Loopback) problem = default_route_to_loopback();
    return problem;
}

// Whether loopback is the only interface the process sees.
bool only_loopback() {
    struct if_nameindex* names = ::if_nameindex();
    // A failed listing counts as not private, so the child exits without running the body.
    if (names == nullptr) return false;
    bool only = true;
    // The list ends at an entry whose index is 0. An empty list leaves the result true.
    for (struct if_nameindex* n = names; n->if_index != 0; ++n) only = only && std::string(n->if_name) == "lo";
    ::if_freenameindex(names);
    return only;
}

// Loops over partial writes, because a pipe may take fewer bytes than asked. On an error or a
// zero-byte write it stops and drops the rest of the text.
void write_all(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = ::write(fd, text.data() + done, text.size() - done);
        if (wrote <= 0) return;
        done += static_cast<std::size_t>(wrote);
    }
}

}  // namespace

// The exit code is -1 when the pipe or fork fails, or when the child does not exit normally, for
// instance when the alarm signal kills it.
ChildOutcome in_private_network(const std::function<std::string()>& body, DefaultRoute route) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return {-1, "pipe failed"};
    const pid_t child = ::fork();
    if (child < 0) return {-1, "fork failed"};
    // The child ends through _exit on every path, so a forked copy of the test process never
    // returns into the caller or runs its exit handlers.
    if (child == 0) {
        ::close(pipe_fds[0]);
        ::alarm(kChildAlarmSeconds);
        // Creating a network namespace needs privileges the process may lack. That failure is
        // reported as kNoNamespace, which the RUN_IN_PRIVATE_NETWORK macro turns into a skipped
        // test.
        if (::unshare(CLONE_NEWNET) != 0) {
            write_all(pipe_fds[1], std::string("unshare(CLONE_NEWNET): ") + std::strerror(errno));
            ::_exit(kNoNamespace);
        }
        // The check runs before loopback is set up and before the body, so nothing is sent when
        // the namespace is not as expected. No text is written on this path.
        if (!only_loopback()) ::_exit(kNamespaceNotPrivate);
        if (const std::string problem = set_up_loopback(route); !problem.empty()) {
            write_all(pipe_fds[1], problem);
            ::_exit(kNoNamespace);
        }
        // The body runs only after the whole setup has succeeded, and its text is the last thing
        // written before exit.
        write_all(pipe_fds[1], body());
        ::_exit(0);
    }
    ::close(pipe_fds[1]);
    // The parent closes its own write end first. Otherwise read would never see end of file,
    // because a write end would still be open.
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(pipe_fds[0], buffer, sizeof buffer);
        if (got <= 0) break;
        text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(pipe_fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // The text is returned in every case, so a setup error written by the child reaches the caller
    // along with the exit code.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text};
}

}  // namespace kavrin::scanner::testing
