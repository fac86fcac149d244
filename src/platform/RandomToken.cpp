/*
 * Fills a buffer from getrandom, going on after short reads and signals, then spells it as two hex
 * digits a byte, high half first: 0xa7 becomes "a7".
 */
#include "platform/RandomToken.h"

#include <cerrno>
#include <sys/random.h>
#include <vector>

namespace mirava {

std::string RandomToken(std::size_t nBytes) {
    std::vector<unsigned char> bytes(nBytes);
    std::size_t nHave = 0;
    while (nHave < nBytes) {
        const ssize_t nGot = getrandom(bytes.data() + nHave, nBytes - nHave, 0);
        if (nGot < 0 && errno == EINTR)
            continue;
        // A partly filled buffer is dropped rather than returned as a shorter token.
        if (nGot <= 0)
            return {};
        nHave += static_cast<std::size_t>(nGot);
    }
    static constexpr char DIGITS[] = "0123456789abcdef";
    std::string token;
    token.reserve(2 * nBytes);
    for (const unsigned char b : bytes) {
        token += DIGITS[b >> 4];
        token += DIGITS[b & 0xf];
    }
    return token;
}

} // namespace mirava
