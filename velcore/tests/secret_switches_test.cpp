#include "secret_switches.h"

#include <gtest/gtest.h>

namespace {

TEST(MaskedSourceText, NoPasswordOfAnHttpSourceIsShown) {
    const struct {
        const char* source;
        const char* shown;
    } cases[] = {
        {"http://ann:Secret@host/x.ics", "http://ann:*****@host/x.ics"},
        {"HTTPS://ann:Secret@host:8443/cal?x=1#y", "HTTPS://ann:*****@host:8443/cal?x=1#y"},
        {"http://ann:p@ss@host/x.ics", "http://ann:*****@host/x.ics"},  // an '@' left unescaped
        {"http://ann:Secret@host/x.ics|bob|pw2", "http://ann:*****@host/x.ics"},
        {"http://host/x.ics|bob|pw2", "http://host/x.ics"},
        {"http://ann@host/x.ics", "http://ann@host/x.ics"},             // a user alone
        {"http://host:8080/a@b.ics", "http://host:8080/a@b.ics"},       // an '@' in the path
        {"/data/ann:pw@home.ics", "/data/ann:pw@home.ics"},             // not a URL: a file name
    };
    for (const auto& c : cases) EXPECT_EQ(velcore::MaskedSourceText(c.source), c.shown) << c.source;
}

}  // namespace
