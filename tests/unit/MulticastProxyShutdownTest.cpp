// The proxy's sockets go in any order: a destination deleted before its
// source proxy leaves the proxy's set; a source proxy deleted first makes its
// destinations close on the next loop pass; the registry deleting them all
// touches nothing that is gone (the sanitizer build checks that). And a
// destination that cannot be made is not added.
#include <gtest/gtest.h>

#include <vector>

#include "LoopSockets.h"
#include "tools/MulticastProxy.h"

namespace {

constexpr std::uint32_t kGroup = 0xEF080101;  // 239.8.1.1

struct ProxyShutdown : loop::LoopFixture {
    loop::PublishedLibrary library;
    CMyMulticastUdpSrcProxy* source = nullptr;
    std::vector<CMyMulticastUdpDstProxy*> destinations;

    // A source proxy with its two destinations, on ports the system picks.
    void MakeProxy() {
        source = new CMyMulticastUdpSrcProxy(registry, kGroup, 0, 0);
        const unsigned short port = win::ntohs(source->m_Addr.sin_port);
        ASSERT_TRUE(source->AddDestination(kGroup, port + 1, 0));
        ASSERT_TRUE(source->AddDestination(kGroup, port + 2, 0));
        destinations.clear();
        for (const auto& entry : source->m_Destinations) destinations.push_back(entry.m_Key);
        ASSERT_EQ(destinations.size(), 2u);
        ASSERT_EQ(registry->GetSocketCount(), 3u);
    }
};

TEST_F(ProxyShutdown, DestinationDeletedFirstLeavesTheSetAndTheOtherClosesAfterTheSource) {
    MakeProxy();
    delete destinations[0];
    EXPECT_EQ(source->m_Destinations.Count(), 1u);
    EXPECT_EQ(source->m_Destinations.Find(destinations[1]), 0);
    delete source;
    EXPECT_EQ(destinations[1]->m_pSource, nullptr);
    EXPECT_TRUE(destinations[1]->m_Timer.IsActive());
    EXPECT_TRUE(StepUntil([&] { return registry->GetSocketCount() == 0; }));
}

TEST_F(ProxyShutdown, SourceDeletedFirstLetsEveryDestinationCloseOnTheNextPasses) {
    MakeProxy();
    delete source;
    EXPECT_EQ(registry->GetSocketCount(), 2u);
    EXPECT_TRUE(StepUntil([&] { return registry->GetSocketCount() == 0; }));
}

TEST_F(ProxyShutdown, RegistryDeletesThemAllInItsOwnOrder) {
    // A few rounds, so that the table's order puts either kind first.
    for (int round = 0; round < 8; ++round) {
        MakeProxy();
        registry->DeleteAllSockets();
        EXPECT_EQ(registry->GetSocketCount(), 0u);
    }
}

TEST_F(ProxyShutdown, DestinationThatCannotSendIsNotAdded) {
    MakeProxy();
    EXPECT_FALSE(source->AddDestination(kGroup, 16499, 0x0A090909));  // no interface has 10.9.9.9
    EXPECT_EQ(source->m_Destinations.Count(), 2u);
    EXPECT_EQ(registry->GetSocketCount(), 3u);
}

}  // namespace
