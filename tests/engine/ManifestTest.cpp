/*
 * Feeds small JSON texts to Manifest::parse and checks what it accepts, what it tidies up and what
 * it refuses. The texts share one valid digest, so that a refusal can be put down to the part a
 * case changes. A refusal must return false and leave a reason in the error string.
 */
#include "extensions/Manifest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using cocos2d::extension::Manifest;

namespace {

const std::string kDigest = "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD";

std::string manifestWithAsset(const std::string& pathJson)
{
    return R"({"version":"1.5","packageUrl":"http://127.0.0.1/res/","assets":{)" + pathJson + R"(:{"size":3,"sha256":")" +
           kDigest + R"("}}})";
}

TEST(ManifestTest, ReadsVersionAddressAndAssetsInOrder)
{
    Manifest manifest;
    std::string error;
    // The digest is in upper case and the address ends in two slashes: the digest must come back
    // in lower case and the address without slashes at its end. "z.png" stands before "img/a
    // b.png" to show that the assets are not sorted.
    const std::string text = R"({"version":"1.5","packageUrl":"https://198.51.100.7/res//","assets":{
        "z.png":{"size":3,"sha256":")" + kDigest + R"("},
        "img/a b.png":{"size":0,"sha256":")" + kDigest + R"("}}})";
    ASSERT_TRUE(manifest.parse(text, error)) << error;
    EXPECT_EQ(manifest.getVersion(), "1.5");
    EXPECT_EQ(manifest.getPackageUrl(), "https://198.51.100.7/res");
    ASSERT_EQ(manifest.getAssets().size(), 2u);
    EXPECT_EQ(manifest.getAssets()[0].path, "z.png");
    EXPECT_EQ(manifest.getAssets()[0].size, 3);
    EXPECT_EQ(manifest.getAssets()[0].sha256, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(manifest.getAssets()[1].path, "img/a b.png");
}

TEST(ManifestTest, HostileAssetPathsRefuseTheWholeManifest)
{
    const std::vector<std::string> paths = {
        R"("")",        R"("/etc/passwd")", R"("..")",     R"("../x")",   R"("a/../../x")", R"("./a")",
        R"("a/./b")",   R"(".")",           R"("a\\b")",   R"("a//b")",   R"("a/")",        R"("a\u0001b")",
        R"("a\nb")",    R"("a\u007fb")",    R"("C:\\x")",
    };
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        Manifest manifest;
        std::string error;
        EXPECT_FALSE(manifest.parse(manifestWithAsset(path), error));
        // The wording proves that the path caused the refusal and not another part of the text.
        EXPECT_NE(error.find("asset path"), std::string::npos) << error;
        EXPECT_TRUE(manifest.getAssets().empty());
    }
    // Names that only look odd are plain relative paths.
    for (const char* path : {R"("..a")", R"("a..b/c")", R"(".hidden")", R"("a b/%20")"}) {
        SCOPED_TRACE(path);
        Manifest manifest;
        std::string error;
        // Two dots matter only as a whole segment between slashes, so "..a" and "a..b" pass.
        EXPECT_TRUE(manifest.parse(manifestWithAsset(path), error)) << error;
    }
}

TEST(ManifestTest, MalformedManifestsAreRefused)
{
    // A valid asset, so that the texts using it can fail only because of their address.
    const std::string asset = R"("a":{"size":3,"sha256":")" + kDigest + R"("})";
    const std::vector<std::string> texts = {
        "",
        "not json",
        "[1,2]",
        R"({"assets":{)" + asset + "}}",
        R"({"packageUrl":"file:///etc","assets":{)" + asset + "}}",
        R"({"packageUrl":"ftp://198.51.100.7","assets":{)" + asset + "}}",
        R"({"packageUrl":"http://198.51.100.7"})",
        R"({"packageUrl":"http://198.51.100.7","assets":[]})",
        R"({"packageUrl":"http://198.51.100.7","version":5,"assets":{}})",
        R"({"packageUrl":"http://198.51.100.7","assets":{"a":{"size":-1,"sha256":")" + kDigest + R"("}}})",
        R"({"packageUrl":"http://198.51.100.7","assets":{"a":{"size":"3","sha256":")" + kDigest + R"("}}})",
        R"({"packageUrl":"http://198.51.100.7","assets":{"a":{"size":18446744073709551615,"sha256":")" + kDigest +
            R"("}}})",
        R"({"packageUrl":"http://198.51.100.7","assets":{"a":{"size":3,"sha256":"abc"}}})",
        R"({"packageUrl":"http://198.51.100.7","assets":{"a":{"size":3}}})",
        R"({"packageUrl":"http://198.51.100.7","assets":{"a":3}})",
    };
    for (const std::string& text : texts) {
        SCOPED_TRACE(text);
        Manifest manifest;
        std::string error;
        EXPECT_FALSE(manifest.parse(text, error));
        EXPECT_FALSE(error.empty());
    }
}

} // namespace
