// The run log's date and time in a Czech time zone: summer and winter time,
// the hours around both switches, a late evening in summer and the midnight
// rule, under the C and the Czech locale. CTest runs this suite with
// TZ=Europe/Prague; the fixture sets it as well, so a run by hand checks the
// same.
#include <gtest/gtest.h>

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

#include "platform/datetime.h"
#include "tests/support/TestSupport.h"

using namespace znx;

namespace {

struct Case {
    const char* What;
    long long Utc;     // seconds since 1970-01-01 00:00:00 UTC
    const char* Iso;   // the log's form under the C locale
    const char* Czech; // under cs_CZ (glibc: d.m.yyyy; Windows: d. m. yyyy, H:mm:ss)
    const char* WinCzech;
};

const Case kCases[] = {
    {"summer time", 1751356800, "2025-07-01 10:00:00", "1.7.2025 10:00:00", "1. 7. 2025 10:00:00"},
    {"winter time", 1736931600, "2025-01-15 10:00:00", "15.1.2025 10:00:00", "15. 1. 2025 10:00:00"},
    {"last second before summer time", 1743296399, "2025-03-30 01:59:59", "30.3.2025 01:59:59", "30. 3. 2025 1:59:59"},
    {"first second of summer time", 1743296400, "2025-03-30 03:00:00", "30.3.2025 03:00:00", "30. 3. 2025 3:00:00"},
    {"last second of summer time", 1761440399, "2025-10-26 02:59:59", "26.10.2025 02:59:59", "26. 10. 2025 2:59:59"},
    {"first second of winter time", 1761440400, "2025-10-26 02:00:00", "26.10.2025 02:00:00", "26. 10. 2025 2:00:00"},
    {"23:30 in summer keeps its day", 1751405400, "2025-07-01 23:30:00", "1.7.2025 23:30:00", "1. 7. 2025 23:30:00"},
    {"midnight in summer: the date alone", 1751407200, "2025-07-02", "2.7.2025", "2. 7. 2025"},
    {"a second after midnight", 1751407201, "2025-07-02 00:00:01", "2.7.2025 00:00:01", "2. 7. 2025 0:00:01"},
    {"midnight of the new year in winter", 1767222000, "2026-01-01", "1.1.2026", "1. 1. 2026"},
};

std::string LogForm(long long utc) {
    return FormatLogDateTime(ToLocalTime(std::chrono::system_clock::from_time_t(static_cast<std::time_t>(utc))));
}

class DateTimePrague : public ::testing::Test {
protected:
    void SetUp() override {
#ifndef _WIN32
        ASSERT_TRUE(std::filesystem::exists("/usr/share/zoneinfo/Europe/Prague")) << "the time zone data (tzdata)";
        env_.Set("TZ", "Europe/Prague");
        tzset();
#endif
    }
    void TearDown() override {
#ifndef _WIN32
        std::setlocale(LC_TIME, "C");
#endif
    }
    test::ScopedEnv env_;
};

} // namespace

#ifndef _WIN32
TEST_F(DateTimePrague, CLocaleGivesTheIsoForm) {
    ASSERT_NE(std::setlocale(LC_TIME, "C"), nullptr);
    for (const Case& c : kCases) EXPECT_EQ(LogForm(c.Utc), c.Iso) << c.What;
}

TEST_F(DateTimePrague, CzechLocaleGivesItsShortDateAndLongTime) {
    test::TempDir dir;
    const std::string locales = dir.Path() + "/locales";
    std::filesystem::create_directory(locales);
    const test::ProcessResult made =
        test::RunProcess({"/usr/bin/localedef", "-i", "cs_CZ", "-f", "UTF-8", locales + "/cs_CZ.UTF-8"});
    ASSERT_EQ(made.exitCode, 0) << "localedef (package locales): " << made.err;
    env_.Set("LOCPATH", locales);
    ASSERT_NE(std::setlocale(LC_TIME, "cs_CZ.UTF-8"), nullptr);
    for (const Case& c : kCases) EXPECT_EQ(LogForm(c.Utc), c.Czech) << c.What;
}
#else
// The Windows suites run under Wine on a Czech system (LC_ALL=cs_CZ.UTF-8);
// the system's time zone follows TZ of the process that starts them.
TEST_F(DateTimePrague, CzechRegionalFormsUnderWindows) {
    TIME_ZONE_INFORMATION zone{};
    GetTimeZoneInformation(&zone);
    ASSERT_EQ(zone.Bias, -60) << "the suite runs with TZ=Europe/Prague";
    for (const Case& c : kCases) EXPECT_EQ(LogForm(c.Utc), c.WinCzech) << c.What;
}
#endif
