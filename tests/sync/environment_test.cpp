// The collector's default environment hands its lines to the application's log writer, so a
// capture sees them like every other line (and they never interleave with other threads' lines).
#include "core/log.h"
#include "orrivale-sync/io/environment.h"

#include <gtest/gtest.h>

TEST(CollectorEnvironment, SystemLogLinesGoThroughTheLogWriter)
{
    orr::ScopedLogCapture capture;
    auto environment = orrivale_sync::CollectorEnvironment::system();
    environment.log("[LocalIntegrations] sync pass failed: offline\n");
    environment.log("[LocalIntegrations] a line without its line feed");
    EXPECT_EQ(capture.lines(),
        (std::vector<std::string> {
            "[LocalIntegrations] sync pass failed: offline", "[LocalIntegrations] a line without its line feed" }));
}
