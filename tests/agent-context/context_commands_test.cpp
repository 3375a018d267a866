// The installed context commands answer as their functions do: values as JSON, failures as their
// plain text, the reveal once the file manager has answered.
#include "agent/desktop_context.h"
#include "platform/fake/desktop_fakes.h"

#include <gtest/gtest.h>

using namespace orr;
using namespace orr::agent;
using platform::ScriptKind;
using platform::fake::exited;

namespace {

// Folds a reply into one string, so that values and failures can be compared alike. The "error: "
// prefix is added here and is not part of the command's text. The outcome is taken out of the
// reply, which is why the reply is passed by value.
std::string answer(CommandReply reply)
{
    auto outcome = reply.take_outcome();
    return outcome.is_ok() ? dump_json(outcome.value()) : "error: " + outcome.error().message();
}

// The commands installed over the fakes. The desktop context holds pointers to the fixture's own
// members and the reply handle captures this, so an instance has to stay where it was constructed:
// a copy would still point into the original.
struct Installed {
    ManualClock clock;
    platform::fake::DesktopFakes fakes { clock };
    Runtime runtime { clock };
    DesktopContext desktop;
    CommandBodies bodies;
    std::optional<ReplyOutcome> deferred;
    // A deferred command answers through this handle, which stores the outcome in `deferred` for
    // the test to inspect.
    CommandContext context { "test", "main", nullptr, nullptr, nullptr,
        ReplyHandle([this](ReplyOutcome outcome) { deferred = std::move(outcome); }) };

    Installed()
    {
        desktop.clipboard = &fakes.clipboard;
        desktop.keyboard = &fakes.keyboard;
        desktop.trust = &fakes.trust;
        desktop.scripts = &fakes.scripts;
        desktop.processes = &fakes.processes;
        desktop.catalog = &fakes.catalog;
        desktop.opener = &fakes.opener;
        desktop.versions = &fakes.versions;
        desktop.runtime = &runtime;
        // A root that does not exist gives the bundle scan nothing to find, so the installed list
        // comes from the fake catalog alone, whatever the machine has.
        desktop.bundle_root = "/nonexistent-bundle-root";
        // A fixed path outside any bundle, so the reveal command shows the executable itself.
        desktop.running_executable
            = [] { return Result<std::filesystem::path>(std::filesystem::path("/usr/bin/orrivale")); };
        install_desktop_context_commands(bodies, desktop);
    }
};

} // namespace

TEST(ContextCommands, AnswerWithTheirFunctionsValuesAndTexts)
{
    Installed i;
    auto& ctx = i.context;
    i.fakes.catalog.set_entries({ { "zed", "Zed", "Zed" }, { "org.gnome.gedit", "Text Editor", "Text Editor" } });
    // The names come back sorted, not in the order of the catalog.
    EXPECT_EQ(answer(i.bodies.list_installed_apps(ctx)), R"(["Text Editor","Zed"])");
    EXPECT_EQ(answer(i.bodies.open_app("Zed", ctx)), "null");
    EXPECT_EQ(answer(i.bodies.open_app(" ", ctx)), "error: App name required");
    EXPECT_EQ(answer(i.bodies.open_url("ftp://x", ctx)), "error: Only http/https URLs are allowed");
    // The opener cannot be started here, and the text of that failure must come back unchanged.
    i.fakes.processes.answer("xdg-open", Error("No such file or directory (os error 2)"));
    EXPECT_EQ(answer(i.bodies.open_url("https://x", ctx)), "error: No such file or directory (os error 2)");

    i.fakes.scripts.answer(ScriptKind::ActiveContext, exited(0, "Zed\nmain.rs\n\n\n/usr/bin/zed\nZed\n"));
    EXPECT_EQ(answer(i.bodies.get_active_app_context(ctx)),
        R"({"app":"Zed","app_state":null,"app_version":null,"running_apps":["Zed"],"tab_title":null,"url":null,"window_title":"main.rs"})");
    // The cache lives in the context: the next call leaves the enumeration out.
    (void)i.bodies.get_active_app_context(ctx);
    EXPECT_FALSE(i.fakes.scripts.requests().back().params.include_running_apps);
}

TEST(ContextCommands, TheRevealAnswersOnceTheFileManagerDid)
{
    Installed i;
    // The reply itself has no value yet. The fake opener answers at once, so the outcome is
    // already in `deferred` when the call returns.
    CommandReply first = i.bodies.reveal_app_bundle(i.context);
    EXPECT_TRUE(first.is_deferred());
    ASSERT_TRUE(i.deferred.has_value());
    EXPECT_EQ(dump_json(i.deferred->value()), R"("/usr/bin/orrivale")");
    EXPECT_EQ(i.fakes.log.entries_starting_with("@0ms opener.reveal"),
        std::vector<std::string> { "@0ms opener.reveal /usr/bin/orrivale" });

    // A second fixture starts with an empty `deferred`, so the success above cannot be mistaken
    // for this answer.
    Installed failing;
    failing.fakes.opener.fail_reveals("No such file or directory (os error 2)");
    (void)failing.bodies.reveal_app_bundle(failing.context);
    ASSERT_TRUE(failing.deferred.has_value());
    ASSERT_TRUE(failing.deferred->is_error());
    EXPECT_EQ(failing.deferred->error().message(), "No such file or directory (os error 2)");
}
