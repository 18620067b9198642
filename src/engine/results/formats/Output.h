#pragma once

#include <QSaveFile>
#include <QString>

#include <memory>
#include <ostream>
#include <string>

namespace backtrail::engine {

// Output goes to the stream or, with --output, to a file that is replaced
// only when everything was written.
class Output
{
public:
    Output(std::ostream& stream, const QString& path)
        : out(stream)
    {
        if (!path.isEmpty()) {
            file = std::make_unique<QSaveFile>(path);
            ok = file->open(QIODevice::WriteOnly);
        }
    }
    void write(std::string& text)
    {
        if (file)
            ok = ok && file->write(text.data(), qint64(text.size())) == qint64(text.size());
        else
            out.write(text.data(), std::streamsize(text.size()));
        text.clear();
    }
    // Writes when enough has gathered, so output of any size streams in bounded memory.
    void writeSome(std::string& text)
    {
        if (text.size() >= (std::size_t(1) << 16))
            write(text);
    }
    bool finish(QString* error)
    {
        if (!file) {
            out.flush();
            return bool(out);
        }
        if (ok && file->commit())
            return true;
        *error = file->errorString();
        file->cancelWriting();
        return false;
    }

private:
    std::ostream& out;
    std::unique_ptr<QSaveFile> file;
    bool ok = true;
};

} // namespace backtrail::engine
