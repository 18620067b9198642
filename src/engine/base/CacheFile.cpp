#include "CacheFile.h"

#include "TextHash.h"
#include "engine/base/BuildInfo.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <cstring>
#include <mutex>

namespace backtrail::engine {

namespace {

// The file: this magic, the key, the payload's length and hash, the payload.
constexpr char kMagic[8] = {'B', 'T', 'C', 'A', 'C', 'H', 'E', '1'};
constexpr std::size_t kHeader = sizeof kMagic + 3 * sizeof(std::uint64_t);

std::mutex folderLock;
QString chosenFolder; // under folderLock

void put64(char* at, std::uint64_t value)
{
    std::memcpy(at, &value, sizeof value);
}

std::uint64_t get64(const char* at)
{
    std::uint64_t value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

} // namespace

namespace cachefile {

void SetFolder(const QString& folder)
{
    const std::lock_guard<std::mutex> hold(folderLock);
    chosenFolder = folder;
}

QString Folder()
{
    {
        const std::lock_guard<std::mutex> hold(folderLock);
        if (!chosenFolder.isEmpty())
            return chosenFolder;
    }
    // A program that named itself has a cache folder of its own; one that
    // did not (a test) gets the program's, not the user's whole cache folder.
    const QString own = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (own.isEmpty() || own != QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation))
        return own;
    return QDir(own).filePath(QStringLiteral("backtrail"));
}

std::uint64_t KeyOf(std::uint32_t format, std::initializer_list<std::string_view> texts)
{
    std::uint64_t key = MixHash(TextHash(build::kVersion) ^ format);
    for (const std::string_view text : texts)
        key = MixHash(key ^ TextHash(text) ^ text.size());
    return key;
}

std::optional<std::string> Load(const QString& name, std::uint64_t key)
{
    const QString folder = Folder();
    if (folder.isEmpty())
        return std::nullopt;
    QFile file(QDir(folder).filePath(name));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (std::size_t(bytes.size()) < kHeader || std::memcmp(bytes.constData(), kMagic, sizeof kMagic) != 0)
        return std::nullopt;
    const char* const header = bytes.constData() + sizeof kMagic;
    const std::string_view payload(bytes.constData() + kHeader, std::size_t(bytes.size()) - kHeader);
    if (get64(header) != key || get64(header + 8) != payload.size() || get64(header + 16) != TextHash(payload))
        return std::nullopt;
    return std::string(payload);
}

void Store(const QString& name, std::uint64_t key, std::string_view payload)
{
    const QString folder = Folder();
    if (folder.isEmpty() || !QDir().mkpath(folder))
        return;
    std::string bytes(kHeader, '\0');
    std::memcpy(bytes.data(), kMagic, sizeof kMagic);
    put64(bytes.data() + sizeof kMagic, key);
    put64(bytes.data() + sizeof kMagic + 8, payload.size());
    put64(bytes.data() + sizeof kMagic + 16, TextHash(payload));
    bytes.append(payload);
    QSaveFile file(QDir(folder).filePath(name));
    if (!file.open(QIODevice::WriteOnly))
        return;
    file.write(bytes.data(), qint64(bytes.size()));
    file.commit();
}

} // namespace cachefile

void CacheWriter::number(std::uint32_t value)
{
    bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void CacheWriter::text(std::string_view value)
{
    number(std::uint32_t(value.size()));
    bytes.append(value);
}

bool CacheReader::number(std::uint32_t& value)
{
    if (broken || rest.size() < sizeof value)
        return !(broken = true);
    std::memcpy(&value, rest.data(), sizeof value);
    rest.remove_prefix(sizeof value);
    return true;
}

bool CacheReader::text(std::string& value)
{
    std::uint32_t size = 0;
    if (!number(size) || rest.size() < size)
        return !(broken = true);
    value.assign(rest.substr(0, size));
    rest.remove_prefix(size);
    return true;
}

} // namespace backtrail::engine
