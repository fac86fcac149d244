#pragma once

#include <cstdint>
#include <string>
#include <vector>
#include <zlib.h>

// A real PNG file of any size, all black: one bit a pixel, its rows deflated as they are made,
// so a picture of gigapixels takes a few hundred kilobytes and no more memory than one row.
inline std::vector<std::uint8_t> BlankPng(std::uint32_t nWidth, std::uint32_t nHeight) {
    std::vector<std::uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    const auto put32 = [](std::vector<std::uint8_t>& bytes, std::uint32_t n) {
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<std::uint8_t>(n >> shift));
    };
    const auto chunk = [&](const char* szType, const std::vector<std::uint8_t>& data) {
        put32(file, static_cast<std::uint32_t>(data.size()));
        std::vector<std::uint8_t> body(szType, szType + 4);
        body.insert(body.end(), data.begin(), data.end());
        file.insert(file.end(), body.begin(), body.end());
        put32(file, static_cast<std::uint32_t>(crc32(0, body.data(), body.size())));
    };
    std::vector<std::uint8_t> header;
    put32(header, nWidth);
    put32(header, nHeight);
    header.insert(header.end(), {1, 0, 0, 0, 0}); // 1 bit, grey, deflate, no filter, no interlace
    chunk("IHDR", header);

    // Each row: filter type 0, then the bits.
    std::vector<std::uint8_t> row(1 + (nWidth + 7) / 8, 0);
    std::vector<std::uint8_t> deflated;
    std::vector<std::uint8_t> buffer(1 << 16);
    z_stream stream{};
    deflateInit(&stream, Z_BEST_COMPRESSION);
    for (std::uint32_t y = 0; y <= nHeight; ++y) {
        const bool bLast = y == nHeight;
        stream.next_in = bLast ? nullptr : row.data();
        stream.avail_in = bLast ? 0 : static_cast<uInt>(row.size());
        int nResult = Z_OK;
        do {
            stream.next_out = buffer.data();
            stream.avail_out = static_cast<uInt>(buffer.size());
            nResult = deflate(&stream, bLast ? Z_FINISH : Z_NO_FLUSH);
            deflated.insert(deflated.end(), buffer.data(),
                            buffer.data() + (buffer.size() - stream.avail_out));
        } while (stream.avail_out == 0 && nResult != Z_STREAM_END);
    }
    deflateEnd(&stream);
    chunk("IDAT", deflated);
    chunk("IEND", {});
    return file;
}
