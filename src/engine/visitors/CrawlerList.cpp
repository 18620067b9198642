#include "CrawlerList.h"
#include "engine/base/CacheFile.h"
#include "engine/base/TextHash.h"

#include "ShippedLists.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>

#include <re2/re2.h>
#include <re2/set.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <string>

namespace backtrail::engine {

struct CrawlerList::Compiled
{
    std::vector<std::string> patterns;
    /// Each pattern's bot mark: the kind its first tag names.
    std::vector<std::uint8_t> marks;
    std::vector<Rejected> rejected;
    QString error;
    /// What RE2 may use for all patterns at once.
    std::int64_t memoryBudget = kDefaultMemoryBudget;

    /// All patterns at once, compiled on first need (a scan without a user
    /// agent never compiles them); null when there are none or they did not
    /// fit the budget.
    const RE2::Set* combined() const
    {
        std::call_once(setBuilt, [this] {
            if (patterns.empty())
                return;
            RE2::Options options;
            options.set_log_errors(false);
            options.set_max_mem(memoryBudget);
            auto built = std::make_unique<RE2::Set>(options, RE2::UNANCHORED);
            for (const std::string& pattern : patterns) {
                // (Each was added once already; should one fail now, the set's
                // numbers would no longer be the patterns' places.)
                if (built->Add(re2::StringPiece(pattern.data(), pattern.size()), nullptr) < 0)
                    return;
            }
            if (built->Compile())
                set = std::move(built);
        });
        return set.get();
    }

    /// The patterns one by one, compiled on first need: when the set could not
    /// be built, or in the unexpected case that its matching runs out of memory.
    mutable std::once_flag singlesBuilt;
    mutable std::vector<std::unique_ptr<RE2>> singles;

private:
    mutable std::once_flag setBuilt;
    mutable std::unique_ptr<RE2::Set> set;

public:
    std::uint8_t matchOneByOne(std::string_view text) const
    {
        std::call_once(singlesBuilt, [this] {
            RE2::Options options;
            options.set_log_errors(false);
            singles.resize(patterns.size());
            for (std::size_t i = 0; i < patterns.size(); ++i) {
                auto single = std::make_unique<RE2>(patterns[i], options);
                if (single->ok())
                    singles[i] = std::move(single);
            }
        });
        const re2::StringPiece piece(text.data(), text.size());
        for (std::size_t i = 0; i < singles.size(); ++i) {
            if (singles[i] && RE2::PartialMatch(piece, *singles[i]))
                return marks[i];
        }
        return kPersonMark;
    }

    /// The mark of the first pattern that matches the text; kPersonMark when none does.
    std::uint8_t match(std::string_view text) const
    {
        if (patterns.empty())
            return kPersonMark;
        if (const RE2::Set* all = combined()) {
            RE2::Set::ErrorInfo info {RE2::Set::kNoError};
            const re2::StringPiece piece(text.data(), text.size());
            // Most user agents are people's: whether any pattern matches is
            // asked first, which may stop early; which ones only for a crawler.
            if (all->Match(piece, nullptr, &info)) {
                // The set's numbers are the patterns' places in `patterns`.
                std::vector<int> matched;
                if (all->Match(piece, &matched, &info) && !matched.empty())
                    return marks[std::size_t(*std::min_element(matched.begin(), matched.end()))];
            }
            if (info.kind == RE2::Set::kNoError)
                return kPersonMark;
        }
        return matchOneByOne(text);
    }
};

CrawlerList::CrawlerList()
    : compiled(std::make_shared<const Compiled>())
{
}

CrawlerList::CrawlerList(std::shared_ptr<const Compiled> patterns)
    : compiled(std::move(patterns))
{
}

CrawlerList::CrawlerList(const CrawlerList& other)
    : compiled(other.compiled)
    , cacheLimit(other.cacheLimit)
{
}

CrawlerList& CrawlerList::operator=(const CrawlerList& other)
{
    if (this != &other) {
        compiled = other.compiled;
        cacheLimit = other.cacheLimit;
        forgetLast();
        newer.clear();
        older.clear();
    }
    return *this;
}

CrawlerList::~CrawlerList() = default;

namespace {

// The crawler list's cache file, and the version of what it holds: an entry
// is 0, its pattern and its first tag, or 1, its place, its pattern and why
// it was left out.
const QString kCacheName = QStringLiteral("crawler-list.cache");
constexpr std::uint32_t kCacheFormat = 1;

} // namespace

CrawlerList CrawlerList::FromJson(std::string_view json, std::int64_t memoryBudget)
{
    auto result = std::make_shared<Compiled>();
    result->memoryBudget = memoryBudget;
    const std::uint64_t key = cachefile::KeyOf(kCacheFormat, {json, std::to_string(memoryBudget)});
    if (const std::optional<std::string> cached = cachefile::Load(kCacheName, key)) {
        CacheReader reader(*cached);
        std::uint32_t count = 0;
        reader.number(count);
        for (std::uint32_t i = 0; i < count && !reader.failed(); ++i) {
            std::uint32_t kind = 0;
            std::string pattern;
            std::string other;
            std::uint32_t place = 0;
            if (!reader.number(kind) || (kind == 1 && !reader.number(place)) || !reader.text(pattern)
                || !reader.text(other) || kind > 1)
                break;
            if (kind == 1) {
                result->rejected.push_back({place, std::move(pattern), std::move(other)});
                continue;
            }
            result->patterns.push_back(std::move(pattern));
            result->marks.push_back(CrawlerKindMark(other));
        }
        if (reader.atEnd())
            return CrawlerList(std::move(result));
        // Damaged: read again from the list.
        result = std::make_shared<Compiled>();
        result->memoryBudget = memoryBudget;
    }

    QJsonParseError parseError;
    const QJsonDocument document
        = QJsonDocument::fromJson(QByteArray::fromRawData(json.data(), qsizetype(json.size())), &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        result->error = QStringLiteral("the crawler list is no JSON: %1 at byte %2")
                            .arg(parseError.errorString())
                            .arg(parseError.offset);
        return CrawlerList(std::move(result));
    }
    if (!document.isArray()) {
        result->error = QStringLiteral("the crawler list is no JSON array");
        return CrawlerList(std::move(result));
    }

    // Each pattern is added to a set to learn whether RE2 takes it; the set
    // that matches is compiled when first needed.
    RE2::Options options;
    options.set_log_errors(false);
    options.set_max_mem(memoryBudget);
    RE2::Set check(options, RE2::UNANCHORED);
    CacheWriter cache;
    const QJsonArray entries = document.array();
    cache.number(std::uint32_t(entries.size()));
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const QJsonValue pattern = entries.at(i).toObject().value(QLatin1String("pattern"));
        if (!pattern.isString()) {
            result->rejected.push_back({std::size_t(i), {}, "the entry has no pattern"});
            cache.number(1);
            cache.number(std::uint32_t(i));
            cache.text({});
            cache.text(result->rejected.back().reason);
            continue;
        }
        std::string text = pattern.toString().toStdString();
        std::string reason;
        if (check.Add(re2::StringPiece(text.data(), text.size()), &reason) < 0) {
            cache.number(1);
            cache.number(std::uint32_t(i));
            cache.text(text);
            cache.text(reason);
            result->rejected.push_back({std::size_t(i), std::move(text), std::move(reason)});
            continue;
        }
        const QJsonArray tags = entries.at(i).toObject().value(QLatin1String("tags")).toArray();
        const QByteArray kind = tags.isEmpty() ? QByteArray() : tags.first().toString().toUtf8();
        const std::string_view tag(kind.constData(), std::size_t(kind.size()));
        cache.number(0);
        cache.text(text);
        cache.text(tag);
        result->patterns.push_back(std::move(text));
        result->marks.push_back(CrawlerKindMark(tag));
    }
    cachefile::Store(kCacheName, key, cache.bytes);
    return CrawlerList(std::move(result));
}

