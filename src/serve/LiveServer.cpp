// The HTTP server is cpp-httplib (Debian: libcpp-httplib-dev), not Qt
// HttpServer: Qt's 6.4 module is a technology preview whose API may change
// and which has no way to keep a response open and write to it as the logs
// grow; and it runs in a Qt event loop, which backtrail-scan's follow loop does
// not have. cpp-httplib serves from threads of its own and streams an event
// stream through a chunked content provider, with a write timeout on each
// connection.
#include "LiveServer.h"

#include "LivePage.h"
#include "LiveRows.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QSysInfo>

#include <httplib.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <list>
#include <mutex>
#include <thread>

namespace backtrail::serve {

using namespace std::string_view_literals;

namespace {

constexpr std::string_view kCookie = "backtrail_token"sv;
// A page that has had nothing for this long gets a comment line, which tells
// a connection that went away without a word from one that waits.
constexpr auto kKeepAlive = std::chrono::seconds(15);

// One page's connection to /events and its queue of updates to send.
struct Client
{
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::shared_ptr<const std::string>> queue;
    std::size_t queuedBytes = 0;
    bool dropped = false; // its queue overflowed, or the server stops: the connection ends
};

// The names a page may give this machine in its Host header besides the
// bound address: its name and, for a server bound to every address
// (0.0.0.0), the addresses of its network interfaces.
std::vector<std::string> machineNames()
{
    std::vector<std::string> names {QSysInfo::machineHostName().toStdString()};
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0)
        return names;
    for (const ifaddrs* a = list; a; a = a->ifa_next) {
        char text[INET6_ADDRSTRLEN] = {};
        if (a->ifa_addr && a->ifa_addr->sa_family == AF_INET)
            ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr, text, sizeof text);
        else if (a->ifa_addr && a->ifa_addr->sa_family == AF_INET6)
            ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(a->ifa_addr)->sin6_addr, text, sizeof text);
        if (text[0])
            names.emplace_back(text);
    }
    ::freeifaddrs(list);
    return names;
}

std::string randomToken()
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string token;
    for (int k = 0; k < 32; ++k) {
        const auto byte = QRandomGenerator::system()->generate() & 0xFF;
        token += kHex[byte >> 4];
        token += kHex[byte & 0xF];
    }
    return token;
}

} // namespace

struct LiveServer::Impl
{
    httplib::Server http;
    std::thread listener;
    ServeAddress bound;
    std::vector<std::string> machineNames;
    std::string token; // empty on a loopback address
    std::string page;
    std::string runId; // new each start: a page of an earlier run starts over

    mutable std::mutex mutex; // guards rows and clients
    LiveRows rows;
    std::list<std::shared_ptr<Client>> clients;
    std::atomic<bool> stopping {false};

    // Host, method, path and token; a response is set when the request is refused.
    bool refused(const httplib::Request& request, httplib::Response& response) const
    {
        auto refuse = [&](int status, std::string_view text) {
            response.status = status;
            response.set_content(std::string(text) + "\n", "text/plain; charset=utf-8");
            return true;
        };
        if (!HostAllowed(request.get_header_value("Host"), bound, machineNames))
            return refuse(421, "This server answers to its own address only."sv);
        if (request.method != "GET") {
            response.set_header("Allow", "GET");
            return refuse(405, "Only GET."sv);
        }
        if (request.path != "/" && request.path != "/events")
            return refuse(404, "Not here: the report is at /."sv);
        if (token.empty())
            return false;
        if (SameSecret(CookieValue(request.get_header_value("Cookie"), kCookie), token))
            return false;
        if (request.path == "/" && request.has_param("token") && SameSecret(request.get_param_value("token"), token))
            return false;
        return refuse(403, "Open the address with the token that backtrail printed."sv);
    }

    void servePage(const httplib::Request& request, httplib::Response& response)
    {
        if (!token.empty() && request.has_param("token")) {
            // The token becomes a cookie that scripts cannot read and other
            // sites' pages cannot send; the address loses the token.
            response.set_header("Set-Cookie",
                                std::string(kCookie) + "=" + token + "; Path=/; HttpOnly; SameSite=Strict");
            response.set_redirect("/", 303);
            return;
        }
        response.set_header("Cache-Control", "no-store");
        response.set_header("X-Content-Type-Options", "nosniff");
        response.set_header("Referrer-Policy", "no-referrer");
        response.set_content(page, "text/html; charset=utf-8");
    }

    void serveEvents(const httplib::Request& request, httplib::Response& response)
    {
        // A page that reconnects says which update it saw last, as "run.version".
        std::uint64_t since = 0;
        const std::string last = request.get_header_value("Last-Event-ID");
        if (const std::size_t dot = last.rfind('.'); dot != std::string::npos && last.substr(0, dot) == runId)
            since = std::strtoull(last.c_str() + dot + 1, nullptr, 10);
        auto client = std::make_shared<Client>();
        {
            std::lock_guard lock(mutex);
            if (clients.size() >= kMaxClients || stopping) {
                response.status = 503;
                response.set_content("Too many pages are open.\n", "text/plain; charset=utf-8");
                return;
            }
            if (since < rows.version())
                client->queue.push_back(std::make_shared<const std::string>(event(since)));
            clients.push_back(client);
        }
        response.set_header("Cache-Control", "no-store");
        response.set_header("X-Accel-Buffering", "no"); // a reverse proxy passes each update at once
        response.set_chunked_content_provider(
            "text/event-stream",
            [this, client](std::size_t, httplib::DataSink& sink) {
                std::deque<std::shared_ptr<const std::string>> sending;
                {
                    std::unique_lock lock(client->mutex);
                    client->wake.wait_for(lock, kKeepAlive,
                                          [&] { return !client->queue.empty() || client->dropped || stopping; });
                    if (client->dropped || stopping)
                        return false;
                    sending.swap(client->queue);
                    client->queuedBytes = 0;
                }
                if (sending.empty())
                    return sink.write(": still here\n\n", 14);
                // In slices: the library copies what it writes into a chunk of its own, and
                // small copies keep the memory of a page's thread small however large an update.
                constexpr std::size_t kSlice = std::size_t(64) << 10;
                for (const auto& text : sending)
                    for (std::size_t at = 0; at < text->size(); at += kSlice)
                        if (!sink.write(text->data() + at, std::min(kSlice, text->size() - at)))
                            return false;
                return true;
            },
            [this, client](bool) {
                std::lock_guard lock(mutex);
                clients.remove(client);
            });
    }

