/*
 * Computes a file's SHA-256 with OpenSSL, feeding it in chunks so that memory use does not grow
 * with the file, and writes it as hex; smart pointers release the file and the context on every
 * return.
 */
#include "extensions/FileDigest.h"

#include <openssl/evp.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

namespace cocos2d {
namespace extension {

namespace {

constexpr size_t kReadChunkBytes = 64 * 1024;

struct FileCloser
{
    void operator()(FILE* file) const { std::fclose(file); }
};

struct DigestContextFree
{
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

} // namespace

bool FileDigest::sha256OfFile(const std::string& path, std::string& hex, std::string& error)
{
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        error = "cannot open " + path + ": " + std::strerror(errno);
        return false;
    }
    std::unique_ptr<EVP_MD_CTX, DigestContextFree> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) {
        error = "cannot start a SHA-256 digest for " + path;
        return false;
    }
    std::vector<unsigned char> buffer(kReadChunkBytes);
    size_t read = 0;
    // The last chunk is usually short, so only the bytes actually read are hashed. An empty file
    // skips the loop and still gets a valid digest.
    while ((read = std::fread(buffer.data(), 1, buffer.size(), file.get())) > 0) {
        EVP_DigestUpdate(context.get(), buffer.data(), read);
    }
    // fread() returns 0 both at the end and on an error; without this test a half-read file would
    // yield a digest.
    if (std::ferror(file.get())) {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1) {
        error = "cannot finish the SHA-256 digest of " + path;
        return false;
    }
    static const char kHexDigits[] = "0123456789abcdef";
    hex.clear();
    // The high half of each byte comes first: 0xa7 gives "a7", and 32 bytes give 64 digits.
    for (unsigned int i = 0; i < length; ++i) {
        hex.push_back(kHexDigits[digest[i] >> 4]);
        hex.push_back(kHexDigits[digest[i] & 0x0f]);
    }
    return true;
}

} // namespace extension
} // namespace cocos2d
