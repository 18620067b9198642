#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace backtrail::serve {

/// Where the live report listens: `--serve [ADDRESS:]PORT`, or the window's
/// address and port. An address is an IPv4 address, a host name, or an IPv6
/// address in brackets ("[::1]:8080").
struct ServeAddress
{
    std::string host = "127.0.0.1"; ///< as bound (an IPv6 address without its brackets)
    int port = 0; ///< 0: any free port, chosen when bound
    /// True for 127.0.0.0/8, ::1 and "localhost": only this machine can connect, so no token is asked for.
    bool loopback() const;
};

/// Reads "[ADDRESS:]PORT" (a port alone binds 127.0.0.1). Nothing when the
/// text is no such address; `why` then says what is wrong.
std::optional<ServeAddress> ParseServeAddress(std::string_view text, std::string* why = nullptr);

/// Whether a request's Host header names this server: the bound address,
/// `localhost` or one of `machineNames` (the machine's name), each with the
/// bound port or none. A page of another name reached through DNS that points
/// at this machine (DNS rebinding) is refused by this test.
bool HostAllowed(std::string_view hostHeader, const ServeAddress& bound, const std::vector<std::string>& machineNames);

/// A request's cookie of the given name from its Cookie header; empty when it has none.
std::string CookieValue(std::string_view cookieHeader, std::string_view name);

/// Compares two secrets in time that does not depend on where they differ.
bool SameSecret(std::string_view a, std::string_view b);

} // namespace backtrail::serve
