// The visitor lists parsed once and read back from the cache folder: what is
// read back answers as the lists do, and a damaged or stale file is made anew.
#include "TestSupport.h"

#include "engine/base/CacheFile.h"
#include "engine/visitors/CrawlerList.h"
#include "engine/visitors/ShippedLists.h"
#include "engine/visitors/SourceLists.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <map>
#include <random>
#include <string>
#include <vector>

using namespace backtrail::engine;

namespace {

// The cache folder is a fresh one for the test's time.
struct CacheFolder
{
    QTemporaryDir dir;
    CacheFolder() { cachefile::SetFolder(dir.path()); }
    ~CacheFolder() { cachefile::SetFolder({}); }
    QString file(const char* name) const { return QDir(dir.path()).filePath(QLatin1String(name)); }
};

// The file's inode: a file stored anew is another (it replaces the old one
// by a rename), so an unchanged one was read back, not parsed again.
ino_t inodeOf(const QString& path)
{
    struct stat info
    {
    };
    return ::stat(path.toLocal8Bit().constData(), &info) == 0 ? info.st_ino : 0;
}

// Ways a file goes bad: cut short, a byte changed, emptied, or other bytes.
void damage(const QString& path, std::mt19937& random, int how)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    file.close();
    ASSERT_GT(bytes.size(), 40);
    switch (how % 4) {
    case 0:
        bytes.truncate(qsizetype(random() % std::uint32_t(bytes.size())));
        break;
    case 1:
        bytes[qsizetype(random() % std::uint32_t(bytes.size()))] ^= char(1 + random() % 255);
        break;
    case 2:
        bytes.clear();
        break;
    default:
        for (char& c : bytes)
            c = char(random());
    }
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

std::vector<std::string> userAgents(std::mt19937& random)
{
    const char* const pieces[] = {"Mozilla/5.0 ", "(compatible; ", "Googlebot/2.1", "bingbot",       "GPTBot/1.0",
                                  "Fetcher ",     "GoodBot/",      "AhrefsBot",     "; +http://x/)", "Safari/537"};
    std::vector<std::string> agents;
    for (int i = 0; i < 400; ++i) {
        std::string agent;
        for (std::uint32_t n = 1 + random() % 4; n > 0; --n)
            agent += pieces[random() % std::size(pieces)];
        agents.push_back(agent);
    }
    return agents;
}

void expectSameCrawlers(const CrawlerList& got, const CrawlerList& expected, const std::vector<std::string>& agents)
{
    ASSERT_EQ(got.patternCount(), expected.patternCount());
    ASSERT_EQ(got.rejected().size(), expected.rejected().size());
    for (std::size_t i = 0; i < got.rejected().size(); ++i) {
        EXPECT_EQ(got.rejected()[i].entry, expected.rejected()[i].entry);
        EXPECT_EQ(got.rejected()[i].pattern, expected.rejected()[i].pattern);
        EXPECT_EQ(got.rejected()[i].reason, expected.rejected()[i].reason);
    }
    EXPECT_TRUE(got.error().isEmpty());
    for (const std::string& agent : agents)
        ASSERT_EQ(got.markOf(agent), expected.markOf(agent)) << agent;
}

std::vector<std::string> referrers(std::mt19937& random)
{
    const char* const hosts[] = {"www.google.com", "google.co.uk", "chatgpt.com", "www.facebook.com", "t.co",
                                 "duckduckgo.com", "bing.com",     "example.org", "perplexity.ai",    "x.com"};
    const char* const rests[] = {"/", "/search?q=hello", "/url?q=a&url=b", "/c/1", "/?p=x%20y", ""};
    std::vector<std::string> texts;
    for (int i = 0; i < 400; ++i)
        texts.push_back(std::string(random() % 2 ? "https://" : "http://") + hosts[random() % std::size(hosts)]
                        + rests[random() % std::size(rests)]);
    return texts;
}

} // namespace

TEST(ListCache, CrawlerListsReadBackAnswerAsParsedAndDamageIsRepaired)
{
    const CacheFolder folder;
    std::mt19937 random(35);
    const std::vector<std::string> agents = userAgents(random);
    const std::string_view small
        = R"([{"pattern": "GoodBot\\/"}, {"pattern": "Broken(Bot"}, {"url": "x"}, {"pattern": "^Fetcher ", "tags": ["search-engine"]}])";
    for (const std::string_view json : {ShippedCrawlerUserAgentsJson(), small}) {
        const QString path = folder.file("crawler-list.cache");
        const CrawlerList parsed = CrawlerList::FromJson(json);
        const ino_t stored = inodeOf(path);
        ASSERT_NE(stored, 0u);
        expectSameCrawlers(CrawlerList::FromJson(json), parsed, agents);
        EXPECT_EQ(inodeOf(path), stored); // read back
        for (int how = 0; how < 8; ++how) {
            damage(path, random, how);
            const ino_t damaged = inodeOf(path);
            expectSameCrawlers(CrawlerList::FromJson(json), parsed, agents);
            const ino_t repaired = inodeOf(path);
            EXPECT_NE(repaired, damaged); // parsed again, and stored
            expectSameCrawlers(CrawlerList::FromJson(json), parsed, agents);
            EXPECT_EQ(inodeOf(path), repaired); // read back again
        }
    }
    // A file made from the other list is stale for this one.
    expectSameCrawlers(CrawlerList::FromJson(small), CrawlerList::FromJson(small), agents);
    EXPECT_EQ(CrawlerList::FromJson(small).patternCount(), 2u);
    EXPECT_GT(CrawlerList::FromJson(ShippedCrawlerUserAgentsJson()).patternCount(), 100u);
}

TEST(ListCache, SourceListsReadBackClassifyAsParsedAndDamageIsRepaired)
{
    const CacheFolder folder;
    std::mt19937 random(3535);
    const std::vector<std::string> texts = referrers(random);
    SourceLists parsed;
    ASSERT_TRUE(SourceLists::FromYaml(ShippedSearchEnginesYml(), ShippedSocialsYml(), ShippedAIAssistantsYml(), parsed,
                                      nullptr));
    const QString path = folder.file("source-lists.cache");
    ASSERT_NE(inodeOf(path), 0u);
    std::map<SourceKind, int> kinds;
    for (int how = 0; how < 9; ++how) {
        if (how > 0)
            damage(path, random, how);
        const ino_t before = inodeOf(path);
        SourceLists read;
        ASSERT_TRUE(SourceLists::FromYaml(ShippedSearchEnginesYml(), ShippedSocialsYml(), ShippedAIAssistantsYml(),
                                          read, nullptr));
        // Read back when whole, parsed again and stored when damaged.
        EXPECT_EQ(inodeOf(path) == before, how == 0) << how;
        ASSERT_EQ(read.size(), parsed.size());
        for (const std::string& referrer : texts) {
            ASSERT_EQ(read.classify(referrer), parsed.classify(referrer)) << referrer;
            ++kinds[parsed.classify(referrer).kind];
        }
    }
    EXPECT_GT(kinds[SourceKind::Search], 0);
    EXPECT_GT(kinds[SourceKind::Ai], 0);
    EXPECT_GT(kinds[SourceKind::Social], 0);

    // Other lists: the file is stale, and they are read as they are.
    const std::string_view empty = "{}";
    SourceLists other;
    ASSERT_TRUE(SourceLists::FromYaml(empty, empty, "Helper:\n  - helper.example\n", other, nullptr));
    EXPECT_EQ(other.size(), 1u);
    EXPECT_EQ(other.classify("http://helper.example/").name, "Helper");
}
