#pragma once

// What the source lists hold once read: shared by their reading, their
// matching and their cache file.

#include "SourceLists.h"
#include "engine/base/TextHash.h"

#include <QString>

#include <re2/re2.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace backtrail::engine {

// A pattern of the lists: "/regex/", else a text matched as it is.
struct Pattern
{
    std::string text;
    std::shared_ptr<const RE2> regex;
};

/// Compiles `text` into `pattern` ("/regex/" as a regex); false with the reason when it does not compile.
bool compilePattern(const std::string& text, Pattern& pattern, std::string& reason);

struct SourceLists::Data
{
    struct Group
    {
        std::vector<Pattern> params;
        std::vector<Pattern> hidden;
        std::vector<std::string> charsets;
    };
    struct Entry
    {
        SourceKind kind;
        std::uint32_t nameIndex;
        std::uint32_t group; // search engines' blocks; 0 for the others
        std::uint32_t order; // place in the lists
        std::string text; // as written
        std::string host; // lower case, without a leading "www."
        std::string path; // "/P", or empty
        // A search-engine host with "{}": its labels, and whether the last is one.
        std::vector<std::string> labels;
        bool suffixWildcard = false;
    };
    std::vector<std::string> names;
    std::vector<Group> groups;
    std::vector<Entry> entries;
    // Entries by host: AI assistants and social networks match the host and
    // its subdomains, search engines without "{}" the host alone.
    struct HostHash
    {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const noexcept { return std::size_t(TextHash(text)); }
    };
    std::unordered_map<std::string, std::vector<std::uint32_t>, HostHash, std::equal_to<>> byHost;
    std::vector<std::uint32_t> wildcards; // search engines with "{}"

    /// Whether a search-engine entry with "{}" matches the host, cut into its labels.
    bool hostMatchesWildcard(const Entry& entry, const std::string& host,
                             const std::vector<std::string_view>& labels) const;
    bool searchCounts(const Entry& entry, std::string_view referrer, const ReferrerParts& parts,
                      std::string& words) const;
};

/// The cache file of the source lists, and the version of what it holds.
QString SourceListsCacheName();
inline constexpr std::uint32_t kSourceListsCacheFormat = 1;

/// The lists as the cache file holds them: the names, the search engines'
/// blocks and the entries as the lists' reading leaves them.
std::string SourceListsCacheOf(const SourceLists::Data& data);
/// The lists as SourceListsCacheOf() wrote them; false when the bytes do not make them.
bool ReadSourceListsCache(std::string_view bytes, SourceLists::Data& data);

} // namespace backtrail::engine
