/*
 * Checks collect_candidates, which goes through a tree breadth first and keeps elements with an
 * actionable role, a label and a large enough frame, until the node, depth or time limit ends it.
 * The fake elements count their reads, so the tests can also prove what was left alone. Time
 * passes only where a test advances the clock, mostly from a hook on a role read. ax_label is
 * tested on its own, and the last test compares the walk with a simple model on random trees.
 */
#include "pelloch_ax/walk.h"

#include "tree_builders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <random>

namespace orr::pelloch_ax {
namespace {

using namespace testing;

// Keeps the order in which the candidates were found, so comparing the result checks the order of
// the walk as well.
std::vector<std::string> labels(const WalkResult& result)
{
    std::vector<std::string> out;
    for (const Candidate& c : result.candidates)
        out.push_back(c.label);
    return out;
}

struct WalkTest : ::testing::Test {
    ManualClock clock;
    // The default limits are the ones the tests below count on: 2000 elements, depth 15 and 0.8
    // seconds.
    WalkResult walk(const Element& root, WalkLimits limits = {}) { return collect_candidates(root, limits, clock); }
};

TEST_F(WalkTest, CandidatesComeBreadthFirstInTheOrderOfParentsAndChildren)
{
    Element root = element("AXApplication", "App");
    Element a = group();
    Element c = group();
    a->add(button("a1")).add(button("a2"));
    c->add(button("c1"));
    root->add(a).add(button("b")).add(c);

    WalkResult result = walk(root);
    // "b" is a child of the root and comes before "a1", although a's subtree was added first.
    EXPECT_EQ(labels(result), (std::vector<std::string> { "b", "a1", "a2", "c1" }));
    // Groups and the root count as well: root, a, b, c, a1, a2 and c1.
    EXPECT_EQ(result.examined, 7u);
    EXPECT_EQ(result.candidates[0].role, "AXButton");
    EXPECT_EQ(result.candidates[0].rect, (AxFrame { 10, 20, 80, 24 }));
}

TEST_F(WalkTest, TheRootIsExaminedLikeAnyElement)
{
    Element root = button("Alone");
    EXPECT_EQ(labels(walk(root)), std::vector<std::string> { "Alone" });
}

TEST_F(WalkTest, ChildrenAreReadDownToDepthFifteenOnly)
{
    // A chain of groups: depth 15's children (depth 16) are examined, theirs never.
    Element root = group();
    Element at = root;
    // The root has depth 0, so after the loop "at" is the group at depth 15, the last one whose
    // children are read.
    for (int depth = 1; depth <= 15; ++depth) {
        Element next = group();
        at->add(next);
        at = next;
    }
    Element depth16_group = group();
    depth16_group->add(button("seventeen"));
    at->add(button("sixteen")).add(depth16_group);

    WalkResult result = walk(root);
    EXPECT_EQ(labels(result), std::vector<std::string> { "sixteen" });
    EXPECT_EQ(at->children_reads(), 1);
    // The group at depth 16 is examined itself, but its child at depth 17 is never asked for.
    EXPECT_EQ(depth16_group->role_reads(), 1);
    EXPECT_EQ(depth16_group->children_reads(), 0);
}

TEST_F(WalkTest, AtMostTheNodeLimitIsExamined)
{
    Element root = group();
    for (int i = 0; i < 2999; ++i)
        root->add(button(("b" + std::to_string(i)).c_str()));

    WalkResult result = walk(root);
    EXPECT_EQ(result.examined, 2000u);
    ASSERT_EQ(result.candidates.size(), 1999u);
    // The root uses up one of the 2000 places, which leaves b0 to b1998 out of the 2999 buttons.
    EXPECT_EQ(result.candidates.back().label, "b1998");
}

TEST_F(WalkTest, AWideElementHandsOutNoMoreChildrenThanCanBeExamined)
{
    Element root = group();
    Element wide = group();
    root->add(button("first")).add(wide);
    // The walk tells an element how many children it can still use. Without that bound, 100,000
    // elements would be handed over and most of them thrown away.
    for (int i = 0; i < 100'000; ++i)
        wide->add(button("w"));

    WalkResult result = walk(root);
    EXPECT_EQ(result.examined, 2000u);
    // root, "first" and the wide group leave room for 1997 of its children.
    EXPECT_EQ(wide->children_handed_out(), 1997u);
}

// The walk keeps no record of elements it has seen, so a shared element yields one candidate for
// each way to it.
TEST_F(WalkTest, AnElementReachableTwiceIsExaminedTwice)
{
    Element shared = button("Twice");
    Element root = group();
    root->add(shared).add(shared);
    WalkResult result = walk(root);
    EXPECT_EQ(labels(result), (std::vector<std::string> { "Twice", "Twice" }));
    EXPECT_EQ(result.examined, 3u);
    EXPECT_EQ(shared->role_reads(), 2);
}

TEST_F(WalkTest, TheDeadlineIsTestedBeforeEachElementOnly)
{
    // Every role read takes 300 ms: the root starts at 0, the children at 0.3 and 0.6 s, and the
    // third child finds the clock at 0.9 s, past the 0.8 s deadline.
    Element root = group();
    std::vector<Element> children;
    for (int i = 0; i < 5; ++i) {
        children.push_back(button(("c" + std::to_string(i)).c_str()));
        root->add(children.back());
    }
    // The hook runs inside the read, so the time passes while an element is being examined and not
    // between two elements.
    auto slow = [this] { clock.advance(std::chrono::milliseconds(300)); };
    root->on_role_read(slow);
    for (auto& child : children)
        child->on_role_read(slow);

    WalkResult result = walk(root);
    EXPECT_EQ(result.examined, 3u);
    // The second child was begun before the deadline and finished after it, frame and all.
    EXPECT_EQ(labels(result), (std::vector<std::string> { "c0", "c1" }));
    // The frame is read when the clock already stands at 0.9 s, as an element that was begun is
    // always finished.
    EXPECT_EQ(children[1]->frame_reads(), 1);
    EXPECT_EQ(children[2]->role_reads(), 0);
}

TEST_F(WalkTest, ReachingTheDeadlineExactlyDoesNotStop)
{
    Element root = group();
    Element child = button("on time");
    root->add(child);
    // The child is tested at exactly 0.8 s. Only a time past the deadline ends the walk.
    root->on_role_read([this] { clock.advance(std::chrono::milliseconds(800)); });
    EXPECT_EQ(labels(walk(root)), std::vector<std::string> { "on time" });
}

TEST_F(WalkTest, FailedReadsNeverStopTheWalk)
{
    Element root = FakeAxElement::make(std::nullopt); // no role at all
    Element broken = group();
    broken->fail_children();
    root->add(broken).add(button("after"));
    root->add(nullptr);
    WalkResult result = walk(root);
    EXPECT_EQ(labels(result), std::vector<std::string> { "after" });
    // The root, the broken group and "after" are counted; the null child is skipped without using
    // up a place.
    EXPECT_EQ(result.examined, 3u);
}

TEST_F(WalkTest, OnlyActionableRolesGetTheirLabelAndFrameRead)
{
    // Both labels would match a search for "Export", but these roles are not actionable. No
    // attribute or frame is read for them, which saves calls into the application.
    Element root = element("AXGroup", "Export");
    Element window = element("AXWindow", "Export");
    root->add(window);
    EXPECT_TRUE(walk(root).candidates.empty());
    EXPECT_EQ(root->attribute_reads(), 0);
    EXPECT_EQ(window->frame_reads(), 0);

    Element unlabeled = button(nullptr);
    EXPECT_TRUE(walk(unlabeled).candidates.empty());
    // The label is read before the frame, so an element without a label costs no frame read.
    EXPECT_EQ(unlabeled->frame_reads(), 0);
}

TEST_F(WalkTest, AFrameMustBeWiderAndTallerThanOnePoint)
{
    struct Case {
        std::optional<AxFrame> frame;
        bool candidate;
    };
    // Exactly 1.0 is still too small, while 1.5 is enough. An element whose frame cannot be read
    // is dropped as well.
    const Case cases[] = {
        { AxFrame { 0, 0, 1.0, 20 }, false },
        { AxFrame { 0, 0, 20, 1.0 }, false },
        { AxFrame { 0, 0, 1.5, 20 }, true },
        { AxFrame { 0, 0, -30, -20 }, true }, // sizes count by their absolute value
        { std::nullopt, false },
    };
    for (const Case& c : cases) {
        // Built by hand because button() always sets a frame, and the last case needs an element
        // without one.
        Element e = FakeAxElement::make("AXButton");
        e->set(AxAttribute::Title, "Go");
        if (c.frame)
            e->set_frame(*c.frame);
        EXPECT_EQ(!walk(e).candidates.empty(), c.candidate);
    }
}

// Attributes that are not listed stay unset, so each case shows which one ax_label falls back to.
std::string label_of(std::initializer_list<std::pair<AxAttribute, std::string>> attributes)
{
    Element e = FakeAxElement::make("AXButton");
    for (auto& [attribute, value] : attributes)
        e->set(attribute, value);
    return ax_label(*e);
}

TEST(AxLabel, FirstNonBlankOfTitleDescriptionHelpThenAShortValue)
{
    using A = AxAttribute;
    // The accent is a separate code point, so the 60 clusters are 120 code points and 180 bytes. A
    // limit counted in either of those would refuse this text.
    std::string sixty;
    std::string sixty_one;
    for (int i = 0; i < 60; ++i)
        sixty += "e\u0301"; // 60 clusters of two code points each
    sixty_one = sixty + "x";

    EXPECT_EQ(label_of({ { A::Title, "   " }, { A::Description, "Share" } }), "Share");
    // Blanks are ignored only when deciding whether a title counts; the label itself is returned
    // untrimmed.
    EXPECT_EQ(label_of({ { A::Title, " Save " }, { A::Description, "Other" } }), " Save ");
    EXPECT_EQ(label_of({ { A::Title, "\n\t" }, { A::Description, "" }, { A::Help, "Helps" } }), "Helps");
    EXPECT_EQ(label_of({ { A::Title, "\u3000" }, { A::Value, "Typed" } }), "Typed"); // ideographic space is blank
    EXPECT_EQ(label_of({ { A::Value, sixty } }), sixty);
    // A value that is too long is dropped as a whole and not shortened.
    EXPECT_EQ(label_of({ { A::Value, sixty_one } }), "");
    EXPECT_EQ(label_of({ { A::Value, "   " } }), "   "); // blanks count as a value
    EXPECT_EQ(label_of({ { A::Value, "" } }), "");
    EXPECT_EQ(label_of({}), "");
}

// The walk exactly as specified, without the queue bound: the model the bounded walk must match.
WalkResult reference_walk(const Element& root, std::size_t max_nodes, std::size_t max_depth)
{
    WalkResult result;
    // Each entry carries its own depth, because a shared element can be queued at several depths.
    std::deque<std::pair<std::shared_ptr<platform::AxElement>, std::size_t>> queue { { root, 0 } };
    while (!queue.empty()) {
        auto [node, depth] = queue.front();
        queue.pop_front();
        std::string role = node->role().value_or("");
        // Two roles are enough, since the random trees hold only buttons, static texts and groups.
        if (role == "AXButton" || role == "AXStaticText") {
            std::string label = ax_label(*node);
            auto frame = node->frame();
            if (!label.empty() && frame && std::abs(frame->width) > 1 && std::abs(frame->height) > 1)
                result.candidates.push_back({ role, label, *frame });
        }
        // Children are still read at max_depth itself, so elements are examined down to max_depth
        // + 1. With a limit of 0 the root's children are examined, but not theirs.
        if (depth <= max_depth) {
            if (auto children = node->children(SIZE_MAX)) {
                for (auto& child : *children)
                    queue.push_back({ child, depth + 1 });
            }
        }
        // The count goes up after the element has been handled, so at least one is examined
        // whatever the limit. The test below therefore draws limits from 1 up.
        if (++result.examined >= max_nodes)
            break;
    }
    return result;
}

TEST_F(WalkTest, TheBoundedQueueGivesTheSameResultAsTheUnboundedWalk)
{
    // The fixed seed gives the same trees in every run, so a failing round can be repeated.
    std::mt19937 random(1234);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        // A random tree (with shared subtrees, so some elements are reached twice).
        std::vector<Element> nodes;
        int count = 1 + static_cast<int>(random() % 300);
        for (int i = 0; i < count; ++i) {
            switch (random() % 3) {
            case 0:
                nodes.push_back(group());
                break;
            case 1:
                nodes.push_back(button(("b" + std::to_string(i)).c_str()));
                break;
            default:
                nodes.push_back(text(("t" + std::to_string(i)).c_str()));
                break;
            }
            if (i > 0) {
                // The parent is always an earlier node, so there are no cycles and every node can
                // be reached from nodes[0]. The check on i also avoids a remainder by zero.
                nodes[random() % i]->add(nodes.back());
                // About one node in ten is attached a second time, possibly to the same parent.
                if (random() % 10 == 0)
                    nodes[random() % i]->add(nodes.back());
            }
        }
        WalkLimits limits;
        // Up to 120 elements and depths 0 to 7 against trees of up to 300 nodes, so the limits
        // often cut the walk short. That is where a bounded queue could go wrong.
        limits.max_nodes = 1 + random() % 120;
        limits.max_depth = random() % 8;
        // Nothing advances the clock here, so the deadline, which the model does not know, never
        // plays a part.
        WalkResult bounded = walk(nodes[0], limits);
        WalkResult model = reference_walk(nodes[0], limits.max_nodes, limits.max_depth);
        EXPECT_EQ(labels(bounded), labels(model));
        EXPECT_EQ(bounded.examined, model.examined);
    }
}

} // namespace
} // namespace orr::pelloch_ax
