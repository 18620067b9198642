#include "ServeAddress.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace backtrail::serve {

namespace {

std::string lower(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

bool portOf(std::string_view text, int& port)
{
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    return error == std::errc() && end == text.data() + text.size() && port >= 0 && port <= 65535;
}

} // namespace

bool ServeAddress::loopback() const
{
    return host == "::1" || lower(host) == "localhost" || host.rfind("127.", 0) == 0;
}

std::optional<ServeAddress> ParseServeAddress(std::string_view text, std::string* why)
{
    auto wrong = [&](const char* message) -> std::optional<ServeAddress> {
        if (why)
            *why = message;
        return std::nullopt;
    };
    ServeAddress address;
    std::string_view portText = text;
    if (const std::size_t colon = text.rfind(':'); colon != std::string_view::npos) {
        std::string_view host = text.substr(0, colon);
        portText = text.substr(colon + 1);
        if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
            host = host.substr(1, host.size() - 2);
        else if (host.find(':') != std::string_view::npos)
            return wrong("an IPv6 address goes in brackets: [::1]:8080");
        if (host.empty())
            return wrong("the address before the colon is empty");
        // Letters, digits, dots, hyphens and an IPv6 address's colons: nothing a header could carry further.
        if (!std::all_of(host.begin(), host.end(),
                         [](unsigned char c) { return std::isalnum(c) || c == '.' || c == '-' || c == ':'; }))
            return wrong("the address holds a character no address has");
        address.host = std::string(host);
    }
    if (!portOf(portText, address.port))
        return wrong("the port is a number from 0 to 65535");
    return address;
}

bool HostAllowed(std::string_view hostHeader, const ServeAddress& bound, const std::vector<std::string>& machineNames)
{
    std::string_view name = hostHeader;
    std::string_view port;
    if (!name.empty() && name.front() == '[') {
        const std::size_t close = name.find(']');
        if (close == std::string_view::npos)
            return false;
        port = name.substr(close + 1);
        name = name.substr(1, close - 1);
        if (!port.empty() && port.front() != ':')
            return false;
    } else if (const std::size_t colon = name.find(':'); colon != std::string_view::npos) {
        port = name.substr(colon);
        name = name.substr(0, colon);
    }
    if (!port.empty()) {
        int number = -1;
        if (!portOf(port.substr(1), number) || number != bound.port)
            return false;
    }
    const std::string host = lower(name);
    if (host.empty())
        return false;
    if (host == lower(bound.host) || host == "localhost")
        return true;
    return std::any_of(machineNames.begin(), machineNames.end(),
                       [&](const std::string& machine) { return !machine.empty() && host == lower(machine); });
}

std::string CookieValue(std::string_view cookieHeader, std::string_view name)
{
    while (!cookieHeader.empty()) {
        const std::size_t end = std::min(cookieHeader.find(';'), cookieHeader.size());
        std::string_view pair = cookieHeader.substr(0, end);
        cookieHeader.remove_prefix(std::min(cookieHeader.size(), end + 1));
        while (!pair.empty() && pair.front() == ' ')
            pair.remove_prefix(1);
        if (pair.size() > name.size() && pair.substr(0, name.size()) == name && pair[name.size()] == '=')
            return std::string(pair.substr(name.size() + 1));
    }
    return {};
}

bool SameSecret(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    unsigned char differ = 0;
    for (std::size_t k = 0; k < a.size(); ++k)
        differ |= static_cast<unsigned char>(a[k] ^ b[k]);
    return differ == 0;
}

} // namespace backtrail::serve
