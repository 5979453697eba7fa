/*
 * Runs tables of texts through isValidEmail and isValidAccountCharacters, then repeats both with
 * very long input. The tables pair accepted texts with near misses, so a loosened or tightened
 * rule shows up as a named case.
 */
#include "EmailCheck.h"

#include <gtest/gtest.h>

#include <string>

using namespace NSUI;

TEST(EmailCheckTest, Email)
{
    struct Case
    {
        const char* text;
        bool valid;
    };
    // The cases sit on both sides of the domain limits: a last part of five characters passes, one
    // or six fail; three parts pass, four fail.
    const Case cases[] = {
        {"john.doe-1_x@example.com", true},
        {"a@b.cn", true},
        {"user@mail.co.uk", true},
        {"USER@HOST99.ABCDE", true},
        {"x@host.abcde.fghij", true},
        {"x@host.c", false},          // last part of one character
        {"x@host.abcdef", false},     // of six
        {"x@a.b.co.uk", false},       // four dot-separated parts
        {"x@my-host.com", false},     // hyphen in the domain
        {"x@my_host.com", false},     // underscore in the domain
        {"x@", false},
        {"@host.com", false},
        {"", false},
        {"john doe@host.com", false},
        {"john@host.com ", false},
        {"a@b@host.com", false},
        {"prefix john@host.com", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isValidEmail(c.text), c.valid) << "\"" << c.text << "\"";
    }
}

TEST(EmailCheckTest, AccountCharacters)
{
    struct Case
    {
        const char* text;
        bool valid;
    };
    const Case cases[] = {
        {"user_01", true}, {"a.b-c", true}, {"Z", true}, {"", false}, {"user name", false},
        {"user@host", false}, {"naïve", false}, {"tab\there", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isValidAccountCharacters(c.text), c.valid) << "\"" << c.text << "\"";
    }
}

// Pasted or typed texts of any length give an answer, never a crash; the
// address limit is 254 characters.
TEST(EmailCheckTest, LongTexts)
{
    const std::string domain = "@host.com";
    // The domain has 9 characters, so 245 letters before it make exactly 254; one more letter is
    // refused.
    const std::string longest = std::string(254 - domain.size(), 'a') + domain;
    EXPECT_TRUE(isValidEmail(longest));
    EXPECT_FALSE(isValidEmail("a" + longest));
    EXPECT_FALSE(isValidEmail(std::string(300000, 'a') + domain));
    EXPECT_FALSE(isValidEmail("x@" + std::string(300000, 'b') + ".com"));
    EXPECT_FALSE(isValidEmail(std::string(300000, '.')));

    // The 254 limit belongs to addresses; the account check has to scan the full length to find
    // the space at the end.
    EXPECT_TRUE(isValidAccountCharacters(std::string(300000, 'z')));
    EXPECT_FALSE(isValidAccountCharacters(std::string(300000, 'z') + " "));
}
