// The fd-mode word: the change rule, the network events a mode selects, and
// when a change makes a new event selection.
#include <gtest/gtest.h>

#include "LoopSockets.h"
#include "PlatformSkips.h"

namespace {

using S = CZunSocket;

struct MergeCase {
    int mode, change, expected;
};

class FdModeMerge : public ::testing::TestWithParam<MergeCase> {};

TEST_P(FdModeMerge, ChangeWordSetsAndClearsBitsWithoutStoringClearRequests) {
    EXPECT_EQ(CZunFdSockets::MergeFdMode(GetParam().mode, GetParam().change), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FdModeMerge,
    ::testing::Values(MergeCase{S::eAll, 0x101, S::eWrite | S::eExcept},  // set and clear read: clear wins
                      MergeCase{0, 0x101, 0},
                      MergeCase{S::eAll, S::eDisableWrite, S::eRead | S::eExcept},
                      MergeCase{0, S::eAll | S::eDisableWrite, S::eRead | S::eExcept},
                      MergeCase{S::eRead | S::eExcept, S::eWrite, S::eAll},
                      MergeCase{S::eAll, S::eConnect, S::eAll | S::eConnect},
                      MergeCase{S::eAll | S::eConnect, S::eDisableConnect, S::eAll},
                      MergeCase{S::eAll, 0x1F00, 0},  // bits 8 to 12 clear bits 0 to 4
                      MergeCase{S::eAll, S::eReadReady | S::eWriteReady, S::eAll | S::eReadReady | S::eWriteReady},
                      MergeCase{S::eAll | S::eReadReady | S::eWriteReady, S::eClearReadReady, S::eAll | S::eWriteReady},
                      MergeCase{S::eAll | S::eReadReady | S::eWriteReady, 0x1F000000, S::eAll}));

struct EventsCase {
    int mode;
    bool stream;
    win::LONG expected;
};

class FdModeEvents : public ::testing::TestWithParam<EventsCase> {};

TEST_P(FdModeEvents, ModeSelectsItsNetworkEvents) {
    EXPECT_EQ(CZunFdSockets::EventsForMode(GetParam().mode, GetParam().stream), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FdModeEvents,
    ::testing::Values(EventsCase{S::eAll, false, win::FD_READ | win::FD_WRITE},
                      EventsCase{S::eAll, true, win::FD_READ | win::FD_WRITE | win::FD_CLOSE},
                      EventsCase{S::eExcept, true, win::FD_READ | win::FD_CLOSE},
                      EventsCase{S::eExcept, false, win::FD_READ},
                      EventsCase{S::eRead | S::eReadReady, true, win::FD_READ | win::FD_CLOSE},
                      // Unread data known: no FD_READ, and the close still watched.
                      EventsCase{S::eExcept | S::eReadReady, true, win::FD_CLOSE},
                      EventsCase{S::eWrite | S::eExcept | S::eReadReady, true, win::FD_WRITE | win::FD_CLOSE},
                      EventsCase{S::eWrite | S::eReadReady, true, win::FD_WRITE},
                      EventsCase{S::eConnect | S::eExcept, true, win::FD_CONNECT},
                      EventsCase{S::eAll | S::eConnect, true, win::FD_CONNECT},
                      EventsCase{S::eAll | S::eReserved, true, 0},
                      EventsCase{0, false, 0}));

struct ModeChange : loop::LoopFixture {
    peers::WinsockSession session;

    // Enumerates the socket's recorded events (clearing the record).
    static win::LONG Recorded(const CZunSocket& s) {
        return peers::Enumerate(s.m_Socket, nullptr).lNetworkEvents;
    }
};

TEST_F(ModeChange, UnregisteredSocketHasModeZeroAndRegisteredOneAll) {
    loop::Seen& seen = Track();
    auto* s = new loop::TestSocket(registry, seen, win::SOCK_DGRAM, win::IPPROTO_UDP);
    EXPECT_EQ(s->GetFdMode(), 0);
    s->SetFdMode(S::eRead);  // no entry: nothing happens
    EXPECT_EQ(s->GetFdMode(), 0);
    EXPECT_EQ(s->m_AppliedMode, -1);
    s->AddSocket();
    EXPECT_EQ(s->GetFdMode(), S::eAll);
    EXPECT_EQ(s->m_SelectedEvents, win::FD_READ | win::FD_WRITE);
}

struct SelectionCase {
    int change;
    int mode;              // the mode the change leaves
    win::LONG reselected;  // the events selected anew, 0 when the selection stays
};

class ModeChangeSelection : public ModeChange, public ::testing::WithParamInterface<SelectionCase> {};

// A new selection records at once what holds: a datagram waits and the bound
// socket is writable. A change that keeps the events makes no selection, so
// nothing is recorded again.
TEST_P(ModeChangeSelection, OnlyAChangeOfTheSelectedEventsSelectsAgain) {
    if (GetParam().reselected) SKIP_UNDER_WINE(wine::kNoRecordAtReselection);
    auto* s = new loop::UdpSocket(registry, Track());
    s->onRead = s->onWrite = [] { return 0; };  // the mode stays eAll
    peers::Socket sender{peers::BoundUdp()};
    ASSERT_EQ(peers::SendTo(sender, s->m_Socket, "x"), 1);
    ASSERT_TRUE(StepUntil([&] { return Recorded(*s) == 0; }));  // the loop took what was recorded
    const win::LONG before = s->m_SelectedEvents;
    s->SetFdMode(GetParam().change);
    EXPECT_EQ(s->GetFdMode(), GetParam().mode);
    EXPECT_EQ(s->m_AppliedMode, GetParam().mode);
    EXPECT_EQ(s->m_SelectedEvents, GetParam().reselected ? GetParam().reselected : before);
    EXPECT_EQ(Recorded(*s), GetParam().reselected);
}

INSTANTIATE_TEST_SUITE_P(Cases, ModeChangeSelection,
                         ::testing::Values(SelectionCase{S::eExcept, 0x7, 0},
                                           SelectionCase{S::eReadReady, 0x10007, 0},
                                           SelectionCase{S::eDisableExcept, 0x3, 0},
                                           SelectionCase{0x101, 0x6, 0},
                                           SelectionCase{0, 0x7, 0},
                                           SelectionCase{S::eDisableWrite, 0x5, win::FD_READ},
                                           SelectionCase{S::eDisableRead | S::eDisableExcept, 0x2, win::FD_WRITE}));

}  // namespace
