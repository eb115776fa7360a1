// The arguments both programs read alike: an app id, and a first argument
// that is an option neither knows.
#include "arguments.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

TEST(Arguments, AnOptionOtherThanServeItselfIsUnknown)
{
    struct Case {
        std::string tail;  // a command-line tail: its first argument is read
        size_t length;     // that argument's length
        bool unknown;
    };
    const Case cases[] = {
        {"--serve", 7, false},
        {"--serve --app-id org.example.App", 7, false},
        {"--servex", 8, true},
        {"--serve65", 9, true},
        {"--help", 6, true},
        {"--", 2, true},
        // One argument with a blank inside, as a caller quotes it.
        {"\"--serve x\"", 11, true},
        {"\"--serve\"", 9, true},
        {"\"--serve x\"y 5", 12, true},
        {"\"--", 3, true},
        // The one-key form's key code, whatever follows it.
        {"65", 2, false},
        {"65 6", 2, false},
        {"-2", 2, false},
        {"-", 1, false},
        {"\"65\"", 4, false},
        {"\"-", 2, false},
        {"", 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tail);
        EXPECT_EQ(FirstArgumentLength(c.tail.c_str()), c.length);
        EXPECT_EQ(IsUnknownOption(c.tail.c_str(), c.length), c.unknown);
    }
}

TEST(Arguments, ATailSplitsAtBlanksOutsideQuotes)
{
    struct Case {
        const char *tail;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"", {}},
        {" \t\r\n", {}},
        {"65", {"65"}},
        {"  65\t 4 \t", {"65", "4"}},
        {"--serve --app-id org.example.App", {"--serve", "--app-id", "org.example.App"}},
        // Quotes are kept, and a blank inside them is part of the argument.
        {"\"--serve x\" 5", {"\"--serve x\"", "5"}},
        {"65\" 4", {"65\" 4"}},
        {"65 \"\"", {"65", "\"\""}},
        // Enough to tell that there are too many for either form, and no more.
        {"1 2 3 4 5 6", {"1", "2", "3", "4"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.tail);
        Argument args[MAX_ARGUMENTS];
        int n = SplitTail(c.tail, args);
        std::vector<std::string> got;
        for (int i = 0; i < n; i++)
            got.emplace_back(args[i].text, args[i].length);
        EXPECT_EQ(got, c.args);
    }
}

}  // namespace
