#include "platform/remote/SideAddress.h"

#include <gtest/gtest.h>

namespace tandrel::platform::remote {
namespace {

using Form = SideAddress::Form;

struct SpecCase {
    const char* typed;
    Form form;
    const char* user;
    const char* host;
    int port;
    const char* path;
};

const SpecCase kCases[] = {
    // Local: no ':' before a separator, an empty host, a drive letter.
    {"/home/me/data", Form::Local, "", "", 0, "/home/me/data"},
    {"relative/dir", Form::Local, "", "", 0, "relative/dir"},
    {"./a:b", Form::Local, "", "", 0, "./a:b"},
    {"/x/a:b", Form::Local, "", "", 0, "/x/a:b"},
    {"C:\\x", Form::Local, "", "", 0, "C:\\x"},
    {"c:/x", Form::Local, "", "", 0, "c:/x"},
    {"D:", Form::Local, "", "", 0, "D:"},
    {":file", Form::Local, "", "", 0, ":file"},
    {"dir\\a:b", Form::Local, "", "", 0, "dir\\a:b"},
    {"a/b@c:d", Form::Local, "", "", 0, "a/b@c:d"},
    {"[::1]/x:y", Form::Local, "", "", 0, "[::1]/x:y"},
    {"@s:ftp//Y", Form::Local, "", "", 0, "@s:ftp//Y"},
    {"u@[a@[b]:x", Form::Local, "", "", 0, "u@[a@[b]:x"},
    // The scp form.
    {"host:path", Form::HostPath, "", "host", 0, "path"},
    {"host:", Form::HostPath, "", "host", 0, ""},
    {"me@host:/srv/data", Form::HostPath, "me", "host", 0, "/srv/data"},
    {"me@host.example.org:dir with space/x", Form::HostPath, "me", "host.example.org", 0, "dir with space/x"},
    {"[::1]:/srv", Form::HostPath, "", "::1", 0, "/srv"},
    {"me@[fe80::1%eth0]:x", Form::HostPath, "me", "fe80::1%eth0", 0, "x"},
    {"nas:a:b", Form::HostPath, "", "nas", 0, "a:b"},
    {"me@s:x", Form::HostPath, "me", "s", 0, "x"},
    {"[s]:x", Form::HostPath, "", "s", 0, "x"},
    {"ab:%20", Form::HostPath, "", "ab", 0, "%20"},
    // The URL form, decoded.
    {"sftp://host/srv/data", Form::Url, "", "host", 0, "/srv/data"},
    {"sftp://me@host:2222/srv", Form::Url, "me", "host", 2222, "/srv"},
    {"SFTP://host/x", Form::Url, "", "host", 0, "/x"},
    {"sftp://host", Form::Url, "", "host", 0, ""},
    {"sftp://host/", Form::Url, "", "host", 0, "/"},
    {"sftp://[::1]:22/a%20b/%C3%A9t%C3%A9", Form::Url, "", "::1", 22, "/a b/\xc3\xa9t\xc3\xa9"},
    {"sftp://j%40doe@host/%zz", Form::Url, "j@doe", "host", 0, "/%zz"},
    {"sftp://host/a%2Fb", Form::Url, "", "host", 0, "/a/b"},
};

class SideAddressParse : public ::testing::TestWithParam<SpecCase> {};

TEST_P(SideAddressParse, GivesTheParts)
{
    const SpecCase& c = GetParam();
    const SideAddress side = SideAddress::Parse(c.typed);
    EXPECT_EQ(side.GetForm(), c.form);
    EXPECT_EQ(side.IsRemote(), c.form != Form::Local);
    EXPECT_EQ(side.User(), c.user);
    EXPECT_EQ(side.Host(), c.host);
    EXPECT_EQ(side.Port(), c.port);
    EXPECT_EQ(side.Path(), c.path);
    EXPECT_EQ(side.Error(), "");
    EXPECT_EQ(side.Text(), c.typed);
}

TEST_P(SideAddressParse, RoundTripsThroughItsText)
{
    const SideAddress side = SideAddress::Parse(GetParam().typed);
    EXPECT_EQ(SideAddress::Parse(side.ToText()), side) << side.ToText();
}

INSTANTIATE_TEST_SUITE_P(Table, SideAddressParse, ::testing::ValuesIn(kCases));

// Typed without needless escapes, the text comes back as typed.
TEST(SideAddress, CanonicalTextComesBackAsTyped)
{
    for (const char* typed : {"sftp://me@host:2222/srv/a%20b", "sftp://[::1]/x", "me@host:dir with space",
                              "[::1]:/srv", "/local/path", "sftp://host/%C3%A9"}) {
        EXPECT_EQ(SideAddress::Parse(typed).ToText(), typed);
    }
}

TEST(SideAddress, RemoteFromPartsEscapesWhatAUrlCannotHold)
{
    const SideAddress side = SideAddress::Remote("me", "host", 0, "/a b/50%#?");
    EXPECT_EQ(side.Text(), "sftp://me@host/a%20b/50%25%23%3F");
    EXPECT_EQ(SideAddress::Parse(side.Text()).Path(), "/a b/50%#?");
}

TEST(SideAddress, MalformedUrlsSayWhy)
{
    for (const char* typed : {"sftp://", "sftp:///path", "sftp://host:0/x", "sftp://host:99999/x",
                              "sftp://host:22a/x", "sftp://[::1/x", "sftp://[::1]x/y", "sftp://me:secret@host/x",
                              "sftp://host/a%00b", "sftp://-oProxyCommand=x/y", "-oProxyCommand=x:y",
                              "-l@host:y"}) {
        const SideAddress side = SideAddress::Parse(typed);
        EXPECT_TRUE(side.IsRemote()) << typed;
        EXPECT_NE(side.Error(), "") << typed;
    }
}

} // namespace
} // namespace tandrel::platform::remote
