// The Event service's pull points on their own, with a clock of the
// test's: filters, the queue's bound, termination, and a PullMessages
// that answers at its first message, at the end of its wait, or when its
// subscription goes.
#include <gtest/gtest.h>

#include <atomic>

#include "EventBroker.h"
#include "EventTopics.h"

using namespace onvif;

namespace {

// Runs an EventBroker on a clock the tests move by assigning now, since the broker's lambda reads
// the member at each call. Messages go in through publish, or as the initial list of subscribe,
// and come out through a pull object: attach gives it a wake callback, and ready hands over the
// messages and tells whether the subscription is gone. The last test checks the XML made from such
// messages.
struct Fixture : ::testing::Test {
    time_t now = 1798200000;
    EventBroker broker{[this] { return now; }};
};

EventMessage change(int scheme) { return settingsChangedMessage(scheme, {34}, 0); }

TEST(TopicFilter, TakesWholeTopicsAndSubtrees) {
    TopicFilter f;
    f.all = false;
    // The flag chooses between the exact topic (false) and the topic with all below it (true).
    // "SchemeX/Current" shows that a subtree ends at a slash, not at a shared prefix.
    f.topics = {{"DayNight/State", false}, {"Scheme", true}};
    struct Case {
        const char* topic;
        bool taken;
    } cases[] = {{"DayNight/State", true}, {"DayNight/Other", false},  {"Scheme/Current", true},
                 {"Scheme", true},         {"SchemeX/Current", false}, {"ImagingSettings/Changed", false}};
    for (const Case& c : cases) EXPECT_EQ(f.accepts(c.topic), c.taken) << c.topic;
    EXPECT_TRUE(TopicFilter().accepts("anything"));
}

TEST_F(Fixture, QueueKeepsTheNewestAndStartsWithTheStates) {
    CameraState s;
    s.scheme = 1;
    s.schemeSum = 4;
    s.mode = 0;
    s.dayNight = 1;
    std::string id = broker.subscribe(TopicFilter(), now + 60, stateMessages(s, "Initialized", now));
    ASSERT_FALSE(id.empty());
    // With the state messages queued first, more than the bound comes in, so the oldest are
    // dropped: the states go, then the lowest numbers, leaving 99 at the back.
    for (int i = 0; i < 100; ++i) broker.publish(change(i));
    std::vector<EventMessage> got;
    // Starts as the opposite of the expected value, so the check below proves that ready wrote it.
    bool gone = true;
    ASSERT_TRUE(broker.pull(id, 1000, 0)->ready(got, gone));
    EXPECT_FALSE(gone);
    ASSERT_EQ(got.size(), EventBroker::kMaxQueue);
    EXPECT_EQ(got.back().data[0].second, "99");
    EXPECT_EQ(got.front().data[0].second, std::to_string(100 - EventBroker::kMaxQueue));
}

TEST_F(Fixture, SubscriptionsAreBoundedAndEndAtTheirTime) {
    std::vector<std::string> ids;
    for (size_t i = 0; i < EventBroker::kMaxSubscriptions; ++i)
        ids.push_back(broker.subscribe(TopicFilter(), now + 10, {}));
    EXPECT_EQ(broker.subscribe(TopicFilter(), now + 10, {}), "") << "past the bound";
    // Only the first subscription is moved to 100 s; the others still end at 10 s, which the step
    // of 11 s passes.
    EXPECT_TRUE(broker.renew(ids[0], now + 100));
    now += 11;  // every other one has ended
    time_t until = 0;
    EXPECT_TRUE(broker.termination(ids[0], until));
    // now has moved since the renewal, so 11 is taken off to get back to the time it was made.
    EXPECT_EQ(until, now - 11 + 100);
    EXPECT_FALSE(broker.termination(ids[1], until));
    EXPECT_FALSE(broker.renew(ids[1], now + 100));
    EXPECT_NE(broker.subscribe(TopicFilter(), now + 10, {}), "") << "an ended one frees its place";
}

TEST_F(Fixture, APullAnswersAtItsFirstMessageOrWhenItsSubscriptionGoes) {
    std::string id = broker.subscribe(TopicFilter(), now + 60, {});
    auto pull = broker.pull(id, 10, 60000);
    std::atomic<int> wakes{0};
    pull->attach([&] { ++wakes; });
    std::vector<EventMessage> got;
    bool gone = false;
    EXPECT_FALSE(pull->ready(got, gone)) << "nothing yet, a minute to wait";
    broker.publish(change(2));
    // The count is read right after publish, so the wake must have happened before publish
    // returned.
    EXPECT_EQ(wakes.load(), 1);
    ASSERT_TRUE(pull->ready(got, gone));
    ASSERT_EQ(got.size(), 1u);

    // The first pull took the only message, so this one has nothing to answer with until the
    // subscription goes.
    auto second = broker.pull(id, 10, 60000);
    second->attach([&] { ++wakes; });
    EXPECT_TRUE(broker.unsubscribe(id));
    EXPECT_EQ(wakes.load(), 2);
    ASSERT_TRUE(second->ready(got, gone));
    EXPECT_TRUE(gone);
}

TEST_F(Fixture, AWaitEndsByItselfAndAtTheClose) {
    std::string id = broker.subscribe(TopicFilter(), now + 60, {});
    std::vector<EventMessage> got;
    bool gone = false;
    EXPECT_TRUE(broker.pull(id, 10, 0)->ready(got, gone)) << "a zero wait answers at once";
    EXPECT_TRUE(got.empty());
    auto waiting = broker.pull(id, 10, 3600 * 1000);  // held to the longest wait
    std::atomic<int> wakes{0};
    waiting->attach([&] { ++wakes; });
    broker.close();
    // At least one, not exactly one: a repeated wake is harmless here, a missing one would leave
    // the client waiting.
    EXPECT_GE(wakes.load(), 1) << "the close wakes every wait";
    EXPECT_TRUE(waiting->ready(got, gone));
    EXPECT_TRUE(gone);
}

TEST(EventTopics, MessagesNameTheirTopicStateAndItems) {
    CameraState s;
    s.scheme = 4;
    s.schemeSum = 4;
    s.mode = 0;
    s.dayNight = 0;
    std::vector<EventMessage> m = stateMessages(s, "Initialized", 0);
    // The day/night and scheme states make one message each; the scheme's is the second, read
    // below as m[1].
    ASSERT_EQ(m.size(), 2u);
    std::string xml = notificationXml(m[1]);
    EXPECT_NE(xml.find(">sns:Scheme/Current</wsnt:Topic>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("PropertyOperation=\"Initialized\""), std::string::npos);
    // Scheme 4 with schemeSum 4 is reported as the factory preset, and mode 0 as Manual.
    EXPECT_NE(xml.find("<tt:SimpleItem Name=\"Preset\" Value=\"factory\"/>"), std::string::npos) << xml;
    EXPECT_NE(xml.find("<tt:SimpleItem Name=\"Mode\" Value=\"Manual\"/>"), std::string::npos);
    EXPECT_EQ(notificationXml(storedMessage("Flush", 2, 0)).find("PropertyOperation"), std::string::npos)
        << "an event that is no state";
}

}  // namespace