const CrawlerList& CrawlerList::Shipped()
{
    static const CrawlerList shipped = FromJson(ShippedCrawlerUserAgentsJson());
    return shipped;
}

std::uint8_t CrawlerList::crawlerMark(std::string_view userAgent)
{
    if (lastKnown && userAgent == lastAgent)
        return lastAnswer;
    const std::uint64_t hash = TextHash(userAgent);
    const std::uint8_t* hit = newer.find(hash, userAgent);
    std::uint8_t answer = kPersonMark;
    if (hit) {
        answer = *hit;
    } else {
        const std::uint8_t* olderHit = older.find(hash, userAgent);
        answer = olderHit ? *olderHit : compiled->match(userAgent);
        if (userAgent.size() <= kLongestCachedUserAgent) {
            if (newer.size() >= cacheLimit) {
                older = std::move(newer);
                newer = Cache();
            }
            newer.insert(hash, userAgent, answer);
        }
    }
    // Too long an agent is not kept here either: the memory stays bounded.
    lastKnown = userAgent.size() <= kLongestCachedUserAgent;
    if (lastKnown) {
        lastAgent.assign(userAgent);
        lastAnswer = answer;
    }
    return answer;
}

const std::uint8_t* CrawlerList::Cache::find(std::uint64_t hash, std::string_view text) const
{
    const Slot* slot = table.find(hash, [&](const Slot& held) {
        return held.hash == hash && held.length == text.size()
            && std::string_view(bytes).substr(held.offset, held.length) == text;
    });
    return slot ? &slot->answer : nullptr;
}

void CrawlerList::Cache::insert(std::uint64_t hash, std::string_view text, std::uint8_t answer)
{
    table.add(hash, {hash, std::uint32_t(bytes.size()), std::uint32_t(text.size()), true, answer},
              [](const Slot& held) { return held.hash; });
    bytes.append(text);
}

void CrawlerList::Cache::clear()
{
    table.clear();
    bytes.clear();
}

bool CrawlerList::matches(std::string_view userAgent) const
{
    return compiled->match(userAgent) != kPersonMark;
}

std::uint8_t CrawlerList::markOf(std::string_view userAgent) const
{
    return compiled->match(userAgent);
}

std::size_t CrawlerList::patternCount() const
{
    return compiled->patterns.size();
}

const std::vector<CrawlerList::Rejected>& CrawlerList::rejected() const
{
    return compiled->rejected;
}

QString CrawlerList::error() const
{
    return compiled->error;
}

bool CrawlerList::matchesAllAtOnce() const
{
    return compiled->combined() != nullptr || compiled->patterns.empty();
}

void CrawlerList::setCacheLimit(std::size_t limit)
{
    cacheLimit = limit > 0 ? limit : 1;
    forgetLast();
    newer.clear();
    older.clear();
}

} // namespace backtrail::engine