    // One update as an event: its id names the run and the update, so that a
    // page that reconnects gets what it missed.
    std::string event(std::uint64_t since) const
    {
        std::string text = "id: " + runId + "." + std::to_string(rows.version()) + "\nevent: rows\ndata: ";
        rows.appendChangesSince(text, since);
        text += "\n\n";
        return text;
    }
};

LiveServer::LiveServer()
    : impl(std::make_unique<Impl>())
{
}

LiveServer::~LiveServer()
{
    stop();
}

bool LiveServer::start(const ServeAddress& address, const engine::ScanSettings& settings, std::string* why,
                       bool tokenAlways)
{
    Impl& s = *impl;
    s.bound = address;
    s.machineNames = machineNames();
    s.token = address.loopback() && !tokenAlways ? std::string() : randomToken();
    s.runId = randomToken().substr(0, 12);
    s.page = LiveReportPage(settings);
    // A thread for each page that may be open, and a few for pages being loaded.
    s.http.new_task_queue = [] { return new httplib::ThreadPool(kMaxClients + 8); };
    s.http.set_keep_alive_timeout(2);
    s.http.set_write_timeout(5);
    s.http.set_payload_max_length(1 << 16);
    s.http.set_pre_routing_handler([&s](const httplib::Request& request, httplib::Response& response) {
        return s.refused(request, response) ? httplib::Server::HandlerResponse::Handled
                                            : httplib::Server::HandlerResponse::Unhandled;
    });
    s.http.Get("/",
               [&s](const httplib::Request& request, httplib::Response& response) { s.servePage(request, response); });
    s.http.Get("/events", [&s](const httplib::Request& request, httplib::Response& response) {
        s.serveEvents(request, response);
    });
    if (address.port == 0) {
        const int port = s.http.bind_to_any_port(address.host);
        if (port < 0) {
            if (why)
                *why = "cannot listen at " + address.host;
            return false;
        }
        s.bound.port = port;
    } else if (!s.http.bind_to_port(address.host, address.port)) {
        if (why)
            *why = "cannot listen at " + address.host + " port " + std::to_string(address.port)
                + " (in use, or not an address of this machine)";
        return false;
    }
    s.listener = std::thread([&s] { s.http.listen_after_bind(); });
    return true;
}

std::string LiveServer::url() const
{
    const ServeAddress& a = impl->bound;
    const std::string host = a.host.find(':') != std::string::npos ? "[" + a.host + "]" : a.host;
    std::string url = "http://" + host + ":" + std::to_string(a.port) + "/";
    if (!impl->token.empty())
        url += "?token=" + impl->token;
    return url;
}

ServeAddress LiveServer::address() const
{
    return impl->bound;
}

void LiveServer::publish(const engine::ResultsToWrite& scan, const engine::ResultTable& rows, bool bySite,
                         const std::vector<std::vector<std::size_t>>& siteMembers)
{
    Impl& s = *impl;
    const std::string time = QTime::currentTime().toString(QStringLiteral("HH:mm:ss")).toStdString();
    std::lock_guard lock(s.mutex);
    const std::uint64_t before = s.rows.version();
    if (!s.rows.take(scan, rows, bySite, siteMembers, time))
        return; // a round that changed nothing sends nothing
    const auto text = std::make_shared<const std::string>(s.event(before));
    for (const std::shared_ptr<Client>& client : s.clients) {
        {
            std::lock_guard clientLock(client->mutex);
            // One update is always taken, however large (a page's first holds every row); more wait
            // only up to the limit: a page that reads takes them off its queue long before.
            if (!client->queue.empty() && client->queuedBytes + text->size() > kQueueLimitBytes) {
                client->dropped = true; // it does not read: its connection ends
                client->queue.clear();
            } else {
                client->queue.push_back(text);
                client->queuedBytes += text->size();
            }
        }
        client->wake.notify_one();
    }
}

std::size_t LiveServer::clientCount() const
{
    std::lock_guard lock(impl->mutex);
    return impl->clients.size();
}

void LiveServer::stop()
{
    Impl& s = *impl;
    if (!s.listener.joinable())
        return;
    s.stopping = true;
    {
        std::lock_guard lock(s.mutex);
        for (const std::shared_ptr<Client>& client : s.clients) {
            {
                std::lock_guard clientLock(client->mutex);
                client->dropped = true;
            }
            client->wake.notify_one();
        }
    }
    s.http.stop();
    s.listener.join();
}

} // namespace backtrail::serve
