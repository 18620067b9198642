// The live report's server answering plain HTTP requests on 127.0.0.1: the
// page and its events and nothing else, GET only, its own Host only, the
// token and its cookie where asked for; a page that never reads is dropped
// while rounds go on. And the address rules it is built on.
#include "LiveServer.h"
#include "ServeAddress.h"

#include "engine/results/ResultTable.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace backtrail::serve {
namespace {

TEST(ServeAddress, ReadsPortAloneAddressAndPortAndBracketedIpv6)
{
    struct Case
    {
        const char* text;
        bool ok;
        const char* host;
        int port;
    };
    for (const Case& c : {Case {"8080", true, "127.0.0.1", 8080}, Case {"0.0.0.0:80", true, "0.0.0.0", 80},
                          Case {"[::1]:9000", true, "::1", 9000}, Case {"box.example:1", true, "box.example", 1},
                          Case {"::1:9000", false, "", 0}, Case {"x:70000", false, "", 0}, Case {":80", false, "", 0},
                          Case {"a b:80", false, "", 0}, Case {"80x", false, "", 0}, Case {"", false, "", 0}}) {
        const auto address = ParseServeAddress(c.text);
        ASSERT_EQ(address.has_value(), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(address->host, c.host) << c.text;
            EXPECT_EQ(address->port, c.port) << c.text;
        }
    }
    EXPECT_TRUE(ParseServeAddress("8080")->loopback());
    EXPECT_TRUE(ParseServeAddress("[::1]:1")->loopback());
    EXPECT_FALSE(ParseServeAddress("0.0.0.0:1")->loopback());
}

TEST(ServeAddress, HostHeaderMustNameTheBoundAddressLocalhostOrTheMachine)
{
    const ServeAddress bound {"192.0.2.7", 8080};
    const std::vector<std::string> machine {"Box"};
    for (const char* good : {"192.0.2.7:8080", "192.0.2.7", "localhost:8080", "LOCALHOST", "box:8080", "BOX"})
        EXPECT_TRUE(HostAllowed(good, bound, machine)) << good;
    for (const char* bad : {"evil.example", "evil.example:8080", "192.0.2.7:8081", "box:80", "", ":8080",
                            "192.0.2.7.evil.example", "localhost.evil.example", "[::1]:8080", "box:8080x"})
        EXPECT_FALSE(HostAllowed(bad, bound, machine)) << bad;
    EXPECT_TRUE(HostAllowed("[::1]:8080", ServeAddress {"::1", 8080}, {}));
}

TEST(ServeAddress, CookieIsFoundByItsWholeName)
{
    EXPECT_EQ(CookieValue("a=1; backtrail_token=xyz; b=2", "backtrail_token"), "xyz");
    EXPECT_EQ(CookieValue("xbacktrail_token=no", "backtrail_token"), "");
    EXPECT_EQ(CookieValue("backtrail_token=", "backtrail_token"), "");
    EXPECT_TRUE(SameSecret("abc", "abc"));
    EXPECT_FALSE(SameSecret("abc", "abd"));
    EXPECT_FALSE(SameSecret("abc", "ab"));
}

class LiveServerTest : public ::testing::Test
{
protected:
    LiveServer server;
    void start(bool token)
    {
        std::string why;
        ASSERT_TRUE(server.start(ServeAddress {"127.0.0.1", 0}, engine::ScanSettings(), &why, token)) << why;
    }
    httplib::Client client() { return httplib::Client("127.0.0.1", server.address().port); }
    std::string host() const { return "127.0.0.1:" + std::to_string(server.address().port); }
};

TEST_F(LiveServerTest, ServesThePageWithItsPolicyAndNothingElse)
{
    start(false);
    httplib::Client http = client();
    const auto page = http.Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("connect-src 'self'"), std::string::npos);
    EXPECT_NE(page->body.find("default-src 'none'"), std::string::npos);
    EXPECT_NE(page->body.find("new EventSource('/events')"), std::string::npos);
    for (const char* path : {"/x", "/events/", "/index.html", "/../etc/passwd"}) {
        const auto other = http.Get(path);
        ASSERT_TRUE(other);
        EXPECT_EQ(other->status, 404) << path;
    }
    for (const auto& answer : {http.Post("/", "x", "text/plain"), http.Put("/", "x", "text/plain"),
                               http.Delete("/events"), http.Options("/")}) {
        ASSERT_TRUE(answer);
        EXPECT_EQ(answer->status, 405);
        EXPECT_EQ(answer->get_header_value("Allow"), "GET");
    }
    for (const char* name : {"evil.example", "127.0.0.1.evil.example", "localhost:1"}) {
        const auto rebound = http.Get("/", {{"Host", name}});
        ASSERT_TRUE(rebound);
        EXPECT_EQ(rebound->status, 421) << name;
    }
    EXPECT_EQ(http.Get("/", {{"Host", "localhost:" + std::to_string(server.address().port)}})->status, 200);
    EXPECT_EQ(server.url(), "http://" + host() + "/");
}

