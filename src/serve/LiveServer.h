#pragma once

#include "ServeAddress.h"

#include "engine/base/Settings.h"
#include "engine/results/formats/Formats.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace backtrail::serve {

/// The live report's server: the page at `/`, each round's changes as
/// Server-Sent Events at `/events`, nothing else. It runs on threads of its
/// own; the scan hands it each round's rows with publish(), which queues the
/// update for every page and returns at once: a page that does not read its
/// updates is dropped once its queue is full, and never slows the scan.
///
/// Safe on a network: it binds 127.0.0.1 unless told otherwise; at any other
/// address a request needs the token of url() (which sets an HttpOnly,
/// SameSite=Strict cookie) or that cookie, else 403; the Host header must name
/// the bound address, `localhost` or the machine (else 421); only GET (else
/// 405); at most kMaxClients pages at once (else 503). TLS is a reverse proxy's.
class LiveServer
{
public:
    static constexpr std::size_t kMaxClients = 32;
    /// What a page may have queued and unsent before it is dropped (beyond one
    /// update, which is always queued): a few updates of a busy round, far
    /// more than a page that reads ever holds.
    static constexpr std::size_t kQueueLimitBytes = std::size_t(8) << 20;

    LiveServer();
    ~LiveServer();
    LiveServer(const LiveServer&) = delete;
    LiveServer& operator=(const LiveServer&) = delete;

    /// Binds the address and serves the page for `settings` (its own domain);
    /// false, with `why`, when the address cannot be bound. A token is asked
    /// for at any address but this machine's own, and at that one too with
    /// `tokenAlways` (a reverse proxy on this machine brings others to it).
    bool start(const ServeAddress& address, const engine::ScanSettings& settings, std::string* why,
               bool tokenAlways = false);
    /// The page's address: with the token when the server is reachable from other machines.
    std::string url() const;
    /// The address as bound (its port chosen when 0 was asked for).
    ServeAddress address() const;
    /// Takes a round's rows; sends the new and changed ones to every page, and nothing when nothing changed.
    void publish(const engine::ResultsToWrite& scan, const engine::ResultTable& rows, bool bySite,
                 const std::vector<std::vector<std::size_t>>& siteMembers);
    /// The pages connected to /events now.
    std::size_t clientCount() const;
    /// Ends every connection and stops listening; also on destruction.
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace backtrail::serve
