// backtrail-scan --serve's address: a wrong one is a usage error, said before
// anything is scanned or served; and the help names the option.
#include "ScanCommand.h"

#include "engine/base/Settings.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sstream>

namespace backtrail::cli {
namespace {

TEST(LiveServing, WrongAddressesAndMergeAreUsageErrors)
{
    QTemporaryDir dir;
    const engine::IniSettingsStore store(dir.filePath(QStringLiteral("settings.ini")));
    const QString log = dir.filePath(QStringLiteral("a.log"));
    struct Case
    {
        QStringList arguments;
        const char* says;
    };
    for (const Case& c : {Case {{"--serve", "80x", log}, "--serve takes [ADDRESS:]PORT, not '80x'"},
                          Case {{"--serve", "::1:80", log}, "an IPv6 address goes in brackets"},
                          Case {{"--serve", "a b:80", log}, "no address has"},
                          Case {{"--serve", "70000", log}, "the port is a number from 0 to 65535"}}) {
        std::ostringstream out, err;
        EXPECT_EQ(RunScanCommand(c.arguments, store, {out, err, false}), int(ExitStatus::Usage)) << err.str();
        EXPECT_NE(err.str().find(c.says), std::string::npos) << err.str();
        EXPECT_TRUE(out.str().empty());
    }
    std::ostringstream out, err;
    EXPECT_EQ(RunScanCommand({"--help"}, store, {out, err, false}), int(ExitStatus::Ok));
    EXPECT_NE(out.str().find("--serve <[ADDRESS:]PORT>"), std::string::npos);
    EXPECT_NE(out.str().find("reverse proxy"), std::string::npos);
}

} // namespace
} // namespace backtrail::cli
