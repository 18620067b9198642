#include "SourceListsData.h"

#include "engine/base/CacheFile.h"

#include <algorithm>

namespace backtrail::engine {

namespace {

void writeTexts(CacheWriter& out, const std::vector<std::string>& texts)
{
    out.number(std::uint32_t(texts.size()));
    for (const std::string& text : texts)
        out.text(text);
}

bool readTexts(CacheReader& in, std::vector<std::string>& texts)
{
    std::uint32_t count = 0;
    if (!in.number(count))
        return false;
    texts.resize(std::min<std::uint32_t>(count, 1 << 20));
    for (std::string& text : texts)
        in.text(text);
    return !in.failed() && texts.size() == count;
}

} // namespace

QString SourceListsCacheName()
{
    return QStringLiteral("source-lists.cache");
}

std::string SourceListsCacheOf(const SourceLists::Data& data)
{
    CacheWriter out;
    writeTexts(out, data.names);
    out.number(std::uint32_t(data.groups.size()));
    for (const SourceLists::Data::Group& group : data.groups) {
        for (const std::vector<Pattern>* patterns : {&group.params, &group.hidden}) {
            out.number(std::uint32_t(patterns->size()));
            for (const Pattern& pattern : *patterns)
                out.text(pattern.text);
        }
        writeTexts(out, group.charsets);
    }
    out.number(std::uint32_t(data.entries.size()));
    for (const SourceLists::Data::Entry& entry : data.entries) {
        out.number(std::uint32_t(entry.kind));
        out.number(entry.nameIndex);
        out.number(entry.group);
        out.text(entry.text);
        out.text(entry.host);
        out.text(entry.path);
        writeTexts(out, entry.labels);
        out.number(entry.suffixWildcard ? 1 : 0);
    }
    return std::move(out.bytes);
}

bool ReadSourceListsCache(std::string_view bytes, SourceLists::Data& data)
{
    CacheReader in(bytes);
    std::uint32_t count = 0;
    if (!readTexts(in, data.names) || !in.number(count) || count == 0 || count > bytes.size())
        return false;
    data.groups.resize(count);
    std::string reason;
    for (SourceLists::Data::Group& group : data.groups) {
        for (std::vector<Pattern>* patterns : {&group.params, &group.hidden}) {
            std::vector<std::string> texts;
            if (!readTexts(in, texts))
                return false;
            for (const std::string& text : texts) {
                if (!compilePattern(text, patterns->emplace_back(), reason))
                    return false;
            }
        }
        if (!readTexts(in, group.charsets))
            return false;
    }
    if (!in.number(count) || count > bytes.size())
        return false;
    for (std::uint32_t at = 0; at < count; ++at) {
        SourceLists::Data::Entry entry {SourceKind::Website, 0, 0, at, {}, {}, {}, {}, false};
        std::uint32_t kind = 0;
        std::uint32_t wildcard = 0;
        if (!in.number(kind) || !in.number(entry.nameIndex) || !in.number(entry.group) || !in.text(entry.text)
            || !in.text(entry.host) || !in.text(entry.path) || !readTexts(in, entry.labels) || !in.number(wildcard))
            return false;
        if ((kind != std::uint32_t(SourceKind::Ai) && kind != std::uint32_t(SourceKind::Search)
             && kind != std::uint32_t(SourceKind::Social))
            || entry.nameIndex >= data.names.size() || entry.group >= data.groups.size() || wildcard > 1
            || (wildcard == 1 && entry.labels.empty()))
            return false;
        entry.kind = SourceKind(kind);
        entry.suffixWildcard = wildcard == 1;
        // As readList() files them: a search engine's host with "{}" among the wildcards.
        if (!entry.labels.empty())
            data.wildcards.push_back(at);
        else
            data.byHost[entry.host].push_back(at);
        data.entries.push_back(std::move(entry));
    }
    return in.atEnd();
}

} // namespace backtrail::engine
