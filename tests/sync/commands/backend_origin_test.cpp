// The collector and the session-cookie lookup resolve the backend URL by one rule: from one text,
// a pass asks for the cookie on the very origin that the page's sign-in stored it for.
#include "agent/session_token.h"
#include "core/runtime.h"
#include "local_integrations/local_integrations.h"
#include "platform/fake/fake_app.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace orr;
using namespace std::chrono_literals;

namespace {

// Token-shaped values are built from pieces so that no scanner mistakes them for real ones.
const std::string kToken = std::string("eyJ") + "hbGciOi" + ".origin";

// The composition root's adapter: a pass's token is the agent's session cookie. The answer is
// only recorded; none goes back, so the pass ends before it would send anything.
class CookieLookup final : public orrivale_sync::SessionTokenSource {
public:
    explicit CookieLookup(platform::App& app)
        : m_app(app)
    {
    }

    Result<std::optional<std::string>> session_token(const std::string& base_url) override
    {
        auto found = agent::get_session_token(m_app, base_url);
        std::lock_guard lock(m_mutex);
        m_asked.push_back(base_url);
        m_found.push_back(found.is_ok() ? found.value().value_or("<none>") : "error: " + found.error().message());
        m_done.store(true);
        return std::optional<std::string>();
    }

    bool done() const { return m_done.load(); }
    std::vector<std::string> asked()
    {
        std::lock_guard lock(m_mutex);
        return m_asked;
    }
    std::vector<std::string> found()
    {
        std::lock_guard lock(m_mutex);
        return m_found;
    }

private:
    platform::App& m_app;
    std::mutex m_mutex;
    std::vector<std::string> m_asked;
    std::vector<std::string> m_found;
    std::atomic<bool> m_done { false };
};

} // namespace

TEST(BackendOrigin, APassLooksForTheCookieWhereTheSignInStoredIt)
{
    constexpr std::string_view typed = " https://API.example.com/ ";
    platform::fake::FakeApp app;
    platform::WindowSpec main;
    main.label = "main";
    ASSERT_TRUE(app.create_window(main).is_ok());

    // The page's sign-in, on a worker while this thread plays the main loop.
    std::atomic<bool> stored { false };
    Result<void> store_outcome;
    std::thread signing_in([&] {
        store_outcome = agent::store_session_token(app, std::string(typed), kToken);
        stored.store(true);
    });
    while (!stored.load()) {
        app.drain();
        std::this_thread::sleep_for(1ms);
    }
    signing_in.join();
    ASSERT_TRUE(store_outcome.is_ok()) << store_outcome.error().message();
    auto cookies = dynamic_cast<platform::fake::FakeCookieStore&>(app.cookies()).snapshot();
    ASSERT_EQ(cookies.size(), 1u);
    EXPECT_EQ(cookies[0].domain, "api.example.com");

    ManualClock clock;
    Runtime runtime(clock);
    auto lookup = std::make_shared<CookieLookup>(app);
    local_integrations::LocalIntegrationsConfig config;
    config.production_base_url = "https://production.example";
    config.home_dir = [] { return std::optional<std::filesystem::path>(); };
    config.data_dir = [] { return std::optional<std::filesystem::path>(); };
    config.tokens = lookup;
    config.runtime = &runtime;
    config.environment.clock = &clock;
    config.environment.log = [](std::string_view) {};
    local_integrations::LocalIntegrations integrations(std::move(config));

    integrations.trigger_sync(std::string(typed));
    for (int i = 0; i < 5000 && !lookup->done(); ++i) {
        app.drain();
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(lookup->done());
    EXPECT_EQ(lookup->asked(), std::vector<std::string> { "https://api.example.com" });
    EXPECT_EQ(lookup->found(), std::vector<std::string> { kToken });
}
