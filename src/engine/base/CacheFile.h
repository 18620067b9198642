#pragma once

#include <QString>

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace backtrail::engine {

/// Values worked out from some texts (the visitor lists parsed, say), kept in
/// a file of the user's cache folder so that the next run reads them back
/// instead of working them out again. A file is known by its name and by the
/// texts it was made from: one made from other texts (stale) or one whose
/// bytes do not add up (damaged) is never trusted; the caller works the value
/// out again and stores it anew.
namespace cachefile {

/// The folder the files live in: QStandardPaths::CacheLocation unless set
/// (tests set a folder of their own).
void SetFolder(const QString& folder);
QString Folder();

/// The key of the texts a value is made from (and of this build's way of
/// making it: `format` is bumped when what is stored changes).
std::uint64_t KeyOf(std::uint32_t format, std::initializer_list<std::string_view> texts);

/// The bytes stored under `name` for `key`; nullopt when there are none, or
/// they are stale or damaged.
std::optional<std::string> Load(const QString& name, std::uint64_t key);

/// Stores the bytes under `name` for `key`, replacing the file at once (a
/// reader sees the old file or the new one, never half of one). A failure
/// only costs the next run the work.
void Store(const QString& name, std::uint64_t key, std::string_view payload);

} // namespace cachefile

/// Writes the values of a cache file's bytes: integers, and texts with their length.
class CacheWriter
{
public:
    void number(std::uint32_t value);
    void text(std::string_view value);
    std::string bytes;
};

/// Reads them back; any read past the end, or a length beyond it, fails it
/// (and every read after): the bytes are damaged.
class CacheReader
{
public:
    explicit CacheReader(std::string_view bytes)
        : rest(bytes)
    {
    }
    bool number(std::uint32_t& value);
    bool text(std::string& value);
    bool failed() const { return broken; }
    bool atEnd() const { return !broken && rest.empty(); }

private:
    std::string_view rest;
    bool broken = false;
};

} // namespace backtrail::engine
