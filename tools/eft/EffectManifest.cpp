/*
 * Converts an effect package's content between an author's JSON manifest and the package's
 * descriptor, in both directions. Reading goes in a fixed order: unknown keys, descriptor fields,
 * lists, texts, the header size, the image and last the package checks. One reader object is
 * shared by these steps and keeps the first error, so later steps still run after a failure and
 * the result is decided once at the end. The package is filled along the way, so after a failure
 * it may be partly filled. Both directions walk the same field table and so agree on which
 * descriptor fields belong in a manifest.
 */
#include "EffectManifest.h"

#include "effects/EffectFactory.h"
#include "frame/WorkFrame.h"
#include "package/DescriptorFields.h"
#include "picture/Picture.h"
#include "platform/RegularFile.h"

#include <iterator>
#include <limits>

namespace mirava {

namespace {

using Json = nlohmann::ordered_json;
// Calls visit(field) for each field an author sets, in package order.
template <typename Visit>
void ForEachAuthoredField(Visit visit) {
    // A field of any other role is never written to a manifest, and is refused as an unknown key
    // when read unless LIST_KEYS names it.
    ForEachDescriptorField([&](const SDescriptorField& field) {
        if (field.nRole == FIELD_AUTHORED)
            visit(field);
    });
}

// Keys read by code of their own instead of through the field table. A new one must be added here
// too, or ManifestToPackage refuses it as unknown.
constexpr const char* LIST_KEYS[] = {"frameDurations", "quads",   "quadsRelative", "kernel3",
                                     "kernel5",        "faceBox", "image",         "strings"};

// Four corners, each x then y, in the order x0, y0 up to x3, y3.
constexpr std::size_t QUAD_CORNER_VALUES = 8;

// Reading one manifest; the first error wins and names its key.
class CManifestReader {
public:
    explicit CManifestReader(const Json& manifest) : m_manifest(manifest) {}

    bool Failed() const { return !m_error.empty(); }
    const std::string& Error() const { return m_error; }
    // An empty m_error means no failure so far; the message built here is never empty, because the
    // key's quotes are part of it.
    void Fail(const std::string& key, const std::string& message) {
        if (m_error.empty())
            m_error = "\"" + key + "\": " + message;
    }

    // A key whose value is null is still found, so it fails its type check instead of counting as
    // missing. The pointer leads into the manifest itself.
    const Json* Find(const char* szKey) const {
        const auto it = m_manifest.find(szKey);
        return it == m_manifest.end() ? nullptr : &*it;
    }

    // Returns 0 after recording a failure, so callers can carry on without checking.
    std::int32_t Integer(const Json& value, const std::string& key) {
        if (!value.is_number_integer()) {
            Fail(key, "expected an integer");
            return 0;
        }
        const auto nValue = value.get<std::int64_t>();
        // Unsigned values are compared as unsigned: 18446744073709551615 read as a signed 64-bit
        // number would become -1 and pass the range test.
        if (value.is_number_unsigned() ? value.get<std::uint64_t>() >
                                             std::uint64_t(std::numeric_limits<std::int32_t>::max())
                                       : nValue < std::numeric_limits<std::int32_t>::min() ||
                                             nValue > std::numeric_limits<std::int32_t>::max()) {
            Fail(key, "does not fit a 32-bit signed integer");
            return 0;
        }
        return static_cast<std::int32_t>(nValue);
    }

    // A list of integers; nLength 0 accepts any length.
    std::vector<std::int32_t> Integers(const Json& value, const std::string& key,
                                       std::size_t nLength = 0) {
        std::vector<std::int32_t> values;
        if (!value.is_array()) {
            Fail(key, "expected a list of integers");
            return values;
        }
        if (nLength != 0 && value.size() != nLength) {
            Fail(key, "expected " + std::to_string(nLength) + " integers");
            return values;
        }
        // A bad item adds 0, so the list keeps its length while the recorded error still makes the
        // whole read fail.
        for (const Json& item : value)
            values.push_back(Integer(item, key));
        return values;
    }

