// Error handles: which catch clauses take them, how copies share one record,
// and how a text record grows at its front.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "errors/ErrorRecords.h"
#include "errors/SocketErrors.h"
#include "errors/SystemErrors.h"

namespace {

// Which of the three clauses takes the error.
template <class Error>
std::string CaughtAs(const Error& error) {
    try {
        try {
            // The throw copies the error with the static type Error, so the template argument
            // decides which clause matches. An error the inner clause refuses leaves the inner try
            // and is offered to the outer clauses.
            throw error;
        } catch (const XTOOSockErr&) {
            return "XTOOSockErr";
        }
    } catch (const XTOOError&) {
        return "XTOOError";
    } catch (...) {
        return "other";
    }
}

TEST(ErrorHandles, CatchClausesFollowTheClassTree) {
    EXPECT_EQ(CaughtAs(XTOOSockDnsErr("gethostbyname(\"x\")", nullptr)), "XTOOSockErr");
    EXPECT_EQ(CaughtAs(XTOOSockErr("bind()", nullptr, nullptr, 10048)), "XTOOSockErr");
    // A close is an XTOOError but no XTOOSockErr, so a handler for socket errors alone lets it
    // pass.
    EXPECT_EQ(CaughtAs(XTOOSockClose(nullptr)), "XTOOError");
    EXPECT_EQ(CaughtAs(XTOOWsaErr()), "XTOOError");
    EXPECT_EQ(CaughtAs(XTOOLastError()), "XTOOError");
    try {
        throw XTOOSockDnsErr("gethostbyname(\"x\")", nullptr);
    } catch (const XTOOError& e) {
        EXPECT_EQ(std::string(e.GetText()).rfind("gethostbyname(\"x\") ", 0), 0u);
    }
}

TEST(ErrorHandles, DefaultHandlesAndClosesHaveEmptyText) {
    EXPECT_STREQ(XTOOError().GetText(), "");
    EXPECT_STREQ(XTOOSockErr().GetText(), "");
    EXPECT_EQ(XTOOSockErr().GetErrorCode(), 0);
    EXPECT_STREQ(XTOOSockClose(nullptr).GetText(), "");
}

TEST(ErrorHandles, CopiesShareTheTextAndOutliveTheOriginal) {
    XTOOSockErr kept;
    // Raw pointers are compared from here on: equal addresses show that the handles share one
    // text, which equal characters would not.
    const char* original = nullptr;
    {
        XTOOSockErr e("connect()", nullptr, "peer", 10061);
        original = e.GetText();
        XTOOSockErr copy(e);
        EXPECT_EQ(copy.GetText(), original);
        kept = copy;
        kept = kept;  // self-assignment keeps the record
    }
    EXPECT_EQ(kept.GetText(), original);  // ASan reports a freed record here
    EXPECT_EQ(kept.GetErrorCode(), 10061);
    kept = XTOOSockErr();
    EXPECT_STREQ(kept.GetText(), "");
}

TEST(ErrorHandles, ThreadsCopyingOneErrorKeepItsRecordAlive) {
    XTOOSockErr shared("send()", nullptr, nullptr, 10054);
    std::string expected = shared.GetText();
    std::vector<std::thread> threads;
    // One counter per thread, so no two threads write the same element. They are read only after
    // the joins.
    std::vector<int> mismatches(4, 0);
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            XTOOSockErr mine;
            for (int i = 0; i < 20000; ++i) {
                // Each round lets go of the record and takes it again, and the base-class copy
                // below adds one more holder, all while three other threads do the same.
                mine = shared;
                XTOOError copy(mine);
                if (expected != copy.GetText()) ++mismatches[t];
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int m : mismatches) EXPECT_EQ(m, 0);
}

// A text record of our own, as a file error builds it.
struct TextRecord {
    XTOOErrnoImp* imp = new XTOOErrnoImp(0);  // starts with the text ""
    ~TextRecord() { imp->Release(); }
};

TEST(Prepend, JoinsAtTheFrontOnBothSidesOf256Bytes) {
    // With the tail of 100, these heads give 255, 256 and 400 characters. The terminator makes the
    // first exactly 256 bytes and the second 257.
    for (int head : {155, 156, 300}) {
        SCOPED_TRACE(head);
        TextRecord r;
        std::string tail(100, 't');
        r.imp->Prepend(tail.c_str());
        r.imp->Prepend(std::string(head, 'h').c_str());
        EXPECT_EQ(std::string(r.imp->GetText()), std::string(head, 'h') + tail);
    }
}

TEST(Prepend, NullCountsAsEmptyOnEitherSide) {
    TextRecord r;
    r.imp->Prepend(nullptr);
    EXPECT_STREQ(r.imp->GetText(), "");
    // With a current code of 0 the record starts with a null text, unlike the errno record above,
    // which starts with "".
    win::SetLastError(0);
    XTOOGetLastErrorImp* none = new XTOOGetLastErrorImp(0);  // no text at all
    EXPECT_EQ(none->GetText(), nullptr);
    // The text grows from its end: first the blank, then the name in front of it.
    none->Prepend(" ");
    none->Prepend("ReadFile()");
    EXPECT_STREQ(none->GetText(), "ReadFile() ");
    none->Release();
}

}  // namespace