TEST_F(LiveServerTest, TokenSetsAnHttpOnlyStrictCookieAndNothingPassesWithoutIt)
{
    start(true);
    const std::string url = server.url();
    const std::size_t at = url.find("?token=");
    ASSERT_NE(at, std::string::npos);
    const std::string token = url.substr(at + 7);
    httplib::Client http = client();
    for (const char* path : {"/", "/events", "/?token=wrong"})
        EXPECT_EQ(http.Get(path)->status, 403) << path;
    EXPECT_EQ(http.Get("/", {{"Cookie", "backtrail_token=" + token + "x"}})->status, 403);
    // (The events' path takes no token: only the page's address carries it.)
    EXPECT_EQ(http.Get("/events?token=" + token)->status, 403);
    const auto exchanged = http.Get("/?token=" + token);
    ASSERT_TRUE(exchanged);
    EXPECT_EQ(exchanged->status, 303);
    EXPECT_EQ(exchanged->get_header_value("Location"), "/");
    const std::string cookie = exchanged->get_header_value("Set-Cookie");
    EXPECT_NE(cookie.find("backtrail_token=" + token), std::string::npos);
    EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
    EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos);
    const auto page = http.Get("/", {{"Cookie", "other=1; backtrail_token=" + token}});
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    EXPECT_NE(page->body.find("connect-src 'self'"), std::string::npos);
}

// A connection that asks for the events and then never reads a byte.
int silentEventsConnection(int port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_port = htons(std::uint16_t(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0)
        return -1;
    const std::string request = "GET /events HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
    if (::send(fd, request.data(), request.size(), 0) != ssize_t(request.size()))
        return -1;
    return fd;
}

TEST_F(LiveServerTest, PageThatNeverReadsIsDroppedWhileRoundsGoOn)
{
    start(false);
    const int fd = silentEventsConnection(server.address().port);
    ASSERT_GE(fd, 0);
    while (server.clientCount() == 0) // (the server takes the connection on a thread of its own)
        std::this_thread::yield();
    // Rounds that each add many rows with long referrers: far more than the
    // page's queue and its socket's buffers hold. Each round returns at once,
    // whatever the page does; the page is dropped.
    engine::ResultTable rows;
    const std::string padding(2000, 'x');
    engine::ResultsToWrite scan;
    int rounds = 0;
    for (; rounds < 120 && server.clientCount() > 0; ++rounds) {
        for (int k = 0; k < 100; ++k)
            rows.append("HTM", "0000001", "https://r" + std::to_string(rounds * 100 + k) + ".example/" + padding, "/");
        server.publish(scan, rows, false, {});
    }
    // The dropped page's connection ends once the server gives up writing to it.
    for (int k = 0; k < 600 && server.clientCount() > 0; ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(server.clientCount(), 0u) << "after " << rounds << " rounds";
    // A page that reads still gets everything.
    httplib::Client http = client();
    EXPECT_EQ(http.Get("/")->status, 200);
    ::close(fd);
}

TEST_F(LiveServerTest, PageOpenBeforeTheFirstRoundGetsItHoweverLarge)
{
    start(false);
    const int fd = silentEventsConnection(server.address().port);
    ASSERT_GE(fd, 0);
    while (server.clientCount() == 0)
        std::this_thread::yield();
    // The first round's rows: more than a page may have waiting.
    engine::ResultTable rows;
    const std::string padding(2000, 'x');
    for (std::size_t k = 0; k * padding.size() < 2 * LiveServer::kQueueLimitBytes; ++k)
        rows.append("HTM", "0000001", "https://r" + std::to_string(k) + ".example/" + padding, "/");
    server.publish(engine::ResultsToWrite(), rows, false, {});
    const std::string whole = "\"count\":" + std::to_string(rows.size()) + ",";
    std::string got;
    char buffer[1 << 16];
    for (ssize_t n;
         got.find("\n\n", got.find(whole)) == std::string::npos && (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;)
        got.append(buffer, std::size_t(n));
    EXPECT_NE(got.find(whole), std::string::npos) << got.substr(0, 300);
    EXPECT_NE(got.find("https://r" + std::to_string(rows.size() - 1) + ".example/"), std::string::npos);
    ::close(fd);
}

TEST_F(LiveServerTest, NoMoreThan32PagesAtOnce)
{
    start(false);
    std::vector<int> open;
    for (std::size_t k = 0; k < LiveServer::kMaxClients; ++k) {
        open.push_back(silentEventsConnection(server.address().port));
        ASSERT_GE(open.back(), 0);
    }
    while (server.clientCount() < LiveServer::kMaxClients)
        std::this_thread::yield();
    httplib::Client http = client();
    const auto refused = http.Get("/events");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 503);
    for (const int fd : open)
        ::close(fd);
}

} // namespace
} // namespace backtrail::serve
