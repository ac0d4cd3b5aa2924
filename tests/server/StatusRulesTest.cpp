// Statuses: what a client may set, how a synchronisation merges them, and what members see.
#include "ServerFixture.h"

using nlohmann::json;

namespace {

constexpr bserver::Millis kSecond = 1000;
constexpr bserver::Millis kMinute = 60 * kSecond;
constexpr bserver::Millis kHour = 60 * kMinute;

json statusEntry(int status, long long ago) { return json { { "status", status }, { "ago", ago } }; }

} // namespace

class StatusRulesTest : public ServerFixture {
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        owner = newUser("Owner");
        member = newUser("Member");
        team = newTeam(owner);
        join(member, team);
    }

    int postStatus(const std::string& identity, const std::string& statusText)
    {
        return send("POST", "/api/team/" + team + "/status/", identity, json { { "user_status", statusText } }.dump())
            .status;
    }
    // The member's status as the owner's board is told.
    int memberStatusSeenByOwner()
    {
        auto answer = sync(owner);
        return memberOf(answer, team, publicIdOf(owner, team, "Member")).value("status", -1);
    }
    int ownStatus(const std::string& identity, const json& statusMap = json::object())
    {
        return memberOf(sync(identity, statusMap), team, identity).value("status", -1);
    }

    std::string owner, member, team;
};

TEST_F(StatusRulesTest, StatusEndpointAcceptsOnlyTheCodesAClientMaySet)
{
    for (std::string code : { "0", "1", "2", "3", "11", "30", "31" }) {
        EXPECT_EQ(postStatus(member, code), 200) << code;
        EXPECT_EQ(ownStatus(member), std::stoi(code)) << code;
    }
    for (std::string code : { "10", "32", "4", "-1", "", "1.0", " 1", "abc", "0001", "99999999999" })
        EXPECT_EQ(postStatus(member, code), 400) << code;
    // The code travels as text; a number is the wrong type.
    EXPECT_EQ(send("POST", "/api/team/" + team + "/status/", member, R"({"user_status":1})").status, 400);
    // Without the trailing slash it is the same endpoint.
    EXPECT_EQ(send("POST", "/api/team/" + team + "/status", member, R"({"user_status":"2"})").status, 200);
}

TEST_F(StatusRulesTest, StatusNeedsMembershipOfAnExistingTeam)
{
    const std::string stranger = newUser("Stranger");
    EXPECT_EQ(postStatus(stranger, "1"), 403);
    EXPECT_EQ(send("POST", "/api/team/" + std::string(30, 'Q') + "/status/", member, R"({"user_status":"1"})").status,
              404);
}

TEST_F(StatusRulesTest, NewerOfStoredAndSentStatusWins)
{
    postStatus(member, "2"); // stored: pause, now
    advance(10 * kSecond);
    // A board whose "working" is 20 s old loses to the pause stored 10 s ago ...
    EXPECT_EQ(ownStatus(member, json { { team, statusEntry(1, 20) } }), 2);
    // ... and one whose "working" is 5 s old wins.
    EXPECT_EQ(ownStatus(member, json { { team, statusEntry(1, 5) } }), 1);
    EXPECT_EQ(memberStatusSeenByOwner(), 1);
}

TEST_F(StatusRulesTest, TimerStartedOnAnotherMachineReachesThisOne)
{
    // This machine reset the timer an hour ago; another machine of the same user starts it now.
    EXPECT_EQ(ownStatus(member, json { { team, statusEntry(3, 0) } }), 3);
    advance(kHour);
    EXPECT_EQ(postStatus(member, "1"), 200);
    advance(30 * kSecond);
    EXPECT_EQ(ownStatus(member, json { { team, statusEntry(3, 3600 + 30) } }), 1);
}

TEST_F(StatusRulesTest, ZeroNeverReplacesAStoredStatus)
{
    postStatus(member, "11");
    advance(kMinute);
    EXPECT_EQ(ownStatus(member, json { { team, statusEntry(0, 0) } }), 11);
    EXPECT_EQ(ownStatus(member, json { { team, statusEntry(0, -5) } }), 11);
}

TEST_F(StatusRulesTest, ServerOnlyCodesAndForeignTeamsInTheMapAreIgnored)
{
    const std::string other = newTeam(newUser("Other"));
    postStatus(member, "2");
    advance(kMinute);
    auto answer = sync(member,
                       json { { team, statusEntry(32, 0) },
                              { other, statusEntry(1, 0) },
                              { std::string(30, 'N'), statusEntry(1, 0) } });
    EXPECT_EQ(memberOf(answer, team, member)["status"], 2);
    ASSERT_EQ(answer.size(), 1u);
}

TEST_F(StatusRulesTest, MemberUnseenForMoreThanThreeMinutesHasNoConnection)
{
    postStatus(member, "1");
    sync(member);
    advance(3 * kMinute);
    EXPECT_EQ(memberStatusSeenByOwner(), 1);
    advance(1);
    EXPECT_EQ(memberStatusSeenByOwner(), 32);
    // A user who never synchronised has no connection either.
    const std::string silent = newUser("Silent");
    join(silent, team);
    EXPECT_EQ(memberOf(sync(owner), team, publicIdOf(owner, team, "Silent"))["status"], 32);
    // Back again as soon as the member synchronises.
    sync(member);
    EXPECT_EQ(memberStatusSeenByOwner(), 1);
}

TEST_F(StatusRulesTest, WorkingWithoutBreakForMoreThanEightHoursIsOvertime)
{
    postStatus(member, "1");
    for (int hour = 1; hour <= 8; ++hour) {
        advance(kHour);
        // The board keeps reporting "working" since the start, and reposts it; neither moves the start.
        postStatus(member, "1");
        sync(member, json { { team, statusEntry(1, hour * 3600 - 1) } });
    }
    EXPECT_EQ(memberStatusSeenByOwner(), 1); // exactly 8 h
    advance(kSecond);
    sync(member);
    EXPECT_EQ(memberStatusSeenByOwner(), 10);
    EXPECT_EQ(ownStatus(member), 10);
    // A pause ends the overtime.
    postStatus(member, "2");
    EXPECT_EQ(memberStatusSeenByOwner(), 2);
    postStatus(member, "1");
    EXPECT_EQ(memberStatusSeenByOwner(), 1);
}

class ShortLimitsTest : public StatusRulesTest {
protected:
    bserver::ServiceSettings settings() const override
    {
        auto s = ServerFixture::settings();
        s.noConnectionAfter = 10 * kSecond;
        s.overtimeAfter = 30 * kSecond;
        return s;
    }
};

TEST_F(ShortLimitsTest, BothLimitsFollowTheSettings)
{
    postStatus(member, "1");
    advance(10 * kSecond + 1);
    EXPECT_EQ(memberStatusSeenByOwner(), 32);
    sync(member);
    advance(21 * kSecond);
    sync(member);
    EXPECT_EQ(memberStatusSeenByOwner(), 10);
}