    // A missing key gives an empty list without an error.
    std::vector<Quad> Quads(const char* szKey) {
        std::vector<Quad> quads;
        const Json* pValue = Find(szKey);
        if (pValue == nullptr)
            return quads;
        if (!pValue->is_array()) {
            Fail(szKey, "expected a list of 8-integer lists");
            return quads;
        }
        for (const Json& corners : *pValue) {
            const std::vector<std::int32_t> v = Integers(corners, szKey, QUAD_CORNER_VALUES);
            // A list of the wrong type or length comes back empty, and indexing it would read past
            // its end.
            if (v.size() == QUAD_CORNER_VALUES)
                quads.push_back({v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7]});
        }
        return quads;
    }

    // The required length N is deduced from the target array. After a wrong type or length nothing
    // is copied and the target keeps its values.
    template <std::size_t N>
    void FixedList(const char* szKey, std::int32_t (&target)[N]) {
        if (const Json* pValue = Find(szKey)) {
            const std::vector<std::int32_t> values = Integers(*pValue, szKey, N);
            std::copy(values.begin(), values.end(), target);
        }
    }

private:
    // Held by reference, so the manifest must outlive the reader.
    const Json& m_manifest;
    std::string m_error;
};

} // namespace

bool ManifestToPackage(const Json& manifest, const std::filesystem::path& baseDir,
                       CEffectFile& package, std::string& error) {
    if (!manifest.is_object()) {
        error = "the manifest must be a JSON object";
        return false;
    }
    CManifestReader reader(manifest);
    // Runs before any value is read, so a misspelt key is reported ahead of a bad value elsewhere.
    for (const auto& item : manifest.items()) {
        const std::string& key = item.key();
        bool bKnown = std::any_of(std::begin(LIST_KEYS), std::end(LIST_KEYS),
                                  [&](const char* szList) { return key == szList; });
        ForEachAuthoredField([&](const SDescriptorField& field) { bKnown |= key == field.szName; });
        if (!bKnown)
            reader.Fail(key, "unknown key");
    }

    // A reference, not a copy: the counts read through it in the header check are those the
    // package holds by then.
    EffectDescriptor& fields = package.Fields();
    ForEachAuthoredField([&](const SDescriptorField& field) {
        if (const Json* pValue = reader.Find(field.szName))
            fields.*field.field = reader.Integer(*pValue, field.szName);
    });
    reader.FixedList("kernel3", fields.kernel3);
    reader.FixedList("kernel5", fields.kernel5);
    if (const Json* pValue = reader.Find("faceBox")) {
        std::int32_t faceBox[DESCRIPTOR_FACEBOX_SIZE] = {};
        const std::vector<std::int32_t> values =
            reader.Integers(*pValue, "faceBox", DESCRIPTOR_FACEBOX_SIZE);
        std::copy(values.begin(), values.end(), faceBox);
        package.SetFaceBox(faceBox);
    }
    if (const Json* pValue = reader.Find("frameDurations"))
        package.SetFrameDurations(reader.Integers(*pValue, "frameDurations"));

    // A package holds the same number of quads in both lists; the list left out is all zero.
    std::vector<Quad> quads = reader.Quads("quads");
    std::vector<Quad> quadsRelative = reader.Quads("quadsRelative");
    // An explicit empty list is treated like a missing one. With 3 quads and no quadsRelative, the
    // second list becomes 3 zero quads.
    if (quads.empty())
        quads.resize(quadsRelative.size());
    if (quadsRelative.empty())
        quadsRelative.resize(quads.size());
    if (!package.SetQuads(std::move(quads), std::move(quadsRelative)))
        reader.Fail("quadsRelative", "must hold as many quads as \"quads\"");

    if (const Json* pValue = reader.Find("strings")) {
        if (!pValue->is_array())
            reader.Fail("strings", "expected a list of texts");
        else
            for (const Json& text : *pValue)
                if (!text.is_string())
                    reader.Fail("strings", "expected a list of texts");
                else if (!package.AddString(text.get<std::string>()))
                    reader.Fail("strings", "at most 256 texts");
    }

    // Everything but the picture shares the header, where a text that does not fit would be left
    // out without a word.
    const std::int64_t nFixedPart = package.GetFixedPartSize();
    // The fixed part is tested alone first, so the bytes left for texts, reported below, cannot be
    // negative. A total of exactly BINFILE_HEADER_SIZE still fits.
    if (nFixedPart > BINFILE_HEADER_SIZE)
        reader.Fail(fields.quadCount > 0 ? "quads" : "frameDurations",
                    std::to_string(fields.frameCount) + " frame durations and " +
                        std::to_string(fields.quadCount) + " quads take " +
                        std::to_string(nFixedPart) + " bytes, more than the " +
                        std::to_string(BINFILE_HEADER_SIZE) + "-byte header holds");
    else if (const std::int64_t nTexts = package.GetStringTableSize();
             nFixedPart + nTexts > BINFILE_HEADER_SIZE)
        reader.Fail("strings", "the texts take " + std::to_string(nTexts) +
                                   " bytes with their lengths, but the " +
                                   std::to_string(BINFILE_HEADER_SIZE) + "-byte header has " +
                                   std::to_string(BINFILE_HEADER_SIZE - nFixedPart) +
                                   " left for them");

    // The picture is decoded only to prove that the PNG is readable; the package gets the file's
    // bytes unchanged. An absolute path replaces baseDir instead of being appended to it.
    if (const Json* pValue = reader.Find("image")) {
        std::vector<std::uint8_t> png;
        std::string problem;
        CPicture picture;
        if (!pValue->is_string())
            reader.Fail("image", "expected the path of a PNG file");
        else if (const std::string path = (baseDir / pValue->get<std::string>()).string();
                 !ReadRegularFile(path, BINFILE_MAX_FILE_SIZE, png, problem))
            reader.Fail("image", "cannot read " + path + ": " + problem);
        else if (!picture.Decode(png.data(), png.size()))
            reader.Fail("image", pValue->get<std::string>() + " is not a readable PNG picture");
        else
            package.SetImage(std::move(png));
    }
    // What Mirava would refuse to apply is not made either, nor a filter of a subtype that names
    // none (which Mirava would draw grey).
    if (reader.Failed())
        error = reader.Error();
    else
        error = CheckPackage(package.Fields(), WORK_WIDTH, WORK_HEIGHT);
    // Runs only when nothing has failed yet, so it cannot overwrite an earlier message.
    if (error.empty())
        error = CheckKnownSubtypes(package.Fields());
    return error.empty();
}

