// The three local-integration command bodies as the dispatcher calls them.
#include "core/runtime.h"
#include "fake_collector_service.h"
#include "local_integrations/commands.h"
#include "reply_answers.h"
#include "scratch.h"

#include <gtest/gtest.h>

using namespace orr;
using namespace orr::local_integrations;
using orr::testing::Answers;

namespace {

// Gives the same token for whatever base URL is asked, so the tests need no cookie store.
class FixedTokens final : public orrivale_sync::SessionTokenSource {
public:
    Result<std::optional<std::string>> session_token(const std::string&) override
    {
        return std::optional<std::string>("tok");
    }
};

// Everything a command body needs, wired to the fake service and scratch folders. The
// configuration's callbacks capture this object's address, so it must stay where it was built.
struct CommandWorld {
    std::filesystem::path root = sync_test::scratch_dir();
    ManualClock clock;
    sync_test::FakeCollectorService service;
    std::optional<std::filesystem::path> home = root / "home";
    std::unique_ptr<Runtime> runtime = std::make_unique<Runtime>(clock);
    std::shared_ptr<LocalIntegrations> integrations;
    CommandBodies bodies;

    CommandWorld()
    {
        std::filesystem::create_directories(root / "home");
        LocalIntegrationsConfig config;
        config.production_base_url = service.base_url();
        // The member is read at each call, so a test can take the home directory away after
        // construction.
        config.home_dir = [this] { return home; };
        config.data_dir = [this]() -> std::optional<std::filesystem::path> { return root / "data"; };
        config.tokens = std::make_shared<FixedTokens>();
        config.runtime = runtime.get();
        config.environment.clock = &clock;
        config.environment.host_name = [] { return std::optional<std::string>("box.lan"); };
        config.environment.new_uuid = [] { return std::string("11111111-2222-4333-8444-555555555555"); };
        // Points to the scratch folder, so that discovery does not depend on the data folder of
        // whoever runs the tests.
        config.environment.xdg_data_home = (root / "xdg").string();
        integrations = std::make_shared<LocalIntegrations>(std::move(config));
        install_local_integration_commands(bodies, integrations);
    }
    // Members are destroyed in reverse order, which would release the bodies and integrations
    // before the runtime. Resetting it here ends the runtime first, while those objects, the home
    // path and the service are all still there.
    ~CommandWorld() { runtime.reset(); }
};

} // namespace

TEST(LocalIntegrationCommands, DeviceReplyIsTheIdentityObjectInOrder)
{
    CommandWorld w;
    Answers slot;
    CommandContext ctx("get_local_integration_device", "main", nullptr, nullptr, w.runtime.get(), slot.handle());
    CommandReply reply = w.bodies.get_local_integration_device(ctx);
    EXPECT_TRUE(reply.is_deferred());
    // The deferred reply holds no result itself; the outcome arrives through the handle that was
    // given to the context.
    auto outcome = slot.first_outcome();
    ASSERT_TRUE(outcome.is_ok()) << outcome.error().message();
    EXPECT_EQ(outcome.value().dump(),
        R"({"installation_key":"11111111-2222-4333-8444-555555555555","name":"box","platform":"macos"})");
}

TEST(LocalIntegrationCommands, FailuresRejectWithTheirText)
{
    CommandWorld w;
    // Both commands below look up the home directory when they run, so clearing it now is enough
    // to make them fail.
    w.home.reset();
    Answers device;
    CommandContext device_ctx(
        "get_local_integration_device", "main", nullptr, nullptr, w.runtime.get(), device.handle());
    (void)w.bodies.get_local_integration_device(device_ctx);
    // The failure comes through the same slot as a success would, which is why the direct reply is
    // discarded.
    auto device_outcome = device.first_outcome();
    ASSERT_TRUE(device_outcome.is_error());
    EXPECT_EQ(device_outcome.error().message(), "home directory is unavailable");

    Answers discovery;
    CommandContext discovery_ctx(
        "discover_local_coding_projects", "main", nullptr, nullptr, w.runtime.get(), discovery.handle());
    (void)w.bodies.discover_local_coding_projects(discovery_ctx);
    auto discovery_outcome = discovery.first_outcome();
    ASSERT_TRUE(discovery_outcome.is_error());
    EXPECT_EQ(discovery_outcome.error().message(), "home directory is unavailable");
}

TEST(LocalIntegrationCommands, DiscoveryReplyHasAgentsAndProjects)
{
    CommandWorld w;
    Answers slot;
    CommandContext ctx("discover_local_coding_projects", "main", nullptr, nullptr, w.runtime.get(), slot.handle());
    EXPECT_TRUE(w.bodies.discover_local_coding_projects(ctx).is_deferred());
    auto outcome = slot.first_outcome();
    ASSERT_TRUE(outcome.is_ok()) << outcome.error().message();
    ASSERT_TRUE(outcome.value().is_object());
    // The records reach the page with their members in declaration order.
    auto members = [](const ReplyValue& object) {
        // Names are collected in iteration order and compared as a vector, so a reordered member
        // fails the test as a missing one does.
        std::vector<std::string> names;
        for (const auto& [name, value] : object.items())
            names.push_back(name);
        return names;
    };
    EXPECT_EQ(members(outcome.value()), (std::vector<std::string> { "agents", "projects" }));
    // Without this check an empty list would skip the loop, and the test would pass without
    // looking at a single agent.
    ASSERT_FALSE(outcome.value()["agents"].empty());
    for (const auto& agent : outcome.value()["agents"])
        EXPECT_EQ(members(agent),
            (std::vector<std::string> { "id", "label", "detected", "project_count", "last_session_at" }));
}

TEST(LocalIntegrationCommands, TriggerAnswersNullAndStartsAPass)
{
    CommandWorld w;
    Answers slot;
    CommandContext ctx("trigger_local_integration_sync", "main", nullptr, nullptr, w.runtime.get(), slot.handle());
    // The extra slash after the base URL must not reach the request: the path seen by the service
    // is still exactly sources_path, without a double slash.
    CommandReply reply
        = w.bodies.trigger_local_integration_sync(std::optional<std::string>(w.service.base_url() + "/"), ctx);
    // This command answers directly instead of deferring, so the page does not wait for the pass.
    ASSERT_TRUE(reply.is_value());
    EXPECT_TRUE(reply.value().is_null());
    // The pass runs apart from the reply, so the test has to wait for its request before reading
    // the first element.
    ASSERT_TRUE(w.service.wait_for_requests(1));
    EXPECT_EQ(w.service.requests()[0].path, sync_test::sources_path);
}
