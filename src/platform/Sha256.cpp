/*
 * Hashes a buffer in one OpenSSL call and spells the digest as hex; a failed hash gives an empty
 * string.
 */
#include "platform/Sha256.h"

#include <array>
#include <openssl/evp.h>

namespace mirava {

std::string Sha256Hex(const std::uint8_t* pData, std::size_t nSize) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int nDigest = 0;
    if (EVP_Digest(pData, nSize, digest.data(), &nDigest, EVP_sha256(), nullptr) != 1)
        return {};
    static constexpr char HEX[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < nDigest; ++i) {
        // The high four bits come first: 0x3f becomes "3f".
        text += HEX[digest[i] >> 4];
        text += HEX[digest[i] & 0xf];
    }
    return text;
}

} // namespace mirava
