// The arguments both programs read alike: an app id.
#include "arguments.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Arguments, AnAppIdIsADBusStyleName)
{
    const std::string longest = "org." + std::string(251, 'a');
    for (const std::string &id :
         {std::string("org.example.App"), std::string("a.b"), std::string("com.example.push-to_talk2"),
          std::string("_x.-y"), std::string("org.example.App2"), longest}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(IsAppId(id.data(), id.size()));
    }
    for (const std::string &id :
         {std::string(""), std::string("example"), std::string(".org.example"), std::string("org.example."),
          std::string("org..example"), std::string("org.2example"), std::string("9org.example"),
          std::string("org.ex ample"), std::string("org.ex/ample"), std::string("org.exämple"), longest + "a"}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(IsAppId(id.data(), id.size()));
    }
}

}  // namespace
