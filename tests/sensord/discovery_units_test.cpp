// WS-Discovery's message rules and the gate against amplification, on
// their own with a clock of the test's.
#include <gtest/gtest.h>

#include <libxml/parser.h>

#include "DiscoveryGate.h"
#include "DiscoveryMessages.h"

using namespace onvif;

namespace {

// Drives the answer gate with made-up times in milliseconds, then checks the scope matching,
// identifiers and XML that discovery answers are built from. The gate keeps state between calls,
// so the order of the admit lines in a test matters; the message functions are checked through the
// strings they return.
TEST(DiscoveryGate, AnswersOncePerMessageWithinTheRateAndSize) {
    DiscoveryGate gate(10);
    EXPECT_TRUE(gate.admit("urn:a", 1000, 0));
    EXPECT_FALSE(gate.admit("urn:a", 1000, 5000)) << "a message answered twice";
    EXPECT_FALSE(gate.admit("urn:big", DiscoveryGate::kMaxAnswer + 1, 5000)) << "an answer past one datagram";
    // The same id was just refused for its size, so a refusal must not mark the message as
    // answered. The limit itself is still allowed.
    EXPECT_TRUE(gate.admit("urn:big", DiscoveryGate::kMaxAnswer, 5000));
}

TEST(DiscoveryGate, HoldsAFloodToItsRateAndLetsARepeatThroughLater) {
    DiscoveryGate gate(10);
    int admitted = 0;
    // All 100 probes come at the same instant, so nothing is refilled on the way: 0 to 9 pass and
    // the rest, 50 and 51 among them, are refused.
    for (int i = 0; i < 100; ++i) admitted += gate.admit("urn:flood:" + std::to_string(i), 100, 1000);
    EXPECT_EQ(admitted, 10) << "the burst is the rate";
    // The clock going back gives nothing back.
    EXPECT_FALSE(gate.admit("urn:back", 100, 500));
    // 100 ms give one answer back; a probe held back before may now have it.
    EXPECT_TRUE(gate.admit("urn:flood:50", 100, 1100));
    // The single answer regained by 1100 went to probe 50. Had the gate restarted its count from
    // the earlier time 500, 600 ms would have given back six and this one would pass.
    EXPECT_FALSE(gate.admit("urn:flood:51", 100, 1100));
    // Idle for long: never more than one burst.
    admitted = 0;
    // 98900 ms at ten a second would be 989 answers; the store is capped at ten.
    for (int i = 0; i < 50; ++i) admitted += gate.admit("urn:later:" + std::to_string(i), 100, 100000);
    EXPECT_EQ(admitted, 10);
}

TEST(DiscoveryMessages, ScopesMatchByWholeSegments) {
    struct Case {
        const char* asked;
        bool matches;
    } cases[] = {
        {"onvif://www.onvif.org/name/sensord", true},
        {"onvif://www.onvif.org/name", true},
        {"onvif://www.onvif.org/name/", true},
        {"ONVIF://WWW.onvif.ORG/name", true},  // scheme and authority without case
        {"onvif://www.onvif.org", true},
        {"onvif://www.onvif.org/Name", false},  // the path with its case
        {"onvif://www.onvif.org/na", false},    // not a whole segment
        {"onvif://www.onvif.org/name/sensord/more", false},
        {"onvif://other.org/name", false},
        {"http://www.onvif.org/name", false},
    };
    // The scope asked for comes first and the device's own second; swapping them would turn the
    // longer "sensord/more" case into a match.
    for (const Case& c : cases)
        EXPECT_EQ(scopeMatches(c.asked, "onvif://www.onvif.org/name/sensord"), c.matches) << c.asked;
}

TEST(DiscoveryMessages, EndpointIsStableAndAUuid) {
    std::string a = endpointFor("SN123/HW1"), b = endpointFor("SN123/HW1"), c = endpointFor("SN124/HW1");
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    // "urn:uuid:" is 9 characters and a UUID 36. Its version digit is at offset 14, hence index 23
    // below.
    ASSERT_EQ(a.size(), 45u);
    EXPECT_EQ(a.compare(0, 9, "urn:uuid:"), 0);
    EXPECT_EQ(a[23], '5') << a;  // a name-based UUID
    EXPECT_NE(newMessageId(), newMessageId());
    EXPECT_EQ(newMessageId()[23], '4');
}

TEST(DiscoveryMessages, AnnouncementsAreWellFormedAndEscaped) {
    DiscoveryTarget t;
    t.endpoint = endpointFor("x");
    t.scopes = {"onvif://www.onvif.org/name/sensord"};
    t.xaddrs = "http://127.0.0.1:8080/onvif/device_service";
    AppSequence seq;
    seq.instanceId = 7;
    seq.messageNumber = 3;
    for (const std::string& m : {helloMessage(t, newMessageId(), seq), byeMessage(t, newMessageId(), seq),
                                 probeMatchesMessage(t, "urn:<&>\"", newMessageId(), seq),
                                 resolveMatchesMessage(t, "urn:x", newMessageId(), seq)}) {
        xmlDocPtr doc = xmlReadMemory(m.data(), static_cast<int>(m.size()), "m.xml", nullptr,
                                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        // The parser returns null for XML that is not well formed, which a raw "<" or "&" in the
        // related id would cause.
        EXPECT_NE(doc, nullptr) << m;
        xmlFreeDoc(doc);
        EXPECT_NE(m.find("InstanceId=\"7\" MessageNumber=\"3\""), std::string::npos);
    }
    std::string answer = probeMatchesMessage(t, "urn:<&>\"", "urn:m", seq);
    EXPECT_NE(answer.find("<wsa:RelatesTo>urn:&lt;&amp;&gt;&quot;</wsa:RelatesTo>"), std::string::npos);
}

}  // namespace