Json PackageToManifest(const EffectDescriptor& descriptor, bool bHasFaceBox,
                       const std::vector<std::string>& strings) {
    // The ordered JSON type keeps insertion order, so the order of the put calls below is the
    // order of keys in the manifest.
    Json manifest = Json::object();
    const auto put = [&](const char* szKey) -> Json& { return manifest[szKey]; };
    const auto quads = [](const Quad* pQuads, std::int32_t nCount) {
        Json list = Json::array();
        for (std::int32_t i = 0; i < nCount; ++i) {
            const Quad& q = pQuads[i];
            list.push_back({q.x0, q.y0, q.x1, q.y1, q.x2, q.y2, q.x3, q.y3});
        }
        return list;
    };
    ForEachAuthoredField(
        [&](const SDescriptorField& field) { put(field.szName) = descriptor.*field.field; });
    // A null pointer gives an empty list whatever frameCount says.
    put("frameDurations") =
        descriptor.frameDurations == nullptr
            ? std::vector<std::int32_t>()
            : std::vector<std::int32_t>(descriptor.frameDurations,
                                        descriptor.frameDurations + descriptor.frameCount);
    // The count is forced to 0 for a null pointer, so the loop never reads through it.
    put("quads") = quads(descriptor.quads, descriptor.quads ? descriptor.quadCount : 0);
    put("quadsRelative") =
        quads(descriptor.quadsRelative, descriptor.quadsRelative ? descriptor.quadCount : 0);
    put("kernel3") = descriptor.kernel3;
    put("kernel5") = descriptor.kernel5;
    if (bHasFaceBox)
        put("faceBox") = descriptor.faceBox;
    put("strings") = strings;
    return manifest;
}

} // namespace mirava
