#pragma once

// What a test of the scanner's command runs it with: the command run in this
// process with its output captured, and a folder of its own for the files it
// reads and its settings.

#include "ScanCommand.h"

#include "engine/base/Settings.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace backtrail::testing {

struct Outcome
{
    int status;
    std::string out;
    std::string err;
};

class CommandTest : public ::testing::Test
{
protected:
    Outcome run(const QStringList& arguments)
    {
        std::ostringstream out, err;
        const int status = cli::RunScanCommand(arguments, store, {out, err, false});
        return {status, out.str(), err.str()};
    }

    QTemporaryDir dir;
    engine::IniSettingsStore store {dir.filePath(QStringLiteral("settings/Backtrail.ini"))};
};

class ScanCommand : public CommandTest
{
protected:
    QString write(const QString& name, const std::string& bytes)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes.data(), qint64(bytes.size()));
        return path;
    }
    static QJsonObject json(const std::string& text)
    {
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(text), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
        return doc.object();
    }
};

} // namespace backtrail::testing
